#include "kelvjuce/Catalog.h"
#include "kelvjuce/EngineBoolParameter.h"
#include "kelvjuce/EngineContinuousParameter.h"
#include "kelvjuce/EngineDiscreteParameter.h"
#include "kelvjuce/EngineSyncableParameter.h"

#include "engine/ModuleId.h"
#include "engine/ReverbEngine.h"
#include "engine/algorithms/HallReverb.h"
#include "engine/algorithms/InverseReverb.h"
#include "engine/algorithms/PlateReverb.h"
#include "engine/algorithms/RoomReverb.h"
#include "engine/algorithms/SourceReverb.h"
#include "engine/algorithms/SpacesReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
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

/** Catalogue defaults that lie outside their engine row, with the value the row's clamp
    gives them: the sound a new state holds. Inverse's Time of 2 s becomes the row's top,
    1.5 s, a full swell.
*/
const std::map<std::pair<juce::String, juce::String>, float> defaultsOutsideTheirRow = {
    { { "TA_INVERSE", "time" }, 1.5f }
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

/** The row descriptions of an algorithm module: where its rows start. */
struct AlgorithmRows
{
    const AlgorithmRow* rows = nullptr;
    int32_t numRows = 0;
};

template <size_t numRows>
AlgorithmRows rowsOf (const std::array<AlgorithmRow, numRows>& rows)
{
    return { rows.data(), (int32_t) numRows };
}

const std::map<ModuleId, AlgorithmRows> algorithmRows = {
    { moduleIdPlate, rowsOf (PlateReverb::rows) },
    { moduleIdHall, rowsOf (HallReverb::rows) },
    { moduleIdRoom, rowsOf (RoomReverb::rows) },
    { moduleIdInverse, rowsOf (InverseReverb::rows) },
    { moduleIdSpacesSmall, rowsOf (SpacesReverb::rows) },
    { moduleIdSpacesLarge, rowsOf (SpacesReverb::rows) },
    { moduleIdSourceReverb, rowsOf (SourceReverb::rows) }
};

/** Rows an algorithm takes itself whose initial is the normalised position (every
    other such row starts at its user value), by effect and engine row name. */
const std::set<std::pair<juce::String, juce::String>> ownRowsStartingNormalised = {
    { "TA_PLATE", "Shape" }, { "TA_PLATE", "Wet" }, { "TA_PLATE", "Dry" },
    { "TA_HALL", "Size" }, { "TA_HALL", "Wet" }, { "TA_HALL", "Dry" },
    { "TA_ROOM", "Size" }, { "TA_ROOM", "Decay" }, { "TA_ROOM", "Wet" }, { "TA_ROOM", "Dry" },
    { "TA_INVERSE", "Time" }, { "TA_INVERSE", "Wet" }, { "TA_INVERSE", "Dry" }
};

/** Rows an algorithm takes itself whose initial is neither: their starting value is
    not compared with the catalogue's default (Spaces Large as Spaces Small). */
const std::set<std::pair<juce::String, juce::String>> ownRowsStartingInTheirOwnForm = {
    { "TA_PLATE", "Size" }                  // the size factor
};

/** Engine rows that start at a value other than their catalogue default, by design:
    an algorithm starts at its own construction values, the catalogue gives what a
    new sound holds, and a sound that loads writes every one of its parameters.
    Each line: the catalogue's default from the row's start, in user units. Spaces
    Large is listed as Spaces Small, whose parameters and rows it shares.
*/
const std::set<std::pair<juce::String, juce::String>> defaultsOtherThanTheRowsStart = {
    { "TA_PLATE", "Time" },                   // 2 from 1.5
    { "TA_PLATE", "High" },                   // 1 from 0.4
    { "TA_PLATE", "High Freq" },              // 3000 from 5000
    { "TA_PLATE", "RtHC" },                   // 6000 from 18000
    { "TA_PLATE", "Low" },                    // 1 from 0.9
    { "TA_PLATE", "Low Freq" },               // 300 from 200
    { "TA_PLATE", "Predelay" },               // 0.01 from 0
    { "TA_PLATE", "Predelay BPM" },           // 0 (1/32) from 6 (1 beat)
    { "TA_PLATE", "Motion" },                 // 10 from 50
    { "TA_PLATE", "Dry" },                    // 0 from 100: the engine mixes the dry signal itself
    { "TA_HALL", "Time" },                    // 2 from 20
    { "TA_HALL", "Diffusion" },               // 50 from 70
    { "TA_HALL", "Predelay" },                // 0.01 from 0.002
    { "TA_HALL", "Predelay BPM" },            // 0 (1/32) from 6 (1 beat)
    { "TA_HALL", "Spin" },                    // 10 from 20
    { "TA_HALL", "Wander" },                  // 20 from 5.882
    { "TA_HALL", "High Freq" },               // 3000 from 5000
    { "TA_HALL", "Damping" },                 // 5000 from 18000
    { "TA_HALL", "Low Freq" },                // 300 from 200
    { "TA_HALL", "Dry" },                     // 0 from 100: the engine mixes the dry signal itself
    { "TA_ROOM", "Time" },                    // 2 from 1
    { "TA_ROOM", "Diffusion" },               // 50 from 70
    { "TA_ROOM", "Decay" },                   // 40 from 100
    { "TA_ROOM", "High" },                    // 6000 from 8000
    { "TA_ROOM", "Predelay" },                // 0.01 from 0.05
    { "TA_ROOM", "Predelay BPM" },            // 0 (1/32) from 6 (1 beat)
    { "TA_ROOM", "Damping" },                 // 5000 from 4200
    { "TA_ROOM", "Low" },                     // 100 from 50
    { "TA_ROOM", "Spin" },                    // 10 from 20
    { "TA_ROOM", "Dry" },                     // 0 from 100: the engine mixes the dry signal itself
    { "TA_INVERSE", "Time" },                 // 2 from 0.3873
    { "TA_INVERSE", "Diffusion" },            // 50 from 70
    { "TA_INVERSE", "High" },                 // 6000 from 8000
    { "TA_INVERSE", "Predelay" },             // 0.01 from 0.05
    { "TA_INVERSE", "Predelay BPM" },         // 0 (1/32) from 6 (1 beat)
    { "TA_INVERSE", "Low" },                  // 100 from 50
    { "TA_INVERSE", "Spin" },                 // 10 from 20
    { "TA_INVERSE", "Wander" },               // 20 from 5.882
    { "TA_INVERSE", "Dry" },                  // 0 from 100: the engine mixes the dry signal itself
    { "TA_SPACES_SMALL", "Time" },            // 2 from 1
    { "TA_SPACES_SMALL", "Predelay" },        // 0.01 from 0
    { "TA_SPACES_SMALL", "Predelay BPM" },    // 0 (1/32) from 6 (1 beat)
    { "TA_SPACES_SMALL", "Early Lo Cut" },    // 20 from 40
    { "TA_SPACES_SMALL", "Lo Cut" },          // 100 from 40
    { "TA_SPACES_SMALL", "Lo XOver" },        // 100 from 200
    { "TA_SPACES_SMALL", "Hi XOver" },        // 10000 from 4000
    { "TA_SPACES_SMALL", "Hi Soften" },       // 0 (8485 Hz) from -7.9 (10000 Hz)
    { "TA_SOURCE_REV", "Predelay" },          // 0.01 from 0
    { "TA_SOURCE_REV", "Predelay BPM" },      // 0 (1/32) from 6 (1 beat)
    { "TA_SOURCE_REV", "Source L Dist" },     // 0 from 3
    { "TA_SOURCE_REV", "Source R Dist" },     // 0 from 3
    { "TA_SOURCE_REV", "Early Decrease" },    // 0 from 30
    { "TA_SOURCE_REV", "Rev Size" },          // 40 from 50
    { "TA_SOURCE_REV", "Lo Cut" },            // 100 from 40
    { "TA_SOURCE_REV", "Hi Soften" },         // 0 (8485 Hz) from -7.9 (10000 Hz)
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

        const auto rowsFound = algorithmRows.find (moduleId);
        const auto* startingRows = rowsFound != algorithmRows.end() ? &rowsFound->second : nullptr;

        if (startingRows != nullptr)
        {
            EXPECT_EQ (startingRows->numRows, numRows) << effectId;
        }

        // an algorithm's row starts at the catalogue's default, unless listed
        auto expectStartsAtDefault = [&] (const Parameter& p, const ParameterDescriptor* row, float defaultValue)
        {
            if (row == nullptr || startingRows == nullptr)
                return;

            const auto& description = startingRows->rows[row - table];
            const juce::String listedEffect = juce::String (effectId) == "TA_SPACES_LARGE" ? "TA_SPACES_SMALL" : effectId;
            const std::pair<juce::String, juce::String> listed { listedEffect, row->name };

            if (ownRowsStartingInTheirOwnForm.count (listed) > 0)
                return;

            const auto ownForm = ownRowsStartingNormalised.count (listed) > 0 ? RowStore::normalised : RowStore::userValue;
            const auto start = initialUserValue (description, ownForm);
            const bool same = std::fabs (start - defaultValue) <= 1.0e-4f * std::max (1.0f, std::fabs (defaultValue));
            const bool expectedOther = defaultsOtherThanTheRowsStart.count (listed) > 0;

            EXPECT_EQ (same, ! expectedOther) << effectId << " " << p.getName() << " default " << defaultValue
                                              << ", row " << row->name << " starts at " << start;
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
            const auto outside = defaultsOutsideTheirRow.find ({ effectId, p.getName() });
            const bool expectedOutside = outside != defaultsOutsideTheirRow.end();
            EXPECT_EQ (inside, ! expectedOutside) << effectId << " " << p.getName() << " default " << defaultValue
                                                  << " row " << row->name << " " << row->minimum << ".." << row->maximum;

            if (expectedOutside)
            {
                auto clamped = defaultValue;
                row->userToNormal (&clamped);
                EXPECT_FLOAT_EQ (clamped, outside->second) << effectId << " " << p.getName();
            }
        };

        for (int i = 0; i < effect->getNumParameters(); ++i)
        {
            const auto& p = *effect->getParameter (i);

            switch (p.getTypeId())
            {
                case EngineContinuousParameter::typeId:
                {
                    const auto* row = rowOf (p, IntSelector::engineIndex);
                    const auto defaultValue = floatValue (p, FloatSelector::defaultUser);
                    expectRowAgrees (p, row, defaultValue);
                    expectStartsAtDefault (p, row, defaultValue);
                    break;
                }

                case EngineBoolParameter::typeId:
                {
                    const auto* row = rowOf (p, IntSelector::engineIndex);
                    bool defaultValue = false;
                    EXPECT_TRUE (p.getBoolValue (BoolSelector::defaultValue, defaultValue));
                    expectIntegerRow (p, row, 2);
                    expectStartsAtDefault (p, row, defaultValue ? 1.0f : 0.0f);
                    break;
                }

                case EngineDiscreteParameter::typeId:
                {
                    const auto* row = rowOf (p, IntSelector::engineIndex);
                    const auto numPositions = intValue (p, IntSelector::numPositions);
                    const auto defaultIndex = intValue (p, IntSelector::defaultIndex);
                    expectIntegerRow (p, row, numPositions);
                    EXPECT_TRUE (juce::isPositiveAndBelow (defaultIndex, numPositions));
                    expectStartsAtDefault (p, row, (float) defaultIndex);
                    break;
                }

                case EngineSyncableParameter::typeId:
                {
                    const auto* unsyncedRow = rowOf (p, IntSelector::unsyncedEngineIndex);
                    const auto* syncedRow = rowOf (p, IntSelector::syncedEngineIndex);
                    const auto unsyncedDefault = floatValue (p, FloatSelector::unsyncedDefaultUser);
                    expectRowAgrees (p, unsyncedRow, unsyncedDefault);
                    expectStartsAtDefault (p, unsyncedRow, unsyncedDefault);
                    const auto numSyncedPositions = intValue (p, IntSelector::numSyncedPositions);
                    const auto syncedDefault = floatValue (p, FloatSelector::syncedDefaultUser);
                    expectIntegerRow (p, syncedRow, numSyncedPositions);
                    EXPECT_TRUE (syncedDefault >= 0.0f && syncedDefault <= (float) (numSyncedPositions - 1)) << effectId << " " << p.getName();
                    expectStartsAtDefault (p, syncedRow, syncedDefault);
                    expectIntegerRow (p, rowOf (p, IntSelector::syncEngineIndex), 2);
                    break;
                }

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
