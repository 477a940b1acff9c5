#include "core/ProductConstants.h"
#include "kelvjuce/TokenList.h"

#include <gtest/gtest.h>

TEST (ProductConstants, SlotTableInSlotOrder)
{
    const char* ids[] = { "TA_MASTER", "TA_GATE", "TA_EQ", "TA_HALL", "TA_PLATE",
                          "TA_ROOM", "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" };
    const int modules[] = { 10, 11, 12, 20, 21, 22, 23, 24, 25, 26 };

    for (int slot = 0; slot < numEffectSlots; ++slot)
    {
        EXPECT_EQ (effectSlotId (slot), ids[slot]);
        EXPECT_EQ (effectSlotIndex (ids[slot]), slot);
        EXPECT_EQ (moduleIdForSlot (slot), modules[slot]);
        EXPECT_EQ (isReverbSlot (slot), slot >= 3);
    }

    for (int outside : { -1, 10, std::numeric_limits<int>::min() })
    {
        EXPECT_TRUE (effectSlotId (outside).isEmpty());
        EXPECT_EQ (moduleIdForSlot (outside), -1);
        EXPECT_FALSE (isEffectSlot (outside));
    }

    EXPECT_EQ (effectSlotIndex ("ta_hall"), -1);
    EXPECT_EQ (effectSlotIndex (""), -1);
    EXPECT_EQ (juce::String (productName), "SORVANE 2");
    EXPECT_EQ (juce::String (makerName), "Kelvane");
}

TEST (ProductConstants, ParameterMessageText)
{
    kelvjuce::TokenList message;
    message.add (MessageCodes::normalValueChanged);
    message.add (juce::String (slotMaster));
    message.add ("in_level");
    EXPECT_EQ (message.toString(), "pn;0;in_level");
}
