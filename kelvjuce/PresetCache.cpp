/*
 * Builds an in-memory picture of the preset database and answers lookups from it. reload() empties
 * the cache, reads the bank and preset rows, places the banks by index first and then puts preset
 * rows into their banks' slots. The lookups go from index to bankid, to the bank record, to
 * presetid, to the preset record. An id of 0 marks an unfilled place throughout. repair() writes
 * to the database alone, so the cache shows the renumbering after the next reload().
 */
#include "kelvjuce/PresetCache.h"

namespace kelvjuce
{

PresetCache::PresetCache (int numSlots)
    : slotsPerBank (numSlots)
{
}

void PresetCache::clear()
{
    cachedBanks.clear();
    cachedPresets.clear();
    bankIdsByIndex.clear();
    numIgnoredRows = 0;
    dataVersion = -1;
}

bool PresetCache::reload (const PresetDatabase& database)
{
    clear();

    if (! database.isOpen())
        return true;

    // Read before the rows: a change committed in between shows as a newer version later.
    dataVersion = database.readDataVersion().value_or (-1);

    std::vector<PresetDatabase::BankRow> bankRows;
    std::vector<PresetDatabase::PresetRow> presetRows;
    bool consistent = database.readBankRows (bankRows);
    // The call stands left of && so that the preset rows are read even when reading the bank rows
    // failed.
    consistent = database.readPresetRows (presetRows) && consistent;

    const auto numBanks = (int) bankRows.size();
    bankIdsByIndex.insertMultiple (0, 0, numBanks);

    for (const auto& row : bankRows)
    {
        // The bank count sets the allowed range, so a complete set has indices 0 to numBanks - 1.
        // With three banks at 0, 1 and 1, the third is refused as a duplicate and index 2 keeps
        // its 0.
        if (row.bankIndex < 0 || row.bankIndex >= numBanks || bankIdsByIndex[(int) row.bankIndex] != 0)
        {
            consistent = false;
            continue;
        }

        CachedBank bank;
        bank.name = row.name;
        bank.presetIds.insertMultiple (0, 0, slotsPerBank);
        cachedBanks[row.bankId] = std::move (bank);
        bankIdsByIndex.set ((int) row.bankIndex, row.bankId);
    }

    for (const auto& row : presetRows)
    {
        const auto bank = cachedBanks.find (row.bankId);

        // getReference() below does not check its index in release builds, so the range test must
        // come first. A row refused here is counted but does not make the result false.
        if (bank == cachedBanks.end() || row.presetIndex < 0 || row.presetIndex >= slotsPerBank)
        {
            ++numIgnoredRows;
            continue;
        }

        auto& placedId = bank->second.presetIds.getReference ((int) row.presetIndex);

        // The rows come in presetid order: the oldest row of a slot holds it, empty or not,
        // so that clearing a slot never brings another row of it to light.
        if (placedId != 0)
        {
            ++numIgnoredRows;
            continue;
        }

        CachedPreset preset;

        // An empty slot reads with an empty name and flag 0, whatever its row holds.
        if (row.contentId != 0)
        {
            preset.contentId = row.contentId;
            preset.name = row.name;
            preset.flag = row.flag;
        }

        cachedPresets[row.presetId] = std::move (preset);
        placedId = row.presetId;
    }

    for (const auto id : bankIdsByIndex)
        if (id == 0)
            consistent = false;

    return consistent;
}

StoreResult PresetCache::repair (PresetDatabase& database) const
{
    return database.transact ([&]
    {
        std::vector<PresetDatabase::BankRow> bankRows;

        // Read inside the transaction, so no other connection can change the banks before the
        // updates. Stored indices 0, 2 and 5 become 0, 1 and 2 with two updates.
        if (! database.readBankRows (bankRows))
            return false;

        // Banks keep their stored order (bankindex, then bankid) and are numbered from 0.
        for (size_t i = 0; i < bankRows.size(); ++i)
            if (bankRows[i].bankIndex != (juce::int64) i && ! database.updateBankIndex (bankRows[i].bankId, (int) i))
                return false;

        return true;
    });
}

//==============================================================================
juce::int64 PresetCache::getBankId (int bankIndex) const
{
    // juce::Array gives 0 for an index outside its range, negative ones included.
    return bankIdsByIndex[bankIndex];
}

juce::int64 PresetCache::getPresetId (int bankIndex, int slot) const
{
    if (const auto* record = getBankRecord (getBankId (bankIndex)))
        return record->presetIds[slot];

    return 0;
}

const PresetCache::CachedPreset* PresetCache::getSlotRecord (int bankIndex, int slot) const
{
    static const CachedPreset emptySlot;
    const auto* bank = getBankRecord (getBankId (bankIndex));

    if (bank == nullptr || ! juce::isPositiveAndBelow (slot, slotsPerBank))
        return nullptr;

    const auto* preset = getPresetRecord (bank->presetIds[slot]);
    return preset != nullptr ? preset : &emptySlot;
}

const PresetCache::CachedBank* PresetCache::getBankRecord (juce::int64 bankId) const
{
    const auto found = cachedBanks.find (bankId);
    return found != cachedBanks.end() ? &found->second : nullptr;
}

const PresetCache::CachedPreset* PresetCache::getPresetRecord (juce::int64 presetId) const
{
    const auto found = cachedPresets.find (presetId);
    return found != cachedPresets.end() ? &found->second : nullptr;
}

} // namespace kelvjuce
