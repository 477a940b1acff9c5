#include "core/ProductConstants.h"

#include "engine/ModuleId.h"

#include <iterator>

namespace
{
    /** One effect slot: its catalogue id and the engine module it drives. */
    struct SlotRow
    {
        EffectSlot slot;
        const char* catalogueId;
        ModuleId moduleId;
    };

    /** Every effect slot, in slot order. */
    constexpr SlotRow slotRows[] = {
        { slotMaster, "TA_MASTER", moduleIdMaster },
        { slotGate, "TA_GATE", moduleIdGate },
        { slotEq, "TA_EQ", moduleIdEq },
        { slotHall, "TA_HALL", moduleIdHall },
        { slotPlate, "TA_PLATE", moduleIdPlate },
        { slotRoom, "TA_ROOM", moduleIdRoom },
        { slotInverse, "TA_INVERSE", moduleIdInverse },
        { slotSpacesSmall, "TA_SPACES_SMALL", moduleIdSpacesSmall },
        { slotSpacesLarge, "TA_SPACES_LARGE", moduleIdSpacesLarge },
        { slotSourceReverb, "TA_SOURCE_REV", moduleIdSourceReverb }
    };

    static_assert (std::size (slotRows) == numEffectSlots, "one row per effect slot");
    static_assert (lastReverbSlot - firstReverbSlot + 1 == kNumAlgorithms, "one reverb slot per engine algorithm");

    /** Rows in slot order, and the reverb slots driving the engine's algorithms in type order. */
    constexpr bool slotRowsAreInOrder() noexcept
    {
        for (int slot = 0; slot < numEffectSlots; ++slot)
        {
            if (slotRows[slot].slot != slot)
                return false;

            if (isReverbSlot (slot) && slotRows[slot].moduleId != algorithmModules[slot - firstReverbSlot].moduleId)
                return false;
        }

        return true;
    }

    static_assert (slotRowsAreInOrder(), "slot rows follow the slots, reverb slots the algorithms");
}

const char* const productName = "SORVANE 2";
const char* const makerName = "Kelvane";
const char* const productVersion = "2.0";

juce::String effectSlotId (int slot)
{
    return isEffectSlot (slot) ? juce::String (slotRows[slot].catalogueId) : juce::String();
}

int effectSlotIndex (const juce::String& id)
{
    for (int slot = 0; slot < numEffectSlots; ++slot)
        if (id == slotRows[slot].catalogueId)
            return slot;

    return -1;
}

int moduleIdForSlot (int slot) noexcept
{
    return isEffectSlot (slot) ? (int) slotRows[slot].moduleId : -1;
}
