#include "core/ProductConstants.h"

#include "engine/AlgorithmModules.h"

#include <iterator>

namespace
{
    /** One effect slot: its catalogue id and the engine module it drives. */
    struct SlotRow
    {
        const char* catalogueId;
        ModuleId moduleId;
    };

    /** The slots the engine implements itself, in slot order, before the reverb slots. */
    constexpr SlotRow engineSlotRows[] = {
        { "TA_MASTER", moduleIdMaster },
        { "TA_GATE", moduleIdGate },
        { "TA_EQ", moduleIdEq }
    };

    constexpr int numEngineSlots = (int) std::size (engineSlotRows);

    static_assert (numEngineSlots == firstReverbSlot, "the engine's own slots come before the reverb slots");
    static_assert (numEngineSlots + kNumAlgorithms == numEffectSlots, "one reverb slot per engine algorithm");

    /** Every effect slot, in slot order: the engine's own, then one per algorithm. */
    constexpr SlotRow slotRow (int slot) noexcept
    {
        if (slot < numEngineSlots)
            return engineSlotRows[slot];

        const auto& algorithm = algorithmModules[slot - numEngineSlots];
        return { algorithm.catalogueId, algorithm.moduleId };
    }
}

const char* const productName = "SORVANE 2";
const char* const makerName = "Kelvane";
const char* const productVersion = "2.0";

juce::String effectSlotId (int slot)
{
    return isEffectSlot (slot) ? juce::String (slotRow (slot).catalogueId) : juce::String();
}

int effectSlotIndex (const juce::String& id)
{
    for (int slot = 0; slot < numEffectSlots; ++slot)
        if (id == slotRow (slot).catalogueId)
            return slot;

    return -1;
}

juce::String reverbSelectorName (int slot)
{
    return isReverbSlot (slot) ? juce::String (algorithmModules[slot - firstReverbSlot].selectorName) : juce::String();
}

int moduleIdForSlot (int slot) noexcept
{
    return isEffectSlot (slot) ? (int) slotRow (slot).moduleId : -1;
}
