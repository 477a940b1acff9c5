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
        when a row could not be placed: a bankindex or presetindex out of range or used
        twice, a slot without its row, or a presets row whose bank is missing. Rows that
        cannot be placed are left out, so the cache is never indexed outside its arrays. */
    bool reload (const PresetDatabase& database);

    /** Mends in one transaction the rows reload() could not place, where no preset is lost:
        banks are renumbered in their stored order, misplaced empty slot rows are removed and
        missing slot rows are added empty. A misplaced row that holds a preset refuses (false,
        nothing changed). */
    bool repair (PresetDatabase& database) const;

    void clear();

    //==============================================================================
    int getNumBanks() const noexcept                  { return bankIdsByIndex.size(); }
    int getSlotsPerBank() const noexcept              { return slotsPerBank; }

    /** The bankid at an index; 0 for an index out of range. */
    juce::int64 getBankId (int bankIndex) const;

    /** The presetid of a bank's slot; 0 for no such bank or slot. */
    juce::int64 getPresetId (int bankIndex, int slot) const;

    /** The cached bank or preset; null for an unknown id. */
    const CachedBank* getBankRecord (juce::int64 bankId) const;
    const CachedPreset* getPresetRecord (juce::int64 presetId) const;

private:
    const int slotsPerBank;
    std::map<juce::int64, CachedBank> cachedBanks;
    std::map<juce::int64, CachedPreset> cachedPresets;
    juce::Array<juce::int64> bankIdsByIndex;
};

} // namespace kelvjuce
