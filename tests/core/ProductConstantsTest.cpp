/*
 * Checks the fixed table that ties an effect slot to its id string and engine module number, first
 * against literal values and then against the catalogue and the engine. Lookups run in both
 * directions, slot to id and id to slot, and must undo each other. The catalogue must hold one
 * effect per slot, and the parameters of that effect must name rows that exist in the slot's
 * engine module. A further test pins the text of a parameter message built from these constants.
 */
#include "core/ProductConstants.h"
#include "kelvjuce/Catalog.h"
#include "kelvjuce/Effect.h"
#include "kelvjuce/Parameter.h"
#include "kelvjuce/TokenList.h"

#include "engine/ReverbEngine.h"
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <set>

TEST (ProductConstants, SlotTableInSlotOrder)
{
    const char* ids[] = { "TA_MASTER", "TA_GATE", "TA_EQ", "TA_HALL", "TA_PLATE",
                          "TA_ROOM", "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" };
    // The numbers are not slot plus a constant: slots 0 to 2 give 10 to 12, then slot 3 jumps to
    // 20.
    const int modules[] = { 10, 11, 12, 20, 21, 22, 23, 24, 25, 26 };

    for (int slot = 0; slot < numEffectSlots; ++slot)
    {
        EXPECT_EQ (effectSlotId (slot), ids[slot]);
        EXPECT_EQ (effectSlotIndex (ids[slot]), slot);
        EXPECT_EQ (moduleIdForSlot (slot), modules[slot]);
        EXPECT_EQ (isReverbSlot (slot), slot >= 3);
    }

    // 10 is the first index past the table, and -1 is what a failed id lookup returns, so that
    // result can be passed straight on.
    for (int outside : { -1, 10, std::numeric_limits<int>::min() })
    {
        EXPECT_TRUE (effectSlotId (outside).isEmpty());
        EXPECT_EQ (moduleIdForSlot (outside), -1);
        EXPECT_FALSE (isEffectSlot (outside));
    }

    // Ids match by exact case.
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

TEST (ProductConstants, SlotTableAndCatalogueAgree)
{
    const auto& catalog = coretest::getCatalog();

    // every catalogue effect is one slot's, every slot's effect is in the catalogue
    std::set<int> slotsSeen;

    for (int i = 0; i < catalog.getNumEffects(); ++i)
    {
        const auto id = catalog.getEffect (i)->getId();
        const auto slot = effectSlotIndex (id);
        EXPECT_TRUE (isEffectSlot (slot)) << id;
        // insert() reports false for a slot already seen, which catches two effects sharing one.
        EXPECT_TRUE (slotsSeen.insert (slot).second) << id << " twice";
    }

    EXPECT_EQ ((int) slotsSeen.size(), numEffectSlots);

    // each slot's module holds every engine row its effect's parameters name
    ReverbEngine engine;

    for (int slot = 0; slot < numEffectSlots; ++slot)
    {
        const auto effect = catalog.createEffect (effectSlotId (slot));
        ASSERT_NE (effect, nullptr) << slot;

        int32_t numRows = 0;
        ASSERT_NE (engine.getParameterTable (moduleIdForSlot (slot), numRows), nullptr) << slot;

        for (int i = 0; i < effect->getNumParameters(); ++i)
        {
            const auto& p = *effect->getParameter (i);

            int rowsNamed = 0;

            for (int selector : { kelvjuce::IntSelector::engineIndex, kelvjuce::IntSelector::unsyncedEngineIndex,
                                  kelvjuce::IntSelector::syncedEngineIndex, kelvjuce::IntSelector::syncEngineIndex })
            {
                int row = -1;

                if (p.getIntValue (selector, row))
                {
                    ++rowsNamed;
                    EXPECT_TRUE (juce::isPositiveAndBelow (row, numRows))
                        << effectSlotId (slot) << " " << p.getName() << " row " << row << " of " << numRows;
                }
            }

            // A parameter may use several of the four selectors, but one with none would have no
            // engine row.
            EXPECT_GT (rowsNamed, 0) << effectSlotId (slot) << " " << p.getName();
        }
    }
}
