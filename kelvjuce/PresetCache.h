#pragma once

#include "kelvjuce/PresetDatabase.h"

#include <map>

namespace kelvjuce
{

/**
    The preset store's in-memory picture of its database, from which every read is
    answered: banks by id and by index, and every slot by id.

    It is rebuilt whole from the database after every change, never partly updated.
    Nothing here locks: the store (PresetManager) holds its lock around every call.
*/
class PresetCache
{
public:
    struct CachedBank
    {
        juce::String name;
        juce::Array<juce::int64> presetIds; // by slot; 0 where no row was found
    };

    struct CachedPreset
    {
        juce::String name;
        juce::int64 contentId = 0; // 0 for an empty slot
        int flag = 0;
    };

    /** A cache for banks of the given number of slots. */
    explicit PresetCache (int slotsPerBank);

    /** Rebuilds the cache from the database (an empty cache without a connection). False
        when the banks cannot be placed: a bankindex out of range or used twice. A slot
        without its row reads as empty (its row is made when a preset is stored there).
        Preset rows that cannot be placed (a presetindex outside the bank's slots, a bank
        that is missing, a second row for a slot) are left out and counted, never deleted;
        where several rows claim one slot, the oldest (lowest presetid) holds it, whether it
        holds a preset or not. The cache is never indexed outside its arrays. */
    bool reload (const PresetDatabase& database);

    /** Renumbers the banks in their stored order in one transaction, writing only the
        banks rows whose bankindex changes; preset rows are never touched. */
    StoreResult repair (PresetDatabase& database) const;

    void clear();

    //==============================================================================
    int getNumBanks() const noexcept                  { return bankIdsByIndex.size(); }
    int getSlotsPerBank() const noexcept              { return slotsPerBank; }

    /** The bankid at an index; 0 for an index out of range. */
    juce::int64 getBankId (int bankIndex) const;

    /** The presetid of a bank's slot; 0 for no such bank or slot. */
    juce::int64 getPresetId (int bankIndex, int slot) const;

    /** The cached preset of a bank's slot: an empty one for a slot without its row, null
        for no such bank or slot. */
    const CachedPreset* getSlotRecord (int bankIndex, int slot) const;

    /** Preset rows the last reload left out (see reload()). */
    int getNumIgnoredRows() const noexcept            { return numIgnoredRows; }

    /** The database's data version when the cache was last rebuilt. */
    juce::int64 getDataVersion() const noexcept       { return dataVersion; }

    /** The cached bank or preset; null for an unknown id. */
    const CachedBank* getBankRecord (juce::int64 bankId) const;
    const CachedPreset* getPresetRecord (juce::int64 presetId) const;

private:
    const int slotsPerBank;
    std::map<juce::int64, CachedBank> cachedBanks;
    std::map<juce::int64, CachedPreset> cachedPresets;
    juce::Array<juce::int64> bankIdsByIndex;
    int numIgnoredRows = 0;
    juce::int64 dataVersion = -1;
};

} // namespace kelvjuce
