/*
 * Checks the conversion of first-version preset documents into current preset records, and of
 * whole banks through the user store. A helper builds a document from an algorithm and a list of
 * path and value pairs, the importer turns it into a record, and another helper decodes that
 * record's content back into a sound that can be queried. Most expectations compare this sound
 * with one built directly through the parameter setters, often as whole XML text, so that a stray
 * change elsewhere shows up too. A table of paths drives the broadest test, and the last test runs
 * the importer inside the store.
 */
#include "core/Sorvane1PresetImporter.h"

#include "core/StateBlock.h"
#include "kelvjuce/Base64.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/SharedResFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

    // Params become children in list order, and a path given twice yields two children. Tests rely
    // on this to show what a later value does to an earlier one.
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

    // A null result means that either the Base64 text did not decode or the sound refused the
    // document, so callers can tell an unusable record from a valid one.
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
        // The temporary document lives until the end of this full expression, which covers the
        // whole import call.
        const auto record = importer.importPreset (*firstVersionDocument (algorithm, params), "x", 0);

        // A fatal ASSERT works only in functions returning void, so a refusal is thrown instead
        // and fails the calling test.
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
        // A plain read gives the part the sync switch currently selects. The switch is therefore
        // moved to the wanted part for the read and then put back, which leaves the sound as the
        // caller had it.
        const bool wasSynced = sound.isParameterSynced (slot, name);
        sound.setParameterSynced (slot, name, synced);
        const auto value = sound.getParameterUserValue (slot, name);
        sound.setParameterSynced (slot, name, wasSynced);
        return value;
    }

    Sorvane1PresetImporter importer { getCatalog() };
    // Tests only read this sound; it supplies the catalogue defaults to compare against.
    Preset defaults { getCatalog() };
};

TEST_F (Sorvane1PresetImporterTest, DocumentsOfAnotherFormAreRefused)
{
    // Each case owns its document. A plain array can be filled from these move-only values,
    // whereas a vector's initialiser list would have to copy them.
    struct Case { const char* what; std::unique_ptr<juce::XmlElement> document; };
    // Each document departs from an acceptable one in a single attribute or in its tag. Several
    // versions would pass under a lenient reading: "2abc" starts with 2, "2.0" equals 2, and
    // 4294967298 is 2^32 + 2, which leaves 2 when cut to 32 bits.
    Case cases[] = {
        { "product in lower case",      firstVersionDocument ("HALL", {}, "sorvane") },
        { "another product",            firstVersionDocument ("HALL", {}, "SORVANE 2") },
        { "version 1",                  firstVersionDocument ("HALL", {}, "SORVANE", "1") },
        { "version 3",                  firstVersionDocument ("HALL", {}, "SORVANE", "3") },
        { "version 2 with a tail",      firstVersionDocument ("HALL", {}, "SORVANE", "2abc") },
        { "version 2 as a decimal",     firstVersionDocument ("HALL", {}, "SORVANE", "2.0") },
        { "version 2 plus 2^32",        firstVersionDocument ("HALL", {}, "SORVANE", "4294967298") },
        { "version in hex",             firstVersionDocument ("HALL", {}, "SORVANE", "0x2") },
        { "an empty version",           firstVersionDocument ("HALL", {}, "SORVANE", "") },
        { "an algorithm it never had",  firstVersionDocument ("SPRING") },
        { "no algorithm",               firstVersionDocument ("") },
        { "a bank",                     firstVersionDocument ("HALL", {}, "SORVANE", "2", "bank") },
    };

    for (auto& c : cases)
        EXPECT_EQ (importer.importPreset (*c.document, "x", 0), nullptr) << c.what;

    // Built by hand because the helper sets a version attribute on each document it makes.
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

    // Reading the attributes by position catches a change of order, which the lookups by name
    // below would not notice.
    for (int i = 0; i < named->getNumAttributes(); ++i)
        order.add (named->getAttributeName (i));

    EXPECT_EQ (named->getTagName(), "preset");
    EXPECT_EQ (order, expectedOrder);
    EXPECT_EQ (named->getStringAttribute ("manager_format_version"), "1");
    EXPECT_EQ (named->getStringAttribute ("name"), "Old hall");
    EXPECT_EQ (named->getStringAttribute ("flag"), "7");
    EXPECT_EQ (named->getStringAttribute ("product_name"), "SORVANE 2");
    EXPECT_EQ (named->getNumChildElements(), 0);

    // An empty name is replaced by a fixed one, so the record still has something to show.
    const auto unnamed = importer.importPreset (*firstVersionDocument ("HALL"), {}, 0);
    EXPECT_EQ (unnamed->getStringAttribute ("name"), "Imported preset");
}

TEST_F (Sorvane1PresetImporterTest, DocumentWithoutParamsGivesTheDefaultsWithEverySyncOff)
{
    const auto sound = import ("PLATE", {});
    Preset expected (getCatalog());
    // The algorithm alone changes the reverb slot, so the expected sound needs this one step
    // beyond the defaults.
    expected.setReverbSlot (slotPlate);

    EXPECT_EQ (sound->createXml()->toString(), expected.createXml()->toString());
    // The XML comparison would still pass if the catalogue defaults themselves had a sync on, so
    // the switches are checked separately.
    EXPECT_FALSE (sound->isParameterSynced (slotGate, "rel_time"));
    EXPECT_FALSE (sound->isParameterSynced (slotGate, "hold_time"));
    EXPECT_FALSE (sound->isParameterSynced (slotPlate, "predelay"));
}

TEST_F (Sorvane1PresetImporterTest, PathsReachTheirParametersIgnoringCase)
{
    struct Case { const char* algorithm; const char* path; const char* value; int slot; const char* parameter; float expected; };
    // Equaliser, gate and predelay paths count only in a document of their own algorithm, which is
    // why those rows pair the path's first word with the same algorithm. Plate damping lands in a
    // parameter with a different name from the room's.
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
        // The tolerance grows with the value: for -6 it is 0.0006 + 0.00001 = 0.00061, for 4000
        // about 0.4. The constant part keeps it above zero for small values.
        EXPECT_NEAR (sound->getParameterUserValue (c.slot, c.parameter), c.expected, std::abs (c.expected) * 1.0e-4f + 1.0e-5f)
            << c.algorithm << " " << c.path;
        EXPECT_NE (defaults.getParameterUserValue (c.slot, c.parameter), c.expected) << "the case must show a change";
    }
}

//==============================================================================
// Every path the first version wrote, as the conversion rules list them: a row names
// its paths and, in the same order, its parameters ("A" stands for the algorithm's
// first word in the rows that count only in that algorithm's documents).
namespace pathtable
{
    // How a path acts on its parameter: user writes the value, onOff a switch that turns on from
    // 0.5, unsynced and synced write one of the two parts of a syncable parameter, and mode moves
    // only the sync switch. Ignored paths must change nothing.
    enum How { user, onOff, unsynced, synced, mode, ignored };

    /** Slot of "the algorithm's reverb slot". */
    constexpr int reverbOfDocument = -1;

    // Paths and parameters are matched by position, so a path added in the middle needs its
    // parameter at the same place. Rows marked ignored leave the parameters empty, and their slot
    // is not used to set anything.
    struct Row
    {
        const char* paths;          // ", "-separated
        int slot;
        const char* parameters;     // ", "-separated, the n-th for the n-th path
        How how;
    };

    // applied whatever the algorithm
    const Row anyAlgorithm[] = {
        { "master.inLevel, master.dryLevel, master.wetLevel, master.dryLPan, master.dryRPan, master.wetLPan, master.wetRPan", 0,
          "in_level, dry_level, wet_level, dry_L_pan, dry_R_pan, wet_L_pan, wet_R_pan", user },
        { "hall.general.time, hall.general.size, hall.general.diffusion, hall.general.shape, hall.general.spread", 3,
          "time, size, diffusion, shape, spread", user },
        { "hall.pre.regenL, hall.pre.regenR, hall.pre.motion, hall.pre.depth", 3, "regen_l, regen_r, motion, depth", user },
        { "hall.freq.low, hall.freq.lowFreq, hall.freq.high, hall.freq.highFreq, hall.freq.damping, hall.freq.lowCut", 3,
          "low, low_freq, high, high_freq, damping, low_cut", user },
        { "room.general.time, room.general.size, room.general.diffusion, room.general.decay", 5,
          "time, size, diffusion, decay", user },
        { "room.mod.motion, room.mod.depth", 5, "motion, depth", user },
        { "room.freq.low, room.freq.high, room.freq.damping", 5, "low, high, damping", user },
        { "plate.general.time, plate.general.size, plate.general.diffusion, plate.general.shape", 4,
          "time, size, diffusion, shape", user },
        { "plate.pre.regen, plate.pre.motion", 4, "regen, motion", user },
        { "plate.freq.low, plate.freq.lowFreq, plate.freq.high, plate.freq.highFreq", 4, "low, low_freq, high, high_freq", user },
        { "plate.freq.damping", 4, "RtHC", user },
        { "inverse.general.time, inverse.general.diffusion, inverse.general.motion, inverse.general.depth", 6,
          "time, diffusion, motion, depth", user },
        { "inverse.freq.low, inverse.freq.high", 6, "low, high", user },
        // the gate's two times
        { "master.gateReleaseMode", 1, "rel_time", mode },
        { "master.gateReleaseDiv", 1, "rel_time", synced },
        { "master.gateHoldMode", 1, "hold_time", mode },
        { "master.gateHoldDiv", 1, "hold_time", synced },
        // recognised and ignored
        { "master.algorithm, hall.dyn.tolevel, hall.dyn.totime, hall.dyn.toeq, room.dyn.tolevel, room.dyn.totime, "
          "room.dyn.toeq, plate.dyn.tolevel, plate.dyn.totime, plate.dyn.toeq, inverse.dyn.tolevel, inverse.dyn.toeq",
          0, "", ignored },
    };

    // applied only in a document of algorithm A
    const Row algorithmOnly[] = {
        { "A.eqEnable", 2, "eq", onOff },
        { "A.eq.p1Gain, A.eq.p1Freq, A.eq.p1Q, A.eq.p2Gain, A.eq.p2Freq, A.eq.p2Q", 2,
          "eq1_gain, eq1_freq, eq1_Q, eq2_gain, eq2_freq, eq2_Q", user },
        { "A.gateEnable", 1, "power", onOff },
        { "A.gate.threshold, A.gate.attack, A.gate.shape, A.gate.slope", 1, "threshold, atk_time, shape, slope", user },
        { "A.gate.release", 1, "rel_time", unsynced },
        { "A.gate.hold", 1, "hold_time", unsynced },
    };

    /** The rows naming their algorithm in their own way: (algorithm, path). */
    struct NamedRow
    {
        // Must equal one of the words in the algorithms table exactly; a row with another spelling
        // would produce no case and go untested without a failure.
        const char* algorithm;
        const char* path;
        How how;
    };

    // These paths do not fit the "A." pattern: the section differs (hall.pre, room.mod,
    // inverse.general) and the master paths carry the algorithm inside the last word. The target
    // is "predelay" in the document's own reverb for each row.
    const NamedRow predelayRows[] = {
        { "hall", "hall.pre.predelay", unsynced }, { "plate", "plate.pre.predelay", unsynced },
        { "room", "room.mod.predelay", unsynced }, { "inverse", "inverse.general.predelay", unsynced },
        { "hall", "master.hallPreDelayDiv", synced }, { "plate", "master.platePreDelayDiv", synced },
        { "room", "master.roomPreDelayDiv", synced }, { "inverse", "master.inversePreDelayDiv", synced },
        { "hall", "master.hallPreDelayMode", mode }, { "plate", "master.platePreDelayMode", mode },
        { "room", "master.roomPreDelayMode", mode }, { "inverse", "master.inversePreDelayMode", mode },
    };

    struct Algorithm { const char* word; const char* document; int slot; };

    // The order matters to the path test, which picks the entry after a row's own algorithm as the
    // document where the path must have no effect.
    const Algorithm algorithms[] = {
        { "hall", "HALL", 3 }, { "plate", "PLATE", 4 }, { "room", "ROOM", 5 }, { "inverse", "INVERSE", 6 }
    };

    /** One path with its target, ready to import. */
    struct Case
    {
        juce::String path;
        int slot;
        juce::String parameter;
        How how;
        const char* onlyIn;     // the document algorithm the path needs, or nullptr
    };

    // Expands the tables into one case per path. The 14 paths of the algorithm-only rows are
    // repeated for four algorithms, giving 56 cases, while each predelay row gives one.
    std::vector<Case> allCases()
    {
        std::vector<Case> cases;
        const auto addRow = [&] (const Row& row, const juce::String& word, const char* onlyIn)
        {
            // With the word "room", "A.eq.p1Gain, A.eq.p1Freq" becomes "room.eq.p1Gain" and "
            // room.eq.p1Freq"; the space left by splitting at the comma is trimmed below. Rows for
            // any algorithm pass an empty word, which is harmless because their paths contain no
            // "A.".
            const auto paths = juce::StringArray::fromTokens (juce::String (row.paths).replace ("A.", word + "."), ",", {});
            const auto parameters = juce::StringArray::fromTokens (row.parameters, ",", {});

            // A miscounted row is reported without stopping the expansion, so the remaining rows
            // are still tested.
            if (row.how != ignored && parameters.size() != paths.size())
                ADD_FAILURE() << "a row names " << paths.size() << " paths and " << parameters.size() << " parameters";

            for (int i = 0; i < paths.size(); ++i)
                cases.push_back ({ paths[i].trim(), row.slot, row.how == ignored ? juce::String() : parameters[i].trim(),
                                   row.how, onlyIn });
        };

        for (const auto& row : anyAlgorithm)
            addRow (row, {}, nullptr);

        for (const auto& algorithm : algorithms)
            for (const auto& row : algorithmOnly)
                addRow (row, algorithm.word, algorithm.document);

        // The inner loop looks up the algorithm entry for the row's word, because the case needs
        // that entry's document spelling.
        for (const auto& row : predelayRows)
            for (const auto& algorithm : algorithms)
                if (juce::String (row.algorithm) == algorithm.word)
                    cases.push_back ({ row.path, reverbOfDocument, "predelay", row.how, algorithm.document });

        return cases;
    }
}

TEST_F (Sorvane1PresetImporterTest, EveryPathReachesItsParameterAndNothingElse)
{
    using namespace pathtable;
    const auto cases = allCases();
    std::map<int, juce::String> defaultsOf;       // by reverb slot

    for (const auto& algorithm : algorithms)
    {
        // Kept per reverb slot because the slot is part of the sound: the defaults of a HALL
        // document differ from those of a ROOM document.
        Preset untouched (getCatalog());
        untouched.setReverbSlot (algorithm.slot);
        defaultsOf[algorithm.slot] = untouched.createXml()->toString();
    }

    for (const auto& c : cases)
    {
        for (const auto& algorithm : algorithms)
        {
            const juce::String document = algorithm.document;
            // When this is false the import must equal the untouched defaults, so the same
            // comparison below serves both the working and the ignored cases.
            const bool applies = c.how != ignored && (c.onlyIn == nullptr || document == c.onlyIn);

            // two documents suffice: for a row of one algorithm, its own and the one listed after it
            const auto own = std::find_if (std::begin (algorithms), std::end (algorithms),
                                           [&] (const Algorithm& a) { return c.onlyIn != nullptr && juce::String (a.document) == c.onlyIn; });
            // For a room path the second document is INVERSE; for an inverse path the search wraps
            // round to HALL. Without a required algorithm the search finds nothing and this stays
            // null.
            const auto next = own == std::end (algorithms) ? nullptr : (own + 1 == std::end (algorithms) ? std::begin (algorithms) : own + 1);

            // Each case thus runs in two documents: HALL and ROOM when any algorithm will do,
            // otherwise its own and the next. The address comparison works because the loop
            // variable is a reference into the table; a copy would match neither.
            if (c.onlyIn == nullptr ? (document != "HALL" && document != "ROOM") : (&algorithm != own && &algorithm != next))
                continue;

            SCOPED_TRACE (c.path + " in a " + document + " document");
            const int slot = c.slot == reverbOfDocument ? algorithm.slot : c.slot;

            // the sound the rules give: the catalogue defaults, the document's reverb, this one setter
            Preset expected (getCatalog());
            expected.setReverbSlot (algorithm.slot);
            // The text stays "1" for mode paths and for cases that do not apply.
            juce::String valueText = "1";
            float value = 1.0f;

            if (applies && (c.how == user || c.how == unsynced || c.how == synced))
            {
                // a value in range, away from the default, that survives the text (found on
                // the expected sound itself: the setters below then set it again)
                expected.setParameterSynced (slot, c.parameter, c.how == synced);
                const float before = expected.getParameterUserValue (slot, c.parameter);

                // Several positions are tried because a parameter may map one of them back to its
                // default. The value is read back from the sound, so any rounding by the parameter
                // is already in it.
                for (float normal : { 0.37f, 0.71f, 1.0f, 0.0f })
                {
                    ASSERT_TRUE (expected.setParameterNormalValue (slot, c.parameter, normal));
                    value = expected.getParameterUserValue (slot, c.parameter);

                    if (value != before)
                        break;
                }
                // Nine significant digits are enough to bring any finite float back unchanged from
                // its text, which permits the exact comparison of the XML.
                valueText = juce::String::formatted ("%.9g", (double) value);
            }
            else if (applies && c.how == onOff)
            {
                // Takes the opposite of the default, so a switch that starts off is sent "1" and
                // one that starts on is sent "0".
                value = expected.getParameterBoolValue (slot, c.parameter) ? 0.0f : 1.0f;
                valueText = value > 0.5f ? "1" : "0";
            }

            if (applies)
            {
                switch (c.how)
                {
                    case user:      expected.setParameterUserValue (slot, c.parameter, value); break;
                    case onOff:     expected.setParameterBoolValue (slot, c.parameter, value >= 0.5f); break;
                    case unsynced:  expected.setParameterSynced (slot, c.parameter, false);
                                    expected.setParameterUserValue (slot, c.parameter, value); break;
                    // The value goes into the synced part, and the switch then returns to off. The
                    // order matters: with the switch already off, the write would reach the
                    // unsynced part.
                    case synced:    expected.setParameterSynced (slot, c.parameter, true);
                                    expected.setParameterUserValue (slot, c.parameter, value);
                                    expected.setParameterSynced (slot, c.parameter, false); break;     // no mode path
                    case mode:      expected.setParameterSynced (slot, c.parameter, true); break;
                    // Not reached, since ignored paths never apply.
                    case ignored:   break;
                }
            }

            // The raw pointers stay valid for the call because both strings outlive it.
            const auto sound = import (algorithm.document, { { c.path.toRawUTF8(), valueText.toRawUTF8() } });
            // (compared whole, reported short: the documents run to many lines)
            EXPECT_TRUE (sound->createXml()->toString() == expected.createXml()->toString())
                << "the imported sound is not the defaults with this path's one setter";

            if (applies)
            {
                // If the expected sound equalled the defaults, an importer that dropped the path
                // would pass unnoticed.
                EXPECT_TRUE (defaultsOf[algorithm.slot] != expected.createXml()->toString()) << "the case must show a change";

                if (c.how == synced)
                {
                    // The switch is off after this import, so a direct read would return the
                    // unsynced part.
                    EXPECT_FLOAT_EQ (partValue (*sound, slot, c.parameter.toRawUTF8(), true), value);
                }
                else if (c.how == user || c.how == unsynced)
                {
                    EXPECT_FLOAT_EQ (sound->getParameterUserValue (slot, c.parameter), value);
                }
                else if (c.how == mode)
                {
                    EXPECT_TRUE (sound->isParameterSynced (slot, c.parameter));
                }
            }
        }
    }
}

TEST_F (Sorvane1PresetImporterTest, EqualiserGateAndPredelayOfAnotherAlgorithmAreIgnored)
{
    // 0.5 is the lowest value that counts as on; the 0.49 below shows the other side of the limit.
    const auto gateOn = [this] (const char* algorithm)
    {
        return import (algorithm, { { "hall.gateEnable", "0.5" } })->getParameterBoolValue (slotGate, "power");
    };

    // The checks for an ignored path mean something only if the gate starts off.
    ASSERT_FALSE (defaults.getParameterBoolValue (slotGate, "power"));
    EXPECT_TRUE (gateOn ("HALL"));
    EXPECT_FALSE (gateOn ("ROOM"));
    EXPECT_FALSE (import ("HALL", { { "hall.gateEnable", "0.49" } })->getParameterBoolValue (slotGate, "power"));

    // Each of the four paths belongs to the room or the plate, so together they must leave the
    // same sound as a document without params.
    const auto hall = import ("HALL", { { "room.eq.p1Gain", "6" }, { "plate.pre.predelay", "0.2" },
                                        { "master.platePreDelayMode", "1" }, { "room.eqEnable", "1" } });
    const auto untouched = import ("HALL", {});
    EXPECT_EQ (hall->createXml()->toString(), untouched->createXml()->toString());

    // The same kind of plate paths do count in a plate document: the mode turns the sync on, so
    // the plain read returns the division, 3.
    const auto plate = import ("PLATE", { { "master.platePreDelayMode", "1" }, { "master.platePreDelayDiv", "3" } });
    EXPECT_TRUE (plate->isParameterSynced (slotPlate, "predelay"));
    EXPECT_FLOAT_EQ (plate->getParameterUserValue (slotPlate, "predelay"), 3.0f);
}

TEST_F (Sorvane1PresetImporterTest, GateTimesKeepBothPartsAndTheModeDecidesTheSwitch)
{
    for (const bool withMode : { false, true })
    {
        // The two paths fill different parts of one parameter, 3 for the synced part and 0.5 for
        // the unsynced, and neither may overwrite the other.
        Params params { { "master.gateHoldDiv", "3" }, { "hall.gate.hold", "0.5" } };

        if (withMode)
            params.insert (params.begin(), { "master.gateHoldMode", "1" });     // before the times: the end result counts

        auto sound = import ("HALL", params);
        // Without the mode path the switch ends off even though a division was given.
        EXPECT_EQ (sound->isParameterSynced (slotGate, "hold_time"), withMode);
        EXPECT_FLOAT_EQ (partValue (*sound, slotGate, "hold_time", true), 3.0f);
        EXPECT_NEAR (partValue (*sound, slotGate, "hold_time", false), 0.5f, 1.0e-5f);
        EXPECT_FALSE (sound->isParameterSynced (slotGate, "rel_time"));
    }

    // Here the mode comes last and is 0.7, so together with the loop above both orders are
    // covered, and a mode value other than 1 turns the sync on.
    auto release = import ("ROOM", { { "room.gate.release", "0.4" }, { "master.gateReleaseDiv", "2" },
                                     { "master.gateReleaseMode", "0.7" } });
    EXPECT_TRUE (release->isParameterSynced (slotGate, "rel_time"));
    EXPECT_FLOAT_EQ (partValue (*release, slotGate, "rel_time", true), 2.0f);
    EXPECT_NEAR (partValue (*release, slotGate, "rel_time", false), 0.4f, 1.0e-5f);
}

TEST_F (Sorvane1PresetImporterTest, ValuesAreClampedAndNonNumbersSkipped)
{
    // The upper limit is found by letting the setter clamp a value far too high, so the test does
    // not repeat the catalogue's number. The assertion below confirms that clamping took place.
    Preset clamped (getCatalog());
    clamped.setParameterUserValue (slotMaster, "wet_level", 1000.0f);
    const auto maximum = clamped.getParameterUserValue (slotMaster, "wet_level");
    ASSERT_LT (maximum, 1000.0f);

    EXPECT_FLOAT_EQ (import ("HALL", { { "master.wetLevel", "1000" } })->getParameterUserValue (slotMaster, "wet_level"), maximum);
    // 1e300 is beyond a float but finite as a double, so it is clamped like any large number. The
    // 1e400 below overflows a double as well and is skipped with the infinities.
    EXPECT_FLOAT_EQ (import ("HALL", { { "master.wetLevel", "1e300" } })->getParameterUserValue (slotMaster, "wet_level"), maximum);

    const auto defaultWet = defaults.getParameterUserValue (slotMaster, "wet_level");

    for (const auto* text : { "nan", "NaN", "inf", "-inf", "Infinity", "1e400" })
    {
        // The valid -3 comes first, so a skipped second value must leave -3 standing. A reset to
        // the default or a clamp to a limit would show.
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
    // The index -1 appends: this bank is addressed as 0 below, and the one inserted later as 1.
    ASSERT_TRUE (store.insertBank (-1, "Old"));

    auto document = firstVersionDocument ("PLATE", { { "plate.general.time", "4" } });
    ASSERT_TRUE (store.storePresetFromXml (0, 3, *document, "old plate"));
    EXPECT_EQ (store.getPresetName (0, 3), "old plate");

    juce::MemoryBlock content;
    ASSERT_TRUE (store.getPresetContent (0, 3, content));
    // The store hands back the binary state block itself, so no Base64 step is needed here, unlike
    // with a record's content attribute.
    const auto stored = StateBlock::read (content.getData(), (int) content.getSize());
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("reverb"), "TA_PLATE");

    juce::XmlElement bank ("bank");
    bank.setAttribute ("manager_format_version", 1);
    bank.setAttribute ("name", "Converted");
    bank.setAttribute ("product_name", "SORVANE 2");
    // The bank element takes ownership of its children, so the pointer is released from its owner
    // before being added.
    auto* child = firstVersionDocument ("ROOM").release();
    // The index places the preset at position 5 of the bank. The child has no name attribute, so
    // it receives the importer's substitute name.
    child->setAttribute ("index", 5);
    bank.addChildElement (child);

    ASSERT_TRUE (store.insertBankFromXml (-1, bank));
    EXPECT_EQ (store.getPresetName (1, 5), "Imported preset");

    // A refused document must make the store report failure and leave the target position empty.
    auto refused = firstVersionDocument ("SPRING");
    EXPECT_FALSE (store.storePresetFromXml (0, 4, *refused, "spring"));
    EXPECT_TRUE (store.isPresetEmpty (0, 4));
}

} // namespace
