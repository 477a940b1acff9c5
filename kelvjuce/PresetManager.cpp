#include "kelvjuce/PresetManager.h"

#include "kelvjuce/TokenList.h"

#include <array>

namespace kelvjuce
{

namespace
{
    juce::String makeMessage (const char* code, std::initializer_list<int> fields)
    {
        TokenList message;
        message.add (code);

        for (const auto field : fields)
            message.add (juce::String (field));

        return message.toString();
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
    return PresetDatabase::createFile (file);
}

bool PresetManager::open (const juce::File& file)
{
    return openFile (file, false);
}

bool PresetManager::openReadOnly (const juce::File& file)
{
    return openFile (file, true);
}

bool PresetManager::openFile (const juce::File& file, bool readOnly)
{
    const juce::ScopedWriteLock sl (lock);

    close();
    cache.clear();

    // A zero-length file holds nothing yet, like a missing one.
    if (! file.existsAsFile() || file.getSize() == 0)
    {
        if (readOnly || file.isDirectory() || ! createDatabaseFile (file))
            return false;
    }

    if (! database.open (file, readOnly) || ! reloadAndRepairCache())
    {
        close(); // a connection object is made even when opening fails
        cache.clear();
        return false;
    }

    sendActionMessage (PresetMessageCodes::databaseOpened);
    return true;
}

bool PresetManager::lastFailureWasBusy() const
{
    const juce::ScopedReadLock sl (lock);
    return database.lastFailureWasBusy();
}

void PresetManager::close()
{
    const juce::ScopedWriteLock sl (lock);

    if (database.close())
        sendActionMessage (PresetMessageCodes::databaseClosed);
}

bool PresetManager::isOpen() const
{
    const juce::ScopedReadLock sl (lock);
    return database.isOpen();
}

bool PresetManager::lastFailureWasOutsideChange() const
{
    const juce::ScopedReadLock sl (lock);
    return changedElsewhere;
}

bool PresetManager::reloadIfChangedElsewhere()
{
    const juce::ScopedWriteLock sl (lock);

    if (! database.isOpen())
        return false;

    // An unreadable version (the file locked by another program) tells nothing.
    const auto version = database.readDataVersion();

    if (version < 0 || version == cache.getDataVersion())
        return false;

    reloadAndRepairCache();
    sendActionMessage (PresetMessageCodes::databaseReread);
    return true;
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

bool PresetManager::reloadAndRepairCache()
{
    // Banks are renumbered only in a file that may be written.
    return reloadCache() || (! database.isReadOnly() && cache.repair (database) && reloadCache());
}

template <typename Statements>
bool PresetManager::runTransaction (Statements&& statements)
{
    changedElsewhere = false;

    if (! database.isOpen())
        return false;

    const bool committed = database.transact ([&]
    {
        // The ids this change was worked out from may name other rows, or none, once another
        // program has changed the file: nothing is written, and the cache is read anew.
        if (database.readDataVersion() != cache.getDataVersion())
        {
            changedElsewhere = true;
            return false;
        }

        return statements();
    });

    // A change that waited in vain for another connection's lock did nothing: the cache
    // stays as it is (a rebuild would wait again, and find nothing).
    if (! committed && database.lastFailureWasBusy())
        return false;

    if (changedElsewhere)
    {
        reloadAndRepairCache();
        sendActionMessage (PresetMessageCodes::databaseReread);
        return false;
    }

    // Rebuilt either way, so the cache shows what the database really holds.
    reloadCache();
    return committed;
}

bool PresetManager::writeSlot (juce::int64 bankId, int slot, juce::int64 presetId, juce::int64 contentId,
                               const juce::String& name, int flag)
{
    if (presetId == 0)
        return database.insertPresetRow (bankId, slot, name, flag, contentId) != 0;

    return database.updatePresetContentId (presetId, contentId)
        && database.updatePresetName (presetId, name)
        && database.updatePresetFlag (presetId, flag);
}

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
    return cache.getBankRecord (cache.getBankId (bank)) != nullptr ? slotsPerBank : 0;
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

    if (const auto* record = cache.getBankRecord (cache.getBankId (bank)))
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

    if (const auto* record = cache.getPresetRecord (cache.getPresetId (bank, slot)))
        return record->name;

    return none;
}

int PresetManager::getPresetFlag (int bank, int slot) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = cache.getPresetRecord (cache.getPresetId (bank, slot));
    return record != nullptr ? record->flag : 0;
}

bool PresetManager::isPresetEmpty (int bank, int slot) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = cache.getPresetRecord (cache.getPresetId (bank, slot));
    return record == nullptr || record->contentId == 0;
}

bool PresetManager::getPresetContent (int bank, int slot, juce::MemoryBlock& target) const
{
    const juce::ScopedReadLock sl (lock);
    return readContent (cache.getPresetId (bank, slot), target);
}

bool PresetManager::readContent (juce::int64 presetId, juce::MemoryBlock& target) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = cache.getPresetRecord (presetId);

    return record != nullptr && record->contentId != 0
        && database.readContent (record->contentId, target, PresetRecords::maxContentBytes);
}

//==============================================================================
bool PresetManager::setPresetFlag (int bank, int slot, int flag)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = cache.getPresetId (bank, slot);
    const auto* record = cache.getPresetRecord (presetId);

    if (! database.isOpen() || record == nullptr || record->contentId == 0)
        return false;

    if (record->flag == flag)
        return true;

    if (! runTransaction ([&] { return database.updatePresetFlag (presetId, flag); }))
        return false;

    sendActionMessage (makeMessage (PresetMessageCodes::presetChanged, { bank, slot }));
    return true;
}

bool PresetManager::setPresetContent (int bank, int slot, const juce::MemoryBlock& content)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = cache.getPresetId (bank, slot);
    const auto* record = cache.getSlotRecord (bank, slot);

    if (! database.isOpen() || record == nullptr || ! PresetRecords::isStorableContent (content))
        return false;

    const auto oldContentId = record->contentId;
    const auto name = record->name;
    const auto flag = record->flag;

    const bool changed = runTransaction ([&]
    {
        const auto contentId = database.insertContent (content);

        return contentId != 0
            && writeSlot (cache.getBankId (bank), slot, presetId, contentId, name, flag)
            && (oldContentId == 0 || database.deleteContentRow (oldContentId));
    });

    if (! changed)
        return false;

    sendActionMessage (makeMessage (PresetMessageCodes::presetChanged, { bank, slot }));
    return true;
}

bool PresetManager::renamePreset (int bank, int slot, const juce::String& name)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = cache.getPresetId (bank, slot);
    const auto* record = cache.getPresetRecord (presetId);

    if (! database.isOpen() || record == nullptr || record->contentId == 0 || ! PresetRecords::isStorableName (name))
        return false;

    if (record->name == name)
        return true;

    if (! runTransaction ([&] { return database.updatePresetName (presetId, name); }))
        return false;

    sendActionMessage (makeMessage (PresetMessageCodes::presetChanged, { bank, slot }));
    return true;
}

bool PresetManager::clearPreset (int bank, int slot)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = cache.getPresetId (bank, slot);
    const auto* record = cache.getSlotRecord (bank, slot);

    if (! database.isOpen() || record == nullptr)
        return false;

    if (record->contentId == 0)
        return true;

    const auto oldContentId = record->contentId;

    if (! runTransaction ([&] { return database.resetPresetRow (presetId) && database.deleteContentRow (oldContentId); }))
        return false;

    sendActionMessage (makeMessage (PresetMessageCodes::presetChanged, { bank, slot }));
    return true;
}

bool PresetManager::storePreset (int bank, int slot, const juce::String& name, int flag, const juce::MemoryBlock* content)
{
    const juce::ScopedWriteLock sl (lock);
    const auto presetId = cache.getPresetId (bank, slot);
    const auto* record = cache.getSlotRecord (bank, slot);

    if (! database.isOpen() || record == nullptr || ! PresetRecords::isStorableName (name)
         || (content != nullptr && ! PresetRecords::isStorableContent (*content)))
        return false;

    const auto oldContentId = record->contentId;

    const bool changed = runTransaction ([&]
    {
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

    if (! changed)
        return false;

    sendActionMessage (makeMessage (PresetMessageCodes::presetChanged, { bank, slot }));
    return true;
}

bool PresetManager::storePresetFromXml (int bank, int slot, juce::XmlElement& record, const juce::String& nameForConvertedPreset)
{
    const juce::ScopedWriteLock sl (lock);

    if (! database.isOpen() || cache.getSlotRecord (bank, slot) == nullptr)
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
    const auto bankId = cache.getBankId (bank);
    const auto* record = cache.getBankRecord (bankId);

    if (! database.isOpen() || record == nullptr || ! PresetRecords::isStorableName (name))
        return false;

    if (record->name == name)
        return true;

    if (! runTransaction ([&] { return database.updateBankName (bankId, name); }))
        return false;

    sendActionMessage (makeMessage (PresetMessageCodes::bankChanged, { bank }));
    return true;
}

bool PresetManager::deleteBank (int bank)
{
    const juce::ScopedWriteLock sl (lock);
    const auto bankId = cache.getBankId (bank);
    const auto* record = cache.getBankRecord (bankId);

    if (! database.isOpen() || record == nullptr)
        return false;

    juce::Array<juce::int64> contentIds;

    for (const auto presetId : record->presetIds)
        if (const auto* preset = cache.getPresetRecord (presetId))
            if (preset->contentId != 0)
                contentIds.add (preset->contentId);

    const bool changed = runTransaction ([&]
    {
        for (const auto contentId : contentIds)
            if (! database.deleteContentRow (contentId))
                return false;

        return database.deleteBankPresetRows (bankId)
            && database.deleteBankRow (bankId)
            && database.shiftBankIndices (false, bank, false);
    });

    if (! changed)
        return false;

    sendActionMessage (makeMessage (PresetMessageCodes::bankDeleted, { bank }));
    return true;
}

bool PresetManager::insertBank (int index, const juce::String& name)
{
    const juce::ScopedWriteLock sl (lock);

    if (! database.isOpen() || ! PresetRecords::isStorableName (name))
        return false;

    const int bank = applyInsertionIndexRule (index, cache.getNumBanks());

    const bool changed = runTransaction ([&]
    {
        if (! database.shiftBankIndices (true, bank, true))
            return false;

        const auto bankId = database.insertBankRow (bank, name);
        return bankId != 0 && database.insertEmptyPresetRows (bankId, slotsPerBank, nullptr);
    });

    if (! changed)
        return false;

    sendActionMessage (makeMessage (PresetMessageCodes::bankInserted, { bank }));
    return true;
}

bool PresetManager::insertBankFromXml (int index, juce::XmlElement& record, int* refusedPresets)
{
    const juce::ScopedWriteLock sl (lock);

    if (refusedPresets != nullptr)
        *refusedPresets = 0;

    juce::String bankName;

    if (! database.isOpen() || ! parseBankXml (record, &bankName))
        return false;

    const int bank = applyInsertionIndexRule (index, cache.getNumBanks());
    int numRefused = 0;

    const bool changed = runTransaction ([&]
    {
        if (! database.shiftBankIndices (true, bank, true))
            return false;

        const auto bankId = database.insertBankRow (bank, bankName);

        if (bankId == 0)
            return false;

        std::array<bool, slotsPerFixedBank> taken {};

        for (auto* child : record.getChildIterator())
        {
            if (! PresetRecords::isPresetXml (*child))
                continue;

            // The index is read before the importer may replace the element.
            int slot = 0;
            const bool hasIndex = PresetRecords::getSlotIndex (*child, slot);

            juce::String name;
            int flag = 0;
            juce::MemoryBlock content;

            if (! hasIndex || slot < 0 || slot >= slotsPerBank || taken[(size_t) slot]
                 || ! parsePresetXml (*child, &name, &flag, &content, {}))
            {
                ++numRefused;
                continue;
            }

            const auto contentId = database.insertContent (content);

            if (contentId == 0 || database.insertPresetRow (bankId, slot, name, flag, contentId) == 0)
                return false;

            taken[(size_t) slot] = true;
        }

        return database.insertEmptyPresetRows (bankId, slotsPerBank, taken.data());
    });

    if (! changed)
        return false;

    if (refusedPresets != nullptr)
        *refusedPresets = numRefused;

    sendActionMessage (makeMessage (PresetMessageCodes::bankInserted, { bank }));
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
        const auto* bankRecord = source.cache.getBankRecord (source.cache.getBankId (sourceBank));

        if (bankRecord == nullptr)
            return false;

        sourceName = bankRecord->name;

        for (int slot = 0; slot < slotsPerBank; ++slot)
        {
            auto& copy = slots[(size_t) slot];
            const auto presetId = bankRecord->presetIds[slot];
            const auto* preset = source.cache.getPresetRecord (presetId);

            if (preset == nullptr || preset->contentId == 0)
                continue;

            if (! source.readContent (presetId, copy.content) || ! PresetRecords::isStorableContent (copy.content))
                return false;

            copy.filled = true;
            copy.name = preset->name;
            copy.flag = preset->flag;
        }
    }

    const juce::ScopedWriteLock sl (lock);
    const auto bankId = cache.getBankId (targetBank);
    const auto* bankRecord = cache.getBankRecord (bankId);

    if (! database.isOpen() || bankRecord == nullptr || ! PresetRecords::isStorableName (sourceName))
        return false;

    juce::StringArray messages;

    if (bankRecord->name != sourceName)
        messages.add (makeMessage (PresetMessageCodes::bankChanged, { targetBank }));

    const auto presetIds = bankRecord->presetIds;
    std::vector<CachedPreset> before;

    for (int slot = 0; slot < slotsPerBank; ++slot)
    {
        const auto* preset = cache.getSlotRecord (targetBank, slot);

        before.push_back (*preset);
        const auto& copy = slots[(size_t) slot];
        const auto slotMessage = makeMessage (PresetMessageCodes::presetChanged, { targetBank, slot });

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
        if (! database.updateBankName (bankId, sourceName))
            return false;

        for (int slot = 0; slot < slotsPerBank; ++slot)
        {
            const auto& copy = slots[(size_t) slot];
            const auto presetId = presetIds[slot];
            const auto oldContentId = before[(size_t) slot].contentId;

            if (! copy.filled)
            {
                if (oldContentId != 0 && ! (database.resetPresetRow (presetId) && database.deleteContentRow (oldContentId)))
                    return false;

                continue;
            }

            const auto contentId = database.insertContent (copy.content);

            if (contentId == 0
                 || ! writeSlot (bankId, slot, presetId, contentId, copy.name, copy.flag)
                 || ! (oldContentId == 0 || database.deleteContentRow (oldContentId)))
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
    return createPresetXmlById (cache.getPresetId (bank, slot));
}

std::unique_ptr<juce::XmlElement> PresetManager::createBankXml (int bank) const
{
    const juce::ScopedReadLock sl (lock);
    return createBankXmlById (cache.getBankId (bank));
}

std::unique_ptr<juce::XmlElement> PresetManager::createPresetXmlById (juce::int64 presetId) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = cache.getPresetRecord (presetId);
    juce::MemoryBlock content;

    // A slot of a hand-made file that the store would refuse on import is not exported either.
    if (record == nullptr || record->contentId == 0 || ! PresetRecords::isStorableName (record->name)
         || ! readContent (presetId, content))
        return nullptr;

    return PresetRecords::createPresetXml (record->name, record->flag, content);
}

std::unique_ptr<juce::XmlElement> PresetManager::createBankXmlById (juce::int64 bankId) const
{
    const juce::ScopedReadLock sl (lock);
    const auto* record = cache.getBankRecord (bankId);

    if (record == nullptr || ! PresetRecords::isStorableName (record->name))
        return nullptr;

    auto element = PresetRecords::createBankXml (record->name);

    for (int slot = 0; slot < slotsPerBank; ++slot)
        if (auto preset = createPresetXmlById (record->presetIds[slot]))
            PresetRecords::addToBankXml (*element, std::move (preset), slot);

    return element;
}

void PresetManager::setPresetImporter (PresetImporter* newImporter, bool takeOwnership)
{
    setImporter (newImporter, takeOwnership);
}

void PresetManager::setContentCheck (PresetRecords::ContentCheck check)
{
    const juce::ScopedWriteLock sl (lock);
    PresetRecords::setContentCheck (std::move (check));
}

} // namespace kelvjuce
