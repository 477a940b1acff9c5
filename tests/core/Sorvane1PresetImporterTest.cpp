#include "core/Sorvane1PresetImporter.h"

#include "core/StateBlock.h"
#include "kelvjuce/Base64.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/SharedResFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

using coretest::getCatalog;
using Params = std::vector<std::pair<const char*, const char*>>;

/** A first-version document: "preset" with the product, version and algorithm, and one
    "param" per (path, value text). */
std::unique_ptr<juce::XmlElement> firstVersionDocument (const char* algorithm, const Params& params = {},
                                                        const char* product = "SORVANE", const char* version = "2",
                                                        const char* tag = "preset")
{
    auto document = std::make_unique<juce::XmlElement> (tag);
    document->setAttribute ("product", product);
    document->setAttribute ("preset_version", version);
    document->setAttribute ("algorithm", algorithm);

    for (const auto& [path, value] : params)
    {
        auto* param = document->createNewChildElement ("param");
        param->setAttribute ("path", path);
        param->setAttribute ("value", value);
    }

    return document;
}

/** The sound a record's content holds, loaded into a fresh one (master included). */
std::unique_ptr<Preset> soundOf (const juce::XmlElement& record)
{
    juce::MemoryBlock block;

    if (! kelvjuce::base64Decode (block, record.getStringAttribute ("content")))
        return nullptr;

    const auto document = StateBlock::read (block.getData(), (int) block.getSize());
    auto sound = std::make_unique<Preset> (getCatalog());
    return sound->loadFromXml (document.get(), true) ? std::move (sound) : nullptr;
}

class Sorvane1PresetImporterTest : public ::testing::Test
{
protected:
    /** Imports a document that must convert, and returns the converted sound. */
    std::unique_ptr<Preset> import (const char* algorithm, const Params& params)
    {
        const auto record = importer.importPreset (*firstVersionDocument (algorithm, params), "x", 0);

        if (record == nullptr)
            throw std::runtime_error ("refused");

        auto sound = soundOf (*record);

        if (sound == nullptr)
            throw std::runtime_error ("unreadable content");

        return sound;
    }

    /** The user value of a syncable parameter's synced or unsynced part. */
    static float partValue (Preset& sound, int slot, const char* name, bool synced)
    {
        const bool wasSynced = sound.isParameterSynced (slot, name);
        sound.setParameterSynced (slot, name, synced);
        const auto value = sound.getParameterUserValue (slot, name);
        sound.setParameterSynced (slot, name, wasSynced);
        return value;
    }

    Sorvane1PresetImporter importer { getCatalog() };
    Preset defaults { getCatalog() };
};

TEST_F (Sorvane1PresetImporterTest, DocumentsOfAnotherFormAreRefused)
{
    struct Case { const char* what; std::unique_ptr<juce::XmlElement> document; };
    Case cases[] = {
        { "product in lower case",      firstVersionDocument ("HALL", {}, "sorvane") },
        { "another product",            firstVersionDocument ("HALL", {}, "SORVANE 2") },
        { "version 1",                  firstVersionDocument ("HALL", {}, "SORVANE", "1") },
        { "version 3",                  firstVersionDocument ("HALL", {}, "SORVANE", "3") },
        { "an algorithm it never had",  firstVersionDocument ("SPRING") },
        { "no algorithm",               firstVersionDocument ("") },
        { "a bank",                     firstVersionDocument ("HALL", {}, "SORVANE", "2", "bank") },
    };

    for (auto& c : cases)
        EXPECT_EQ (importer.importPreset (*c.document, "x", 0), nullptr) << c.what;

    juce::XmlElement noVersion ("preset");
    noVersion.setAttribute ("product", "SORVANE");
    noVersion.setAttribute ("algorithm", "HALL");
    EXPECT_EQ (importer.importPreset (noVersion, "x", 0), nullptr) << "a missing version counts as 0";
}

TEST_F (Sorvane1PresetImporterTest, AlgorithmSelectsTheReverbIgnoringCase)
{
    struct Case { const char* algorithm; int slot; };

    for (const auto& c : { Case { "HALL", slotHall }, Case { "plate", slotPlate }, Case { "Room", slotRoom },
                           Case { "INVERSE", slotInverse } })
    {
        const auto record = importer.importPreset (*firstVersionDocument (c.algorithm), {}, 0);
        ASSERT_NE (record, nullptr) << c.algorithm;
        EXPECT_EQ (soundOf (*record)->getReverbSlot(), c.slot) << c.algorithm;
    }
}

TEST_F (Sorvane1PresetImporterTest, RecordCarriesTheNameFlagAndProductInOrder)
{
    const auto named = importer.importPreset (*firstVersionDocument ("HALL"), "Old hall", 7);
    ASSERT_NE (named, nullptr);

    const juce::StringArray expectedOrder { "manager_format_version", "name", "flag", "product_name", "content" };
    juce::StringArray order;

    for (int i = 0; i < named->getNumAttributes(); ++i)
        order.add (named->getAttributeName (i));

    EXPECT_EQ (named->getTagName(), "preset");
    EXPECT_EQ (order, expectedOrder);
    EXPECT_EQ (named->getStringAttribute ("manager_format_version"), "1");
    EXPECT_EQ (named->getStringAttribute ("name"), "Old hall");
    EXPECT_EQ (named->getStringAttribute ("flag"), "7");
    EXPECT_EQ (named->getStringAttribute ("product_name"), "SORVANE 2");
    EXPECT_EQ (named->getNumChildElements(), 0);

    const auto unnamed = importer.importPreset (*firstVersionDocument ("HALL"), {}, 0);
    EXPECT_EQ (unnamed->getStringAttribute ("name"), "Imported preset");
}

TEST_F (Sorvane1PresetImporterTest, DocumentWithoutParamsGivesTheDefaultsWithEverySyncOff)
{
    const auto sound = import ("PLATE", {});
    Preset expected (getCatalog());
    expected.setReverbSlot (slotPlate);

    EXPECT_EQ (sound->createXml()->toString(), expected.createXml()->toString());
    EXPECT_FALSE (sound->isParameterSynced (slotGate, "rel_time"));
    EXPECT_FALSE (sound->isParameterSynced (slotGate, "hold_time"));
    EXPECT_FALSE (sound->isParameterSynced (slotPlate, "predelay"));
}

TEST_F (Sorvane1PresetImporterTest, PathsReachTheirParametersIgnoringCase)
{
    struct Case { const char* algorithm; const char* path; const char* value; int slot; const char* parameter; float expected; };
    const Case cases[] = {
        { "HALL",    "master.wetLevel",           "-6",   slotMaster,  "wet_level", -6.0f },
        { "ROOM",    "MASTER.DRYLPAN",            "0.25", slotMaster,  "dry_L_pan", 0.25f },
        { "HALL",    "hall.general.time",         "3.5",  slotHall,    "time",      3.5f },
        { "PLATE",   "Hall.General.Time",         "3.5",  slotHall,    "time",      3.5f },   // reverb rows count in any document
        { "PLATE",   "plate.freq.damping",        "4000", slotPlate,   "RtHC",      4000.0f },
        { "ROOM",    "room.freq.damping",         "3000", slotRoom,    "damping",   3000.0f },
        { "INVERSE", "inverse.general.depth",     "40",   slotInverse, "depth",     40.0f },
        { "ROOM",    "room.eq.p1Gain",            "6",    slotEq,      "eq1_gain",  6.0f },
        { "ROOM",    "ROOM.GATE.THRESHOLD",       "-30",  slotGate,    "threshold", -30.0f },
        { "INVERSE", "inverse.general.predelay",  "0.05", slotInverse, "predelay",  0.05f },
    };

    for (const auto& c : cases)
    {
        const auto sound = import (c.algorithm, { { c.path, c.value } });
        EXPECT_NEAR (sound->getParameterUserValue (c.slot, c.parameter), c.expected, std::abs (c.expected) * 1.0e-4f + 1.0e-5f)
            << c.algorithm << " " << c.path;
        EXPECT_NE (defaults.getParameterUserValue (c.slot, c.parameter), c.expected) << "the case must show a change";
    }
}

TEST_F (Sorvane1PresetImporterTest, EqualiserGateAndPredelayOfAnotherAlgorithmAreIgnored)
{
    const auto gateOn = [this] (const char* algorithm)
    {
        return import (algorithm, { { "hall.gateEnable", "0.5" } })->getParameterBoolValue (slotGate, "power");
    };

    ASSERT_FALSE (defaults.getParameterBoolValue (slotGate, "power"));
    EXPECT_TRUE (gateOn ("HALL"));
    EXPECT_FALSE (gateOn ("ROOM"));
    EXPECT_FALSE (import ("HALL", { { "hall.gateEnable", "0.49" } })->getParameterBoolValue (slotGate, "power"));

    const auto hall = import ("HALL", { { "room.eq.p1Gain", "6" }, { "plate.pre.predelay", "0.2" },
                                        { "master.platePreDelayMode", "1" }, { "room.eqEnable", "1" } });
    const auto untouched = import ("HALL", {});
    EXPECT_EQ (hall->createXml()->toString(), untouched->createXml()->toString());

    const auto plate = import ("PLATE", { { "master.platePreDelayMode", "1" }, { "master.platePreDelayDiv", "3" } });
    EXPECT_TRUE (plate->isParameterSynced (slotPlate, "predelay"));
    EXPECT_FLOAT_EQ (plate->getParameterUserValue (slotPlate, "predelay"), 3.0f);
}

TEST_F (Sorvane1PresetImporterTest, GateTimesKeepBothPartsAndTheModeDecidesTheSwitch)
{
    for (const bool withMode : { false, true })
    {
        Params params { { "master.gateHoldDiv", "3" }, { "hall.gate.hold", "0.5" } };

        if (withMode)
            params.insert (params.begin(), { "master.gateHoldMode", "1" });     // before the times: the end result counts

        auto sound = import ("HALL", params);
        EXPECT_EQ (sound->isParameterSynced (slotGate, "hold_time"), withMode);
        EXPECT_FLOAT_EQ (partValue (*sound, slotGate, "hold_time", true), 3.0f);
        EXPECT_NEAR (partValue (*sound, slotGate, "hold_time", false), 0.5f, 1.0e-5f);
        EXPECT_FALSE (sound->isParameterSynced (slotGate, "rel_time"));
    }

    auto release = import ("ROOM", { { "room.gate.release", "0.4" }, { "master.gateReleaseDiv", "2" },
                                     { "master.gateReleaseMode", "0.7" } });
    EXPECT_TRUE (release->isParameterSynced (slotGate, "rel_time"));
    EXPECT_FLOAT_EQ (partValue (*release, slotGate, "rel_time", true), 2.0f);
    EXPECT_NEAR (partValue (*release, slotGate, "rel_time", false), 0.4f, 1.0e-5f);
}

TEST_F (Sorvane1PresetImporterTest, ValuesAreClampedAndNonNumbersSkipped)
{
    Preset clamped (getCatalog());
    clamped.setParameterUserValue (slotMaster, "wet_level", 1000.0f);
    const auto maximum = clamped.getParameterUserValue (slotMaster, "wet_level");
    ASSERT_LT (maximum, 1000.0f);

    EXPECT_FLOAT_EQ (import ("HALL", { { "master.wetLevel", "1000" } })->getParameterUserValue (slotMaster, "wet_level"), maximum);
    EXPECT_FLOAT_EQ (import ("HALL", { { "master.wetLevel", "1e300" } })->getParameterUserValue (slotMaster, "wet_level"), maximum);

    const auto defaultWet = defaults.getParameterUserValue (slotMaster, "wet_level");

    for (const auto* text : { "nan", "NaN", "inf", "-inf", "Infinity", "1e400" })
    {
        const auto sound = import ("HALL", { { "master.wetLevel", "-3" }, { "master.wetLevel", text } });
        EXPECT_FLOAT_EQ (sound->getParameterUserValue (slotMaster, "wet_level"), -3.0f) << text;
        EXPECT_NE (defaultWet, -3.0f);
    }

    // text that is no number reads as 0, as a missing value does
    EXPECT_FLOAT_EQ (import ("HALL", { { "master.wetLevel", "loud" } })->getParameterUserValue (slotMaster, "wet_level"), 0.0f);
}

//==============================================================================
// The shared resources install the importer in the user store.
class FirstVersionImportThroughTheStore : public sharedrestest::SharedResFixture {};

TEST_F (FirstVersionImportThroughTheStore, PresetsAndBankChildrenAreConverted)
{
    auto& store = *start().getPresetManager();
    ASSERT_TRUE (store.insertBank (-1, "Old"));

    auto document = firstVersionDocument ("PLATE", { { "plate.general.time", "4" } });
    ASSERT_TRUE (store.storePresetFromXml (0, 3, *document, "old plate"));
    EXPECT_EQ (store.getPresetName (0, 3), "old plate");

    juce::MemoryBlock content;
    ASSERT_TRUE (store.getPresetContent (0, 3, content));
    const auto stored = StateBlock::read (content.getData(), (int) content.getSize());
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("reverb"), "TA_PLATE");

    juce::XmlElement bank ("bank");
    bank.setAttribute ("manager_format_version", 1);
    bank.setAttribute ("name", "Converted");
    bank.setAttribute ("product_name", "SORVANE 2");
    auto* child = firstVersionDocument ("ROOM").release();
    child->setAttribute ("index", 5);
    bank.addChildElement (child);

    ASSERT_TRUE (store.insertBankFromXml (-1, bank));
    EXPECT_EQ (store.getPresetName (1, 5), "Imported preset");

    auto refused = firstVersionDocument ("SPRING");
    EXPECT_FALSE (store.storePresetFromXml (0, 4, *refused, "spring"));
    EXPECT_TRUE (store.isPresetEmpty (0, 4));
}

} // namespace
