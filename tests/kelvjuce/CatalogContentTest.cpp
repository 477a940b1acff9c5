#include "kelvjuce/Catalog.h"
#include "kelvjuce/EngineBoolParameter.h"
#include "kelvjuce/EngineContinuousParameter.h"
#include "kelvjuce/EngineDiscreteParameter.h"
#include "kelvjuce/EngineSyncableParameter.h"

#include "engine/ModuleId.h"
#include "engine/ReverbEngine.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using namespace kelvjuce;

/** The engine module each catalogue effect drives, in catalogue file order. */
const std::pair<const char*, ModuleId> effectModules[] = {
    { "TA_MASTER", moduleIdMaster },
    { "TA_GATE", moduleIdGate },
    { "TA_EQ", moduleIdEq },
    { "TA_PLATE", moduleIdPlate },
    { "TA_HALL", moduleIdHall },
    { "TA_ROOM", moduleIdRoom },
    { "TA_INVERSE", moduleIdInverse },
    { "TA_SPACES_SMALL", moduleIdSpacesSmall },
    { "TA_SPACES_LARGE", moduleIdSpacesLarge },
    { "TA_SOURCE_REV", moduleIdSourceReverb }
};

/** Catalogue defaults that lie outside their engine row by design: the sound state
    clamps them through the engine.
*/
const std::set<std::pair<juce::String, juce::String>> defaultsOutsideTheirRow = {
    { "TA_HALL", "low_cut" },
    { "TA_INVERSE", "time" }
};

/** Engine rows that no catalogue parameter drives: the product leaves them at the
    engine's own values. Every other row of an effect's module has its parameter.
*/
const std::set<std::pair<juce::String, int>> rowsWithoutParameter = {
    { "TA_SPACES_SMALL", 22 }, { "TA_SPACES_SMALL", 23 }, { "TA_SPACES_SMALL", 24 },
    { "TA_SPACES_SMALL", 25 }, { "TA_SPACES_SMALL", 26 }, { "TA_SPACES_SMALL", 27 },
    { "TA_SPACES_LARGE", 22 }, { "TA_SPACES_LARGE", 23 }, { "TA_SPACES_LARGE", 24 },
    { "TA_SPACES_LARGE", 25 }, { "TA_SPACES_LARGE", 26 }, { "TA_SPACES_LARGE", 27 },
    { "TA_SOURCE_REV", 3 }
};

/** Parameters whose unit differs from their engine row's: the catalogue's is shown. */
const std::set<std::pair<juce::String, juce::String>> unitsOtherThanTheirRow = {
    { "TA_SOURCE_REV", "rev_size" }     // row "Rev Size" has the empty unit, the catalogue "%"
};

/** The catalogue's spelling of an engine row's unit ("Sec" and "S" are seconds). */
juce::String catalogueUnit (const char* engineUnit)
{
    const juce::String unit (engineUnit);
    return unit == "Sec" || unit == "S" ? juce::String ("s") : unit;
}

class CatalogContent : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const auto file = juce::File (SORVANE_RESOURCES_DIR).getChildFile ("catalog.xml");
        const auto root = juce::parseXML (file);
        ASSERT_NE (root, nullptr) << file.getFullPathName();
        EXPECT_TRUE (root->hasTagName ("catalog"));
        catalog = Catalog::fromXml (*root).release();
    }

    static void TearDownTestSuite()
    {
        delete catalog;
        catalog = nullptr;
    }

    static int intValue (const Parameter& p, int selector)
    {
        int value = -1;
        EXPECT_TRUE (p.getIntValue (selector, value));
        return value;
    }

    static float floatValue (const Parameter& p, int selector)
    {
        float value = -1.0f;
        EXPECT_TRUE (p.getFloatValue (selector, value));
        return value;
    }

    static Catalog* catalog;
    ReverbEngine engine;
};

Catalog* CatalogContent::catalog = nullptr;

TEST_F (CatalogContent, HoldsTheTenEffectsInFileOrder)
{
    ASSERT_NE (catalog, nullptr);
    ASSERT_EQ (catalog->getNumEffects(), 10);

    const char* labels[] = { "Master", "Gate", "EQ", "Plate", "Hall", "Room", "Inverse",
                             "Spaces Small", "Spaces Large", "Source Reverb" };
    const int numParameters[] = { 7, 7, 7, 15, 19, 13, 10, 23, 23, 22 };

    for (int i = 0; i < 10; ++i)
    {
        const auto& effect = *catalog->getEffect (i);
        EXPECT_EQ (effect.getId(), effectModules[i].first);
        EXPECT_EQ (effect.getLabel(), labels[i]);
        EXPECT_EQ (effect.getNumParameters(), numParameters[i]) << effect.getId();
        EXPECT_FLOAT_EQ (effect.getProcessingWeight(), 2.0f);
        EXPECT_FALSE (effect.isHidden());
    }
}

TEST_F (CatalogContent, EveryParameterHasItsTextsAndABelongingGroup)
{
    for (int i = 0; i < catalog->getNumEffects(); ++i)
    {
        const auto& effect = *catalog->getEffect (i);
        const bool isSpaces = effect.getId().startsWith ("TA_SPACES");
        juce::StringArray grouped;

        for (int g = 0; g < effect.getNumParameterGroups(); ++g)
        {
            grouped.addArray (effect.getParameterGroup (g)->parameterNames);
            EXPECT_EQ (effect.getParameterGroup (g)->name.isEmpty(), g == effect.getNumParameterGroups() - 1);
        }

        EXPECT_EQ (grouped.size(), effect.getNumParameters()) << effect.getId();

        for (int p = 0; p < effect.getNumParameters(); ++p)
        {
            const auto& parameter = *effect.getParameter (p);
            const auto where = effect.getId() + " " + parameter.getName();
            EXPECT_TRUE (grouped.contains (parameter.getName())) << where;
            EXPECT_TRUE (parameter.getLabel().isNotEmpty()) << where;

            const bool needsTooltip = ! parameter.isConstant() && ! (isSpaces && parameter.getGroup() == "time");
            EXPECT_EQ (parameter.getTooltip().isNotEmpty(), needsTooltip) << where;

            if (needsTooltip)
            {
                // a title between asterisks first
                const auto& tooltip = parameter.getTooltip();
                EXPECT_TRUE (tooltip.startsWith ("*") && tooltip.substring (1).contains ("*")) << where;
            }

            if (parameter.isConstant())
            {
                const auto& name = parameter.getName();
                EXPECT_TRUE (name == "wet" || name == "dry" || name == "mix_offs") << where;
            }
        }
    }
}

TEST_F (CatalogContent, SpacesLargeDiffersFromSmallOnlyInItsSpaces)
{
    const auto small = catalog->createEffect ("TA_SPACES_SMALL");
    const auto large = catalog->createEffect ("TA_SPACES_LARGE");
    ASSERT_TRUE (small != nullptr && large != nullptr);

    auto withoutId = [] (const Effect& e)
    {
        return e.createXml()->getChildByName ("parameters")->toString();
    };

    EXPECT_EQ (withoutId (*small), withoutId (*large));

    juce::String smallText, largeText;
    small->getParameterByName ("rev_space")->getStringValue (StringSelector::positionLabel, smallText, 3);
    large->getParameterByName ("rev_space")->getStringValue (StringSelector::positionLabel, largeText, 3);
    EXPECT_EQ (smallText, "Fast");
    EXPECT_EQ (largeText, "Open");
}

TEST_F (CatalogContent, EveryParameterHasItsEngineRowAndEveryRowItsParameter)
{
    for (const auto& effectModule : effectModules)
    {
        // named copies: lambdas below capture them (clang 14 cannot capture structured bindings)
        const auto effectId = effectModule.first;
        const auto moduleId = effectModule.second;
        int32_t numRows = 0;
        const auto* table = engine.getParameterTable (moduleId, numRows);
        ASSERT_NE (table, nullptr) << effectId;

        const auto effect = catalog->createEffect (effectId);
        ASSERT_NE (effect, nullptr) << effectId;

        std::set<int> usedRows;

        auto rowOf = [&] (const Parameter& p, int selector) -> const ParameterDescriptor*
        {
            const auto row = intValue (p, selector);
            EXPECT_TRUE (row >= 0 && row < numRows) << effectId << " " << p.getName() << " row " << row;
            EXPECT_TRUE (usedRows.insert (row).second) << effectId << " " << p.getName() << " row " << row << " used twice";
            return row >= 0 && row < numRows ? table + row : nullptr;
        };

        auto expectIntegerRow = [&] (const Parameter& p, const ParameterDescriptor* row, int numPositions)
        {
            ASSERT_NE (row, nullptr);
            EXPECT_EQ (row->taper, taperInteger) << effectId << " " << p.getName() << " " << row->name;
            EXPECT_EQ (row->minimum, 0.0f) << effectId << " " << p.getName();
            EXPECT_EQ (row->maximum, (float) (numPositions - 1)) << effectId << " " << p.getName() << " " << row->name;
        };

        auto expectRowAgrees = [&] (const Parameter& p, const ParameterDescriptor* row, float defaultValue)
        {
            ASSERT_NE (row, nullptr);

            // a row that names its unit names the parameter's (a row without one leaves it to the catalogue)
            juce::String unit;
            EXPECT_TRUE (p.getStringValue (StringSelector::unit, unit, 0));

            if (row->unit != nullptr && unitsOtherThanTheirRow.count ({ effectId, p.getName() }) == 0)
            {
                EXPECT_EQ (unit, catalogueUnit (row->unit)) << effectId << " " << p.getName() << " row " << row->name;
            }

            const bool inside = defaultValue >= row->minimum && defaultValue <= row->maximum;
            const bool expectedOutside = defaultsOutsideTheirRow.count ({ effectId, p.getName() }) > 0;
            EXPECT_EQ (inside, ! expectedOutside) << effectId << " " << p.getName() << " default " << defaultValue
                                                  << " row " << row->name << " " << row->minimum << ".." << row->maximum;
        };

        for (int i = 0; i < effect->getNumParameters(); ++i)
        {
            const auto& p = *effect->getParameter (i);

            switch (p.getTypeId())
            {
                case EngineContinuousParameter::typeId:
                    expectRowAgrees (p, rowOf (p, IntSelector::engineIndex), floatValue (p, FloatSelector::defaultUser));
                    break;

                case EngineBoolParameter::typeId:
                    expectIntegerRow (p, rowOf (p, IntSelector::engineIndex), 2);
                    break;

                case EngineDiscreteParameter::typeId:
                {
                    const auto numPositions = intValue (p, IntSelector::numPositions);
                    expectIntegerRow (p, rowOf (p, IntSelector::engineIndex), numPositions);
                    EXPECT_TRUE (juce::isPositiveAndBelow (intValue (p, IntSelector::defaultIndex), numPositions));
                    break;
                }

                case EngineSyncableParameter::typeId:
                    expectRowAgrees (p, rowOf (p, IntSelector::unsyncedEngineIndex),
                                        floatValue (p, FloatSelector::unsyncedDefaultUser));
                    expectIntegerRow (p, rowOf (p, IntSelector::syncedEngineIndex), intValue (p, IntSelector::numSyncedPositions));
                    expectIntegerRow (p, rowOf (p, IntSelector::syncEngineIndex), 2);
                    break;

                default:
                    ADD_FAILURE() << effectId << " " << p.getName() << " has type " << p.getTypeId();
            }
        }

        // and the other way: every row the product exposes has its parameter
        for (int row = 0; row < numRows; ++row)
        {
            EXPECT_NE (usedRows.count (row) > 0, rowsWithoutParameter.count ({ effectId, row }) > 0)
                << effectId << " row " << row << " " << table[row].name
                << (usedRows.count (row) > 0 ? " is driven, yet listed without parameter" : " has no parameter");
        }
    }
}

} // namespace
