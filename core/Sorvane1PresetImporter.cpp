/*
 * Translates an old preset document into a record for the preset store by replaying its values on
 * a temporary sound. The document's algorithm is found first, since it selects the reverb slot and
 * decides which paths count. Each "param" child is then looked up in the static row tables and
 * applied in document order, while the sync mode paths are only noted in SyncSwitches. Once the
 * loop has ended, the noted switches are set, and only then is the sound serialised into the
 * record's content.
 */
#include "core/Sorvane1PresetImporter.h"

#include "core/Preset.h"
#include "core/ProductConstants.h"
#include "core/StateBlock.h"
#include "kelvjuce/Base64.h"
#include "kelvjuce/PresetManager.h"
#include "kelvjuce/XmlHelpers.h"

#include <cfloat>
#include <cmath>

namespace
{
    namespace xml = kelvjuce::xml;

    constexpr const char* documentProduct = "SORVANE";
    constexpr int documentVersion = 2;
    constexpr const char* defaultRecordName = "Imported preset";

    /** How a row sets its value. */
    enum class How
    {
        user,               // the user value
        onOff,              // on when the value is 0.5 or more
        unsynced,           // sync off, then the user value: the unsynced time
        synced,             // sync on, then the user value: the synced time
        releaseSyncMode,    // the gate release's final sync switch
        holdSyncMode,       // the gate hold's final sync switch
        predelaySyncMode,   // the predelay's final sync switch
        ignored             // known, and deliberately left alone
    };

    /** A row's slot when it addresses the document's reverb. */
    constexpr int documentReverbSlot = -1;

    struct Row
    {
        // A whole path in commonRows and in an algorithm's predelayRows, but only the part after
        // the algorithm's word in perAlgorithmRows. Compared without regard to case.
        const char* path;
        // A fixed slot, or documentReverbSlot, which applyRow replaces by the slot of the
        // document's algorithm. Ignored rows also hold -1, but their slot is never used.
        int slot;
        // Null in ignored rows only; any other kind of row needs a name here, even the sync mode
        // rows, whose parameter is in fact set by importPreset.
        const char* parameter;
        How how;
    };

    /** Paths applied whatever the document's algorithm. */
    const Row commonRows[] =
    {
        { "master.inLevel",             slotMaster,  "in_level",   How::user },
        { "master.dryLevel",            slotMaster,  "dry_level",  How::user },
        { "master.wetLevel",            slotMaster,  "wet_level",  How::user },
        { "master.dryLPan",             slotMaster,  "dry_L_pan",  How::user },
        { "master.dryRPan",             slotMaster,  "dry_R_pan",  How::user },
        { "master.wetLPan",             slotMaster,  "wet_L_pan",  How::user },
        { "master.wetRPan",             slotMaster,  "wet_R_pan",  How::user },

        { "hall.general.time",          slotHall,    "time",       How::user },
        { "hall.general.size",          slotHall,    "size",       How::user },
        { "hall.general.diffusion",     slotHall,    "diffusion",  How::user },
        { "hall.general.shape",         slotHall,    "shape",      How::user },
        { "hall.general.spread",        slotHall,    "spread",     How::user },
        { "hall.pre.regenL",            slotHall,    "regen_l",    How::user },
        { "hall.pre.regenR",            slotHall,    "regen_r",    How::user },
        { "hall.pre.motion",            slotHall,    "motion",     How::user },
        { "hall.pre.depth",             slotHall,    "depth",      How::user },
        { "hall.freq.low",              slotHall,    "low",        How::user },
        { "hall.freq.lowFreq",          slotHall,    "low_freq",   How::user },
        { "hall.freq.high",             slotHall,    "high",       How::user },
        { "hall.freq.highFreq",         slotHall,    "high_freq",  How::user },
        { "hall.freq.damping",          slotHall,    "damping",    How::user },
        { "hall.freq.lowCut",           slotHall,    "low_cut",    How::user },

        { "room.general.time",          slotRoom,    "time",       How::user },
        { "room.general.size",          slotRoom,    "size",       How::user },
        { "room.general.diffusion",     slotRoom,    "diffusion",  How::user },
        { "room.general.decay",         slotRoom,    "decay",      How::user },
        { "room.mod.motion",            slotRoom,    "motion",     How::user },
        { "room.mod.depth",             slotRoom,    "depth",      How::user },
        { "room.freq.low",              slotRoom,    "low",        How::user },
        { "room.freq.high",             slotRoom,    "high",       How::user },
        { "room.freq.damping",          slotRoom,    "damping",    How::user },

        { "plate.general.time",         slotPlate,   "time",       How::user },
        { "plate.general.size",         slotPlate,   "size",       How::user },
        { "plate.general.diffusion",    slotPlate,   "diffusion",  How::user },
        { "plate.general.shape",        slotPlate,   "shape",      How::user },
        { "plate.pre.regen",            slotPlate,   "regen",      How::user },
        { "plate.pre.motion",           slotPlate,   "motion",     How::user },
        { "plate.freq.low",             slotPlate,   "low",        How::user },
        { "plate.freq.lowFreq",         slotPlate,   "low_freq",   How::user },
        { "plate.freq.high",            slotPlate,   "high",       How::user },
        { "plate.freq.highFreq",        slotPlate,   "high_freq",  How::user },
        { "plate.freq.damping",         slotPlate,   "RtHC",       How::user },

        { "inverse.general.time",       slotInverse, "time",       How::user },
        { "inverse.general.diffusion",  slotInverse, "diffusion",  How::user },
        { "inverse.general.motion",     slotInverse, "motion",     How::user },
        { "inverse.general.depth",      slotInverse, "depth",      How::user },
        { "inverse.freq.low",           slotInverse, "low",        How::user },
        { "inverse.freq.high",          slotInverse, "high",       How::user },

        // the gate's two times kept one sync setting for all algorithms
        { "master.gateReleaseMode",     slotGate,    "rel_time",   How::releaseSyncMode },
        { "master.gateReleaseDiv",      slotGate,    "rel_time",   How::synced },
        { "master.gateHoldMode",        slotGate,    "hold_time",  How::holdSyncMode },
        { "master.gateHoldDiv",         slotGate,    "hold_time",  How::synced },

        { "master.algorithm",           -1, nullptr, How::ignored },
        { "hall.dyn.tolevel",           -1, nullptr, How::ignored },
        { "hall.dyn.totime",            -1, nullptr, How::ignored },
        { "hall.dyn.toeq",              -1, nullptr, How::ignored },
        { "room.dyn.tolevel",           -1, nullptr, How::ignored },
        { "room.dyn.totime",            -1, nullptr, How::ignored },
        { "room.dyn.toeq",              -1, nullptr, How::ignored },
        { "plate.dyn.tolevel",          -1, nullptr, How::ignored },
        { "plate.dyn.totime",           -1, nullptr, How::ignored },
        { "plate.dyn.toeq",             -1, nullptr, How::ignored },
        { "inverse.dyn.tolevel",        -1, nullptr, How::ignored },
        { "inverse.dyn.toeq",           -1, nullptr, How::ignored },
    };

    /** The first version kept one equaliser and one gate per algorithm: these paths are the
        algorithm's first word ("hall") followed by the suffix below, and only the set of
        the document's own algorithm reaches the sound's single equaliser and gate. */
    const Row perAlgorithmRows[] =
    {
        { ".eqEnable",          slotEq,   "eq",         How::onOff },
        { ".eq.p1Gain",         slotEq,   "eq1_gain",   How::user },
        { ".eq.p1Freq",         slotEq,   "eq1_freq",   How::user },
        { ".eq.p1Q",            slotEq,   "eq1_Q",      How::user },
        { ".eq.p2Gain",         slotEq,   "eq2_gain",   How::user },
        { ".eq.p2Freq",         slotEq,   "eq2_freq",   How::user },
        { ".eq.p2Q",            slotEq,   "eq2_Q",      How::user },
        { ".gateEnable",        slotGate, "power",      How::onOff },
        { ".gate.threshold",    slotGate, "threshold",  How::user },
        { ".gate.attack",       slotGate, "atk_time",   How::user },
        { ".gate.shape",        slotGate, "shape",      How::user },
        { ".gate.slope",        slotGate, "slope",      How::user },
        { ".gate.release",      slotGate, "rel_time",   How::unsynced },
        { ".gate.hold",         slotGate, "hold_time",  How::unsynced },
    };

    /** The four algorithms of the first version, with the predelay paths that name them
        (two of them inside their second word); these, too, count only in a document of
        that algorithm. */
    struct Algorithm
    {
        // Matched against the document's "algorithm" text, ignoring case.
        const char* documentName;
        // The prefix that findRow strips before it searches perAlgorithmRows; it holds no dot,
        // because the suffixes there begin with one.
        const char* pathWord;
        // Becomes the sound's reverb slot and the target of the predelay rows.
        int reverbSlot;
        Row predelayRows[3];
    };

    const Algorithm algorithms[] =
    {
        { "HALL", "hall", slotHall,
          { { "hall.pre.predelay",           documentReverbSlot, "predelay", How::unsynced },
            { "master.hallPreDelayDiv",      documentReverbSlot, "predelay", How::synced },
            { "master.hallPreDelayMode",     documentReverbSlot, "predelay", How::predelaySyncMode } } },
        { "PLATE", "plate", slotPlate,
          { { "plate.pre.predelay",          documentReverbSlot, "predelay", How::unsynced },
            { "master.platePreDelayDiv",     documentReverbSlot, "predelay", How::synced },
            { "master.platePreDelayMode",    documentReverbSlot, "predelay", How::predelaySyncMode } } },
        { "ROOM", "room", slotRoom,
          { { "room.mod.predelay",           documentReverbSlot, "predelay", How::unsynced },
            { "master.roomPreDelayDiv",      documentReverbSlot, "predelay", How::synced },
            { "master.roomPreDelayMode",     documentReverbSlot, "predelay", How::predelaySyncMode } } },
        { "INVERSE", "inverse", slotInverse,
          { { "inverse.general.predelay",    documentReverbSlot, "predelay", How::unsynced },
            { "master.inversePreDelayDiv",   documentReverbSlot, "predelay", How::synced },
            { "master.inversePreDelayMode",  documentReverbSlot, "predelay", How::predelaySyncMode } } },
    };

    // The result points into the static table, so it stays valid and is not owned by the caller.
    // Null means that the document names none of the four algorithms, and the import is refused.
    const Algorithm* findAlgorithm (const juce::String& documentName)
    {
        for (const auto& algorithm : algorithms)
            if (documentName.equalsIgnoreCase (algorithm.documentName))
                return &algorithm;

        return nullptr;
    }

    /** The row of a path for a document of the algorithm, or null (paths ignoring case). */
    const Row* findRow (const juce::String& path, const Algorithm& algorithm)
    {
        // These rows are searched for any document, so a HALL document that also carries
        // "room.general.time" still sets the room slot's time. Only the equaliser, gate and
        // predelay paths below depend on the algorithm.
        for (const auto& row : commonRows)
            if (path.equalsIgnoreCase (row.path))
                return &row;

        const juce::String word (algorithm.pathWord);

        // In a HALL document "hall.eq.p1Gain" leaves ".eq.p1Gain", which finds eq1_gain in the
        // equaliser slot. In a ROOM document the same path does not start with "room", matches
        // nothing further down and ends as null, so the hall's equaliser cannot overwrite the
        // room's.
        if (path.startsWithIgnoreCase (word))
        {
            const auto suffix = path.substring (word.length());

            for (const auto& row : perAlgorithmRows)
                if (suffix.equalsIgnoreCase (row.path))
                    return &row;
        }

        // Searched by whole path and outside the prefix test, because "master.hallPreDelayDiv"
        // does not begin with the algorithm's word. A path such as "hall.pre.predelay" passes the
        // prefix test, finds no suffix row and is caught here.
        for (const auto& row : algorithm.predelayRows)
            if (path.equalsIgnoreCase (row.path))
                return &row;

        return nullptr;
    }

    /** The final sync switches of the three time parameters; each starts off. */
    struct SyncSwitches
    {
        // Written by applyRow and read by importPreset after its loop. A document without a mode
        // path therefore ends with that time unsynced, even if it gave a synced value.
        bool gateRelease = false;
        bool gateHold = false;
        bool predelay = false;
    };

    // Applies one row to the sound, or for the three mode kinds just records the switch. The value
    // must already be finite and within float range; importPreset sees to both before calling.
    void applyRow (Preset& sound, const Row& row, int reverbSlot, float value, SyncSwitches& switches)
    {
        const auto slot = row.slot == documentReverbSlot ? reverbSlot : row.slot;
        // Switches are stored as numbers in the document: 0.49 counts as off, 0.5 and 1 as on.
        // Only the on/off and mode rows use this.
        const bool on = value >= 0.5f;

        switch (row.how)
        {
            case How::user:             sound.setParameterUserValue (slot, row.parameter, value); break;
            case How::onOff:            sound.setParameterBoolValue (slot, row.parameter, on); break;
            case How::unsynced:
            case How::synced:
                // The switch goes first because it selects which of the parameter's two times the
                // next call writes. In the opposite order the value would land in whichever time
                // was selected before.
                sound.setParameterSynced (slot, row.parameter, row.how == How::synced);
                sound.setParameterUserValue (slot, row.parameter, value);
                break;
            // Only noted here: a synced or unsynced row later in the document would flip a switch
            // that was set at once.
            case How::releaseSyncMode:  switches.gateRelease = on; break;
            case How::holdSyncMode:     switches.gateHold = on; break;
            case How::predelaySyncMode: switches.predelay = on; break;
            case How::ignored:          break;
        }
    }
}

//==============================================================================
Sorvane1PresetImporter::Sorvane1PresetImporter (const kelvjuce::Catalog& catalogToUse)
    : catalog (catalogToUse)
{
}

// Returns null before any sound is built when the tag, product, version or algorithm does not fit.
// After that nothing fails: unusable params are dropped one by one and a record is still made.
std::unique_ptr<juce::XmlElement> Sorvane1PresetImporter::importPreset (const juce::XmlElement& source,
                                                                        const juce::String& name,
                                                                        int flag)
{
    if (! xml::hasTag (source, "preset")
         || xml::getText (source, "product") != documentProduct
         || xml::readInteger (source, "preset_version") != (juce::int64) documentVersion)
        return nullptr;

    const auto* algorithm = findAlgorithm (xml::getText (source, "algorithm"));

    if (algorithm == nullptr)
        return nullptr;

    // Starts from the catalogue defaults, so a parameter the document does not mention, or whose
    // value is dropped, keeps its default.
    Preset sound (catalog);
    sound.setReverbSlot (algorithm->reverbSlot);
    SyncSwitches switches;

    // Document order matters for repeated paths: the last usable value wins.
    for (auto* param = source.getFirstChildElement(); param != nullptr; param = param->getNextElement())
    {
        if (! xml::hasTag (*param, "param"))
            continue;

        const auto* row = findRow (xml::getText (*param, "path"), *algorithm);

        // NaN and infinities would pass the engine's range clamps
        const auto value = xml::getDouble (*param, "value");

        // The test is made on the double, before the narrowing below, and covers unknown paths
        // too, so applyRow never receives a null row.
        if (row == nullptr || ! std::isfinite (value))
            continue;

        // A finite double can still be too large for a float: 1e300 is cut to FLT_MAX, about
        // 3.4e38, and stays finite instead of overflowing in the cast.
        applyRow (sound, *row, algorithm->reverbSlot, (float) juce::jlimit (-(double) FLT_MAX, (double) FLT_MAX, value), switches);
    }

    // the mode paths decide the final switches, wherever they stand in the document
    sound.setParameterSynced (algorithm->reverbSlot, "predelay", switches.predelay);
    // The rows leave this switch as the last applied time set it. With "master.gateReleaseMode" at
    // 0 followed by "master.gateReleaseDiv", the loop ends with sync on, and this call turns it
    // off again.
    sound.setParameterSynced (slotGate, "rel_time", switches.gateRelease);
    sound.setParameterSynced (slotGate, "hold_time", switches.gateHold);

    juce::MemoryBlock content;
    // Must come after the three switch calls, since the block captures the sound as it stands now.
    StateBlock::write (*sound.createXml(), content);

    auto record = std::make_unique<juce::XmlElement> ("preset");
    record->setAttribute ("manager_format_version", kelvjuce::PresetManager::managerFormatVersion);
    // An empty name would leave the record unnamed, so the default takes its place.
    record->setAttribute ("name", name.isNotEmpty() ? name : juce::String (defaultRecordName));
    record->setAttribute ("flag", flag);
    record->setAttribute ("product_name", productName);
    // The state block is binary and an XML attribute holds text, hence the Base64 form.
    record->setAttribute ("content", kelvjuce::base64Encode (content));
    return record;
}
