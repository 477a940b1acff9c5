#pragma once

#include "engine/ParameterDescriptor.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/AlgorithmCommon.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

class ReverbGate;
class WetFilterChain;

/** A decibel row's gain: 0 at the row's off position (normalised 0), else 10^(dB/20). */
inline float levelRowGain (float userDb, float normalised) noexcept
{
    return normalised == 0.0f ? 0.0f : std::pow (10.0f, userDb / 20.0f);
}

/** The rows of the engine's own modules: master (id 10), gate (id 11) and EQ (id 12). */
struct EngineParameterRows
{
    enum MasterRow : int32_t
    {
        masterInLevel = 0, masterDryLevel, masterWetLevel,
        masterDryLeftPan, masterDryRightPan, masterWetLeftPan, masterWetRightPan,
        numMasterParameters     // the number of rows, not a row
    };

    enum GateRow : int32_t
    {
        gateSwitch = 0, gateThreshold, gateAttackTime, gateReleaseTime, gateHoldTime,
        gateShape, gateSlope, gateReleaseSync, gateReleaseNote, gateHoldSync, gateHoldNote,
        numGateParameters     // the number of rows, not a row
    };

    enum EqRow : int32_t
    {
        eqSwitch = 0, eqBand1Gain, eqBand1Frequency, eqBand1Q, eqBand2Gain, eqBand2Frequency, eqBand2Q,
        numEqParameters     // the number of rows, not a row
    };

    static constexpr std::array<ParameterDescriptor, numMasterParameters> masterParameters = descriptorsByIndex<MasterRow, numMasterParameters> ({
        { masterInLevel,     { taperDecibelsWithOff, -40.0f, 12.0f, 0, "In Level",  nullptr } },
        { masterDryLevel,    { taperDecibelsWithOff, -40.0f, 12.0f, 0, "Dry Level", nullptr } },
        { masterWetLevel,    { taperDecibelsWithOff, -40.0f, 12.0f, 0, "Wet Level", nullptr } },
        { masterDryLeftPan,  { taperLinear,          0.0f,   1.0f,  0, "Dry L pan", nullptr } },
        { masterDryRightPan, { taperLinear,          0.0f,   1.0f,  0, "Dry R pan", nullptr } },
        { masterWetLeftPan,  { taperLinear,          0.0f,   1.0f,  0, "Wet L pan", nullptr } },
        { masterWetRightPan, { taperLinear,          0.0f,   1.0f,  0, "Wet R pan", nullptr } },
    });

    static constexpr std::array<ParameterDescriptor, numGateParameters> gateParameters = descriptorsByIndex<GateRow, numGateParameters> ({
        { gateSwitch,      { taperInteger,     0.0f,   1.0f,  0, "Gate",          nullptr } },
        { gateThreshold,   { taperLinear,      -60.0f, 12.0f, 0, "Threshold",     nullptr } },
        { gateAttackTime,  { taperLogarithmic, 0.001f, 1.0f,  0, "Atk time",      nullptr } },
        { gateReleaseTime, { taperLogarithmic, 0.01f,  2.0f,  0, "Rel time",      nullptr } },
        { gateHoldTime,    { taperLogarithmic, 0.001f, 1.0f,  0, "Hld time",      nullptr } },
        { gateShape,       { taperInteger,     0.0f,   1.0f,  0, "Shape",         nullptr } },
        { gateSlope,       { taperLinear,      0.0f,   100.0f, 0, "Slope",        nullptr } },
        { gateReleaseSync, { taperInteger,     0.0f,   1.0f,  0, "Rel time Sync", nullptr } },
        { gateReleaseNote, { taperInteger,     0.0f,   10.0f, 0, "Rel time BPM",  nullptr } },
        { gateHoldSync,    { taperInteger,     0.0f,   1.0f,  0, "Hld time Sync", nullptr } },
        { gateHoldNote,    { taperInteger,     0.0f,   10.0f, 0, "Hld time BPM",  nullptr } },
    });

    static constexpr std::array<ParameterDescriptor, numEqParameters> eqParameters = descriptorsByIndex<EqRow, numEqParameters> ({
        { eqSwitch,         { taperInteger,                 0.0f,   1.0f,     0, "EQ",      nullptr } },
        { eqBand1Gain,      { taperLinear,                  -18.0f, 18.0f,    0, "P1 Gain", nullptr } },
        { eqBand1Frequency, { taperLogarithmic,             40.0f,  20000.0f, 0, "P1 Freq", nullptr } },
        { eqBand1Q,         { taperLogarithmicWithEndStops, 0.2f,   20.0f,    0, "P1 Q",    nullptr } },
        { eqBand2Gain,      { taperLinear,                  -18.0f, 18.0f,    0, "P2 Gain", nullptr } },
        { eqBand2Frequency, { taperLogarithmic,             40.0f,  20000.0f, 0, "P2 Freq", nullptr } },
        { eqBand2Q,         { taperLogarithmicWithEndStops, 0.2f,   20.0f,    0, "P2 Q",    nullptr } },
    });
};

/** What a master row's write glides to: a level row's gain (levelRowGain), a pan row's
    user value as it stands. Pure. */
inline float masterRowTarget (int32_t masterRow, float userValue, float normalised) noexcept
{
    return masterRow <= EngineParameterRows::masterWetLevel ? levelRowGain (userValue, normalised) : userValue;
}

/** What a write of one of the gate's or the EQ's rows does: the form its field keeps
    the clamped write in (and the value it holds from construction), and what it marks
    for the audio thread. */
struct ControlRow
{
    enum Form : int32_t
    {
        userValue,      // the clamped user value
        wholeNumber,    // the clamped user value truncated to a whole number
        normalised,     // the normalised position
        noteBeats       // the note length in beats of the position
    };

    Form form;
    float initial;      // in the form the field keeps
    uint32_t updates;
};

/** The two equaliser bands' settings as a control thread writes them, by the rows
    of the engine's EQ module, and their designs, which the audio thread makes at the
    start of its next block after a change. The engine and the dormant channels each
    own one; a band is designed by the owner's designBand (band, on, gainDb,
    frequencyHz, q). Nothing allocates or locks.
*/
class EqControls
{
public:
    /** Off; both bands at 0 dB and Q 1, at these frequencies. */
    EqControls (float band1Hz, float band2Hz) noexcept;

    /** Stores an EQ row's clamped user value and marks its band (both for the switch). Control thread. */
    void set (int32_t eqRow, float userValue) noexcept;

    /** Marks both bands (after a new rate, say). */
    void requestBoth() noexcept      { pending.request (band1Bit | band2Bit); }

    /** Designs the marked bands. Audio thread. */
    template <typename DesignBand>
    void applyPending (DesignBand&& designBand) noexcept
    {
        if (pending.isEmpty())
            return;

        const uint32_t changes = pending.take();

        for (int32_t band = 0; band < 2; ++band)
            if ((changes & (band1Bit << band)) != 0)
                design (band, designBand);
    }

    /** Designs both bands from the stored settings now. */
    template <typename DesignBand>
    void designBoth (DesignBand&& designBand) noexcept
    {
        design (0, designBand);
        design (1, designBand);
    }

private:
    using Rows = EngineParameterRows;

    static constexpr uint32_t band1Bit = 1u << 0, band2Bit = 1u << 1;
    static const std::array<ControlRow, Rows::numEqParameters> rows;

    /** The gain, frequency and Q rows of each band. */
    struct BandRows
    {
        Rows::EqRow gain, frequency, q;
    };

    static constexpr BandRows bandRows[2] = {
        { Rows::eqBand1Gain, Rows::eqBand1Frequency, Rows::eqBand1Q },
        { Rows::eqBand2Gain, Rows::eqBand2Frequency, Rows::eqBand2Q }
    };

    template <typename DesignBand>
    void design (int32_t band, DesignBand& designBand) noexcept
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        const BandRows& r = bandRows[band];
        designBand (band, values[Rows::eqSwitch].load (relaxed) != 0.0f, values[r.gain].load (relaxed),
                    values[r.frequency].load (relaxed), values[r.q].load (relaxed));
    }

    std::atomic<float> values[Rows::numEqParameters];    // by row, in the form its ControlRow keeps
    PendingUpdates pending;
};

/** The gate's settings as a control thread writes them, by the rows of the engine's
    gate module, and what the audio thread derives from them at the start of its next
    block after a change: the gate's thresholds, curve, attack, release and hold.
    A synced release or hold time (a note length at the tempo) is bounded by the
    owner's rows. The engine and the dormant reverb channel each own one. Nothing
    allocates or locks.
*/
class GateControls
{
public:
    /** Off; threshold -60 dB, attack 2 ms, the given release, hold 0.3 s, Shape 0, Slope
        0.5, unsynced, one beat at 120 BPM. A synced release is clamped to the range of
        releaseBounds, a synced hold to that of holdBounds. */
    GateControls (float releaseSeconds, const ParameterDescriptor& releaseBounds,
                  const ParameterDescriptor& holdBounds) noexcept;

    /** Stores a gate row's clamped user value (Slope: its normalised value) and marks
        what derives from it. Control thread. */
    void set (int32_t gateRow, float userValue, float normalised) noexcept;

    /** Adopts a tempo for the synced times; false when it is unchanged or not usable. */
    bool setTempo (float bpm) noexcept;
    float getTempo() const noexcept     { return tempo.load (std::memory_order_relaxed); }

    bool isOn() const noexcept          { return values[Rows::gateSwitch].load (std::memory_order_relaxed) != 0.0f; }

    /** Marks everything (after a new rate, say). */
    void requestAll() noexcept;

    /** Applies the marked changes to the gate. Audio thread. */
    void applyPending (ReverbGate& gate) noexcept;

private:
    using Rows = EngineParameterRows;

    enum PendingChange : uint32_t
    {
        pendingAttack   = 1u << 0,
        pendingRelease  = 1u << 1,
        pendingHold     = 1u << 2,
        pendingLevels   = 1u << 3,
        pendingCurve    = 1u << 4
    };

    static const std::array<ControlRow, Rows::numGateParameters> rows;

    float load (Rows::GateRow row) const noexcept       { return values[row].load (std::memory_order_relaxed); }
    float syncedOrPlain (Rows::GateRow sync, Rows::GateRow seconds, Rows::GateRow noteBeats,
                         const ParameterDescriptor& bounds) const noexcept;

    const ParameterDescriptor& releaseBounds;
    const ParameterDescriptor& holdBounds;

    std::atomic<float> values[Rows::numGateParameters];  // by row, in the form its ControlRow keeps
    std::atomic<float> tempo { 120.0f };
    PendingUpdates pending;
};

/** The settings of the master, gate and EQ modules as the control thread writes
    them, and what the audio thread derives from them.

    A write stores single values (relaxed atomics) and marks what depends on them;
    the audio thread applies the marked changes to the gate and the wet filters at
    the start of its next block, together with a pending algorithm selection.
    The levels and pans are glided per block. Nothing allocates or locks.
*/
class EngineControls : public EngineParameterRows
{
public:
    EngineControls() noexcept;

    /** The table of module 10, 11 or 12 with its row count; null (0 rows) for any other. */
    static const ParameterDescriptor* getTable (int32_t moduleId, int32_t& numRows) noexcept;

    /** The row of module 10..12, or null. */
    static const ParameterDescriptor* getRow (int32_t moduleId, int32_t row) noexcept;

    /** Stores a row's clamped user value and its normalised value. Control thread. */
    void set (int32_t moduleId, int32_t row, float userValue, float normalised) noexcept;

    /** Asks for algorithm type 0..6 at the next block. Control thread. */
    void requestAlgorithm (int32_t type) noexcept;

    /** Adopts a tempo for the synced gate times; false when it is unchanged or not
        usable. Audio thread. */
    bool setTempo (float bpm) noexcept  { return gateControls.setTempo (bpm); }
    float getTempo() const noexcept     { return gateControls.getTempo(); }

    /** Applies the marked gate and EQ changes; returns the algorithm type asked for
        since the last call, or -1. Audio thread. */
    int32_t applyPending (ReverbGate& gate, WetFilterChain& wet) noexcept;

    /** Designs both EQ bands again from the stored settings (after a new rate). */
    void redesignEq (WetFilterChain& wet) noexcept;

    bool isGateOn() const noexcept      { return gateControls.isOn(); }

    /** The glided levels and pans, one step per block. Audio thread. */
    float nextInLevel() noexcept        { return smoothed[masterInLevel].next(); }
    float nextDryLevel() noexcept       { return smoothed[masterDryLevel].next(); }
    float nextWetLevel() noexcept       { return smoothed[masterWetLevel].next(); }
    float nextDryLeftPan() noexcept     { return smoothed[masterDryLeftPan].next(); }
    float nextDryRightPan() noexcept    { return smoothed[masterDryRightPan].next(); }
    float nextWetLeftPan() noexcept     { return smoothed[masterWetLeftPan].next(); }
    float nextWetRightPan() noexcept    { return smoothed[masterWetRightPan].next(); }

    /** The dry level and pans as the last block's step left them (nothing else moves
        them between blocks). Audio thread. */
    float getDryLevel() const noexcept      { return smoothed[masterDryLevel].current; }
    float getDryLeftPan() const noexcept    { return smoothed[masterDryLeftPan].current; }
    float getDryRightPan() const noexcept   { return smoothed[masterDryRightPan].current; }

private:
    // the master rows' glides, indexed by MasterRow
    SmoothedValue smoothed[numMasterParameters];

    GateControls gateControls;
    EqControls eqControls;

    std::atomic<int32_t> requestedAlgorithm { 0 };
    PendingUpdates selectionPending;
};
