/*
 * Answers questions about banks and slots from an in-memory cache and carries out changes as
 * database transactions. A change takes the write lock, looks up row ids in the cache, checks its
 * input, and hands a lambda of database calls to runTransaction(), which first compares the file's
 * version with the cache's and rebuilds the cache after a commit. Only then is an action message
 * sent, so listeners who ask back see the new state. Cache, connection and openResult share one
 * re-entrant lock, which lets public methods call each other while holding it. Opening must come
 * first: until then changes are refused.
 */
#include "kelvjuce/PresetManager.h"

#include "kelvjuce/TokenList.h"

#include <array>

namespace kelvjuce
{

namespace
{
    // Joins a code and its numbers into one message text: "ph" with { 2, 5 } becomes "ph;2;5".
    juce::String makeMessage (const char* code, std::initializer_list<int> fields)
    {
        TokenList message;
        message.add (code);

        for (const auto field : fields)
            message.add (juce::String (field));

        return message.toString();
    }
}

/** One slot of a bank being copied from another store or read from a bank record. */
struct PresetManager::SlotCopy
{
    // While this is false the other members mean nothing, and the target slot ends up empty.
    bool filled = false;
    juce::String name;
    int flag = 0;
    juce::MemoryBlock content;
};

//==============================================================================
PresetManager::PresetManager (const juce::String& name)
    : PresetRecords (name)
{
}

PresetManager::~PresetManager()
{
    setImporter (nullptr, false);
    close();
}

//==============================================================================
bool PresetManager::createDatabaseFile (const juce::File& file)
{
    return PresetDatabase::createFile (file).wasDone();
}

StoreResult PresetManager::open (const juce::File& file)
{
    return openFile (file, false, true);
}

StoreResult PresetManager::openIfFree (const juce::File& file)
{
    return openFile (file, false, false);
}

StoreResult PresetManager::openReadOnly (const juce::File& file)
{
    // Reading only still waits for a lock held by another program, as open() does.
    return openFile (file, true, true);
}

// The steps run under one write lock, so no other thread sees the store between the old file and
// the new one. The nested close() takes the same lock again, which a juce::ReadWriteLock allows to
// the thread that holds it.
StoreResult PresetManager::openFile (const juce::File& file, bool readOnly, bool waitForLock)
{
    const juce::ScopedWriteLock sl (lock);

    close();
    // close() keeps the cache, so the old file's banks would still be shown if this open failed
    // further down.
    cache.clear();
    // Set before the first check, so getFile() also names a file that could not be opened.
    storeFile = file;

    // A zero-length file holds nothing yet, like a missing one.
    if (! file.existsAsFile() || file.getSize() == 0)
    {
        // A read-only open must not create anything, and a directory cannot be turned into a
        // database file.
        if (readOnly || file.isDirectory())
            return openResult = StoreResult::invalidInput();

        if (const auto created = PresetDatabase::createFile (file); ! created)
            return openResult = created;
    }

    auto result = database.open (file, readOnly, waitForLock);

    // From here the result is that of filling the cache: a file that opens but whose banks cannot
    // be placed counts as a failed open.
    if (result.wasDone())
        result = reloadAndRepairCache();

    if (! result.wasDone())
    {
        close(); // a connection object is made even when opening fails
        cache.clear();
        // Stored after close(), which sets openResult to write failed and would otherwise wipe out
        // the real cause.
        return openResult = result;
    }

    openResult = result;
    sendActionMessage (PresetMessageCodes::databaseOpened);
    return result;
}

StoreResult PresetManager::getOpenResult() const
{
    const juce::ScopedReadLock sl (lock);
    return openResult;
}

juce::File PresetManager::getFile() const
{
    const juce::ScopedReadLock sl (lock);
    return storeFile;
}

void PresetManager::close()
{
    const juce::ScopedWriteLock sl (lock);
    // Reset even when nothing was open, so a cause left by an earlier failed open is dropped too.
    // openFile() therefore writes its own result after calling this.
    openResult = StoreResult::writeFailed();

    if (database.close())
        sendActionMessage (PresetMessageCodes::databaseClosed);
}

bool PresetManager::isOpen() const
{
    const juce::ScopedReadLock sl (lock);
    return database.isOpen();
}

bool PresetManager::reloadIfChangedElsewhere()
{
    const juce::ScopedWriteLock sl (lock);

    if (! database.isOpen())
        return false;

    // An unreadable version (the file locked by another program) tells nothing.
    const auto version = database.readDataVersion();

    // The cache keeps the version it was read at. An equal version means the cache still matches
    // the file and the costly reread is skipped.
    if (! version.has_value() || *version == cache.getDataVersion())
        return false;

    rereadChangedFile();
    return true;
}

// Takes no lock itself: callers hold the write lock. The cache is rebuilt here, so record pointers
// and ids fetched before the call must not be used after it.
void PresetManager::rereadChangedFile()
{
    reloadAndRepairCache();
    sendActionMessage (PresetMessageCodes::databaseReread);
}

int PresetManager::getNumIgnoredRows() const
{
    const juce::ScopedReadLock sl (lock);
    return cache.getNumIgnoredRows();
}

bool PresetManager::reloadCache()
{
    return cache.reload (database);
}

// Tries a plain reload first, then one repair followed by a second reload. The repair writes to
// the file, which is why a read-only store stops before it. Callers hold the write lock.
StoreResult PresetManager::reloadAndRepairCache()
{
    if (reloadCache())
        return StoreResult::done();

    // Banks are renumbered only in a file that may be written.
    if (database.isReadOnly())
        return StoreResult::invalidInput();

    const auto repaired = cache.repair (database);

    if (! repaired.wasDone())
        return repaired;

    // The repair changed the file, not what the cache holds, so the banks have to be read once
    // more before they count as placed.
    return reloadCache() ? StoreResult::done() : StoreResult::invalidInput();
}

// The change methods test for a closed store and for bad arguments in one condition; this tells
// the two apart afterwards. The closed store wins: a bad name given to a store whose file was busy
// yields busy, not invalid input.
StoreResult PresetManager::refusal() const
{
    return database.isOpen() ? StoreResult::invalidInput() : closedResult();
}

StoreResult PresetManager::closedResult() const
{
    // The cause the file could not be opened, where it is one of the file's own: in use
    // (it may be free by now), damaged, or not permitted. Any other closed store cannot be
    // written.
    for (const auto cause : { StoreResult::busy(), StoreResult::corrupt(), StoreResult::noPermission() })
        if (openResult == cause)
            return openResult;

    // A file refused at opening as invalid input ends here: changes report write failed, while
    // getOpenResult() still reports invalid input.
    return StoreResult::writeFailed();
}

StoreResult PresetManager::checkUnchangedElsewhere()
{
    // Starts as read failed and is handed to readDataVersion(), which can put a more exact cause
    // in its place.
    auto versionFailure = StoreResult::readFailed();
    const auto version = database.readDataVersion (&versionFailure);

    if (! version.has_value())
        return versionFailure;

    if (*version != cache.getDataVersion())
    {
        rereadChangedFile();
        return StoreResult::changedElsewhere();
    }

    return StoreResult::done();
}

// Runs the statements, a callable returning true on success, as one transaction. The caller holds
// the write lock from looking up its ids until its message is sent. The cache keeps its old state
// while the statements run and is rebuilt only afterwards, so cached record pointers may be used
// inside them but not after this returns.
template <typename Statements>
StoreResult PresetManager::runTransaction (Statements&& statements)
{
    if (! database.isOpen())
        return closedResult();

    const auto result = database.transact ([&]
    {
        // The ids this change was worked out from may name other rows, or none, once another
        // program has changed the file: nothing is written, and the cache is read anew. A
        // version that cannot be read tells nothing of other programs: a read failure.
        auto versionFailure = StoreResult::readFailed();
        const auto version = database.readDataVersion (&versionFailure);

        if (! version.has_value())
            return versionFailure;

        if (*version != cache.getDataVersion())
            return StoreResult::changedElsewhere();

        // A false from the statements becomes a failed result, so whatever they had written before
        // that point is rolled back.
        return database.toResult (statements());
    });

    // A change that waited in vain for another connection's lock, or could not read the
    // file's version, did nothing: the cache stays as it is (a rebuild would wait again, or
    // fail to read the version it is checked against later).
    if (result == StoreResult::busy() || result == StoreResult::readFailed())
        return result;

    // A row that is gone means the file is not what the cache shows: it is read anew, and
    // the lists are told.
    if (result == StoreResult::changedElsewhere() || result == StoreResult::notFound())
    {
        rereadChangedFile();
        return result;
    }

    // Rebuilt either way, so the cache shows what the database really holds.
    reloadCache();
    return result;
}

// A preset id of 0 means the slot has no row yet, so one is inserted. Otherwise the existing row
// is updated in three steps that stop at the first failure. That can leave a row half changed, so
// this must run inside a transaction.
bool PresetManager::writeSlot (juce::int64 bankId, int slot, juce::int64 presetId, juce::int64 contentId,
                               const juce::String& name, int flag)
{
    if (presetId == 0)
        return database.insertPresetRow (bankId, slot, name, flag, contentId) != 0;

    return database.updatePresetContentId (presetId, contentId)
        && database.updatePresetName (presetId, name)
        && database.updatePresetFlag (presetId, flag);
}

// Turns a requested position into one from 0 to count. With 5 banks, -1 gives 5 + -1 + 1 = 5
// (append), -6 gives 0, -9 gives -3 and is raised to 0, and 12 is lowered to 5.
int PresetManager::applyInsertionIndexRule (int index, int count) noexcept
{
    if (index < 0)
        index = count + index + 1;

    return juce::jlimit (0, count, index);
}

//==============================================================================
int PresetManager::getNumBanks() const
{
    const juce::ScopedReadLock sl (lock);
    return cache.getNumBanks();
}

int PresetManager::getNumPresets (int bank) const
{
    const juce::ScopedReadLock sl (lock);
    // Filled and empty slots count alike, so an existing bank always gives 128. An index with no
    // bank gives 0.
    return cache.getBankRecord (cache.getBankId (bank)) != nullptr ? slotsPerBank : 0;
}

juce::String PresetManager::getBankName (int bank) const
{
    const juce::ScopedReadLock sl (lock);
    // The copy is made before the lock is released, so a change on another thread cannot replace
    // the name halfway through copying.
    return getBankNameRef (bank);
}

const juce::String& PresetManager::getBankNameRef (int bank) const
{
    // Static, because the caller gets a reference that must outlive this call. The lock protects
    // only the lookup: once it is released, a later change can invalidate a name that lies in the
    // cache.
    static const juce::String none;
    const juce::ScopedReadLock sl (lock);

    if (const auto* record = cache.getBankRecord (cache.getBankId (bank)))
        return record->name;

    return none;
}

juce::String PresetManager::getPresetName (int bank, int slot) const
{
    const juce::ScopedReadLock sl (lock);
    // Copied under the lock, for the same reason as in getBankName().
    return getPresetNameRef (bank, slot);
}

const juce::String& PresetManager::getPresetNameRef (int bank, int slot) const
{
    static const juce::String none;
    const juce::ScopedReadLock sl (lock);

    if (const auto* record = cache.getPresetRecord (cache.getPresetId (bank, slot)))
        return record->name;

    return none;
}

int PresetManager::getPresetFlag (int bank, int slot) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = cache.getPresetRecord (cache.getPresetId (bank, slot));
    // An empty slot without a row reads as 0, which a filled slot's flag may be as well;
    // isPresetEmpty() tells them apart.
    return record != nullptr ? record->flag : 0;
}

bool PresetManager::isPresetEmpty (int bank, int slot) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = cache.getPresetRecord (cache.getPresetId (bank, slot));
    // A slot is empty in two ways: it has no row at all, or it has a row whose content id is 0, as
    // after clearPreset().
    return record == nullptr || record->contentId == 0;
}

StoreResult PresetManager::getPresetContent (int bank, int slot, juce::MemoryBlock& target)
{
    // A write lock although this reads: if the file turns out to have changed, the cache is
    // rebuilt before returning. The result stays changed elsewhere then, and the caller has to ask
    // again.
    const juce::ScopedWriteLock sl (lock);
    return rereadIfChanged (readContent (cache.getPresetId (bank, slot), target));
}

// Never rebuilds the cache, so it can run under a mere read lock, as copyBankFrom() does on its
// source. Passing on a changed file is left to the caller. The cache's version goes along so that
// a content id is not looked up in a file that has since changed.
StoreResult PresetManager::readContent (juce::int64 presetId, juce::MemoryBlock& target) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = cache.getPresetRecord (presetId);

    if (record == nullptr || record->contentId == 0)
        return StoreResult::invalidInput();

    if (! database.isOpen())
        return closedResult();

    return database.readContent (record->contentId, cache.getDataVersion(), target, PresetRecords::maxContentBytes);
}

//==============================================================================
StoreResult PresetManager::setPresetFlag (int bank, int slot, int flag)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = cache.getPresetId (bank, slot);
    const auto* record = cache.getPresetRecord (presetId);

    // The database test must be part of this condition, since the cache survives close() and would
    // still offer a record.
    if (! database.isOpen() || record == nullptr || record->contentId == 0)
        return refusal();

    // The same flag changes nothing, once the file is known to hold what the cache shows.
    if (record->flag == flag)
        return checkUnchangedElsewhere();

    const auto result = runTransaction ([&] { return database.updatePresetFlag (presetId, flag); });

    if (result)
        sendActionMessage (makeMessage (PresetMessageCodes::presetChanged, { bank, slot }));

    return result;
}

StoreResult PresetManager::setPresetContent (int bank, int slot, const juce::MemoryBlock& content)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = cache.getPresetId (bank, slot);
    // getSlotRecord() also gives a record for an empty slot, so a content can be stored where
    // there was none. setPresetFlag() and renamePreset() accept filled slots only.
    const auto* record = cache.getSlotRecord (bank, slot);

    if (! database.isOpen() || record == nullptr || ! PresetRecords::isStorableContent (content))
        return refusal();

    const auto oldContentId = record->contentId;
    const auto name = record->name;
    const auto flag = record->flag;

    const auto result = runTransaction ([&]
    {
        // The new content goes in first because the slot's row needs its id, and the old one goes
        // last so that the row never points at a deleted content. If row 40 holds content 7 and
        // the insert gives 9, row 40 is set to 9 and then 7 is deleted.
        const auto contentId = database.insertContent (content);

        return contentId != 0
            && writeSlot (cache.getBankId (bank), slot, presetId, contentId, name, flag)
            && (oldContentId == 0 || database.deleteContentRow (oldContentId));
    });

    if (result)
        sendActionMessage (makeMessage (PresetMessageCodes::presetChanged, { bank, slot }));

    return result;
}

StoreResult PresetManager::renamePreset (int bank, int slot, const juce::String& name)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = cache.getPresetId (bank, slot);
    const auto* record = cache.getPresetRecord (presetId);

    if (! database.isOpen() || record == nullptr || record->contentId == 0 || ! PresetRecords::isStorableName (name))
        return refusal();

    // Tested after the name check, so a name the store does not take is refused even when the slot
    // already bears it.
    if (record->name == name)
        return checkUnchangedElsewhere();

    const auto result = runTransaction ([&] { return database.updatePresetName (presetId, name); });

    if (result)
        sendActionMessage (makeMessage (PresetMessageCodes::presetChanged, { bank, slot }));

    return result;
}

StoreResult PresetManager::clearPreset (int bank, int slot)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = cache.getPresetId (bank, slot);
    const auto* record = cache.getSlotRecord (bank, slot);

    if (! database.isOpen() || record == nullptr)
        return refusal();

    if (record->contentId == 0)
        return checkUnchangedElsewhere();

    const auto oldContentId = record->contentId;
    // The row itself stays as an empty slot. It is reset before its content is deleted, so it
    // never refers to a missing one.
    const auto result = runTransaction ([&] { return database.resetPresetRow (presetId) && database.deleteContentRow (oldContentId); });

    if (result)
        sendActionMessage (makeMessage (PresetMessageCodes::presetChanged, { bank, slot }));

    return result;
}

// Unlike clearPreset(), this has no shortcut: emptying an empty slot still runs a transaction and
// sends "ph". The name is checked even when content is null, so a caller that empties a slot must
// pass a storable name too.
StoreResult PresetManager::storePreset (int bank, int slot, const juce::String& name, int flag, const juce::MemoryBlock* content)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = cache.getPresetId (bank, slot);
    const auto* record = cache.getSlotRecord (bank, slot);

    if (! database.isOpen() || record == nullptr || ! PresetRecords::isStorableName (name)
         || (content != nullptr && ! PresetRecords::isStorableContent (*content)))
        return refusal();

    const auto oldContentId = record->contentId;

    const auto result = runTransaction ([&]
    {
        // With no content, a slot that has a row is reset, and one without a row (id 0) needs
        // nothing done.
        if (content != nullptr)
        {
            const auto contentId = database.insertContent (*content);

            if (contentId == 0 || ! writeSlot (cache.getBankId (bank), slot, presetId, contentId, name, flag))
                return false;
        }
        else if (presetId != 0 && ! database.resetPresetRow (presetId))
        {
            return false;
        }

        // The old content goes only once the new one is in place.
        return oldContentId == 0 || database.deleteContentRow (oldContentId);
    });

    if (result)
        sendActionMessage (makeMessage (PresetMessageCodes::presetChanged, { bank, slot }));

    return result;
}

StoreResult PresetManager::storePresetFromXml (int bank, int slot, juce::XmlElement& record, const juce::String& nameForConvertedPreset)
{
    const juce::ScopedWriteLock sl (lock);

    // The target is tested before parsing, because parsing may alter the caller's record; a
    // refused slot leaves it untouched.
    if (! database.isOpen() || cache.getSlotRecord (bank, slot) == nullptr)
        return refusal();

    juce::String name;
    int flag = 0;
    juce::MemoryBlock content;

    if (! parsePresetXml (record, &name, &flag, &content, nameForConvertedPreset))
        return StoreResult::invalidInput();

    // storePreset() takes the lock again, checks the parsed values and sends the message, so
    // nothing is announced here.
    return storePreset (bank, slot, name, flag, &content);
}

StoreResult PresetManager::renameBank (int bank, const juce::String& name)
{
    const juce::ScopedWriteLock sl (lock);
    const auto bankId = cache.getBankId (bank);
    const auto* record = cache.getBankRecord (bankId);

    if (! database.isOpen() || record == nullptr || ! PresetRecords::isStorableName (name))
        return refusal();

    if (record->name == name)
        return checkUnchangedElsewhere();

    const auto result = runTransaction ([&] { return database.updateBankName (bankId, name); });

    if (result)
        sendActionMessage (makeMessage (PresetMessageCodes::bankChanged, { bank }));

    return result;
}

StoreResult PresetManager::deleteBank (int bank)
{
    const juce::ScopedWriteLock sl (lock);
    const auto bankId = cache.getBankId (bank);
    const auto* record = cache.getBankRecord (bankId);

    if (! database.isOpen() || record == nullptr)
        return refusal();

    juce::Array<juce::int64> contentIds;

    // Gathered beforehand, because contents are deleted by their own ids, which are known only
    // through the presets' records. Empty slots have none to delete.
    for (const auto presetId : record->presetIds)
        if (const auto* preset = cache.getPresetRecord (presetId))
            if (preset->contentId != 0)
                contentIds.add (preset->contentId);

    const auto result = runTransaction ([&]
    {
        for (const auto contentId : contentIds)
            if (! database.deleteContentRow (contentId))
                return false;

        // The bank's row goes before the others move, so its index is free when the next bank
        // takes it. Deleting bank 1 of 4 turns banks 2 and 3 into 1 and 2.
        return database.deleteBankPresetRows (bankId)
            && database.deleteBankRow (bankId)
            && database.shiftBankIndices (false, bank, false);
    });

    if (result)
        sendActionMessage (makeMessage (PresetMessageCodes::bankDeleted, { bank }));

    return result;
}

StoreResult PresetManager::insertBank (int index, const juce::String& name)
{
    const juce::ScopedWriteLock sl (lock);

    if (! database.isOpen() || ! PresetRecords::isStorableName (name))
        return refusal();

    const int bank = applyInsertionIndexRule (index, cache.getNumBanks());

    const auto result = runTransaction ([&]
    {
        // Makes room before the new row is written, so no two banks share an index. Inserting at 1
        // among 3 banks first turns 1 and 2 into 2 and 3.
        if (! database.shiftBankIndices (true, bank, true))
            return false;

        const auto bankId = database.insertBankRow (bank, name);
        // The null pointer says that no slot is taken yet, so all 128 get an empty row.
        return bankId != 0 && database.insertEmptyPresetRows (bankId, slotsPerBank, nullptr);
    });

    if (result)
        sendActionMessage (makeMessage (PresetMessageCodes::bankInserted, { bank }));

    return result;
}

StoreResult PresetManager::insertBankFromXml (int index, juce::XmlElement& record, int* refusedPresets)
{
    const juce::ScopedWriteLock sl (lock);

    // Cleared before the first return, so the caller reads 0 after a failure. The real count is
    // given only once the bank is in the file.
    if (refusedPresets != nullptr)
        *refusedPresets = 0;

    juce::String bankName;

    if (! database.isOpen())
        return closedResult();

    if (! parseBankXml (record, &bankName))
        return StoreResult::invalidInput();

    // Every preset is read and checked before the transaction begins, so the file stays
    // locked only while the rows are written.
    std::vector<SlotCopy> slots ((size_t) slotsPerBank);
    int numRefused = 0;

    for (auto* child : record.getChildIterator())
    {
        if (! PresetRecords::isPresetXml (*child))
            continue;

        // The index is read before the importer may replace the element.
        int slot = 0;
        const bool hasIndex = PresetRecords::getSlotIndex (*child, slot);
        // Parsed into a local first, so a record that fails halfway leaves nothing behind in its
        // slot.
        SlotCopy preset;

        // The range tests must stand before slots is indexed. The first preset for a slot wins:
        // children with indexes 3, 3 and 128 give one accepted preset and two refused.
        if (! hasIndex || slot < 0 || slot >= slotsPerBank || slots[(size_t) slot].filled
             || ! parsePresetXml (*child, &preset.name, &preset.flag, &preset.content, {}))
        {
            ++numRefused;
            continue;
        }

        preset.filled = true;
        slots[(size_t) slot] = std::move (preset);
    }

    const int bank = applyInsertionIndexRule (index, cache.getNumBanks());

    const auto result = runTransaction ([&]
    {
        if (! database.shiftBankIndices (true, bank, true))
            return false;

        const auto bankId = database.insertBankRow (bank, bankName);

        if (bankId == 0)
            return false;

        // Starts all false and marks the slots that got a row. A std::vector<bool> would not do,
        // as it has no data() to hand over.
        std::array<bool, slotsPerFixedBank> taken {};

        for (int slot = 0; slot < slotsPerBank; ++slot)
        {
            const auto& preset = slots[(size_t) slot];

            if (! preset.filled)
                continue;

            const auto contentId = database.insertContent (preset.content);

            // One failed row gives up the whole bank, unlike a refused record above, which costs
            // only its own slot.
            if (contentId == 0 || database.insertPresetRow (bankId, slot, preset.name, preset.flag, contentId) == 0)
                return false;

            taken[(size_t) slot] = true;
        }

        // Fills the gaps: with slots 0 and 5 taken, the other 126 get empty rows.
        return database.insertEmptyPresetRows (bankId, slotsPerBank, taken.data());
    });

    if (! result)
        return result;

    if (refusedPresets != nullptr)
        *refusedPresets = numRefused;

    sendActionMessage (makeMessage (PresetMessageCodes::bankInserted, { bank }));
    return result;
}

StoreResult PresetManager::insertPreset (int, int, const juce::String&, int, const juce::MemoryBlock*)
{
    // Slots are inserted only in banks of variable size, which this store never has.
    return StoreResult::invalidInput();
}

StoreResult PresetManager::copyBankFrom (const PresetManager& source, int sourceBank, int targetBank)
{
    // Read the whole source bank first, so the two stores' locks are never held together.
    juce::String sourceName;
    std::vector<SlotCopy> slots ((size_t) slotsPerBank);
    {
        // Held only within this block. Two stores copying from each other at once thus cannot
        // block each other, and a store may also copy from itself. Changes made to the source
        // after this block are not seen.
        const juce::ScopedReadLock sourceLock (source.lock);
        const auto* bankRecord = source.cache.getBankRecord (source.cache.getBankId (sourceBank));

        if (bankRecord == nullptr)
            return StoreResult::invalidInput();

        sourceName = bankRecord->name;

        for (int slot = 0; slot < slotsPerBank; ++slot)
        {
            auto& copy = slots[(size_t) slot];
            const auto presetId = bankRecord->presetIds[slot];
            const auto* preset = source.cache.getPresetRecord (presetId);

            if (preset == nullptr || preset->contentId == 0)
                continue;

            // A source that cannot be read is refused as a source: its own file's cause
            // (damaged, not permitted) is not this store's. Busy may pass in a moment.
            if (const auto read = source.readContent (presetId, copy.content); ! read)
                return read == StoreResult::busy() ? read : StoreResult::invalidInput();

            if (! PresetRecords::isStorableContent (copy.content))
                return StoreResult::invalidInput();

            copy.filled = true;
            copy.name = preset->name;
            copy.flag = preset->flag;
        }
    }

    const juce::ScopedWriteLock sl (lock);
    const auto bankId = cache.getBankId (targetBank);
    const auto* bankRecord = cache.getBankRecord (bankId);

    if (! database.isOpen() || bankRecord == nullptr || ! PresetRecords::isStorableName (sourceName))
        return refusal();

    // Worked out before the transaction, since they depend on the target's old names and flags,
    // which the rebuilt cache no longer has. They are sent only if the copy succeeds.
    juce::StringArray messages;

    if (bankRecord->name != sourceName)
        messages.add (makeMessage (PresetMessageCodes::bankChanged, { targetBank }));

    const auto presetIds = bankRecord->presetIds;
    std::vector<CachedPreset> before;

    for (int slot = 0; slot < slotsPerBank; ++slot)
    {
        const auto* preset = cache.getSlotRecord (targetBank, slot);

        // One entry for each slot, empty ones included, so the position in the list is the slot
        // number. A content id of 0 means there is nothing to delete.
        before.push_back (*preset);
        const auto& copy = slots[(size_t) slot];
        const auto slotMessage = makeMessage (PresetMessageCodes::presetChanged, { targetBank, slot });

        if (! copy.filled)
        {
            if (preset->contentId != 0)
                messages.add (slotMessage);

            continue;
        }

        // Contents are not compared, so a filled source slot always sends one message, plus one
        // each for a new name and a new flag. With a new name and the same flag, "ph;2;5" is sent
        // twice.
        messages.add (slotMessage);

        if (copy.name != preset->name)
            messages.add (slotMessage);

        if (copy.flag != preset->flag)
            messages.add (slotMessage);
    }

    const auto result = runTransaction ([&]
    {
        if (! database.updateBankName (bankId, sourceName))
            return false;

        for (int slot = 0; slot < slotsPerBank; ++slot)
        {
            const auto& copy = slots[(size_t) slot];
            const auto presetId = presetIds[slot];
            const auto oldContentId = before[(size_t) slot].contentId;

            if (! copy.filled)
            {
                // A slot empty on both sides is left alone; only a filled target is emptied.
                if (oldContentId != 0 && ! (database.resetPresetRow (presetId) && database.deleteContentRow (oldContentId)))
                    return false;

                continue;
            }

            // Same order as in setPresetContent(): insert, point the row at it, then delete the
            // old content. A failure in any slot undoes the bank's new name and all earlier slots.
            const auto contentId = database.insertContent (copy.content);

            if (contentId == 0
                 || ! writeSlot (bankId, slot, presetId, contentId, copy.name, copy.flag)
                 || ! (oldContentId == 0 || database.deleteContentRow (oldContentId)))
                return false;
        }

        return true;
    });

    if (result)
        for (const auto& message : messages)
            sendActionMessage (message);

    return result;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetManager::createPresetXml (int bank, int slot, StoreResult* readResult)
{
    // The write lock is needed because rereadIfChanged() may rebuild the cache once the record has
    // been tried.
    const juce::ScopedWriteLock sl (lock);
    auto result = StoreResult::done();
    auto record = createPresetXmlById (cache.getPresetId (bank, slot), result);
    result = rereadIfChanged (result);

    if (readResult != nullptr)
        *readResult = result;

    return record;
}

std::unique_ptr<juce::XmlElement> PresetManager::createBankXml (int bank, StoreResult* readResult)
{
    const juce::ScopedWriteLock sl (lock);
    auto result = StoreResult::done();
    auto record = createBankXmlById (cache.getBankId (bank), result);
    result = rereadIfChanged (result);

    if (readResult != nullptr)
        *readResult = result;

    return record;
}

// The caller must hold the write lock and be done with its cache records, which a reread replaces.
StoreResult PresetManager::rereadIfChanged (StoreResult readResult)
{
    if (readResult == StoreResult::changedElsewhere())
        rereadChangedFile();

    return readResult;
}

// Leaves the cache alone even when the file has changed, so createBankXmlById() can keep its bank
// record while calling this slot by slot.
std::unique_ptr<juce::XmlElement> PresetManager::createPresetXmlById (juce::int64 presetId, StoreResult& readResult) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = cache.getPresetRecord (presetId);
    juce::MemoryBlock content;

    // A slot of a hand-made file that the store would refuse on import is not exported either.
    if (record == nullptr || record->contentId == 0 || ! PresetRecords::isStorableName (record->name))
    {
        readResult = StoreResult::invalidInput();
        return nullptr;
    }

    readResult = readContent (presetId, content);

    if (! readResult)
        return nullptr;

    return PresetRecords::createPresetXml (record->name, record->flag, content);
}

std::unique_ptr<juce::XmlElement> PresetManager::createBankXmlById (juce::int64 bankId, StoreResult& readResult) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = cache.getBankRecord (bankId);

    if (record == nullptr || ! PresetRecords::isStorableName (record->name))
    {
        readResult = StoreResult::invalidInput();
        return nullptr;
    }

    auto element = PresetRecords::createBankXml (record->name);

    for (int slot = 0; slot < slotsPerBank; ++slot)
    {
        // Invalid input marks a slot to leave out, such as an empty one. Any other cause ends the
        // export: if slot 7 is busy, the result is null and busy although slots 0 to 6 were read.
        auto slotResult = StoreResult::done();

        if (auto preset = createPresetXmlById (record->presetIds[slot], slotResult))
        {
            PresetRecords::addToBankXml (*element, std::move (preset), slot);
        }
        else if (slotResult != StoreResult::invalidInput())
        {
            readResult = slotResult;
            return nullptr;
        }
    }

    readResult = StoreResult::done();
    return element;
}

void PresetManager::setPresetImporter (PresetImporter* newImporter, bool takeOwnership)
{
    setImporter (newImporter, takeOwnership);
}

void PresetManager::setContentCheck (PresetRecords::ContentCheck check)
{
    // storePresetFromXml() and insertBankFromXml() parse under this lock, so the check cannot be
    // replaced in the middle of a record.
    const juce::ScopedWriteLock sl (lock);
    // The class name is needed here: without it the method would call itself without end.
    PresetRecords::setContentCheck (std::move (check));
}

} // namespace kelvjuce
