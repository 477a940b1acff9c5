#include "kelvjuce/PresetDatabase.h"

#include "kelvjuce/SqliteStatement.h"

#include <sqlite3.h>

#include <atomic>

namespace kelvjuce
{

namespace
{
    const char* const schemaStatements[] = {
        "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL)",
        "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB NOT NULL)",
        "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,"
            "name VARCHAR(255) NOT NULL,flag INTEGER DEFAULT 0,contentid INTEGER,"
            "FOREIGN KEY(bankid) REFERENCES banks(bankid) DEFERRABLE INITIALLY DEFERRED,"
            "FOREIGN KEY(contentid) REFERENCES presetcontents(contentid) DEFERRABLE INITIALLY DEFERRED)"
    };

    const char* const foreignKeysOn = "PRAGMA foreign_keys = 1";
    const char* const selectBanks = "SELECT bankid,bankindex,name FROM banks ORDER BY bankindex,bankid";
    const char* const selectPresets = "SELECT presetid,bankid,presetindex,name,contentid,flag FROM presets ORDER BY presetid";
    const char* const selectContent = "SELECT content FROM presetcontents WHERE contentid=?";

    // length() of a blob needs no read of the blob: an oversized one is never loaded.
    const char* const selectLimitedContent = "SELECT content FROM presetcontents WHERE contentid=? "
                                             "AND typeof(content)='blob' AND length(content) BETWEEN 1 AND ?";

    bool isBusyCode (int code) noexcept
    {
        return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
    }

    std::atomic<int> busyTimeout { PresetDatabase::busyTimeoutMs };

    /** Serialises BEGIN and COMMIT/ROLLBACK of every store in the process. */
    juce::CriticalSection& getTransactionLock()
    {
        static juce::CriticalSection transactionLock;
        return transactionLock;
    }
}

//==============================================================================
void PresetDatabase::setBusyTimeout (int milliseconds) noexcept   { busyTimeout.store (milliseconds); }
int PresetDatabase::getBusyTimeout() noexcept                      { return busyTimeout.load(); }

//==============================================================================
PresetDatabase::Transaction::Transaction (PresetDatabase& database) : owner (database)
{
    // IMMEDIATE takes the write lock at once, waiting up to the busy timeout for another
    // connection; a deferred transaction could fail on its first write without waiting.
    const juce::ScopedLock sl (getTransactionLock());
    sqlite3_busy_timeout (owner.connection, busyTimeout.load());
    active = SqliteStatement::exec (owner.connection, "BEGIN IMMEDIATE TRANSACTION");

    if (! active)
        failure = owner.lastError();
}

PresetDatabase::Transaction::~Transaction()
{
    rollback();
}

StoreResult PresetDatabase::Transaction::commit()
{
    if (! active)
        return failure;

    const juce::ScopedLock sl (getTransactionLock());
    active = false;

    if (SqliteStatement::exec (owner.connection, "COMMIT"))
        return StoreResult::done();

    const auto result = owner.lastError();
    SqliteStatement::exec (owner.connection, "ROLLBACK");
    return result;
}

void PresetDatabase::Transaction::rollback()
{
    if (! active)
        return;

    const juce::ScopedLock sl (getTransactionLock());
    active = false;
    SqliteStatement::exec (owner.connection, "ROLLBACK");
}

//==============================================================================
PresetDatabase::~PresetDatabase()
{
    close();
}

bool PresetDatabase::createFile (const juce::File& file)
{
    const bool existed = file.exists();
    sqlite3* db = nullptr;

    if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    {
        sqlite3_close (db);
        return false;
    }

    sqlite3_busy_timeout (db, busyTimeout.load());

    bool ok = SqliteStatement::exec (db, foreignKeysOn);

    for (const auto* statement : schemaStatements)
        ok = ok && SqliteStatement::exec (db, statement);

    ok = (sqlite3_close (db) == SQLITE_OK) && ok;

    if (! ok && ! existed)
        file.deleteFile();

    return ok;
}

StoreResult PresetDatabase::open (const juce::File& file, bool readOnly, bool waitForLock)
{
    close();
    readOnlyConnection = readOnly;

    const auto flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;

    if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &connection, flags, nullptr) != SQLITE_OK)
        return StoreResult::writeFailed();

    sqlite3_busy_timeout (connection, waitForLock ? busyTimeout.load() : 0);

    if (! SqliteStatement::exec (connection, foreignKeysOn))
        return lastError();

    if (verifySchema())
    {
        sqlite3_busy_timeout (connection, busyTimeout.load());
        return StoreResult::done();
    }

    // A file that is in use is not damaged.
    return isBusyCode (sqlite3_extended_errcode (connection)) ? StoreResult::busy() : StoreResult::invalidInput();
}

StoreResult PresetDatabase::lastError() const noexcept
{
    // Every other error of a write (a full disk, a read-only file, an I/O error, a
    // constraint of a hand-made file) means the database could not be written.
    return connection != nullptr && isBusyCode (sqlite3_extended_errcode (connection)) ? StoreResult::busy()
                                                                                       : StoreResult::writeFailed();
}

bool PresetDatabase::close()
{
    if (connection == nullptr)
        return false;

    // Every statement is finalised where it is made, so the connection closes at once.
    sqlite3_close (connection);
    connection = nullptr;
    return true;
}

bool PresetDatabase::verifySchema() const
{
    // A file that is not a database fails here; a damaged one fails the integrity check.
    SqliteStatement check (connection, "PRAGMA quick_check");

    if (! check.next() || check.getText (0) != "ok")
        return false;

    for (const auto* query : { selectBanks, selectPresets, selectContent })
        if (! SqliteStatement (connection, query).isValid())
            return false;

    return true;
}

juce::int64 PresetDatabase::readDataVersion() const
{
    SqliteStatement version (connection, "PRAGMA data_version");
    return version.next() ? version.getInt64 (0) : -1;
}

juce::int64 PresetDatabase::lastInsertedRowId() const
{
    return (juce::int64) sqlite3_last_insert_rowid (connection);
}

//==============================================================================
bool PresetDatabase::readBankRows (std::vector<BankRow>& rows) const
{
    rows.clear();
    SqliteStatement banks (connection, selectBanks);

    while (banks.next())
        rows.push_back ({ banks.getInt64 (0), banks.getInt64 (1), banks.getText (2) });

    return ! banks.failed();
}

bool PresetDatabase::readPresetRows (std::vector<PresetRow>& rows) const
{
    rows.clear();
    SqliteStatement presets (connection, selectPresets);

    while (presets.next())
    {
        PresetRow row;
        row.presetId = presets.getInt64 (0);
        row.bankId = presets.getInt64 (1);
        row.presetIndex = presets.getInt64 (2);
        row.name = presets.getText (3);
        row.contentId = presets.isNull (4) ? 0 : presets.getInt64 (4);
        row.flag = presets.getInt (5);
        rows.push_back (std::move (row));
    }

    return ! presets.failed();
}

StoreResult PresetDatabase::readContent (juce::int64 contentId, juce::int64 expectedDataVersion,
                                         juce::MemoryBlock& target, size_t maxBytes) const
{
    // The read takes the file's shared lock first, so that no other program can commit
    // between the version check and the read of the row.
    if (! SqliteStatement::exec (connection, "BEGIN DEFERRED TRANSACTION"))
        return lastError();

    StoreResult result = StoreResult::done();
    juce::MemoryBlock content;
    {
        SqliteStatement query (connection, selectLimitedContent);
        query.bind (1, contentId).bind (2, (juce::int64) maxBytes);
        const bool found = query.next();

        if (query.failed())
            result = lastError();
        else if (readDataVersion() != expectedDataVersion)
            result = StoreResult::changedElsewhere();
        else if (! found)
            result = StoreResult::invalidInput();
        else
            query.getBlob (0, content);
    }

    SqliteStatement::exec (connection, "COMMIT");

    if (result.wasDone())
        target = std::move (content);

    return result;
}

//==============================================================================
juce::int64 PresetDatabase::insertContent (const juce::MemoryBlock& content)
{
    SqliteStatement insert (connection, "INSERT INTO presetcontents(content) VALUES(?)");

    if (! insert.bindBlob (1, content).execute())
        return 0;

    return lastInsertedRowId();
}

bool PresetDatabase::deleteContentRow (juce::int64 contentId)
{
    return SqliteStatement (connection, "DELETE FROM presetcontents WHERE contentid=?").bind (1, contentId).executeOnOneRow();
}

juce::int64 PresetDatabase::insertBankRow (int bankIndex, const juce::String& name)
{
    SqliteStatement insert (connection, "INSERT INTO banks(bankindex,name) VALUES(?,?)");

    if (! insert.bind (1, bankIndex).bind (2, name).execute())
        return 0;

    return lastInsertedRowId();
}

bool PresetDatabase::deleteBankRow (juce::int64 bankId)
{
    return SqliteStatement (connection, "DELETE FROM banks WHERE bankid=?").bind (1, bankId).executeOnOneRow();
}

bool PresetDatabase::updateBankName (juce::int64 bankId, const juce::String& name)
{
    return SqliteStatement (connection, "UPDATE banks SET name=? WHERE bankid=?").bind (1, name).bind (2, bankId).executeOnOneRow();
}

bool PresetDatabase::updateBankIndex (juce::int64 bankId, int bankIndex)
{
    return SqliteStatement (connection, "UPDATE banks SET bankindex=? WHERE bankid=?").bind (1, bankIndex).bind (2, bankId).executeOnOneRow();
}

bool PresetDatabase::shiftBankIndices (bool increment, int fromIndex, bool inclusive)
{
    const int delta = increment ? 1 : -1;

    if (fromIndex < 0)
        return SqliteStatement (connection, "UPDATE banks SET bankindex=bankindex+?").bind (1, delta).execute();

    SqliteStatement shift (connection, inclusive ? "UPDATE banks SET bankindex=bankindex+? WHERE bankindex>=?"
                                                 : "UPDATE banks SET bankindex=bankindex+? WHERE bankindex>?");
    return shift.bind (1, delta).bind (2, fromIndex).execute();
}

juce::int64 PresetDatabase::insertPresetRow (juce::int64 bankId, int presetIndex, const juce::String& name,
                                             int flag, juce::int64 contentId)
{
    SqliteStatement insert (connection, "INSERT INTO presets(bankid,presetindex,name,flag,contentid) VALUES(?,?,?,?,?)");
    insert.bind (1, bankId).bind (2, presetIndex).bind (3, name).bind (4, flag);

    if (contentId != 0)
        insert.bind (5, contentId);
    else
        insert.bindNull (5);

    if (! insert.execute())
        return 0;

    return lastInsertedRowId();
}

bool PresetDatabase::insertEmptyPresetRows (juce::int64 bankId, int numSlots, const bool* slotTaken)
{
    SqliteStatement insert (connection, "INSERT INTO presets(bankid,presetindex,name,flag,contentid) VALUES(?,?,'',0,NULL)");

    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (slotTaken != nullptr && slotTaken[slot])
            continue;

        insert.reset();

        if (! insert.bind (1, bankId).bind (2, slot).execute())
            return false;
    }

    return true;
}

bool PresetDatabase::updatePresetName (juce::int64 presetId, const juce::String& name)
{
    return SqliteStatement (connection, "UPDATE presets SET name=? WHERE presetid=?").bind (1, name).bind (2, presetId).executeOnOneRow();
}

bool PresetDatabase::updatePresetFlag (juce::int64 presetId, int flag)
{
    return SqliteStatement (connection, "UPDATE presets SET flag=? WHERE presetid=?").bind (1, flag).bind (2, presetId).executeOnOneRow();
}

bool PresetDatabase::updatePresetContentId (juce::int64 presetId, juce::int64 contentId)
{
    SqliteStatement update (connection, "UPDATE presets SET contentid=? WHERE presetid=?");

    if (contentId == -1)
        update.bindNull (1);
    else
        update.bind (1, contentId);

    return update.bind (2, presetId).executeOnOneRow();
}

bool PresetDatabase::resetPresetRow (juce::int64 presetId)
{
    return updatePresetName (presetId, {}) && updatePresetFlag (presetId, 0) && updatePresetContentId (presetId, -1);
}

bool PresetDatabase::deleteBankPresetRows (juce::int64 bankId)
{
    return SqliteStatement (connection, "DELETE FROM presets WHERE bankid=?").bind (1, bankId).execute();
}

} // namespace kelvjuce
