/*
 * Checks how a Catalog is read from XML, how it hands out effects, and how an Effect travels to
 * preset XML and back. Text is parsed by JUCE, Catalog::fromXml builds the entries, createEffect
 * clones one by id, and createXml with Effect::fromPresetXml carries its user values out and in. A
 * preset holds ids, names and values, so reading one needs the catalogue beside it for defaults,
 * groups and constants. The fixture builds a new catalogue before each of its tests, while the
 * plain tests bring small ones holding entries or parameters that must be skipped.
 */
#include "kelvjuce/Catalog.h"
#include "kelvjuce/EngineContinuousParameter.h"

#include <gtest/gtest.h>

namespace
{

using namespace kelvjuce;

// Each oddity here is relied on by a test: group "mod" is declared after the parameters that use
// it and in capitals, "ghost" has an unknown type, "odd" names a group nobody declares, "wet" is
// constant, one entry tag is capitalised, and TA_IGNORED sits under a tag that is no entry. Adding
// or reordering parameters changes the counts, the orders and the exact preset text expected
// below.
const char* catalogXml = R"(
<catalog>
  <entry id="TA_FX" label="Effect" processing_weight="2">
    <param type="engine_continuous" name="time" label="Time" group="general" engine_index="0" unit="s" default="2"/>
    <param type="engine_continuous" name="motion" label="Motion" group="mod" engine_index="1" unit="%" default="10"/>
    <paramgroup name="general" label="Main"/>
    <param type="engine_bool" name="power" label="Power" engine_index="2" default="0" off_display="Off" on_display="On"/>
    <param type="engine_mystery" name="ghost" label="Ghost" group="general"/>
    <param type="engine_discrete" name="space" label="Space" group="mod" engine_index="3" default="0">
      <position label="A"/><position label="B"/>
    </param>
    <param type="engine_continuous" name="wet" label="Wet" constant="1" engine_index="4" unit="%" default="100"/>
    <param type="engine_continuous" name="odd" label="Odd" group="nowhere" engine_index="5" unit="%" default="1"/>
    <PARAMGROUP NAME="mod" Label="Mod"/>
  </entry>
  <Entry id="TA_PLAIN" label="Plain" hidden="1" processing_weight="0.5">
    <param type="engine_continuous" name="level" label="Level" engine_index="0" unit="dB" default="-3"/>
  </Entry>
  <other id="TA_IGNORED"/>
  <entry id="TA_CONST" label="Constants">
    <param type="engine_continuous" name="wet" constant="1" engine_index="0" unit="%" default="100"/>
  </entry>
</catalog>)";

// Tests that change effects work on clones or on presets read against this catalogue, and one even
// deletes it, so it is built anew for every test instead of being shared.
class CatalogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto root = juce::parseXML (juce::String (catalogXml));
        ASSERT_NE (root, nullptr);
        catalog = Catalog::fromXml (*root);
    }

    // Gives null both for text that is not XML and for a preset the reader refuses. A refusal case
    // must therefore be well-formed XML, or it never reaches Effect::fromPresetXml.
    std::unique_ptr<Effect> readPreset (const char* text) const
    {
        const auto element = juce::parseXML (juce::String (text));
        return element != nullptr ? Effect::fromPresetXml (*element, *catalog) : nullptr;
    }

    // The name must belong to the effect: getParameterByName gives null for an unknown one, and
    // the result is used here without a check.
    static float userValue (const Effect& effect, const char* name)
    {
        // No parameter of the catalogue has this value, so a getter that leaves its output
        // untouched shows up as a mismatch instead of passing by chance.
        float value = -123.0f;
        effect.getParameterByName (name)->getFloatValue (FloatSelector::currentUser, value);
        return value;
    }

    // Held by pointer so that a test can destroy it early and check what outlives it.
    std::unique_ptr<Catalog> catalog;
};

TEST_F (CatalogFixture, ReadsEntriesInFileOrder)
{
    ASSERT_EQ (catalog->getNumEffects(), 3);
    EXPECT_EQ (catalog->getEffect (0)->getId(), "TA_FX");
    EXPECT_EQ (catalog->getEffect (1)->getId(), "TA_PLAIN");
    EXPECT_EQ (catalog->getEffect (2)->getId(), "TA_CONST");
    // Indexes just outside 0 to 2 give null on both sides instead of being clamped to a neighbour.
    EXPECT_EQ (catalog->getEffect (3), nullptr);
    EXPECT_EQ (catalog->getEffect (-1), nullptr);

    EXPECT_TRUE (catalog->containsEffect ("TA_PLAIN"));
    // Ids are compared with their case, although tag names are not: TA_PLAIN itself was read from
    // a tag spelled "Entry".
    EXPECT_FALSE (catalog->containsEffect ("ta_plain"));
    EXPECT_FALSE (catalog->containsEffect ("TA_IGNORED"));
    EXPECT_EQ (catalog->createEffect ("TA_NONE"), nullptr);

    const auto& plain = *catalog->getEffect (1);
    EXPECT_EQ (plain.getLabel(), "Plain");
    EXPECT_TRUE (plain.isHidden());
    EXPECT_FLOAT_EQ (plain.getProcessingWeight(), 0.5f);
    // The entry says nothing about power, and an effect straight from the catalogue is on. A
    // preset without the attribute is read as off, which a later test checks.
    EXPECT_TRUE (plain.isPowerOn());
}

// An entry is found by its id, so one with a missing or an empty id is left out altogether. Its
// valid parameter does not save it, and the entry after it is still read.
TEST (Catalog, EntriesWithoutAnIdAreNotRead)
{
    const auto root = juce::parseXML (juce::String (R"(
<catalog>
  <entry label="No id"><param type="engine_continuous" name="time" engine_index="0" default="2"/></entry>
  <entry id="" label="Empty id"><param type="engine_continuous" name="time" engine_index="0" default="2"/></entry>
  <entry id="TA_KEPT" label="Kept"/>
</catalog>)"));
    ASSERT_NE (root, nullptr);
    const auto catalog = Catalog::fromXml (*root);

    ASSERT_EQ (catalog->getNumEffects(), 1);
    EXPECT_EQ (catalog->getEffect (0)->getId(), "TA_KEPT");
    EXPECT_FALSE (catalog->containsEffect (""));
    EXPECT_EQ (catalog->createEffect (""), nullptr);
}

TEST (Catalog, ASecondParameterOfTheSameNameIsNotRead)
{
    const auto root = juce::parseXML (juce::String (R"(
<catalog>
  <entry id="TA_TWICE" label="Twice">
    <paramgroup name="general" label="Main"/>
    <param type="engine_continuous" name="shape" label="Shape" group="general" engine_index="0" unit="%" default="50"/>
    <param type="engine_discrete" name="shape" label="Shape again" group="general" engine_index="1" default="0">
      <position label="A"/><position label="B"/>
    </param>
  </entry>
</catalog>)"));
    ASSERT_NE (root, nullptr);
    const auto catalog = Catalog::fromXml (*root);
    const auto effect = catalog->createEffect ("TA_TWICE");
    ASSERT_NE (effect, nullptr);

    // The first "shape" wins, although the second has another type and would be valid on its own.
    // Presets refer to parameters by name, so two of one name would be written as two elements
    // that cannot be told apart.
    ASSERT_EQ (effect->getNumParameters(), 1);
    EXPECT_EQ (effect->getParameter (0)->getLabel(), "Shape");
    // The skipped parameter must not leave a second "shape" in the group's list either.
    EXPECT_EQ (effect->getParameterGroup (0)->parameterNames, juce::StringArray ("shape"));

    // so the effect's own preset XML reads back
    const auto xml = effect->createXml();
    const auto readBack = Effect::fromPresetXml (*xml, *catalog);
    ASSERT_NE (readBack, nullptr);
    // The false makes the order of attributes count too, so the two elements must agree in order
    // as well as in values.
    EXPECT_TRUE (readBack->createXml()->isEquivalentTo (xml.get(), false));
}

TEST (Catalog, AParameterWhoseDefaultIsNoneOfItsPositionsIsNotRead)
{
    // a space selector that lost its positions (default 0 would be written, then refused)
    // and one whose default is past its last position, beside one that is whole
    const auto root = juce::parseXML (juce::String (R"(
<catalog>
  <entry id="TA_SMALL" label="Small">
    <param type="engine_discrete" name="rev_space" label="Space" engine_index="30" default="0"/>
    <param type="engine_discrete" name="ely_size" label="Early Size" engine_index="7" default="3">
      <position label="Small"/><position label="Medium"/><position label="Large"/>
    </param>
    <param type="engine_discrete" name="ely_type" label="Early Type" engine_index="5" default="1">
      <position label="Venue"/><position label="Studio"/>
    </param>
  </entry>
</catalog>)"));
    ASSERT_NE (root, nullptr);
    const auto catalog = Catalog::fromXml (*root);
    const auto effect = catalog->createEffect ("TA_SMALL");
    ASSERT_NE (effect, nullptr);

    // Positions count from 0. "ely_size" has three, so 0 to 2 are valid and its default 3 is not;
    // "ely_type" has two, and its default 1 is the last valid one. "rev_space" has none, so not
    // even 0 fits.
    ASSERT_EQ (effect->getNumParameters(), 1);
    EXPECT_EQ (effect->getParameterByName ("rev_space"), nullptr);
    EXPECT_EQ (effect->getParameterByName ("ely_size"), nullptr);
    ASSERT_NE (effect->getParameterByName ("ely_type"), nullptr);

    const auto xml = effect->createXml();
    const auto readBack = Effect::fromPresetXml (*xml, *catalog);
    ASSERT_NE (readBack, nullptr);
    EXPECT_TRUE (readBack->createXml()->isEquivalentTo (xml.get(), false));
}

TEST_F (CatalogFixture, GroupsListTheirParametersAndTheUnnamedGroupComesLast)
{
    const auto& fx = *catalog->getEffect (0);

    // the unknown type is skipped, nothing else is lost
    ASSERT_EQ (fx.getNumParameters(), 6);
    EXPECT_EQ (fx.getParameterByName ("ghost"), nullptr);
    EXPECT_EQ (fx.getParameter (6), nullptr);
    EXPECT_EQ (fx.getParameter (-1), nullptr);

    // Parameters keep the order of the XML whatever their group: "motion" and "space" share a
    // group but are not moved together.
    const char* order[] = { "time", "motion", "power", "space", "wet", "odd" };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (fx.getParameter (i)->getName(), order[i]);

    ASSERT_EQ (fx.getNumParameterGroups(), 3);
    EXPECT_EQ (fx.getParameterGroup (3), nullptr);

    // Named groups come in the order of their own declarations, not in the order parameters first
    // mention them. "ghost" asked for this group too, but a skipped parameter is not listed.
    const auto* general = fx.getParameterGroup (0);
    EXPECT_EQ (general->name, "general");
    EXPECT_EQ (general->label, "Main");
    EXPECT_EQ (general->parameterNames, juce::StringArray ("time"));

    // Declared last and in capitals, yet it collects "motion" and "space", which came before it.
    // Membership therefore cannot be settled while parameters are read one by one; the
    // declarations have to be known first.
    const auto* mod = fx.getParameterGroup (1);
    EXPECT_EQ (mod->name, "mod");
    EXPECT_EQ (mod->label, "Mod");
    EXPECT_EQ (mod->parameterNames, juce::StringArray ("motion", "space"));

    // an undeclared group puts its parameter into the unnamed group
    const auto* unnamed = fx.getParameterGroup (2);
    EXPECT_TRUE (unnamed->name.isEmpty());
    EXPECT_TRUE (unnamed->label.isEmpty());
    // "power" and "wet" name no group and "odd" names an undeclared one; they are listed in
    // parameter order, without a split between the two reasons.
    EXPECT_EQ (unnamed->parameterNames, juce::StringArray ("power", "wet", "odd"));

    const auto& plain = *catalog->getEffect (1);
    // With no declared group, the unnamed one is the sole group and stands at index 0.
    ASSERT_EQ (plain.getNumParameterGroups(), 1);
    EXPECT_EQ (plain.getParameterGroup (0)->parameterNames, juce::StringArray ("level"));
}

TEST_F (CatalogFixture, ClonesShareGroupsAndOwnTheirParameters)
{
    auto clone = catalog->createEffect ("TA_FX");
    ASSERT_NE (clone, nullptr);

    const auto& source = *catalog->getEffect (0);
    ASSERT_EQ (clone->getNumParameterGroups(), source.getNumParameterGroups());

    // Compares addresses, not contents: clone and source must point to the very same group
    // objects.
    for (int i = 0; i < source.getNumParameterGroups(); ++i)
        EXPECT_EQ (clone->getParameterGroup (i), source.getParameterGroup (i));

    ASSERT_EQ (clone->getNumParameters(), source.getNumParameters());
    // Parameters hold values that change, so here the addresses must differ.
    EXPECT_NE (clone->getParameter (0), source.getParameter (0));

    clone->getParameterByName ("time")->setFloatValue (FloatSelector::currentUser, 4.0f, false);
    EXPECT_EQ (userValue (*clone, "time"), 4.0f);
    // A second clone still starts from the catalogue's default 2, so the 4 set on the first clone
    // did not reach the entry.
    EXPECT_EQ (userValue (*catalog->createEffect ("TA_FX"), "time"), 2.0f);

    // groups stay valid after the catalogue is gone
    const auto* group = clone->getParameterGroup (1);
    catalog.reset();
    EXPECT_EQ (group->parameterNames, juce::StringArray ("motion", "space"));
}

// Unlike the catalogue reader, addParameter accepts a repeated name: lookup by index still reaches
// both parameters, while lookup by name gives the later one. A null parameter is ignored and adds
// nothing to the count.
TEST_F (CatalogFixture, AddParameterReplacesTheNameButKeepsBoth)
{
    Effect effect;
    effect.addParameter (std::make_unique<EngineContinuousParameter> ("a", "First", "", "", false, 0, 1.0f, "%"));
    effect.addParameter (std::make_unique<EngineContinuousParameter> ("a", "Second", "", "", false, 1, 2.0f, "%"));
    effect.addParameter (nullptr);

    EXPECT_EQ (effect.getNumParameters(), 2);
    EXPECT_EQ (effect.getParameterByName ("a")->getLabel(), "Second");
    EXPECT_EQ (effect.getParameter (0)->getLabel(), "First");
}

TEST_F (CatalogFixture, PresetElementWritesNonConstantParameters)
{
    auto fx = catalog->createEffect ("TA_FX");
    // The effect's own power is separate from its parameter named "power"; the expected text shows
    // them as an attribute and as a parameter element.
    fx->setPowerOn (false);
    fx->getParameterByName ("time")->setFloatValue (FloatSelector::currentUser, 0.01f, false);

    const auto text = fx->createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The nearest float to 0.01 is written with nine significant digits, enough to read the same
    // float back. "wet" is missing because constants are not saved, and the other five follow in
    // catalogue order.
    EXPECT_EQ (text, R"(<effect id="TA_FX" power="0"><parameters>)"
                     R"(<parameter name="time" user_value="0.00999999978"/>)"
                     R"(<parameter name="motion" user_value="10"/>)"
                     R"(<parameter name="power" user_value="0"/>)"
                     R"(<parameter name="space" user_value="0"/>)"
                     R"(<parameter name="odd" user_value="1"/>)"
                     R"(</parameters></effect>)");

    // With nothing but a constant in the entry, the "parameters" element is still written, just
    // empty.
    const auto constants = catalog->createEffect ("TA_CONST")->createXml();
    EXPECT_EQ (constants->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<effect id="TA_CONST" power="1"><parameters/></effect>)");
}

TEST_F (CatalogFixture, PresetElementRoundTrips)
{
    auto fx = catalog->createEffect ("TA_FX");
    // One parameter of each type, continuous, bool and discrete, is moved off its default, so a
    // value lost on the way could not be hidden by the default.
    fx->getParameterByName ("motion")->setFloatValue (FloatSelector::currentUser, 55.5f, false);
    fx->getParameterByName ("power")->setBoolValue (BoolSelector::current, true, false);
    fx->getParameterByName ("space")->setIntValue (IntSelector::currentIndex, 1, false);

    const auto text = fx->createXml()->toString();
    auto restored = readPreset (text.toRawUTF8());
    ASSERT_NE (restored, nullptr);
    EXPECT_TRUE (restored->isPowerOn());
    // Writing the restored effect again must give the same text, which covers the id, the power
    // and every saved value at once.
    EXPECT_EQ (restored->createXml()->toString(), text);
}

TEST_F (CatalogFixture, PresetElementDefaultsAndConstants)
{
    // no "parameters" and no "power": catalogue defaults, power off
    auto bare = readPreset (R"(<effect id="TA_FX"/>)");
    ASSERT_NE (bare, nullptr);
    EXPECT_FALSE (bare->isPowerOn());
    EXPECT_EQ (userValue (*bare, "time"), 2.0f);

    // a constant keeps its default; unmentioned parameters too; other children are skipped
    auto constant = readPreset (R"(<EFFECT ID="TA_FX" power="1"><Parameters>
                                      <parameter name="wet" user_value="3"/><note/>
                                      <parameter name="time" user_value="1.5"/>
                                   </Parameters></EFFECT>)");
    ASSERT_NE (constant, nullptr);
    EXPECT_TRUE (constant->isPowerOn());
    // The preset's 3 for "wet" is passed over without refusing the preset, so a parameter made
    // constant later does not spoil presets that still mention it.
    EXPECT_EQ (userValue (*constant, "wet"), 100.0f);
    EXPECT_EQ (userValue (*constant, "time"), 1.5f);
    EXPECT_EQ (userValue (*constant, "motion"), 10.0f);
}

// Runs the fixture once per preset text, so each refusal is reported as a test of its own.
class PresetElementRefusal : public CatalogFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P (PresetElementRefusal, GivesNull)
{
    EXPECT_EQ (readPreset (GetParam()), nullptr) << GetParam();
}

// In order: wrong tag; id missing, empty, unknown, and in the wrong case; then a parameter without
// a name, one the catalogue skipped, one without a value, one that is not a number, and index 2
// for "space", whose two positions are 0 and 1. One bad parameter refuses the whole preset instead
// of falling back to a default.
INSTANTIATE_TEST_SUITE_P (Cases, PresetElementRefusal, ::testing::Values (
    R"(<effects id="TA_FX"/>)",
    R"(<effect/>)",
    R"(<effect id=""/>)",
    R"(<effect id="TA_NONE"/>)",
    R"(<effect id="ta_fx"/>)",
    R"(<effect id="TA_FX"><parameters><parameter user_value="1"/></parameters></effect>)",
    R"(<effect id="TA_FX"><parameters><parameter name="ghost" user_value="1"/></parameters></effect>)",
    R"(<effect id="TA_FX"><parameters><parameter name="time"/></parameters></effect>)",
    R"(<effect id="TA_FX"><parameters><parameter name="time" user_value="nan"/></parameters></effect>)",
    R"(<effect id="TA_FX"><parameters><parameter name="space" user_value="2"/></parameters></effect>)"));

} // namespace
