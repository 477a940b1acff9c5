#pragma once

#include "engine/ParameterDescriptor.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/AlgorithmCommon.h"

#include <atomic>
#include <cstdint>

class ReverbGate;
class WetFilterChain;

/** The rows of the engine's own modules: master (id 10), gate (id 11) and EQ (id 12). */
struct EngineParameterRows
{
    enum MasterRow : int32_t
    {
        masterInLevel = 0, masterDryLevel, masterWetLevel,
        masterDryLeftPan, masterDryRightPan, masterWetLeftPan, masterWetRightPan
    };

    enum GateRow : int32_t
    {
        gateSwitch = 0, gateThreshold, gateAttackTime, gateReleaseTime, gateHoldTime,
        gateShape, gateSlope, gateReleaseSync, gateReleaseNote, gateHoldSync, gateHoldNote
    };

    enum EqRow : int32_t
    {
        eqSwitch = 0, eqBand1Gain, eqBand1Frequency, eqBand1Q, eqBand2Gain, eqBand2Frequency, eqBand2Q
    };

    static constexpr int32_t numMasterParameters = 7;
    static constexpr int32_t numGateParameters = 11;
    static constexpr int32_t numEqParameters = 7;
    static const ParameterDescriptor masterParameters[numMasterParameters];
    static const ParameterDescriptor gateParameters[numGateParameters];
    static const ParameterDescriptor eqParameters[numEqParameters];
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
    bool setTempo (float bpm) noexcept;
    float getTempo() const noexcept     { return tempo.load (std::memory_order_relaxed); }

    /** Applies the marked gate and EQ changes; returns the algorithm type asked for
        since the last call, or -1. Audio thread. */
    int32_t applyPending (ReverbGate& gate, WetFilterChain& wet) noexcept;

    /** Designs both EQ bands again from the stored settings (after a new rate). */
    void redesignEq (WetFilterChain& wet) noexcept;

    bool isGateOn() const noexcept      { return gateOn.load (std::memory_order_relaxed) != 0; }

    /** The glided levels and pans, one step per block. Audio thread. */
    float nextInLevel() noexcept        { return smoothed[masterInLevel].next(); }
    float nextDryLevel() noexcept       { return smoothed[masterDryLevel].next(); }
    float nextWetLevel() noexcept       { return smoothed[masterWetLevel].next(); }
    float nextDryLeftPan() noexcept     { return smoothed[masterDryLeftPan].next(); }
    float nextDryRightPan() noexcept    { return smoothed[masterDryRightPan].next(); }
    float nextWetLeftPan() noexcept     { return smoothed[masterWetLeftPan].next(); }
    float nextWetRightPan() noexcept    { return smoothed[masterWetRightPan].next(); }

private:
    /** Changes the audio thread applies at the start of a block. */
    enum PendingChange : uint32_t
    {
        pendingEqBand1      = 1u << 0,
        pendingEqBand2      = 1u << 1,
        pendingGateAttack   = 1u << 2,
        pendingGateRelease  = 1u << 3,
        pendingGateHold     = 1u << 4,
        pendingGateLevels   = 1u << 5,
        pendingGateCurve    = 1u << 6,
        pendingSelection    = 1u << 7
    };

    void setGate (int32_t row, float v, float normalised) noexcept;
    void setEq (int32_t row, float v) noexcept;
    void apply (uint32_t changes, ReverbGate& gate, WetFilterChain& wet) noexcept;
    void updateEqBand (int32_t band, WetFilterChain& wet) noexcept;
    float gateTime (const std::atomic<int32_t>& sync, const std::atomic<float>& seconds,
                    const std::atomic<float>& noteBeats, const ParameterDescriptor& noteRow) const noexcept;

    // the master rows' glides, indexed by MasterRow
    SmoothedValue smoothed[numMasterParameters];

    std::atomic<float> eqGainDb[2];
    std::atomic<float> eqFrequencyHz[2];
    std::atomic<float> eqQ[2];
    std::atomic<int32_t> eqOn { 0 };

    std::atomic<int32_t> gateOn { 0 };
    std::atomic<float> gateThresholdDb { -60.0f };
    std::atomic<float> gateAttackSeconds { 0.002f };
    std::atomic<int32_t> gateShapeValue { 0 };
    std::atomic<float> gateSlopeValue { 0.5f };
    std::atomic<float> releaseTimeSeconds { 0.3f };
    std::atomic<float> releaseNoteBeats { 1.0f };
    std::atomic<int32_t> releaseSync { 0 };
    std::atomic<float> holdTimeSeconds { 0.3f };
    std::atomic<float> holdNoteBeats { 1.0f };
    std::atomic<int32_t> holdSync { 0 };
    std::atomic<float> tempo { 120.0f };

    std::atomic<int32_t> requestedAlgorithm { 0 };
    PendingUpdates pending;
};
