/*
 * Checks kelvjuce parameters through their public interface: how they are built from catalogue
 * XML, read and written through numbered selectors, cloned, and carried through preset XML. One
 * sample entry for each of four kinds feeds most tests by way of fromCatalog, and the small get
 * helpers turn a refused read into a test failure. A parameter keeps user values and normalised
 * values side by side, and much of the code below pins down which of the two a call reads or
 * changes. Tables of cases drive the rounding, preset writing and refusal tests. Each test builds
 * its own parameters, so the order of the tests does not matter.
 */
#include "kelvjuce/EngineBoolParameter.h"
#include "kelvjuce/EngineContinuousParameter.h"
#include "kelvjuce/EngineDiscreteParameter.h"
#include "kelvjuce/EngineSyncableParameter.h"

#include <gtest/gtest.h>

namespace
{

using namespace kelvjuce;

// Parses the text and hands its root element to the factory. The result is null both when the text
// is not well-formed XML and when the factory refuses the entry, so a test that expects null needs
// well-formed text to prove a refusal.
std::unique_ptr<Parameter> fromCatalog (const char* xmlText)
{
    const auto element = juce::parseXML (juce::String (xmlText));
    return element != nullptr ? Parameter::fromCatalogXml (*element) : nullptr;
}

// The default of 2 is a user value in seconds; the entry holds no normalised value. Several tests
// below rely on the 2 and on the name "time".
const char* continuousXml = R"(<param type="engine_continuous" name="time" label="Time" tooltip="*Time* Decay"
                                      group="general" engine_index="4" unit="s" default="2"/>)";
// TYPE and Name are written in unusual case and must still be found, since the catalogue test
// expects the name "power" from this entry. There is no group attribute, which must give an empty
// group.
const char* boolXml = R"(<param TYPE="engine_bool" Name="power" label="Power" engine_index="0" default="1"
                                off_display="Off" on_display="On"/>)";
// Three positions give the indices 0 to 2, which correspond to the normalised values 0, 0.5 and 1.
// The default index 1 is "Medium".
const char* discreteXml = R"(<param type="engine_discrete" name="ely_size" label="Early Size" group="early"
                                    engine_index="7" default="1">
                               <position label="Small"/><position label="Medium"/><position label="Large"/>
                             </param>)";
// Holds an unsynced time, a synced position and a flag that chooses between them, each with its
// own engine index and default. Nine positions give the indices 0 to 8, so neighbours lie 1/8
// apart in normalised terms.
const char* syncableXml = R"(<param type="engine_syncable" name="predelay" label="Predelay" group="pre"
                                    engine_unsynced="12" engine_synced="15" engine_sync="14" unit="s"
                                    default_unsynced="0.01" default_synced="3" default_sync="0">
                               <position label="1/32"/><position label="1/32d"/><position label="1/16"/>
                               <position label="1/16d"/><position label="1/8"/><position label="1/8d"/>
                               <position label="1/4"/><position label="1/4d"/><position label="1/2"/>
                             </param>)";

// Reads a float that the parameter must support. The start value of -123 is one that no test
// expects, so a getter that reports success without writing anything is noticed. EXPECT is used
// because the ASSERT macros of GoogleTest cannot return from a function that gives back a value.
float getFloat (const Parameter& p, int selector)
{
    float value = -123.0f;
    EXPECT_TRUE (p.getFloatValue (selector, value)) << "float selector " << selector;
    return value;
}

// Works as getFloat does, with the same start value to expose a getter that returns true but
// leaves its argument alone.
int getInt (const Parameter& p, int selector)
{
    int value = -123;
    EXPECT_TRUE (p.getIntValue (selector, value)) << "int selector " << selector;
    return value;
}

// With only two possible values there is no neutral start value: a getter that wrote nothing would
// read as false here, so only an expected true shows that something was written.
bool getBool (const Parameter& p, int selector)
{
    bool value = false;
    EXPECT_TRUE (p.getBoolValue (selector, value)) << "bool selector " << selector;
    return value;
}

// The start text differs from the empty string, because an empty text is a valid answer in some
// tests and must be told apart from a getter that wrote nothing. The position matters for
// selectors that address one label of a list.
juce::String getText (const Parameter& p, int selector, int position = 0)
{
    juce::String value ("untouched");
    EXPECT_TRUE (p.getStringValue (selector, value, position)) << "text selector " << selector;
    return value;
}

TEST (ParameterCatalog, ReadsEachKindWithDefaultsAndUncomputedNormals)
{
    const auto continuous = fromCatalog (continuousXml);
    ASSERT_NE (continuous, nullptr);
    EXPECT_EQ (continuous->getTypeId(), 1);
    EXPECT_EQ (continuous->getTypeName(), "engine_continuous");
    EXPECT_EQ (continuous->getName(), "time");
    EXPECT_EQ (continuous->getLabel(), "Time");
    EXPECT_EQ (continuous->getTooltip(), "*Time* Decay");
    EXPECT_EQ (continuous->getGroup(), "general");
    EXPECT_FALSE (continuous->isConstant());
    EXPECT_EQ (getInt (*continuous, IntSelector::engineIndex), 4);
    EXPECT_EQ (getFloat (*continuous, FloatSelector::currentUser), 2.0f);
    EXPECT_EQ (getFloat (*continuous, FloatSelector::defaultUser), 2.0f);
    // The catalogue entry gives a user value only. Until a normalised value is set, it reads as
    // -1, which lies outside the range 0 to 1 and so cannot be mistaken for a real one.
    EXPECT_EQ (getFloat (*continuous, FloatSelector::currentNormalised), -1.0f);
    EXPECT_EQ (getFloat (*continuous, FloatSelector::defaultNormalised), -1.0f);
    EXPECT_EQ (getText (*continuous, StringSelector::unit), "s");
    EXPECT_EQ (getText (*continuous, StringSelector::textWithUnit), "2.00 s");
    EXPECT_EQ (getText (*continuous, StringSelector::textWithoutUnit), "2.00");

    const auto onOff = fromCatalog (boolXml);
    ASSERT_NE (onOff, nullptr);
    EXPECT_EQ (onOff->getTypeId(), 2);
    EXPECT_EQ (onOff->getName(), "power");
    // A missing group attribute gives an empty string and does not make the entry invalid.
    EXPECT_TRUE (onOff->getGroup().isEmpty());
    EXPECT_TRUE (getBool (*onOff, BoolSelector::current));
    EXPECT_TRUE (getBool (*onOff, BoolSelector::defaultValue));
    EXPECT_EQ (getText (*onOff, StringSelector::textWithUnit), "On");
    EXPECT_EQ (getText (*onOff, StringSelector::offDisplay), "Off");
    EXPECT_EQ (getText (*onOff, StringSelector::onDisplay), "On");

    const auto discrete = fromCatalog (discreteXml);
    ASSERT_NE (discrete, nullptr);
    EXPECT_EQ (discrete->getTypeId(), 3);
    EXPECT_EQ (getInt (*discrete, IntSelector::engineIndex), 7);
    EXPECT_EQ (getInt (*discrete, IntSelector::numPositions), 3);
    EXPECT_EQ (getInt (*discrete, IntSelector::currentIndex), 1);
    EXPECT_EQ (getInt (*discrete, IntSelector::defaultIndex), 1);
    EXPECT_EQ (getText (*discrete, StringSelector::textWithUnit), "Medium");
    EXPECT_EQ (getText (*discrete, StringSelector::positionLabel, 2), "Large");
    // Index 3 is one past the last label. The read still succeeds and overwrites the text with an
    // empty string; a refusal would have left "untouched".
    EXPECT_EQ (getText (*discrete, StringSelector::positionLabel, 3), "");

    const auto syncable = fromCatalog (syncableXml);
    ASSERT_NE (syncable, nullptr);
    // The type ids are not consecutive: the kinds tested here have 1, 2, 3 and 5.
    EXPECT_EQ (syncable->getTypeId(), 5);
    EXPECT_EQ (getInt (*syncable, IntSelector::unsyncedEngineIndex), 12);
    EXPECT_EQ (getInt (*syncable, IntSelector::syncedEngineIndex), 15);
    EXPECT_EQ (getInt (*syncable, IntSelector::syncEngineIndex), 14);
    EXPECT_EQ (getInt (*syncable, IntSelector::numSyncedPositions), 9);
    EXPECT_FALSE (getBool (*syncable, BoolSelector::syncFlag));
    EXPECT_EQ (getFloat (*syncable, FloatSelector::unsyncedCurrentUser), 0.01f);
    EXPECT_EQ (getFloat (*syncable, FloatSelector::unsyncedDefaultUser), 0.01f);
    // The synced user value is a position index held as a float. Here 3 means the fourth label,
    // "1/16d", not a time in seconds.
    EXPECT_EQ (getFloat (*syncable, FloatSelector::syncedCurrentUser), 3.0f);
    EXPECT_EQ (getFloat (*syncable, FloatSelector::syncedDefaultUser), 3.0f);
    EXPECT_EQ (getFloat (*syncable, FloatSelector::syncedCurrentNormalised), -1.0f);
    EXPECT_EQ (getFloat (*syncable, FloatSelector::unsyncedDefaultNormalised), -1.0f);
}

// The value of the type attribute is compared with its case, although attribute names are not:
// "ENGINE_BOOL" is refused, while TYPE="engine_bool" in boolXml is accepted. A missing type is
// refused as well.
TEST (ParameterCatalog, UnknownTypeGivesNull)
{
    EXPECT_EQ (fromCatalog (R"(<param type="engine_thing" name="x"/>)"), nullptr);
    EXPECT_EQ (fromCatalog (R"(<param name="x"/>)"), nullptr);
    EXPECT_EQ (fromCatalog (R"(<param type="ENGINE_BOOL" name="x"/>)"), nullptr);
}

// A catalogue entry is refused when its default could not be read back from the preset XML that
// the parameter would write. Without this rule a parameter could save a state that its own
// restoreFromXml rejects.
TEST (ParameterCatalog, DefaultThatItsOwnPresetXmlCannotRestoreGivesNull)
{
    // For discrete entries the default must be an index of an existing position: with no positions
    // not even 0 is valid, and with A and B the highest index is 1, so 2 fails. For float values
    // the default must be finite, and the syncable kind applies this to its unsynced and its
    // synced default alike.
    const char* const cases[] = {
        R"(<param type="engine_discrete" name="space" engine_index="3" default="0"/>)",
        R"(<param type="engine_discrete" name="space" engine_index="3" default="2"><position label="A"/><position label="B"/></param>)",
        R"(<param type="engine_discrete" name="space" engine_index="3" default="-1"><position label="A"/></param>)",
        R"(<param type="engine_continuous" name="time" engine_index="4" unit="s" default="nan"/>)",
        R"(<param type="engine_continuous" name="time" engine_index="4" unit="s" default="-inf"/>)",
        R"(<param type="engine_syncable" name="predelay" engine_unsynced="1" engine_synced="2" engine_sync="3"
                  default_unsynced="inf" default_synced="0" default_sync="0"><position label="1/4"/></param>)",
        R"(<param type="engine_syncable" name="predelay" engine_unsynced="1" engine_synced="2" engine_sync="3"
                  default_unsynced="0.01" default_synced="nan" default_sync="0"><position label="1/4"/></param>)",
    };

    for (const auto* text : cases)
        EXPECT_EQ (fromCatalog (text), nullptr) << text;

    // the smallest entry of each kind that can restore its default is kept
    EXPECT_NE (fromCatalog (R"(<param type="engine_discrete" name="space" engine_index="3" default="0"><position label="A"/></param>)"), nullptr);
    // A continuous entry has no limits to check against, so -1000 is a valid default; the missing
    // unit is no obstacle either.
    EXPECT_NE (fromCatalog (R"(<param type="engine_continuous" name="time" engine_index="4" default="-1000"/>)"), nullptr);
}

// A constant parameter can be changed only when the last argument, the force flag, is true.
// Restoring from a preset is treated differently from setting: it reports success but leaves the
// value alone.
TEST (Parameter, ConstantRefusesUnforcedChangesAndRestoresWithoutChange)
{
    const auto p = fromCatalog (R"(<param type="engine_continuous" name="wet" constant="1" engine_index="5"
                                          unit="%" default="100"/>)");
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->isConstant());

    EXPECT_FALSE (p->setFloatValue (FloatSelector::currentUser, 50.0f, false));
    EXPECT_EQ (getFloat (*p, FloatSelector::currentUser), 100.0f);

    const auto element = juce::parseXML (R"(<parameter name="wet" user_value="20"/>)");
    // The preset asks for 20 and the value stays at 100. Returning true lets a preset that lists a
    // constant parameter load without an error.
    EXPECT_TRUE (p->restoreFromXml (*element, nullptr));
    EXPECT_EQ (getFloat (*p, FloatSelector::currentUser), 100.0f);

    // The same call that was refused above goes through once it is forced, so callers that pass
    // true bypass the constant rule.
    EXPECT_TRUE (p->setFloatValue (FloatSelector::currentUser, 50.0f, true));
    EXPECT_EQ (getFloat (*p, FloatSelector::currentUser), 50.0f);
}

// Out-of-range and non-finite input are handled in two ways. A normalised value outside 0 to 1 is
// accepted and limited, so 1.5 becomes 1 and -0.5 becomes 0, while NaN or infinity as a user value
// is refused and the old value stays.
TEST (Parameter, NormalisedValuesAreClampedAndNonFiniteValuesRefused)
{
    auto p = fromCatalog (continuousXml);
    EXPECT_TRUE (p->setFloatValue (FloatSelector::currentNormalised, 1.5f, false));
    EXPECT_EQ (getFloat (*p, FloatSelector::currentNormalised), 1.0f);
    EXPECT_TRUE (p->setFloatValue (FloatSelector::defaultNormalised, -0.5f, false));
    EXPECT_EQ (getFloat (*p, FloatSelector::defaultNormalised), 0.0f);

    EXPECT_FALSE (p->setFloatValue (FloatSelector::currentUser, std::numeric_limits<float>::quiet_NaN(), false));
    EXPECT_FALSE (p->setFloatValue (FloatSelector::currentUser, std::numeric_limits<float>::infinity(), false));
    // Besides the refusals, this shows that the two representations are stored apart: the
    // normalised values were changed above, and the user value is still the 2 from the catalogue.
    EXPECT_EQ (getFloat (*p, FloatSelector::currentUser), 2.0f);
}

// One row of the rounding table: how many positions there are, the normalised value that is
// written, and the index that must come out.
struct DiscreteCase
{
    int numPositions;
    float normalised;
    int expectedIndex;
};

class DiscreteFromNormal : public ::testing::TestWithParam<DiscreteCase> {};

// Builds a parameter with the wanted number of positions, writes its normalised value and reads
// the index back. The labels are just the numbers as text, since only their count matters here.
TEST_P (DiscreteFromNormal, PicksTheNearestPosition)
{
    const auto& c = GetParam();
    juce::StringArray labels;

    for (int i = 0; i < c.numPositions; ++i)
        labels.add (juce::String (i));

    // The constructor is called directly because the number of labels changes from case to case.
    EngineDiscreteParameter p ("d", "D", {}, {}, false, 0, 0, labels);
    ASSERT_TRUE (p.setFloatValue (FloatSelector::currentNormalised, c.normalised, false));
    EXPECT_EQ (getInt (p, IntSelector::currentIndex), c.expectedIndex);
}

// The index is the clamped normalised value times the number of positions less one, rounded to the
// nearest whole number with halves going up. With 3 positions, 0.74 gives 1.48 and so 1, while
// 0.75 gives 1.5 and so 2. With 35 positions, 0.5 gives 0.5 x 34 = 17. A single position
// multiplies by 0, so every input lands on index 0.
INSTANTIATE_TEST_SUITE_P (Cases, DiscreteFromNormal, ::testing::Values (
    DiscreteCase { 3, 0.74f, 1 },
    DiscreteCase { 3, 0.75f, 2 },
    DiscreteCase { 3, 0.0f, 0 },
    DiscreteCase { 3, 1.0f, 2 },
    DiscreteCase { 3, 7.0f, 2 },        // clamped first
    DiscreteCase { 3, -1.0f, 0 },
    DiscreteCase { 1, 0.9f, 0 },
    DiscreteCase { 35, 0.5f, 17 }));

// Going the other way, the normalised value is the index divided by the number of positions less
// one: index 1 of 3 gives 1/2 = 0.5. For this kind the user value is the index itself, read as a
// float.
TEST (EngineDiscreteParameter, NormalOfIndexAndRangeChecks)
{
    auto p = fromCatalog (discreteXml);
    EXPECT_EQ (getFloat (*p, FloatSelector::currentNormalised), 0.5f);
    EXPECT_EQ (getFloat (*p, FloatSelector::currentUser), 1.0f);

    // A user value is cut off rather than rounded, so 2.9 becomes 2; the nearest index would have
    // been 3, which does not exist. This differs from the rounding used for normalised values.
    EXPECT_TRUE (p->setFloatValue (FloatSelector::currentUser, 2.9f, false));   // truncated toward zero
    EXPECT_EQ (getInt (*p, IntSelector::currentIndex), 2);
    EXPECT_EQ (getFloat (*p, FloatSelector::currentNormalised), 1.0f);

    // Indices are not clamped as normalised values are: anything outside 0 to 2 is refused,
    // through the float and the int selectors, and the current index stays at 2.
    EXPECT_FALSE (p->setFloatValue (FloatSelector::currentUser, 3.0f, false));
    EXPECT_FALSE (p->setIntValue (IntSelector::currentIndex, -1, false));
    EXPECT_FALSE (p->setIntValue (IntSelector::defaultIndex, 3, false));
    EXPECT_EQ (getInt (*p, IntSelector::currentIndex), 2);

    EXPECT_TRUE (p->setIntValue (IntSelector::defaultIndex, 0, false));
    EXPECT_EQ (getFloat (*p, FloatSelector::defaultNormalised), 0.0f);

    // With one position the division would be 0 by 0, so the middle value 0.5 is expected instead.
    EngineDiscreteParameter single ("s", "S", {}, {}, false, 0, 0, juce::StringArray ("only"));
    EXPECT_EQ (getFloat (single, FloatSelector::currentNormalised), 0.5f);
}

// Writing a float switches the parameter on from 0.5 upwards. Only the resulting state is kept, so
// 0.5 reads back as 1 and not as the number that was written.
TEST (EngineBoolParameter, FloatAccessThresholdAndDefaultOnClone)
{
    auto p = fromCatalog (R"(<param type="engine_bool" name="eq" engine_index="0" default="0"
                                    off_display="Off" on_display="On"/>)");
    EXPECT_TRUE (p->setFloatValue (FloatSelector::currentNormalised, 0.5f, false));
    EXPECT_TRUE (getBool (*p, BoolSelector::current));
    EXPECT_EQ (getFloat (*p, FloatSelector::currentNormalised), 1.0f);
    EXPECT_TRUE (p->setFloatValue (FloatSelector::currentNormalised, 0.49f, false));
    EXPECT_FALSE (getBool (*p, BoolSelector::current));

    // Current and default now differ, on against off, so a clone that mixed up the two would show
    // in the reads below.
    p->setBoolValue (BoolSelector::current, true, false);
    const auto copy = p->clone();
    EXPECT_EQ (getFloat (*copy, FloatSelector::defaultNormalised), 0.0f);
    EXPECT_EQ (getFloat (*copy, FloatSelector::currentNormalised), 1.0f);
    // The default of a bool parameter is fixed once it is built: even a forced write is refused.
    EXPECT_FALSE (copy->setBoolValue (BoolSelector::defaultValue, true, true));
}

// The general selectors, such as currentUser and textWithUnit, read the synced or the unsynced
// side depending on syncFlag. The test starts unsynced and then switches over, without changing
// the values of either side in doing so.
TEST (EngineSyncableParameter, TextFollowsTheActiveMode)
{
    auto p = fromCatalog (syncableXml);
    // The unsynced value is 0.01 s, which is displayed in milliseconds.
    EXPECT_EQ (getText (*p, StringSelector::textWithUnit), "10.0 ms");
    EXPECT_EQ (getFloat (*p, FloatSelector::currentUser), 0.01f);

    ASSERT_TRUE (p->setBoolValue (BoolSelector::syncFlag, true, false));
    EXPECT_EQ (getText (*p, StringSelector::textWithUnit), "");     // synced normalised not computed yet
    // The user value is already known as index 3 although the text is empty. The synced text is
    // looked up from the normalised value, not from the user value, so code that needs the label
    // must set the normalised value first.
    EXPECT_EQ (getFloat (*p, FloatSelector::currentUser), 3.0f);
    EXPECT_EQ (getFloat (*p, FloatSelector::defaultUser), 3.0f);

    // The label index is the normalised value times 8, rounded to the nearest: 0.5 gives 4, "1/8";
    // 0.56 gives 4.48 and stays at 4; 0.57 gives 4.56 and moves on to 5, "1/8d"; 1 gives 8, "1/2".
    const std::pair<float, const char*> cases[] = { { 0.0f, "1/32" }, { 0.5f, "1/8" }, { 0.56f, "1/8" },
                                                    { 0.57f, "1/8d" }, { 1.0f, "1/2" } };

    for (const auto& [normalised, label] : cases)
    {
        ASSERT_TRUE (p->setFloatValue (FloatSelector::syncedCurrentNormalised, normalised, false));
        EXPECT_EQ (getText (*p, StringSelector::textWithUnit), label) << normalised;
        // The normalised value is kept as written and is not moved to the nearest position: 0.56
        // reads back as 0.56, although it shows the label of 0.5.
        EXPECT_EQ (getFloat (*p, FloatSelector::currentNormalised), normalised);
    }

    // The last pass of the loop left the normalised value at 1, hence the last of the nine
    // positions.
    EXPECT_EQ (getInt (*p, IntSelector::syncedPositionIndex), 8);
    // Forcing does not help here, since the force flag only lifts the constant rule. A write has
    // to name the synced or the unsynced selector.
    EXPECT_FALSE (p->setFloatValue (FloatSelector::currentUser, 1.0f, true));   // the active mode is read only
}

// A selector that a kind does not know must give false and leave the caller's variable as it was,
// so that a caller can keep a fallback in it. Each kind is tried with numbers that belong to other
// kinds or to none.
TEST (Parameter, UnhandledSelectorsReturnFalseAndLeaveTheOutArgument)
{
    const std::unique_ptr<Parameter> kinds[] = { fromCatalog (continuousXml), fromCatalog (boolXml),
                                                 fromCatalog (discreteXml), fromCatalog (syncableXml) };

    // (kind, float selector), (kind, int selector), (kind, bool selector), (kind, text selector) not handled
    const std::vector<int> floatGaps[] = { { 4, 11, 12, -1 }, { 1, 3, 4, 12 }, { 4, 11 }, { 12, -1 } };
    // The rows of each table follow the order of kinds above, with k as the common index. When a
    // kind learns to handle a further selector, that number has to be taken out of its row.
    const std::vector<int> intGaps[] = { { 1, 5, 7 }, { 1, 6 }, { 1, 5, 9 }, { 0, 6, 7 } };
    const std::vector<int> boolGaps[] = { { 0, 1, 2 }, { 0, 3 }, { 0, 1, 2 }, { 1, 2 } };
    const std::vector<int> textGaps[] = { { 2, 4, 5 }, { 1, 2, 3 }, { 1, 3, 4 }, { 1, 2, 4, 5 } };

    for (size_t k = 0; k < 4; ++k)
    {
        auto& p = *kinds[k];

        for (auto s : floatGaps[k])
        {
            float f = 42.0f;
            EXPECT_FALSE (p.getFloatValue (s, f)) << p.getTypeName() << " float " << s;
            // The write is forced, so that a refusal can come only from the selector and not from
            // the constant rule.
            EXPECT_FALSE (p.setFloatValue (s, 0.5f, true)) << p.getTypeName() << " float " << s;
            EXPECT_EQ (f, 42.0f);
        }

        for (auto s : intGaps[k])
        {
            int i = 42;
            EXPECT_FALSE (p.getIntValue (s, i)) << p.getTypeName() << " int " << s;
            EXPECT_FALSE (p.setIntValue (s, 0, true)) << p.getTypeName() << " int " << s;
            EXPECT_EQ (i, 42);
        }

        for (auto s : boolGaps[k])
        {
            // Starts as true, so that a getter which wrote false before refusing would be caught.
            bool b = true;
            EXPECT_FALSE (p.getBoolValue (s, b)) << p.getTypeName() << " bool " << s;
            EXPECT_TRUE (b);
        }

        for (auto s : textGaps[k])
        {
            juce::String t ("kept");
            EXPECT_FALSE (p.getStringValue (s, t, 0)) << p.getTypeName() << " text " << s;
            EXPECT_EQ (t, "kept");
        }

        // None of the four kinds accepts a text written through selector 0, even when forced.
        EXPECT_FALSE (p.setStringValue (0, "x", true));
    }
}

// Changes several values away from their catalogue state before cloning. A member that clone left
// at its default would otherwise look the same in both objects and go unnoticed.
TEST (Parameter, CloneCopiesEveryMember)
{
    auto original = fromCatalog (syncableXml);
    original->setFloatValue (FloatSelector::unsyncedCurrentNormalised, 0.25f, false);
    original->setFloatValue (FloatSelector::syncedDefaultNormalised, 0.75f, false);
    original->setFloatValue (FloatSelector::unsyncedCurrentUser, 0.2f, false);
    original->setBoolValue (BoolSelector::syncFlag, true, false);

    const auto copy = original->clone();
    EXPECT_EQ (copy->getTypeId(), 5);
    EXPECT_EQ (copy->getName(), "predelay");
    EXPECT_EQ (copy->getLabel(), "Predelay");
    EXPECT_EQ (copy->getGroup(), "pre");

    // Both loops run over selector numbers, ends included, and so need the constants between the
    // two names to be consecutive and handled by the syncable kind. A constant added inside either
    // range that this kind refuses makes getFloat or getInt fail.
    for (int s = FloatSelector::currentNormalised; s <= FloatSelector::unsyncedDefaultUser; ++s)
        EXPECT_EQ (getFloat (*copy, s), getFloat (*original, s)) << "float " << s;

    for (int s = IntSelector::syncEngineIndex; s <= IntSelector::syncedPositionIndex; ++s)
        EXPECT_EQ (getInt (*copy, s), getInt (*original, s)) << "int " << s;

    EXPECT_TRUE (getBool (*copy, BoolSelector::syncFlag));
    EXPECT_EQ (getText (*copy, StringSelector::unit), "s");

    // the copy is independent
    copy->setBoolValue (BoolSelector::syncFlag, false, false);
    EXPECT_TRUE (getBool (*original, BoolSelector::syncFlag));
}

//==============================================================================
struct XmlCase
{
    const char* catalogXml;
    // Applied to the source only. An empty function leaves the catalogue default, which must be
    // written to the preset as well.
    std::function<void (Parameter&)> change;
    const char* expectedXml;
};

class ParameterPresetXml : public ::testing::TestWithParam<XmlCase> {};

// The target is cloned before the change, so it still holds the defaults when the preset is read.
// Its own XML can match that of the source afterwards only if restoring carried over what was
// written.
TEST_P (ParameterPresetXml, WritesTheCurrentValueAndRestoresIt)
{
    const auto& c = GetParam();
    auto source = fromCatalog (c.catalogXml);
    auto target = source->clone();
    c.change (*source);

    const auto element = source->createXml();
    // The comparison is on the exact text, so it also fixes the order of the attributes and the
    // way numbers are printed, with no XML header.
    EXPECT_EQ (element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), juce::String (c.expectedXml));

    // read back through the text, as a preset file would be
    const auto parsed = juce::parseXML (element->toString());
    // A successful restore must leave the code at 0.
    int code = 0;
    ASSERT_TRUE (target->restoreFromXml (*parsed, &code));
    EXPECT_EQ (code, 0);
    EXPECT_EQ (target->createXml()->toString(), element->toString());
}

// The expected text shows how each kind stores its value: a float with up to nine significant
// digits, a bool as 0 or 1 and a discrete value as its index. The float nearest to 0.01 is
// therefore written as 0.00999999978; nine digits are enough to get the same float back, while a
// whole number such as 2 stays short.
INSTANTIATE_TEST_SUITE_P (Kinds, ParameterPresetXml, ::testing::Values (
    XmlCase { continuousXml, [] (Parameter& p) { p.setFloatValue (FloatSelector::currentUser, 0.01f, false); },
              R"(<parameter name="time" user_value="0.00999999978"/>)" },
    XmlCase { continuousXml, [] (Parameter&) {}, R"(<parameter name="time" user_value="2"/>)" },
    XmlCase { boolXml, [] (Parameter& p) { p.setBoolValue (BoolSelector::current, false, false); },
              R"(<parameter name="power" user_value="0"/>)" },
    XmlCase { boolXml, [] (Parameter&) {}, R"(<parameter name="power" user_value="1"/>)" },
    XmlCase { discreteXml, [] (Parameter& p) { p.setIntValue (IntSelector::currentIndex, 2, false); },
              R"(<parameter name="ely_size" user_value="2"/>)" },
    XmlCase { syncableXml, [] (Parameter& p) { p.setBoolValue (BoolSelector::syncFlag, true, false);
                                               // Both sides of the syncable kind are changed while
                                               // it is synced. The preset stores the two values and
                                               // the flag together, so the unsynced 0.25 is not
                                               // lost although it is not the active one.
                                               p.setFloatValue (FloatSelector::syncedCurrentUser, 5.0f, false);
                                               p.setFloatValue (FloatSelector::unsyncedCurrentUser, 0.25f, false); },
              R"(<parameter name="predelay" unsynced_user_value="0.25" synced_user_value="5" sync_user_value="1"/>)" }));

struct RefusalCase
{
    const char* catalogXml;
    const char* elementXml;
    // The hundreds digit tells the kind: 2 continuous, 3 bool, 4 syncable, 5 discrete. Within a
    // kind, the codes separate a wrong tag, a wrong or missing name, a missing value and an
    // unusable value. The syncable kind begins at 400 and has a code for each of its three missing
    // attributes.
    int expectedCode;
};

class ParameterRestoreRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A refused restore must change nothing. The XML of the parameter before and after is compared as
// text, which covers the current values of every kind, including both sides of a syncable one.
TEST_P (ParameterRestoreRefusal, RefusesWithItsCodeAndChangesNothing)
{
    const auto& c = GetParam();
    auto p = fromCatalog (c.catalogXml);
    const auto before = p->createXml()->toString();

    const auto element = juce::parseXML (juce::String (c.elementXml));
    ASSERT_NE (element, nullptr);

    int code = 0;
    EXPECT_FALSE (p->restoreFromXml (*element, &code));
    EXPECT_EQ (code, c.expectedCode);
    EXPECT_EQ (p->createXml()->toString(), before);
    // The code pointer is optional; passing null gives the same refusal without a code.
    EXPECT_FALSE (p->restoreFromXml (*element, nullptr));
}

// The value has to be a complete number in the right range. "2.5s" fails because of its trailing
// letter and 1e39 because a float ends near 3.4e38. For an index, 4294967296 is 2 to the power of
// 32 and would wrap to 0 in 32 bits, a valid position, so the range has to be judged before
// narrowing. "1e0" is refused since an index must be written in plain digits.
INSTANTIATE_TEST_SUITE_P (Cases, ParameterRestoreRefusal, ::testing::Values (
    RefusalCase { continuousXml, R"(<param name="time" user_value="1"/>)", 201 },
    RefusalCase { continuousXml, R"(<parameter name="Time" user_value="1"/>)", 202 },
    RefusalCase { continuousXml, R"(<parameter user_value="1"/>)", 202 },
    RefusalCase { continuousXml, R"(<parameter name="time"/>)", 203 },
    RefusalCase { continuousXml, R"(<parameter name="time" user_value="nan"/>)", 204 },
    RefusalCase { continuousXml, R"(<parameter name="time" user_value="1e999"/>)", 204 },
    RefusalCase { continuousXml, R"(<parameter name="time" user_value="abc"/>)", 204 },
    RefusalCase { continuousXml, R"(<parameter name="time" user_value=""/>)", 204 },
    RefusalCase { continuousXml, R"(<parameter name="time" user_value="2.5s"/>)", 204 },
    RefusalCase { continuousXml, R"(<parameter name="time" user_value="1e39"/>)", 204 },   // finite only as a double
    RefusalCase { boolXml, R"(<effect name="power" user_value="1"/>)", 301 },
    RefusalCase { boolXml, R"(<parameter name="eq" user_value="1"/>)", 302 },
    RefusalCase { boolXml, R"(<parameter name="power"/>)", 303 },
    RefusalCase { discreteXml, R"(<x name="ely_size" user_value="1"/>)", 501 },
    RefusalCase { discreteXml, R"(<parameter name="ely_type" user_value="1"/>)", 502 },
    RefusalCase { discreteXml, R"(<parameter name="ely_size"/>)", 503 },
    RefusalCase { discreteXml, R"(<parameter name="ely_size" user_value="3"/>)", 504 },
    RefusalCase { discreteXml, R"(<parameter name="ely_size" user_value="-1"/>)", 504 },
    RefusalCase { discreteXml, R"(<parameter name="ely_size" user_value="4294967296"/>)", 504 },
    RefusalCase { discreteXml, R"(<parameter name="ely_size" user_value="1e0"/>)", 504 },
    RefusalCase { discreteXml, R"(<parameter name="ely_size" user_value=""/>)", 504 },
    RefusalCase { syncableXml, R"(<param name="predelay"/>)", 400 },
    RefusalCase { syncableXml, R"(<parameter name="pre" unsynced_user_value="0.2" synced_user_value="1" sync_user_value="1"/>)", 401 },
    RefusalCase { syncableXml, R"(<parameter name="predelay" synced_user_value="1" sync_user_value="1"/>)", 402 },
    RefusalCase { syncableXml, R"(<parameter name="predelay" unsynced_user_value="0.2" sync_user_value="1"/>)", 403 },
    RefusalCase { syncableXml, R"(<parameter name="predelay" unsynced_user_value="0.2" synced_user_value="1"/>)", 404 },
    RefusalCase { syncableXml, R"(<parameter name="predelay" unsynced_user_value="inf" synced_user_value="1" sync_user_value="1"/>)", 405 },
    RefusalCase { syncableXml, R"(<parameter name="predelay" unsynced_user_value="0.2" synced_user_value="x" sync_user_value="1"/>)", 405 },
    RefusalCase { syncableXml, R"(<parameter name="predelay" unsynced_user_value="0.2" synced_user_value="-1e39" sync_user_value="1"/>)", 405 }));

// The tag and the attribute names may be in any case, but the value of the name attribute may not:
// "Time" for "time" is refused with 202 in the table above.
TEST (Parameter, RestoreMatchesAttributeNamesIgnoringCase)
{
    auto p = fromCatalog (syncableXml);
    const auto element = juce::parseXML (R"(<PARAMETER Name="predelay" Unsynced_User_Value="0.3"
                                                   SYNCED_USER_VALUE="2" Sync_User_Value="1"/>)");
    ASSERT_TRUE (p->restoreFromXml (*element, nullptr));
    EXPECT_EQ (getFloat (*p, FloatSelector::unsyncedCurrentUser), 0.3f);
    EXPECT_EQ (getFloat (*p, FloatSelector::syncedCurrentUser), 2.0f);
    EXPECT_TRUE (getBool (*p, BoolSelector::syncFlag));
}

} // namespace
