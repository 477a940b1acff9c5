#include "kelvjuce/PresetManager.h"

#include "kelvjuce/Base64.h"
#include "kelvjuce/SqliteStatement.h"
#include "kelvjuce/TokenList.h"
#include "kelvjuce/XmlHelpers.h"

#include <sqlite3.h>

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
    const char* const selectBanks = "SELECT bankid,bankindex,name FROM banks";
    const char* const selectPresets = "SELECT presetid,bankid,presetindex,name,contentid,flag FROM presets";
    const char* const selectContent = "SELECT content FROM presetcontents WHERE contentid=?";

    const char* const presetTag = "preset";
    const char* const bankTag = "bank";
    const char* const versionAttribute = "manager_format_version";
    const char* const nameAttribute = "name";
    const char* const flagAttribute = "flag";
    const char* const productNameAttribute = "product_name";
    const char* const contentAttribute = "content";
    const char* const indexAttribute = "index";

    /** Serialises BEGIN and COMMIT/ROLLBACK of every store in the process. */
    juce::CriticalSection& getTransactionLock()
    {
        static juce::CriticalSection transactionLock;
        return transactionLock;
    }

    /** One transaction on a connection: rolled back unless committed. */
    class ScopedTransaction
    {
    public:
        explicit ScopedTransaction (sqlite3* db) : connection (db)
        {
            const juce::ScopedLock sl (getTransactionLock());
            active = SqliteStatement::exec (connection, "BEGIN TRANSACTION");
        }

        ~ScopedTransaction()
        {
            rollback();
        }

        bool isActive() const noexcept     { return active; }

        /** Commits; a failed COMMIT (a deferred foreign-key failure leaves the transaction
            open) is rolled back. */
        bool commit()
        {
            if (! active)
                return false;

            const juce::ScopedLock sl (getTransactionLock());
            active = false;

            if (SqliteStatement::exec (connection, "COMMIT"))
                return true;

            SqliteStatement::exec (connection, "ROLLBACK");
            return false;
        }

        void rollback()
        {
            if (! active)
                return;

            const juce::ScopedLock sl (getTransactionLock());
            active = false;
            SqliteStatement::exec (connection, "ROLLBACK");
        }

    private:
        sqlite3* connection;
        bool active = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedTransaction)
    };

    juce::String makeMessage (const char* code, std::initializer_list<int> fields)
    {
        TokenList message;
        message.add (code);

        for (const auto field : fields)
            message.add (juce::String (field));

        return message.toString();
    }

    bool isStorableName (const juce::String& name) noexcept
    {
        return name.length() <= PresetManager::maxNameLength;
    }
}

/** One slot of a bank being copied from another store. */
struct PresetManager::SlotCopy
{
    bool filled = false;
    juce::String name;
    int flag = 0;
    juce::MemoryBlock content;
};

//==============================================================================
PresetManager::PresetManager (const juce::String& name)
    : productName (name)
{
}

PresetManager::~PresetManager()
{
    if (ownsImporter)
        delete importer;

    importer = nullptr;
    close();
}

//==============================================================================
bool PresetManager::createDatabaseFile (const juce::File& file)
{
    const bool existed = file.exists();
    sqlite3* connection = nullptr;

    if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &connection,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    {
        sqlite3_close (connection);
        return false;
    }

    bool ok = SqliteStatement::exec (connection, foreignKeysOn);

    for (const auto* statement : schemaStatements)
        ok = ok && SqliteStatement::exec (connection, statement);

    ok = (sqlite3_close (connection) == SQLITE_OK) && ok;

    if (! ok && ! existed)
        file.deleteFile();

    return ok;
}

bool PresetManager::open (const juce::File& file)
{
    const juce::ScopedWriteLock sl (lock);

    close();
    clearCache();

    // A zero-length file holds nothing yet, like a missing one.
    if (! file.existsAsFile() || file.getSize() == 0)
    {
        if (file.isDirectory() || ! createDatabaseFile (file))
            return false;
    }

    const auto result = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &database, SQLITE_OPEN_READWRITE, nullptr);

    if (result != SQLITE_OK
         || ! SqliteStatement::exec (database, foreignKeysOn)
         || ! verifySchema()
         || ! (reloadCache() || (repairRows() && reloadCache())))
    {
        close(); // a connection object is made even when opening fails
        clearCache();
        return false;
    }

    sendActionMessage ("do");
    return true;
}

void PresetManager::close()
{
    const juce::ScopedWriteLock sl (lock);

    if (database == nullptr)
        return;

    // Every statement is finalised where it is made, so the connection closes at once.
    sqlite3_close (database);
    database = nullptr;
    sendActionMessage ("dc");
}

bool PresetManager::isOpen() const
{
    const juce::ScopedReadLock sl (lock);
    return database != nullptr;
}

bool PresetManager::verifySchema() const
{
    // A file that is not a database fails here; a damaged one fails the integrity check.
    SqliteStatement check (database, "PRAGMA quick_check");

    if (! check.next() || check.getText (0) != "ok")
        return false;

    for (const auto* query : { selectBanks, selectPresets, selectContent })
        if (! SqliteStatement (database, query).isValid())
            return false;

    return true;
}

//==============================================================================
void PresetManager::clearCache()
{
    cachedBanks.clear();
    cachedPresets.clear();
    bankIdsByIndex.clear();
}

bool PresetManager::reloadCache()
{
    clearCache();

    if (database == nullptr)
        return true;

    bool consistent = true;

    SqliteStatement count (database, "SELECT COUNT(*) FROM banks");
    const int numBanks = count.next() ? count.getInt (0) : 0;
    bankIdsByIndex.insertMultiple (0, 0, numBanks);

    SqliteStatement banks (database, selectBanks);

    while (banks.next())
    {
        const auto bankId = banks.getInt64 (0);
        const auto bankIndex = banks.getInt64 (1);

        if (bankIndex < 0 || bankIndex >= numBanks || bankIdsByIndex[(int) bankIndex] != 0)
        {
            consistent = false;
            continue;
        }

        CachedBank bank;
        bank.name = banks.getText (2);
        bank.presetIds.insertMultiple (0, 0, slotsPerBank);
        cachedBanks[bankId] = std::move (bank);
        bankIdsByIndex.set ((int) bankIndex, bankId);
    }

    SqliteStatement presets (database, selectPresets);

    while (presets.next())
    {
        const auto presetId = presets.getInt64 (0);
        const auto bank = cachedBanks.find (presets.getInt64 (1));
        const auto presetIndex = presets.getInt64 (2);

        if (bank == cachedBanks.end() || presetIndex < 0 || presetIndex >= slotsPerBank
             || bank->second.presetIds[(int) presetIndex] != 0)
        {
            consistent = false;
            continue;
        }

        CachedPreset preset;

        // An empty slot reads with an empty name and flag 0, whatever its row holds.
        if (! presets.isNull (4) && presets.getInt64 (4) != 0)
        {
            preset.contentId = presets.getInt64 (4);
            preset.name = presets.getText (3);
            preset.flag = presets.getInt (5);
        }

        cachedPresets[presetId] = std::move (preset);
        bank->second.presetIds.set ((int) presetIndex, presetId);
    }

    if (banks.failed() || presets.failed() || count.failed())
        consistent = false;

    for (const auto id : bankIdsByIndex)
        if (id == 0)
            consistent = false;

    for (const auto& bank : cachedBanks)
        if (bank.second.presetIds.contains (0))
            consistent = false;

    return consistent;
}

bool PresetManager::repairRows()
{
    // Rows that cannot be placed are repaired only where no preset is lost: banks are
    // renumbered in their stored order, misplaced empty slot rows are removed, and
    // missing slot rows are added empty. A misplaced row that holds a preset refuses.
    return runTransaction ([this]
    {
        juce::Array<juce::int64> bankOrder;
        {
            SqliteStatement banks (database, "SELECT bankid FROM banks ORDER BY bankindex,bankid");

            while (banks.next())
                bankOrder.add (banks.getInt64 (0));

            if (banks.failed())
                return false;
        }

        SqliteStatement renumber (database, "UPDATE banks SET bankindex=? WHERE bankid=?");

        for (int i = 0; i < bankOrder.size(); ++i)
        {
            renumber.reset();

            if (! renumber.bind (1, i).bind (2, bankOrder.getUnchecked (i)).execute())
                return false;
        }

        std::map<juce::int64, std::array<bool, slotsPerFixedBank>> taken;

        for (const auto id : bankOrder)
            taken[id].fill (false);

        juce::Array<juce::int64> misplacedEmptyRows;
        {
            SqliteStatement presets (database, "SELECT presetid,bankid,presetindex,contentid FROM presets ORDER BY presetid");

            while (presets.next())
            {
                const auto bank = taken.find (presets.getInt64 (1));
                const auto index = presets.getInt64 (2);
                const bool placeable = bank != taken.end() && index >= 0 && index < slotsPerBank
                                        && ! bank->second[(size_t) index];

                if (placeable)
                    bank->second[(size_t) index] = true;
                else if (presets.isNull (3))
                    misplacedEmptyRows.add (presets.getInt64 (0));
                else
                    return false;
            }

            if (presets.failed())
                return false;
        }

        SqliteStatement remove (database, "DELETE FROM presets WHERE presetid=?");

        for (const auto id : misplacedEmptyRows)
        {
            remove.reset();

            if (! remove.bind (1, id).execute())
                return false;
        }

        for (const auto& bank : taken)
            if (! insertEmptyPresetRows (bank.first, bank.second.data()))
                return false;

        return true;
    });
}

template <typename Statements>
bool PresetManager::runTransaction (Statements&& statements)
{
    if (database == nullptr)
        return false;

    bool committed = false;
    {
        ScopedTransaction transaction (database);
        committed = transaction.isActive() && statements() && transaction.commit();
    }

    // Rebuilt either way, so the cache shows what the database really holds.
    reloadCache();
    return committed;
}

//==============================================================================
juce::int64 PresetManager::getBankId (int bankIndex) const
{
    return bankIdsByIndex[bankIndex];
}

juce::int64 PresetManager::getPresetId (int bank, int slot) const
{
    if (const auto* record = getBankRecord (getBankId (bank)))
        return record->presetIds[slot];

    return 0;
}

const PresetManager::CachedPreset* PresetManager::getPresetRecord (juce::int64 presetId) const
{
    const auto found = cachedPresets.find (presetId);
    return found != cachedPresets.end() ? &found->second : nullptr;
}

const PresetManager::CachedBank* PresetManager::getBankRecord (juce::int64 bankId) const
{
    const auto found = cachedBanks.find (bankId);
    return found != cachedBanks.end() ? &found->second : nullptr;
}

int PresetManager::applyInsertionIndexRule (int index, int count) noexcept
{
    if (index < 0)
        index = count + index + 1;

    return juce::jlimit (0, count, index);
}

bool PresetManager::isStorableContent (const juce::MemoryBlock& content) const noexcept
{
    return content.getSize() > 0 && content.getSize() <= maxContentBytes;
}

//==============================================================================
int PresetManager::getNumBanks() const
{
    const juce::ScopedReadLock sl (lock);
    return bankIdsByIndex.size();
}

int PresetManager::getNumPresets (int bank) const
{
    const juce::ScopedReadLock sl (lock);
    return getBankRecord (getBankId (bank)) != nullptr ? slotsPerBank : 0;
}

juce::String PresetManager::getBankName (int bank) const
{
    const juce::ScopedReadLock sl (lock);
    return getBankNameRef (bank);
}

const juce::String& PresetManager::getBankNameRef (int bank) const
{
    static const juce::String none;
    const juce::ScopedReadLock sl (lock);

    if (const auto* record = getBankRecord (getBankId (bank)))
        return record->name;

    return none;
}

juce::String PresetManager::getPresetName (int bank, int slot) const
{
    const juce::ScopedReadLock sl (lock);
    return getPresetNameRef (bank, slot);
}

const juce::String& PresetManager::getPresetNameRef (int bank, int slot) const
{
    static const juce::String none;
    const juce::ScopedReadLock sl (lock);

    if (const auto* record = getPresetRecord (getPresetId (bank, slot)))
        return record->name;

    return none;
}

int PresetManager::getPresetFlag (int bank, int slot) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = getPresetRecord (getPresetId (bank, slot));
    return record != nullptr ? record->flag : 0;
}

bool PresetManager::isPresetEmpty (int bank, int slot) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = getPresetRecord (getPresetId (bank, slot));
    return record == nullptr || record->contentId == 0;
}

bool PresetManager::getPresetContent (int bank, int slot, juce::MemoryBlock& target) const
{
    const juce::ScopedReadLock sl (lock);
    return readContent (getPresetId (bank, slot), target);
}

bool PresetManager::readContent (juce::int64 presetId, juce::MemoryBlock& target) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = getPresetRecord (presetId);

    if (record == nullptr || record->contentId == 0)
        return false;

    SqliteStatement query (database, selectContent);
    query.bind (1, record->contentId);

    if (! query.next())
        return false;

    query.getBlob (0, target);
    return true;
}

//==============================================================================
juce::int64 PresetManager::insertContent (const juce::MemoryBlock& content)
{
    SqliteStatement insert (database, "INSERT INTO presetcontents(content) VALUES(?)");

    if (! insert.bindBlob (1, content).execute())
        return 0;

    return (juce::int64) sqlite3_last_insert_rowid (database);
}

juce::int64 PresetManager::insertBankRow (int bankIndex, const juce::String& name)
{
    SqliteStatement insert (database, "INSERT INTO banks(bankindex,name) VALUES(?,?)");

    if (! insert.bind (1, bankIndex).bind (2, name).execute())
        return 0;

    return (juce::int64) sqlite3_last_insert_rowid (database);
}

bool PresetManager::deleteBankRow (juce::int64 bankId)
{
    return SqliteStatement (database, "DELETE FROM banks WHERE bankid=?").bind (1, bankId).execute();
}

bool PresetManager::updateBankName (juce::int64 bankId, const juce::String& name)
{
    return SqliteStatement (database, "UPDATE banks SET name=? WHERE bankid=?").bind (1, name).bind (2, bankId).execute();
}

bool PresetManager::shiftBankIndices (bool increment, int fromIndex, bool inclusive)
{
    const int delta = increment ? 1 : -1;

    if (fromIndex < 0)
        return SqliteStatement (database, "UPDATE banks SET bankindex=bankindex+?").bind (1, delta).execute();

    SqliteStatement shift (database, inclusive ? "UPDATE banks SET bankindex=bankindex+? WHERE bankindex>=?"
                                               : "UPDATE banks SET bankindex=bankindex+? WHERE bankindex>?");
    return shift.bind (1, delta).bind (2, fromIndex).execute();
}

juce::int64 PresetManager::insertPresetRow (juce::int64 bankId, int presetIndex, const juce::String& name,
                                            int flag, juce::int64 contentId)
{
    SqliteStatement insert (database, "INSERT INTO presets(bankid,presetindex,name,flag,contentid) VALUES(?,?,?,?,?)");
    insert.bind (1, bankId).bind (2, presetIndex).bind (3, name).bind (4, flag);

    if (contentId != 0)
        insert.bind (5, contentId);
    else
        insert.bindNull (5);

    if (! insert.execute())
        return 0;

    return (juce::int64) sqlite3_last_insert_rowid (database);
}

bool PresetManager::insertEmptyPresetRows (juce::int64 bankId, const bool* slotTaken)
{
    SqliteStatement insert (database, "INSERT INTO presets(bankid,presetindex,name,flag,contentid) VALUES(?,?,'',0,NULL)");

    for (int slot = 0; slot < slotsPerBank; ++slot)
    {
        if (slotTaken != nullptr && slotTaken[slot])
            continue;

        insert.reset();

        if (! insert.bind (1, bankId).bind (2, slot).execute())
            return false;
    }

    return true;
}

bool PresetManager::updatePresetName (juce::int64 presetId, const juce::String& name)
{
    return SqliteStatement (database, "UPDATE presets SET name=? WHERE presetid=?").bind (1, name).bind (2, presetId).execute();
}

bool PresetManager::updatePresetFlag (juce::int64 presetId, int flag)
{
    return SqliteStatement (database, "UPDATE presets SET flag=? WHERE presetid=?").bind (1, flag).bind (2, presetId).execute();
}

bool PresetManager::updatePresetContentId (juce::int64 presetId, juce::int64 contentId)
{
    SqliteStatement update (database, "UPDATE presets SET contentid=? WHERE presetid=?");

    if (contentId == -1)
        update.bindNull (1);
    else
        update.bind (1, contentId);

    return update.bind (2, presetId).execute();
}

bool PresetManager::resetPresetRow (juce::int64 presetId)
{
    return updatePresetName (presetId, {}) && updatePresetFlag (presetId, 0) && updatePresetContentId (presetId, -1);
}

bool PresetManager::deleteContentRow (juce::int64 contentId)
{
    return SqliteStatement (database, "DELETE FROM presetcontents WHERE contentid=?").bind (1, contentId).execute();
}

bool PresetManager::deleteBankPresetRows (juce::int64 bankId)
{
    return SqliteStatement (database, "DELETE FROM presets WHERE bankid=?").bind (1, bankId).execute();
}

//==============================================================================
bool PresetManager::setPresetFlag (int bank, int slot, int flag)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = getPresetId (bank, slot);
    const auto* record = getPresetRecord (presetId);

    if (database == nullptr || record == nullptr || record->contentId == 0)
        return false;

    if (record->flag == flag)
        return true;

    if (! runTransaction ([&] { return updatePresetFlag (presetId, flag); }))
        return false;

    sendActionMessage (makeMessage ("ph", { bank, slot }));
    return true;
}

bool PresetManager::setPresetContent (int bank, int slot, const juce::MemoryBlock& content)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = getPresetId (bank, slot);
    const auto* record = getPresetRecord (presetId);

    if (database == nullptr || record == nullptr || ! isStorableContent (content))
        return false;

    const auto oldContentId = record->contentId;

    const bool changed = runTransaction ([&]
    {
        const auto contentId = insertContent (content);

        return contentId != 0
            && updatePresetContentId (presetId, contentId)
            && (oldContentId == 0 || deleteContentRow (oldContentId));
    });

    if (! changed)
        return false;

    sendActionMessage (makeMessage ("ph", { bank, slot }));
    return true;
}

bool PresetManager::renamePreset (int bank, int slot, const juce::String& name)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = getPresetId (bank, slot);
    const auto* record = getPresetRecord (presetId);

    if (database == nullptr || record == nullptr || record->contentId == 0 || ! isStorableName (name))
        return false;

    if (record->name == name)
        return true;

    if (! runTransaction ([&] { return updatePresetName (presetId, name); }))
        return false;

    sendActionMessage (makeMessage ("ph", { bank, slot }));
    return true;
}

bool PresetManager::clearPreset (int bank, int slot)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = getPresetId (bank, slot);
    const auto* record = getPresetRecord (presetId);

    if (database == nullptr || record == nullptr)
        return false;

    if (record->contentId == 0)
        return true;

    const auto oldContentId = record->contentId;

    if (! runTransaction ([&] { return resetPresetRow (presetId) && deleteContentRow (oldContentId); }))
        return false;

    sendActionMessage (makeMessage ("ph", { bank, slot }));
    return true;
}

bool PresetManager::storePreset (int bank, int slot, const juce::String& name, int flag, const juce::MemoryBlock* content)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = getPresetId (bank, slot);
    const auto* record = getPresetRecord (presetId);

    if (database == nullptr || record == nullptr || ! isStorableName (name)
         || (content != nullptr && ! isStorableContent (*content)))
        return false;

    const auto oldContentId = record->contentId;

    const bool changed = runTransaction ([&]
    {
        if (content != nullptr)
        {
            const auto contentId = insertContent (*content);

            if (contentId == 0
                 || ! updatePresetContentId (presetId, contentId)
                 || ! updatePresetName (presetId, name)
                 || ! updatePresetFlag (presetId, flag))
                return false;
        }
        else if (! resetPresetRow (presetId))
        {
            return false;
        }

        // The old content goes only once the new one is in place.
        return oldContentId == 0 || deleteContentRow (oldContentId);
    });

    if (! changed)
        return false;

    sendActionMessage (makeMessage ("ph", { bank, slot }));
    return true;
}

bool PresetManager::storePresetFromXml (int bank, int slot, juce::XmlElement& record, const juce::String& nameForConvertedPreset)
{
    const juce::ScopedWriteLock sl (lock);

    if (database == nullptr || getPresetRecord (getPresetId (bank, slot)) == nullptr)
        return false;

    juce::String name;
    int flag = 0;
    juce::MemoryBlock content;

    if (! parsePresetXml (record, &name, &flag, &content, nameForConvertedPreset))
        return false;

    return storePreset (bank, slot, name, flag, &content);
}

bool PresetManager::renameBank (int bank, const juce::String& name)
{
    const juce::ScopedWriteLock sl (lock);
    const auto bankId = getBankId (bank);
    const auto* record = getBankRecord (bankId);

    if (database == nullptr || record == nullptr || ! isStorableName (name))
        return false;

    if (record->name == name)
        return true;

    if (! runTransaction ([&] { return updateBankName (bankId, name); }))
        return false;

    sendActionMessage (makeMessage ("bh", { bank }));
    return true;
}

bool PresetManager::deleteBank (int bank)
{
    const juce::ScopedWriteLock sl (lock);
    const auto bankId = getBankId (bank);
    const auto* record = getBankRecord (bankId);

    if (database == nullptr || record == nullptr)
        return false;

    juce::Array<juce::int64> contentIds;

    for (const auto presetId : record->presetIds)
        if (const auto* preset = getPresetRecord (presetId))
            if (preset->contentId != 0)
                contentIds.add (preset->contentId);

    const bool changed = runTransaction ([&]
    {
        for (const auto contentId : contentIds)
            if (! deleteContentRow (contentId))
                return false;

        return deleteBankPresetRows (bankId)
            && deleteBankRow (bankId)
            && shiftBankIndices (false, bank, false);
    });

    if (! changed)
        return false;

    sendActionMessage (makeMessage ("bd", { bank }));
    return true;
}

bool PresetManager::insertBank (int index, const juce::String& name)
{
    const juce::ScopedWriteLock sl (lock);

    if (database == nullptr || ! isStorableName (name))
        return false;

    const int bank = applyInsertionIndexRule (index, bankIdsByIndex.size());

    const bool changed = runTransaction ([&]
    {
        if (! shiftBankIndices (true, bank, true))
            return false;

        const auto bankId = insertBankRow (bank, name);
        return bankId != 0 && insertEmptyPresetRows (bankId, nullptr);
    });

    if (! changed)
        return false;

    sendActionMessage (makeMessage ("bi", { bank }));
    return true;
}

bool PresetManager::insertBankFromXml (int index, juce::XmlElement& record, int* refusedPresets)
{
    const juce::ScopedWriteLock sl (lock);

    if (refusedPresets != nullptr)
        *refusedPresets = 0;

    juce::String bankName;

    if (database == nullptr || ! parseBankXml (record, &bankName))
        return false;

    const int bank = applyInsertionIndexRule (index, bankIdsByIndex.size());
    int numRefused = 0;

    const bool changed = runTransaction ([&]
    {
        if (! shiftBankIndices (true, bank, true))
            return false;

        const auto bankId = insertBankRow (bank, bankName);

        if (bankId == 0)
            return false;

        std::array<bool, slotsPerFixedBank> taken {};

        for (auto* child : record.getChildIterator())
        {
            if (! xml::hasTag (*child, presetTag))
                continue;

            // The index is read before the importer may replace the element.
            const bool hasIndex = xml::hasAttribute (*child, indexAttribute);
            const int slot = xml::getInt (*child, indexAttribute);

            juce::String name;
            int flag = 0;
            juce::MemoryBlock content;

            if (! hasIndex || slot < 0 || slot >= slotsPerBank || taken[(size_t) slot]
                 || ! parsePresetXml (*child, &name, &flag, &content, {}))
            {
                ++numRefused;
                continue;
            }

            const auto contentId = insertContent (content);

            if (contentId == 0 || insertPresetRow (bankId, slot, name, flag, contentId) == 0)
                return false;

            taken[(size_t) slot] = true;
        }

        return insertEmptyPresetRows (bankId, taken.data());
    });

    if (! changed)
        return false;

    if (refusedPresets != nullptr)
        *refusedPresets = numRefused;

    sendActionMessage (makeMessage ("bi", { bank }));
    return numRefused == 0;
}

bool PresetManager::insertPreset (int, int, const juce::String&, int, const juce::MemoryBlock*)
{
    // Slots are inserted only in banks of variable size, which this store never has.
    return false;
}

bool PresetManager::copyBankFrom (const PresetManager& source, int sourceBank, int targetBank)
{
    // Read the whole source bank first, so the two stores' locks are never held together.
    juce::String sourceName;
    std::vector<SlotCopy> slots ((size_t) slotsPerBank);
    {
        const juce::ScopedReadLock sourceLock (source.lock);
        const auto* bankRecord = source.getBankRecord (source.getBankId (sourceBank));

        if (bankRecord == nullptr)
            return false;

        sourceName = bankRecord->name;

        for (int slot = 0; slot < slotsPerBank; ++slot)
        {
            auto& copy = slots[(size_t) slot];
            const auto presetId = bankRecord->presetIds[slot];
            const auto* preset = source.getPresetRecord (presetId);

            if (preset == nullptr || preset->contentId == 0)
                continue;

            if (! source.readContent (presetId, copy.content) || ! isStorableContent (copy.content))
                return false;

            copy.filled = true;
            copy.name = preset->name;
            copy.flag = preset->flag;
        }
    }

    const juce::ScopedWriteLock sl (lock);
    const auto bankId = getBankId (targetBank);
    const auto* bankRecord = getBankRecord (bankId);

    if (database == nullptr || bankRecord == nullptr || ! isStorableName (sourceName))
        return false;

    juce::StringArray messages;

    if (bankRecord->name != sourceName)
        messages.add (makeMessage ("bh", { targetBank }));

    const auto presetIds = bankRecord->presetIds;
    std::vector<CachedPreset> before;

    for (int slot = 0; slot < slotsPerBank; ++slot)
    {
        const auto* preset = getPresetRecord (presetIds[slot]);

        if (preset == nullptr)
            return false;

        before.push_back (*preset);
        const auto& copy = slots[(size_t) slot];
        const auto slotMessage = makeMessage ("ph", { targetBank, slot });

        if (! copy.filled)
        {
            if (preset->contentId != 0)
                messages.add (slotMessage);

            continue;
        }

        messages.add (slotMessage);

        if (copy.name != preset->name)
            messages.add (slotMessage);

        if (copy.flag != preset->flag)
            messages.add (slotMessage);
    }

    const bool changed = runTransaction ([&]
    {
        if (! updateBankName (bankId, sourceName))
            return false;

        for (int slot = 0; slot < slotsPerBank; ++slot)
        {
            const auto& copy = slots[(size_t) slot];
            const auto presetId = presetIds[slot];
            const auto oldContentId = before[(size_t) slot].contentId;

            if (! copy.filled)
            {
                if (oldContentId != 0 && ! (resetPresetRow (presetId) && deleteContentRow (oldContentId)))
                    return false;

                continue;
            }

            const auto contentId = insertContent (copy.content);

            if (contentId == 0
                 || ! updatePresetContentId (presetId, contentId)
                 || ! updatePresetName (presetId, copy.name)
                 || ! updatePresetFlag (presetId, copy.flag)
                 || ! (oldContentId == 0 || deleteContentRow (oldContentId)))
                return false;
        }

        return true;
    });

    if (! changed)
        return false;

    for (const auto& message : messages)
        sendActionMessage (message);

    return true;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetManager::createPresetXml (int bank, int slot) const
{
    const juce::ScopedReadLock sl (lock);
    return createPresetXmlById (getPresetId (bank, slot));
}

std::unique_ptr<juce::XmlElement> PresetManager::createBankXml (int bank) const
{
    const juce::ScopedReadLock sl (lock);
    return createBankXmlById (getBankId (bank));
}

std::unique_ptr<juce::XmlElement> PresetManager::createPresetXmlById (juce::int64 presetId) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = getPresetRecord (presetId);
    juce::MemoryBlock content;

    if (record == nullptr || record->contentId == 0 || ! readContent (presetId, content))
        return nullptr;

    auto element = std::make_unique<juce::XmlElement> (presetTag);
    element->setAttribute (versionAttribute, managerFormatVersion);
    element->setAttribute (nameAttribute, record->name);
    element->setAttribute (flagAttribute, record->flag);
    element->setAttribute (productNameAttribute, productName);
    element->setAttribute (contentAttribute, base64Encode (content));
    return element;
}

std::unique_ptr<juce::XmlElement> PresetManager::createBankXmlById (juce::int64 bankId) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = getBankRecord (bankId);

    if (record == nullptr)
        return nullptr;

    auto element = std::make_unique<juce::XmlElement> (bankTag);
    element->setAttribute (versionAttribute, managerFormatVersion);
    element->setAttribute (nameAttribute, record->name);
    element->setAttribute (productNameAttribute, productName);

    for (int slot = 0; slot < slotsPerBank; ++slot)
    {
        if (auto preset = createPresetXmlById (record->presetIds[slot]))
        {
            preset->setAttribute (indexAttribute, slot);
            element->addChildElement (preset.release());
        }
    }

    return element;
}

bool PresetManager::upgradePresetXml (juce::XmlElement& record, const juce::String& nameForConvertedPreset) const
{
    if (importer != nullptr && ! xml::hasAttribute (record, versionAttribute))
    {
        auto converted = importer->importPreset (record, nameForConvertedPreset, 0);

        if (converted == nullptr)
            return false;

        record = *converted;
    }

    return xml::getInt (record, versionAttribute) <= managerFormatVersion;
}

bool PresetManager::parsePresetXml (juce::XmlElement& record, juce::String* name, int* flag,
                                    juce::MemoryBlock* content, const juce::String& nameForConvertedPreset) const
{
    if (! upgradePresetXml (record, nameForConvertedPreset) || ! xml::hasTag (record, presetTag))
        return false;

    for (const auto* attribute : { nameAttribute, flagAttribute, productNameAttribute, contentAttribute })
        if (! xml::hasAttribute (record, attribute))
            return false;

    if (xml::getText (record, productNameAttribute) != productName)
        return false;

    const auto recordName = xml::getText (record, nameAttribute);
    const auto contentText = xml::getText (record, contentAttribute);

    // Four characters carry three bytes: refuse an oversized content before decoding it.
    if (! isStorableName (recordName) || (size_t) contentText.length() > maxContentBytes / 3 * 4 + 8)
        return false;

    juce::MemoryBlock decoded;

    if (! base64Decode (decoded, contentText) || ! isStorableContent (decoded))
        return false;

    if (name != nullptr)
        *name = recordName;

    if (flag != nullptr)
        *flag = xml::getInt (record, flagAttribute);

    if (content != nullptr)
        content->append (decoded.getData(), decoded.getSize());

    return true;
}

bool PresetManager::isReadableFormatVersion (const juce::XmlElement& record)
{
    return xml::getInt (record, versionAttribute) < 2;
}

bool PresetManager::parseBankXml (const juce::XmlElement& record, juce::String* name) const
{
    if (! isReadableFormatVersion (record) || ! xml::hasTag (record, bankTag)
         || ! xml::hasAttribute (record, nameAttribute) || ! xml::hasAttribute (record, productNameAttribute)
         || xml::getText (record, productNameAttribute) != productName)
        return false;

    const auto bankName = xml::getText (record, nameAttribute);

    if (! isStorableName (bankName))
        return false;

    if (name != nullptr)
        *name = bankName;

    return true;
}

void PresetManager::setPresetImporter (PresetImporter* newImporter)
{
    if (newImporter == importer)
        return;

    if (ownsImporter)
        delete importer;

    importer = newImporter;
    ownsImporter = newImporter != nullptr;
}

} // namespace kelvjuce
