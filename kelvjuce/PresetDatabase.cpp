/*
 * Runs the store's SQL over one SQLite connection and turns SQLite's errors into StoreResult
 * values. createFile() makes the schema on a connection of its own, while open() connects to an
 * existing file and checks it before the reads and changes can be used. A row change that fails
 * leaves its cause in lastFailure and returns false or 0; when the callable given to transact()
 * then returns false, that cause becomes the result and the transaction is rolled back. The busy
 * timeout and the lock that Transaction takes are shared by the whole process, but lastFailure
 * belongs to one object.
 */
#include "kelvjuce/PresetDatabase.h"

#include "kelvjuce/SqliteStatement.h"

#include <sqlite3.h>

#include <atomic>

namespace kelvjuce
{

namespace
{
    // Both foreign keys are deferred: SQLite checks them at COMMIT, not at each statement. Within
    // one transaction a bank can thus be deleted before its presets, or a content row before the
    // preset naming it lets go of it, provided nothing dangles at the end. bankindex has no UNIQUE
    // constraint, so renumbering may pass through duplicates.
    const char* const schemaStatements[] = {
        "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL)",
        "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB NOT NULL)",
        "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,"
            "name VARCHAR(255) NOT NULL,flag INTEGER DEFAULT 0,contentid INTEGER,"
            "FOREIGN KEY(bankid) REFERENCES banks(bankid) DEFERRABLE INITIALLY DEFERRED,"
            "FOREIGN KEY(contentid) REFERENCES presetcontents(contentid) DEFERRABLE INITIALLY DEFERRED)"
    };

    // SQLite keeps this setting per connection, not in the file, so createFile() and open() both
    // run it. It has no effect inside a transaction.
    const char* const foreignKeysOn = "PRAGMA foreign_keys = 1";
    const char* const selectBanks = "SELECT bankid,bankindex,name FROM banks ORDER BY bankindex,bankid";
    const char* const selectPresets = "SELECT presetid,bankid,presetindex,name,contentid,flag FROM presets ORDER BY presetid";
    const char* const selectContent = "SELECT content FROM presetcontents WHERE contentid=?";

    // Whether the row a change by id was meant for is still there.
    const char* const bankRow = "SELECT 1 FROM banks WHERE bankid=?";
    const char* const presetRow = "SELECT 1 FROM presets WHERE presetid=?";
    const char* const contentRow = "SELECT 1 FROM presetcontents WHERE contentid=?";

    // length() of a blob needs no read of the blob: an oversized one is never loaded.
    const char* const selectLimitedContent = "SELECT content FROM presetcontents WHERE contentid=? "
                                             "AND typeof(content)='blob' AND length(content) BETWEEN 1 AND ?";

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

    // Forgets the cause left by an earlier transaction, so that a callable returning false without
    // a failed statement is not reported with a stale one.
    owner.lastFailure = StoreResult::writeFailed();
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
    // Cleared before COMMIT runs, so that the destructor does not roll back a second time,
    // whichever way the COMMIT ends.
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

StoreResult PresetDatabase::createFile (const juce::File& file)
{
    const bool existed = file.exists();
    sqlite3* db = nullptr;

    const auto failureOf = [&db] (int code)
    {
        return StoreResult::fromSqlite (db != nullptr ? sqlite3_extended_errcode (db) : code,
                                        db != nullptr ? sqlite3_system_errno (db) : 0);
    };

    if (const auto opened = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db,
                                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); opened != SQLITE_OK)
    {
        const auto result = failureOf (opened);
        sqlite3_close (db);
        return result.wasDone() ? StoreResult::writeFailed() : result;
    }

    sqlite3_busy_timeout (db, busyTimeout.load());

    auto result = StoreResult::done();

    // The first failure stops the rest from running. Given a file that already has a banks table,
    // the first CREATE TABLE fails and, since the file existed before, it is kept below.
    for (const auto* statement : { foreignKeysOn, schemaStatements[0], schemaStatements[1], schemaStatements[2] })
        if (result.wasDone() && ! SqliteStatement::exec (db, statement))
            result = failureOf (SQLITE_ERROR);

    if (sqlite3_close (db) != SQLITE_OK && result.wasDone())
        result = StoreResult::writeFailed();

    if (! result.wasDone() && ! existed)
        file.deleteFile();

    return result;
}

StoreResult PresetDatabase::open (const juce::File& file, bool readOnly, bool waitForLock)
{
    close();
    readOnlyConnection = readOnly;

    const auto flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;

    if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &connection, flags, nullptr) != SQLITE_OK)
        return lastError();

    // Zero makes a locked file fail at once during the checks below; the normal wait is restored
    // only after they succeed.
    sqlite3_busy_timeout (connection, waitForLock ? busyTimeout.load() : 0);

    if (! SqliteStatement::exec (connection, foreignKeysOn))
        return lastError();

    const auto verified = verifySchema();

    if (verified.wasDone())
        sqlite3_busy_timeout (connection, busyTimeout.load());

    return verified;
}

StoreResult PresetDatabase::lastError() const noexcept
{
    if (connection == nullptr)
        return StoreResult::writeFailed();

    const auto result = StoreResult::fromSqlite (sqlite3_extended_errcode (connection), sqlite3_system_errno (connection));

    // A call that failed without an error code of its own still wrote nothing.
    return result.wasDone() ? StoreResult::writeFailed() : result;
}

bool PresetDatabase::failed (const SqliteStatement& statement) const noexcept
{
    lastFailure = statement.getFailure();
    return false;
}

bool PresetDatabase::changeOneRow (SqliteStatement& change, const char* rowQuery, juce::int64 id) const
{
    const auto numChanged = change.executeCountingChanges();

    if (numChanged < 0)
        return failed (change);

    if (numChanged == 1)
        return true;

    // A change that touched no row: the row is gone, or the file kept it as it was (a
    // trigger of a hand-made file), which is a write that did not take.
    SqliteStatement row (connection, rowQuery);
    row.bind (1, id);
    const bool exists = row.next();

    if (row.failed())
        return failed (row);

    // With 0 rows changed, a row that still exists gives writeFailed and a missing one notFound.
    // More than one changed row is also a failure, and undoing that change is left to the
    // enclosing transaction.
    lastFailure = exists || numChanged > 1 ? StoreResult::writeFailed() : StoreResult::notFound();
    return false;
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

StoreResult PresetDatabase::verifySchema() const
{
    // A file that is not a database fails here, a damaged one fails the integrity check:
    // both are corrupt, as SQLite says. A file in use or unreadable is neither.
    SqliteStatement check (connection, "PRAGMA quick_check");

    // quick_check gives a single row reading ok for a sound file and rows describing the damage
    // otherwise, so the first row decides. No row and no error is taken as corrupt.
    if (! check.next())
        return check.failed() ? check.getFailure() : StoreResult::corrupt();

    if (check.getText (0) != "ok")
        return StoreResult::corrupt();

    // A sound database without the store's tables is another program's file.
    for (const auto* query : { selectBanks, selectPresets, selectContent })
    {
        // The query is only prepared, never stepped: preparing fails when a table or column it
        // names is absent, and the contents of the rows play no part.
        SqliteStatement statement (connection, query);

        if (! statement.isValid())
        {
            const auto failure = statement.getFailure();
            return failure == StoreResult::writeFailed() ? StoreResult::invalidInput() : failure;
        }
    }

    return StoreResult::done();
}

std::optional<juce::int64> PresetDatabase::readDataVersion (StoreResult* failure) const
{
    // The value only means something when compared with an earlier one from the same connection,
    // so a number kept from before a reopen must not be compared.
    SqliteStatement version (connection, "PRAGMA data_version");

    if (version.next())
        return version.getInt64 (0);

    // Busy while another program holds the file; any other failure is one to read it.
    if (failure != nullptr)
        *failure = version.getFailure() == StoreResult::busy() ? StoreResult::busy() : StoreResult::readFailed();

    return std::nullopt;
}

juce::int64 PresetDatabase::lastInsertedRowId() const
{
    // SQLite keeps one such id per connection, so it must be read before the next insert replaces
    // it.
    return (juce::int64) sqlite3_last_insert_rowid (connection);
}

//==============================================================================
bool PresetDatabase::readBankRows (std::vector<BankRow>& rows) const
{
    rows.clear();
    SqliteStatement banks (connection, selectBanks);

    while (banks.next())
        rows.push_back ({ banks.getInt64 (0), banks.getInt64 (1), banks.getText (2) });

    // The loop ends both at the last row and on an error; failed() tells them apart. After an
    // error the vector holds the rows read so far.
    return ! banks.failed() || failed (banks);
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

    return ! presets.failed() || failed (presets);
}

StoreResult PresetDatabase::readContent (juce::int64 contentId, juce::int64 expectedDataVersion,
                                         juce::MemoryBlock& target, size_t maxBytes) const
{
    // The read takes the file's shared lock first, so that no other program can commit
    // between the version check and the read of the row.
    // A read that fails for any cause but the file's own (in use, damaged, not permitted)
    // is a failure to read, never one to write.
    const auto asReadFailure = [] (StoreResult failure)
    {
        return failure == StoreResult::writeFailed() ? StoreResult::readFailed() : failure;
    };

    if (! SqliteStatement::exec (connection, "BEGIN DEFERRED TRANSACTION"))
        return asReadFailure (lastError());

    auto result = StoreResult::done();
    juce::MemoryBlock content;
    {
        SqliteStatement query (connection, selectLimitedContent);
        query.bind (1, contentId).bind (2, (juce::int64) maxBytes);
        // BEGIN DEFERRED takes no lock by itself; this first step takes the shared lock, so the
        // version must be read after it and before COMMIT. With maxBytes 1000, a blob of 1001
        // bytes simply yields no row.
        const bool found = query.next();
        auto versionFailure = StoreResult::readFailed();
        const auto version = query.failed() ? std::nullopt : readDataVersion (&versionFailure);

        // The version is judged before the missing row: if 7 was expected and 8 is read, the
        // answer is changedElsewhere even when no row was found, since another program's commit
        // may be the reason it is gone.
        if (query.failed())
            result = asReadFailure (query.getFailure());
        else if (! version.has_value())
            result = versionFailure;
        else if (*version != expectedDataVersion)
            result = StoreResult::changedElsewhere();
        else if (! found)
            result = StoreResult::invalidInput();
        else
            query.getBlob (0, content);
    }

    SqliteStatement::exec (connection, "COMMIT");

    // The blob is fetched into a local buffer first, so target keeps its old bytes on every
    // failure.
    if (result.wasDone())
        target = std::move (content);

    return result;
}

//==============================================================================
juce::int64 PresetDatabase::insertContent (const juce::MemoryBlock& content)
{
    SqliteStatement insert (connection, "INSERT INTO presetcontents(content) VALUES(?)");

    if (! insert.bindBlob (1, content).execute())
    {
        failed (insert);
        return 0;
    }

    return lastInsertedRowId();
}

bool PresetDatabase::deleteContentRow (juce::int64 contentId)
{
    SqliteStatement remove (connection, "DELETE FROM presetcontents WHERE contentid=?");
    // A preset that still names this content does not stop the delete here: the deferred foreign
    // key makes the COMMIT fail instead.
    return changeOneRow (remove.bind (1, contentId), contentRow, contentId);
}

juce::int64 PresetDatabase::insertBankRow (int bankIndex, const juce::String& name)
{
    SqliteStatement insert (connection, "INSERT INTO banks(bankindex,name) VALUES(?,?)");

    if (! insert.bind (1, bankIndex).bind (2, name).execute())
    {
        failed (insert);
        return 0;
    }

    return lastInsertedRowId();
}

bool PresetDatabase::deleteBankRow (juce::int64 bankId)
{
    SqliteStatement remove (connection, "DELETE FROM banks WHERE bankid=?");
    // The bank's presets rows must be gone by COMMIT, through deleteBankPresetRows() before or
    // after this in the same transaction.
    return changeOneRow (remove.bind (1, bankId), bankRow, bankId);
}

bool PresetDatabase::updateBankName (juce::int64 bankId, const juce::String& name)
{
    SqliteStatement update (connection, "UPDATE banks SET name=? WHERE bankid=?");
    return changeOneRow (update.bind (1, name).bind (2, bankId), bankRow, bankId);
}

bool PresetDatabase::updateBankIndex (juce::int64 bankId, int bankIndex)
{
    SqliteStatement update (connection, "UPDATE banks SET bankindex=? WHERE bankid=?");
    return changeOneRow (update.bind (1, bankIndex).bind (2, bankId), bankRow, bankId);
}

bool PresetDatabase::shiftBankIndices (bool increment, int fromIndex, bool inclusive)
{
    const int delta = increment ? 1 : -1;

    // For banks 0, 1, 2, incrementing from 1 inclusive gives 0, 2, 3 and frees index 1. Once the
    // bank at 1 is deleted from 0, 1, 2, 3, decrementing from 1 exclusive turns 0, 2, 3 into 0, 1,
    // 2. A negative fromIndex shifts every bank.
    SqliteStatement shift (connection, fromIndex < 0 ? "UPDATE banks SET bankindex=bankindex+?"
                                                     : inclusive ? "UPDATE banks SET bankindex=bankindex+? WHERE bankindex>=?"
                                                                 : "UPDATE banks SET bankindex=bankindex+? WHERE bankindex>?");
    shift.bind (1, delta);

    if (fromIndex >= 0)
        shift.bind (2, fromIndex);

    // Shifting no row is a success, for example past the last bank, so changeOneRow() is not used.
    return shift.execute() || failed (shift);
}

juce::int64 PresetDatabase::insertPresetRow (juce::int64 bankId, int presetIndex, const juce::String& name,
                                             int flag, juce::int64 contentId)
{
    SqliteStatement insert (connection, "INSERT INTO presets(bankid,presetindex,name,flag,contentid) VALUES(?,?,?,?,?)");
    insert.bind (1, bankId).bind (2, presetIndex).bind (3, name).bind (4, flag);

    // contentid is a foreign key: NULL is exempt from the check, while a stored 0 would need a
    // content row with id 0.
    if (contentId != 0)
        insert.bind (5, contentId);
    else
        insert.bindNull (5);

    if (! insert.execute())
    {
        failed (insert);
        return 0;
    }

    return lastInsertedRowId();
}

bool PresetDatabase::insertEmptyPresetRows (juce::int64 bankId, int numSlots, const bool* slotTaken)
{
    // One prepared statement serves every slot. With four slots and slot 1 marked as taken, rows
    // are made for 0, 2 and 3. A slotTaken that is not null must hold at least numSlots entries.
    SqliteStatement insert (connection, "INSERT INTO presets(bankid,presetindex,name,flag,contentid) VALUES(?,?,'',0,NULL)");

    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (slotTaken != nullptr && slotTaken[slot])
            continue;

        // SQLite refuses new bindings on a statement that has run until it is reset.
        insert.reset();

        if (! insert.bind (1, bankId).bind (2, slot).execute())
            return failed (insert);
    }

    return true;
}

bool PresetDatabase::updatePresetName (juce::int64 presetId, const juce::String& name)
{
    SqliteStatement update (connection, "UPDATE presets SET name=? WHERE presetid=?");
    return changeOneRow (update.bind (1, name).bind (2, presetId), presetRow, presetId);
}

bool PresetDatabase::updatePresetFlag (juce::int64 presetId, int flag)
{
    SqliteStatement update (connection, "UPDATE presets SET flag=? WHERE presetid=?");
    return changeOneRow (update.bind (1, flag).bind (2, presetId), presetRow, presetId);
}

bool PresetDatabase::updatePresetContentId (juce::int64 presetId, juce::int64 contentId)
{
    SqliteStatement update (connection, "UPDATE presets SET contentid=? WHERE presetid=?");

    // Only -1 means NULL here, unlike insertPresetRow(), where 0 does; a 0 passed in is bound as
    // the number 0.
    if (contentId == -1)
        update.bindNull (1);
    else
        update.bind (1, contentId);

    return changeOneRow (update.bind (2, presetId), presetRow, presetId);
}

bool PresetDatabase::resetPresetRow (juce::int64 presetId)
{
    // These are three separate updates: the first failure skips the rest and leaves its cause in
    // lastFailure, so a caller needs a transaction to avoid a half-emptied row. The content row
    // itself stays; deleting it is a separate step.
    return updatePresetName (presetId, {}) && updatePresetFlag (presetId, 0) && updatePresetContentId (presetId, -1);
}

bool PresetDatabase::deleteBankPresetRows (juce::int64 bankId)
{
    SqliteStatement remove (connection, "DELETE FROM presets WHERE bankid=?");
    return remove.bind (1, bankId).execute() || failed (remove);
}

} // namespace kelvjuce
