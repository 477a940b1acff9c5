#include "core/ProductConstants.h"

namespace
{
    const char* const slotIds[numEffectSlots] = {
        "TA_MASTER", "TA_GATE", "TA_EQ", "TA_HALL", "TA_PLATE",
        "TA_ROOM", "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV"
    };

    const int slotModuleIds[numEffectSlots] = { 10, 11, 12, 20, 21, 22, 23, 24, 25, 26 };
}

const char* const productName = "SORVANE 2";
const char* const makerName = "Kelvane";
const char* const productVersion = "2.0";

juce::String effectSlotId (int slot)
{
    return isEffectSlot (slot) ? juce::String (slotIds[slot]) : juce::String();
}

int effectSlotIndex (const juce::String& id)
{
    for (int slot = 0; slot < numEffectSlots; ++slot)
        if (id == slotIds[slot])
            return slot;

    return -1;
}

int moduleIdForSlot (int slot) noexcept
{
    return isEffectSlot (slot) ? slotModuleIds[slot] : -1;
}
