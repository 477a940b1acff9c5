/*
 * Exercises the Preset model without a processor around it, first through its setters and getters,
 * then through its XML form. The first group checks that the model agrees with the engine it
 * holds, which requests a setter refuses and what its return value means. The second sends sounds
 * through createXml and loadFromXml and checks what is restored, kept or refused as a whole. Whole
 * sounds are compared through toText, which turns the preset's document into one string.
 */
#include "CoreTestSupport.h"

#include "kelvjuce/XmlHelpers.h"

#include <gtest/gtest.h>

using coretest::getCatalog;

namespace
{

// The numbers getParameterType answers with. A type without a name here takes the default branch
// of editEverything; 0 is not a type but the answer for an unknown address.
constexpr int continuousType = 1, boolType = 2, discreteType = 3, syncableType = 5;

/** Moves every editable value of the sound away from its default, differently per parameter. */
void editEverything (Preset& preset)
{
    // Steps once per edited parameter, so neighbours get different values and a load that mixed up
    // two parameters would show.
    int counter = 0;

    coretest::forEachParameter (preset, [&] (int slot, const juce::String& name)
    {
        if (preset.isParameterConstant (slot, name))
            return;

        ++counter;

        switch (preset.getParameterType (slot, name))
        {
            case boolType:
                preset.setParameterBoolValue (slot, name, ! preset.getParameterBoolValue (slot, name));
                break;

            case discreteType:
                // The user value of a discrete parameter is the index of its position: a list of
                // two positions gets 1, its last.
                preset.setParameterUserValue (slot, name, (float) (preset.getParameterNumPositions (slot, name) - 1));
                break;

            case syncableType:
                // A syncable parameter holds two values, and the sync flag says which one the
                // setter reaches. The first value therefore goes in before the flag is set and the
                // second after it: for counter 7, 0.27 in the unsynced part and 0.7 in the synced
                // one.
                preset.setParameterNormalValue (slot, name, 0.2f + 0.01f * (float) (counter % 50));
                preset.setParameterSynced (slot, name, true);
                preset.setParameterNormalValue (slot, name, 0.7f);
                break;

            default:
                // Stays inside the normal range of 0 to 1: the remainder runs from 0 to 59, so the
                // values lie between 0.1 and about 0.867.
                preset.setParameterNormalValue (slot, name, 0.1f + 0.013f * (float) (counter % 60));
                break;
        }
    });

    preset.setReverbSlot (slotSpacesSmall);
}

juce::String toText (const Preset& preset)
{
    return preset.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** The preset document with one change made to it. */
std::unique_ptr<juce::XmlElement> documentOf (const Preset& preset, const std::function<void (juce::XmlElement&)>& change)
{
    auto document = preset.createXml();
    change (*document);
    return document;
}

juce::XmlElement* effectElement (juce::XmlElement& document, int index)
{
    // Effects stand in the document in slot order, so the index is also the slot. An index past
    // the last child gives null, which the callers do not test for.
    return document.getChildElement (index);
}

} // namespace

//==============================================================================
TEST (Preset, NewSoundHoldsTheCatalogueDefaultsAsTheEngineComputesThem)
{
    Preset preset (getCatalog());

    EXPECT_EQ (preset.getReverbSlot(), slotHall);
    EXPECT_FALSE (preset.isModified());

    for (int slot = 0; slot < numEffectSlots; ++slot)
        EXPECT_GT (preset.getNumParameters (slot), 0) << effectSlotId (slot);

    coretest::forEachParameter (preset, [&] (int slot, const juce::String& name)
    {
        if (preset.getParameterType (slot, name) != continuousType)
            return;

        const float normal = preset.getParameterNormalValue (slot, name);
        EXPECT_GE (normal, 0.0f) << name;       // computed, not the "unset" mark
        // Compared without tolerance: the value in a new sound and the default reported for it
        // must be the same float, or a reset to the default would count as a change.
        EXPECT_EQ (normal, preset.getParameterDefaultNormalValue (slot, name)) << effectSlotId (slot) << " " << name;

    });
}

TEST (Preset, DefaultsOutsideTheirEngineRowAreStoredAsTheEngineUsesThem)
{
    auto catalogXml = coretest::loadCatalogXml();

    for (auto* entry : catalogXml->getChildIterator())
        if (entry->getStringAttribute ("id") == "TA_MASTER")
            for (auto* param : entry->getChildIterator())
                if (param->getStringAttribute ("name") == "wet_level")
                    param->setAttribute ("default", 100.0);      // the row ends at +12 dB

    // Built after the edit, so this catalogue asks for 100 while the row ends at 12. The default
    // itself must also read as normal value 1.0, so that a reset leads to the value a new sound
    // starts with.
    const auto catalog = kelvjuce::Catalog::fromXml (*catalogXml);
    Preset preset (*catalog);

    EXPECT_FLOAT_EQ (preset.getParameterUserValue (slotMaster, "wet_level"), 12.0f);
    EXPECT_FLOAT_EQ (preset.getParameterNormalValue (slotMaster, "wet_level"), 1.0f);
    EXPECT_FLOAT_EQ (preset.getParameterDefaultNormalValue (slotMaster, "wet_level"), 1.0f);
}

TEST (Preset, PrepareClampsTheRate)
{
    Preset preset (getCatalog());

    // Rates outside the engine's range are moved to its nearer end rather than refused: 8000
    // becomes 11025 and 384000 becomes 192000, while 48000 passes unchanged.
    preset.prepare (8000.0f, 2, 2);
    EXPECT_EQ (preset.getEngine().getSampleRate(), 11025.0f);

    preset.prepare (384000.0f, 2, 2);
    EXPECT_EQ (preset.getEngine().getSampleRate(), 192000.0f);

    preset.prepare (48000.0f, 1, 2);
    EXPECT_EQ (preset.getEngine().getSampleRate(), 48000.0f);
    EXPECT_EQ (preset.getEngine().getNumInputs(), 1);
}

TEST (Preset, SettersReportChangesAndKeepModelAndEngineInStep)
{
    Preset preset (getCatalog());

    EXPECT_TRUE (preset.setParameterNormalValue (slotMaster, "wet_level", 0.25f));
    EXPECT_FALSE (preset.setParameterNormalValue (slotMaster, "wet_level", 0.25f));
    EXPECT_EQ (preset.getParameterNormalValue (slotMaster, "wet_level"), 0.25f);
    // The row runs from -40 to +12 dB, 52 dB wide, so a normal value of 0.25 reads as -27 dB.
    EXPECT_FLOAT_EQ (preset.getParameterUserValue (slotMaster, "wet_level"), -40.0f + 52.0f * 0.25f);

    // a user value beyond the row is replaced by the one the engine uses
    EXPECT_TRUE (preset.setParameterUserValue (slotMaster, "dry_level", 50.0f));
    EXPECT_FLOAT_EQ (preset.getParameterUserValue (slotMaster, "dry_level"), 12.0f);
    EXPECT_FLOAT_EQ (preset.getParameterNormalValue (slotMaster, "dry_level"), 1.0f);
    // The return value compares the request with the value held before, not with the result: 50
    // differs from the held 12 and gives true although 12 stays, while asking for 12 gives false.
    EXPECT_TRUE (preset.setParameterUserValue (slotMaster, "dry_level", 50.0f));     // the request still differs
    EXPECT_FALSE (preset.setParameterUserValue (slotMaster, "dry_level", 12.0f));

    EXPECT_TRUE (preset.setParameterBoolValue (slotGate, "power", true));
    EXPECT_FALSE (preset.setParameterBoolValue (slotGate, "power", true));
    EXPECT_TRUE (preset.getParameterBoolValue (slotGate, "power"));
    EXPECT_TRUE (preset.setParameterNormalValue (slotGate, "power", 0.2f));
    EXPECT_FALSE (preset.getParameterBoolValue (slotGate, "power"));

    EXPECT_TRUE (preset.setParameterUserValue (slotGate, "shape", 1.0f));
    EXPECT_EQ (preset.getParameterCurrentIndex (slotGate, "shape"), 1);
    EXPECT_EQ (preset.getParameterPositionLabel (slotGate, "shape", 1), "Sigma");
    // The list ends at index 1, so 9 lands where the parameter already stands. The normal value of
    // 0 that follows selects the first position and is therefore a real change.
    preset.setParameterUserValue (slotGate, "shape", 9.0f);                         // past the list: held at its end
    EXPECT_EQ (preset.getParameterCurrentIndex (slotGate, "shape"), 1);
    EXPECT_TRUE (preset.setParameterNormalValue (slotGate, "shape", 0.0f));
    EXPECT_EQ (preset.getParameterCurrentIndex (slotGate, "shape"), 0);

    EXPECT_FALSE (preset.isModified());     // setters do not mark the sound; Core does
}

TEST (Preset, SyncableEditsAddressTheActivePart)
{
    Preset preset (getCatalog());
    const juce::String name ("hold_time");

    ASSERT_EQ (preset.getParameterType (slotGate, name), syncableType);
    EXPECT_FALSE (preset.isParameterSynced (slotGate, name));

    // Each write lands in the part the flag selects at that moment: 0.5 in the unsynced one, then
    // 1.0 in the synced one. Switching back must bring out 0.5 exactly.
    EXPECT_TRUE (preset.setParameterNormalValue (slotGate, name, 0.5f));
    const float unsyncedUser = preset.getParameterUserValue (slotGate, name);

    EXPECT_TRUE (preset.setParameterSynced (slotGate, name, true));
    EXPECT_FALSE (preset.setParameterSynced (slotGate, name, true));
    EXPECT_TRUE (preset.setParameterNormalValue (slotGate, name, 1.0f));
    EXPECT_FLOAT_EQ (preset.getParameterUserValue (slotGate, name), 10.0f);        // the last note length

    EXPECT_TRUE (preset.setParameterSynced (slotGate, name, false));
    EXPECT_EQ (preset.getParameterUserValue (slotGate, name), unsyncedUser);
    EXPECT_EQ (preset.getParameterNormalValue (slotGate, name), 0.5f);
}

TEST (Preset, UnknownAddressesAndUnservedKindsAreRefused)
{
    Preset preset (getCatalog());
    // Taken before the refused calls and compared after the last one, so a setter that answers
    // false but changes something is caught too.
    const auto before = toText (preset);

    struct Case { int slot; const char* name; };
    // A slot below the first, a slot past the last, an unknown name, and a known name in the wrong
    // slot: wet_level belongs to the master section, not to the Hall.
    const Case cases[] = { { -1, "wet_level" }, { 10, "wet_level" }, { slotMaster, "no_such" }, { slotHall, "wet_level" } };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (preset.setParameterNormalValue (c.slot, c.name, 0.5f));
        EXPECT_FALSE (preset.setParameterUserValue (c.slot, c.name, 1.0f));
        EXPECT_FALSE (preset.setParameterBoolValue (c.slot, c.name, true));
        EXPECT_FALSE (preset.setParameterSynced (c.slot, c.name, true));
        // Type 0 is the sign of an unknown address. The 0.0 returned as normal value is not, as it
        // is also the bottom of a real parameter's range.
        EXPECT_EQ (preset.getParameterType (c.slot, c.name), 0);
        EXPECT_EQ (preset.getParameterNormalValue (c.slot, c.name), 0.0f);
        EXPECT_TRUE (preset.getParameterText (c.slot, c.name, true).isEmpty());
    }

    EXPECT_EQ (preset.getNumParameters (10), 0);
    EXPECT_TRUE (preset.getParameterName (-1, 0).isEmpty());

    // These addresses exist, but the setter does not serve their kind. An on/off parameter is
    // changed by its bool or normal value, so the user value setter refuses it.
    EXPECT_FALSE (preset.setParameterBoolValue (slotMaster, "wet_level", true));   // continuous
    EXPECT_FALSE (preset.setParameterSynced (slotMaster, "wet_level", true));
    EXPECT_FALSE (preset.setParameterUserValue (slotGate, "power", 1.0f));         // on/off
    // NaN is unequal to everything, itself included, so a mere test for a difference would take it
    // for a change and store it.
    EXPECT_FALSE (preset.setParameterNormalValue (slotMaster, "wet_level", std::numeric_limits<float>::quiet_NaN()));

    EXPECT_EQ (toText (preset), before);
}

TEST (Preset, GroupsAreTheSlotEffectsOwnAndUnknownOnesReadEmpty)
{
    const Preset preset (getCatalog());

    // the hall's declared groups, then the unnamed one
    EXPECT_EQ (preset.getNumParameterGroups (slotHall), 4);
    EXPECT_EQ (preset.getParameterGroupName (slotHall, 1), "pre");
    EXPECT_EQ (preset.getParameterGroupLabel (slotHall, 0), "Main");
    EXPECT_EQ (preset.getParameterGroupMembers (slotHall, 0)[0], "time");

    for (int slot = 0; slot < numEffectSlots; ++slot)
    {
        const auto effect = getCatalog().createEffect (effectSlotId (slot));
        // The effect is made straight from the catalogue and serves as the reference for the
        // preset's answers, so the test ends here if there is none to compare with.
        ASSERT_NE (effect, nullptr);
        ASSERT_EQ (preset.getNumParameterGroups (slot), effect->getNumParameterGroups());

        // Runs one step past both ends, where the effect returns null and the preset must answer
        // with empty text and lists. Four groups, as on the Hall, make six queries, from -1 to 4.
        for (int group = -1; group <= effect->getNumParameterGroups(); ++group)
        {
            const auto* expected = effect->getParameterGroup (group);
            EXPECT_EQ (preset.getParameterGroupName (slot, group), expected != nullptr ? expected->name : "") << slot << " " << group;
            EXPECT_EQ (preset.getParameterGroupLabel (slot, group), expected != nullptr ? expected->label : "") << slot << " " << group;
            EXPECT_EQ (preset.getParameterGroupMembers (slot, group),
                       expected != nullptr ? expected->parameterNames : juce::StringArray()) << slot << " " << group;
        }
    }

    for (const int slot : { -1, numEffectSlots })
    {
        EXPECT_EQ (preset.getNumParameterGroups (slot), 0);
        EXPECT_TRUE (preset.getParameterGroupName (slot, 0).isEmpty());
        EXPECT_TRUE (preset.getParameterGroupLabel (slot, 0).isEmpty());
        EXPECT_TRUE (preset.getParameterGroupMembers (slot, 0).isEmpty());
    }
}

TEST (Preset, ReverbSlotSelectsTheAlgorithm)
{
    Preset preset (getCatalog());

    // the engine takes up a selection at the start of its next block
    const auto targetAfterABlock = [&preset]
    {
        juce::AudioBuffer<float> buffer (2, 32);
        buffer.clear();
        preset.process (buffer.getArrayOfWritePointers(), buffer.getArrayOfReadPointers(), 32);
        return preset.getEngine().getTargetAlgorithmType();
    };

    // What is read here is the engine's algorithm number, not the slot: 0 for the Hall, 1 after
    // slotPlate and 6 after slotSourceReverb.
    EXPECT_EQ (targetAfterABlock(), 0);
    EXPECT_TRUE (preset.setReverbSlot (slotPlate));
    EXPECT_EQ (targetAfterABlock(), 1);
    EXPECT_FALSE (preset.setReverbSlot (slotPlate));

    // The Gate is a slot but no reverb, and 10 is no slot. As false also means that the reverb was
    // already chosen, the slot is read back to show that the Plate stayed.
    EXPECT_FALSE (preset.setReverbSlot (slotGate));
    EXPECT_FALSE (preset.setReverbSlot (10));
    EXPECT_EQ (preset.getReverbSlot(), slotPlate);

    EXPECT_TRUE (preset.setReverbSlot (slotSourceReverb));
    EXPECT_EQ (targetAfterABlock(), 6);
}

//==============================================================================
TEST (PresetXml, DocumentShape)
{
    Preset preset (getCatalog());
    const auto document = preset.createXml();

    EXPECT_EQ (document->getTagName(), "preset");
    EXPECT_EQ (document->getIntAttribute ("version"), 1);
    EXPECT_EQ (document->getStringAttribute ("reverb"), "TA_HALL");
    ASSERT_EQ (document->getNumChildElements(), numEffectSlots);

    for (int slot = 0; slot < numEffectSlots; ++slot)
    {
        const auto* effect = document->getChildElement (slot);
        EXPECT_EQ (effect->getTagName(), "effect");
        EXPECT_EQ (effect->getStringAttribute ("id"), effectSlotId (slot));
        EXPECT_NE (effect->getChildByName ("parameters"), nullptr);
    }
}

TEST (PresetXml, RoundTripReproducesTheSound)
{
    Preset original (getCatalog());
    editEverything (original);

    const auto document = original.createXml();
    const auto text = document->toString();

    Preset copy (getCatalog());
    ASSERT_TRUE (copy.loadFromXml (juce::parseXML (text).get(), true));

    EXPECT_EQ (copy.getReverbSlot(), slotSpacesSmall);
    EXPECT_EQ (toText (copy), toText (original));
    EXPECT_FALSE (copy.isModified());

    coretest::forEachParameter (original, [&] (int slot, const juce::String& name)
    {
        // Exact comparison: the text in between must hold enough digits to give back the same
        // float.
        EXPECT_EQ (copy.getParameterUserValue (slot, name), original.getParameterUserValue (slot, name)) << name;
        EXPECT_EQ (copy.getParameterBoolValue (slot, name), original.getParameterBoolValue (slot, name)) << name;
        EXPECT_EQ (copy.isParameterSynced (slot, name), original.isParameterSynced (slot, name)) << name;
        EXPECT_EQ (copy.getParameterCurrentIndex (slot, name), original.getParameterCurrentIndex (slot, name)) << name;
    });
}

TEST (PresetXml, AStoredSoundIsWrittenBackAsItWasStored)
{
    // A sound as this product stored it, every parameter moved from its default and the
    // syncable ones synced: its text holds the preset form of every parameter kind.
    juce::XmlElement::TextFormat format;
    // JUCE ends lines with a carriage return and a line feed by default, while the stored text has
    // line feeds alone.
    format.newLineChars = "\n";

    const auto stored = juce::File (SORVANE_STORED_SOUND_FILE).loadFileAsString();
    const auto document = juce::parseXML (stored);
    ASSERT_NE (document, nullptr);

    Preset preset (getCatalog());
    ASSERT_TRUE (preset.loadFromXml (document.get(), true));
    // Covers layout, attribute order and the digits of each number, so a change in how createXml
    // writes shows here even if the sound would load alike. The stored file ends in one line feed
    // more than toString writes.
    EXPECT_EQ (preset.createXml()->toString (format) + "\n", stored);
}

TEST (PresetXml, TagsAndAttributesMatchIgnoringCase)
{
    Preset original (getCatalog());
    original.setParameterNormalValue (slotEq, "eq1_gain", 0.8f);
    original.setReverbSlot (slotRoom);

    auto text = original.createXml()->toString();
    // Changes the root tag and the version attribute but not the ids in quotes, since the reverb's
    // id is matched exactly, as RefusedDocumentsChangeNothing shows with ta_hall.
    text = text.replace ("<preset", "<PRESET").replace ("</preset>", "</PRESET>").replace ("version=", "Version=");

    Preset copy (getCatalog());
    ASSERT_TRUE (copy.loadFromXml (juce::parseXML (text).get(), true));
    EXPECT_EQ (copy.getReverbSlot(), slotRoom);
    EXPECT_EQ (copy.getParameterUserValue (slotEq, "eq1_gain"), original.getParameterUserValue (slotEq, "eq1_gain"));
}

TEST (PresetXml, RefusedDocumentsChangeNothing)
{
    Preset source (getCatalog());
    editEverything (source);

    struct Case
    {
        const char* what;
        std::function<void (juce::XmlElement&)> change;
    };

    // Each case breaks one thing in an otherwise good document. With an id wrong in effect 2 or a
    // parameter name in effect 5, the effects before it are in order, so a loader that applied
    // values while reading would have altered the target before it noticed.
    const Case cases[] = {
        { "other tag",            [] (juce::XmlElement& d) { d.setTagName ("sound"); } },
        { "version 2",            [] (juce::XmlElement& d) { d.setAttribute ("version", 2); } },
        { "no version",           [] (juce::XmlElement& d) { d.removeAttribute ("version"); } },
        { "third effect unknown", [] (juce::XmlElement& d) { effectElement (d, 2)->setAttribute ("id", "TA_NOTHING"); } },
        { "reverb is the EQ",     [] (juce::XmlElement& d) { d.setAttribute ("reverb", "TA_EQ"); } },
        { "reverb lower case",    [] (juce::XmlElement& d) { d.setAttribute ("reverb", "ta_hall"); } },
        { "no reverb",            [] (juce::XmlElement& d) { d.removeAttribute ("reverb"); } },
        { "unknown parameter",    [] (juce::XmlElement& d)
            { effectElement (d, 5)->getChildByName ("parameters")->getFirstChildElement()->setAttribute ("name", "nope"); } },
        { "value missing",        [] (juce::XmlElement& d)
            { effectElement (d, 0)->getChildByName ("parameters")->getFirstChildElement()->removeAttribute ("user_value"); } },
    };

    for (const auto& c : cases)
    {
        Preset target (getCatalog());
        target.setParameterNormalValue (slotMaster, "in_level", 0.4f);
        const auto before = toText (target);

        const auto document = documentOf (source, c.change);
        EXPECT_FALSE (target.loadFromXml (document.get(), true)) << c.what;
        EXPECT_EQ (toText (target), before) << c.what;
    }

    // parseXML returns null for text it cannot read, and null must count as one more refusal.
    Preset target (getCatalog());
    EXPECT_FALSE (target.loadFromXml (nullptr, true));
}

TEST (PresetXml, MasterSectionLoadsOnlyWhenAsked)
{
    Preset source (getCatalog());
    // One edit inside the master section and one outside it, so the same document shows what the
    // flag leaves out and what it does not.
    source.setParameterNormalValue (slotMaster, "wet_level", 0.1f);
    source.setParameterNormalValue (slotHall, "time", 0.9f);
    const auto document = source.createXml();

    Preset keepsMaster (getCatalog());
    const float wetBefore = keepsMaster.getParameterUserValue (slotMaster, "wet_level");
    ASSERT_TRUE (keepsMaster.loadFromXml (document.get(), false));
    EXPECT_EQ (keepsMaster.getParameterUserValue (slotMaster, "wet_level"), wetBefore);
    EXPECT_EQ (keepsMaster.getParameterUserValue (slotHall, "time"), source.getParameterUserValue (slotHall, "time"));

    Preset loadsMaster (getCatalog());
    ASSERT_TRUE (loadsMaster.loadFromXml (document.get(), true));
    EXPECT_EQ (loadsMaster.getParameterUserValue (slotMaster, "wet_level"), source.getParameterUserValue (slotMaster, "wet_level"));
}

TEST (PresetXml, PartialDocumentsKeepTheMissingEffectsAndLoadedValuesBeyondTheRowAreHeld)
{
    Preset target (getCatalog());
    target.setParameterNormalValue (slotHall, "time", 0.77f);
    const float hallTime = target.getParameterUserValue (slotHall, "time");

    const auto document = juce::parseXML (
        "<preset version=\"1\" reverb=\"TA_PLATE\"><effect id=\"TA_MASTER\" power=\"1\"><parameters>"
        "<parameter name=\"wet_level\" user_value=\"1000\"/></parameters></effect></preset>");

    ASSERT_TRUE (target.loadFromXml (document.get(), true));
    EXPECT_EQ (target.getReverbSlot(), slotPlate);
    EXPECT_EQ (target.getParameterUserValue (slotHall, "time"), hallTime);
    // A number outside the row is no reason to refuse the document, unlike an unknown name or a
    // missing value: 1000 is held at 12, normal value 1.0.
    EXPECT_FLOAT_EQ (target.getParameterUserValue (slotMaster, "wet_level"), 12.0f);
    EXPECT_FLOAT_EQ (target.getParameterNormalValue (slotMaster, "wet_level"), 1.0f);
}
