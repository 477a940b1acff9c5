#pragma once

#include "engine/AlignedMemory.h"
#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DecimationStage.h"
#include "engine/FirstOrderFilter.h"
#include "engine/GainRamp.h"
#include "engine/ModuleId.h"
#include "engine/NoteLengths.h"
#include "engine/ParameterDescriptor.h"
#include "engine/PeakMeter.h"
#include "engine/ReverbGate.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/AlgorithmCommon.h"

#include <atomic>
#include <cstdint>
#include <memory>

class DspModule;
class HallReverb;
class PlateReverb;
class RoomReverb;
class InverseReverb;
class SpacesReverb;
class SourceReverb;

/** The whole real-time stereo reverb: seven algorithms with a 150 ms out / 150 ms in
    crossfade between them, an input gate on the wet signal, a fixed tone filter and
    a two-band equaliser on the wet signal, input, dry and wet levels with dry and wet
    pans, and four peak meters.

    Everything inside runs in 32-frame blocks. Calls whose frame count is a multiple
    of 32 are processed block-exactly with no latency; from the first call of any
    other size on, a block FIFO takes over for good and delays the output by 32
    frames. From 88200 Hz the algorithm runs at half the host rate, from 176400 Hz at
    a quarter, which delays the wet signal only.

    Threads: process and setTempo belong to the audio thread; prepare and reset run
    while the audio thread is stopped; the parameter operations, selectReverb and
    getMeterLevel may run on a control thread at the same time as process. A control
    write stores single values (relaxed atomics); whatever is derived from several of
    them (EQ coefficients, gate steps, the reset of a newly selected algorithm) is
    applied by the audio thread at the start of its next block. Only the constructor
    allocates; nothing takes a lock.
*/
class ReverbEngine
{
public:
    /** Builds every module and buffer, then prepares for 44100 Hz, 2 in, 2 out. Allocates. */
    ReverbEngine();
    ~ReverbEngine();

    ReverbEngine (const ReverbEngine&) = delete;
    ReverbEngine& operator= (const ReverbEngine&) = delete;

    //==============================================================================
    /** Adopts a host rate (Hz) and channel counts (clamped to 0..2); does nothing when
        all three are unchanged, and refuses a rate that is not finite and positive or
        is above 768 kHz.
        Re-prepares the algorithms and re-derives the tone filter, the equaliser and the
        gate's steps for the new rate. Not while process runs; allocates nothing. */
    void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept;

    /** Silences every state and queues 32 frames of silence for the FIFO; back to
        direct mode. Not while process runs. */
    void reset() noexcept;

    /** Reads numFrames frames from each input channel and writes as many to each output
        channel; inputs and outputs may be the same buffers. A missing or null input is
        silence, a missing output is not written. Any call length. Audio thread. */
    void process (float* const* outputs, const float* const* inputs, int32_t numFrames) noexcept;

    /** Peak of meter 0 input left, 1 input right, 2 output left, 3 output right since the
        last read, in dB (-10000 below 1e-4), and clears it; other indices return 0. Any thread. */
    float getMeterLevel (int32_t index) noexcept;

    /** The pan law: centre (0.5) gives (1, 1), 0 gives (1, 0), 1 gives (0, 1). Pure. */
    static void panGains (float pan, float& leftGain, float& rightGain) noexcept;

    //==============================================================================
    /** Writes a user value to row engineIndex of a module and returns its normalised
        value; with onlyConvert nonzero only converts. An unknown module or row, or a
        non-finite value, changes nothing and returns 0. Control thread. */
    float setParameter (int32_t moduleId, int32_t engineIndex, float userValue, int32_t onlyConvert) noexcept;

    /** Writes a normalised value (0..1) to row engineIndex of a module and returns its
        user value; with onlyConvert nonzero only converts. Refusals as setParameter. */
    float setParameterNormalised (int32_t moduleId, int32_t engineIndex, float normalised, int32_t onlyConvert) noexcept;

    /** Crossfades to the algorithm of a module id 20..26; other ids do nothing. Control thread. */
    void selectReverb (int32_t moduleId) noexcept;

    /** Crossfades to algorithm type 0 Hall .. 6 Source; other types do nothing. Control thread. */
    void selectAlgorithm (int32_t type) noexcept;

    /** Adopts a host tempo in BPM for the synced gate times and the algorithms; a tempo
        that is unchanged, not finite or not positive is ignored. Audio thread. */
    void setTempo (float bpm) noexcept;

    //==============================================================================
    /** Rows of the master module (id 10). */
    enum MasterRow : int32_t
    {
        masterInLevel = 0, masterDryLevel, masterWetLevel,
        masterDryLeftPan, masterDryRightPan, masterWetLeftPan, masterWetRightPan
    };

    /** Rows of the gate module (id 11). */
    enum GateRow : int32_t
    {
        gateSwitch = 0, gateThreshold, gateAttackTime, gateReleaseTime, gateHoldTime,
        gateShape, gateSlope, gateReleaseSync, gateReleaseNote, gateHoldSync, gateHoldNote
    };

    /** Rows of the EQ module (id 12). */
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

    /** The parameter table of a module id with the number of rows the engine accepts
        for it, or null (and 0 rows) for an unknown id or an algorithm without a table. */
    const ParameterDescriptor* getParameterTable (int32_t moduleId, int32_t& numRows) const noexcept;

    //==============================================================================
    float getSampleRate() const noexcept            { return sampleRate; }
    float getInternalSampleRate() const noexcept    { return sampleRate / (float) decimation.getFactor(); }
    int32_t getNumInputs() const noexcept           { return numInputs; }
    int32_t getNumOutputs() const noexcept          { return numOutputs; }
    int32_t getDecimationFactor() const noexcept    { return decimation.getFactor(); }
    bool isDirectMode() const noexcept              { return directMode != 0; }

    /** Frames by which the output lags the input: 0 in direct mode, 32 through the FIFO. */
    int32_t getLatencyFrames() const noexcept       { return directMode != 0 ? 0 : kBlockSize; }

    /** Crossfade gain 0..1 and state (0 idle, 1 fading out, 2 fading in). Audio thread. */
    float getCrossfadeGain() const noexcept         { return crossfadeGain; }
    int32_t getCrossfadeState() const noexcept      { return crossfadeState; }

    /** The type of the algorithm being heard (-1 before the first switch) and of the one selected last. Audio thread. */
    int32_t getCurrentAlgorithmType() const noexcept;
    int32_t getTargetAlgorithmType() const noexcept;

    /** The algorithm object of a type 0..6, or null. */
    DspModule* getAlgorithm (int32_t type) const noexcept;

    float getTempo() const noexcept                 { return tempo.load (std::memory_order_relaxed); }

    /** The gate and the left or right section of EQ band 0 or 1, for inspection. Audio thread. */
    const ReverbGate& getGate() const noexcept      { return gate; }
    const Biquad& getEqSection (int32_t band, int32_t channel) const noexcept;

private:
    //==============================================================================
    /** Settings changes that the audio thread applies at the start of a block. */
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

    enum SmoothedIndex
    {
        smoothInLevel = 0, smoothDryLevel, smoothWetLevel,
        smoothDryLeftPan, smoothDryRightPan, smoothWetLeftPan, smoothWetRightPan,
        numSmoothedValues
    };

    DspModule* algorithmForParameter (int32_t moduleId, int32_t engineIndex) const noexcept;
    const ParameterDescriptor* engineTableRow (int32_t moduleId, int32_t engineIndex) const noexcept;
    void applyEngineParameter (int32_t moduleId, int32_t engineIndex, float userValue, float normalised) noexcept;
    void markPending (uint32_t changes) noexcept;
    void applyPendingChanges() noexcept;
    void updateEqBand1() noexcept;
    void updateEqBand2() noexcept;
    void updateGateReleaseTime() noexcept;
    void updateGateHoldTime() noexcept;
    void updateEqBand (int32_t band) noexcept;
    float syncedGateTime (float noteBeats, const ParameterDescriptor& row) const noexcept;

    void processDirect (float* const* outputs, const float* const* inputs, int32_t numFrames) noexcept;
    void processFifo (float* const* outputs, const float* const* inputs, int32_t numFrames) noexcept;
    void writeHostOutputs (float* const* outputs, int32_t offset, int32_t firstFrame, int32_t numFrames) const noexcept;
    /** Silences the algorithm being heard and every filter of the wet path. */
    void clearWetStates() noexcept;
    /** One block from host channels (null is silence) into ioBlocks->outputs. */
    void processAudioBlock (const float* hostLeft, const float* hostRight) noexcept;

    //==============================================================================
    float sampleRate = 0.0f;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;

    ReverbGate gate;
    Biquad eqSections[2][2];            // [band][left, right]
    FirstOrderFilter wetTone[2];

    // Settings as the control thread writes them; the audio thread derives from them.
    std::atomic<float> eqGainDb[2];
    std::atomic<float> eqFrequencyHz[2];
    std::atomic<float> eqQ[2];
    SmoothedValue smoothed[numSmoothedValues];
    std::atomic<float> releaseTimeSeconds { 0.3f };
    std::atomic<float> releaseNoteBeats { 1.0f };
    std::atomic<int32_t> releaseSync { 0 };
    std::atomic<float> holdTimeSeconds { 0.3f };
    std::atomic<float> holdNoteBeats { 1.0f };
    std::atomic<int32_t> holdSync { 0 };
    std::atomic<float> tempo { 120.0f };
    std::atomic<float> gateThresholdDb { -60.0f };
    std::atomic<float> gateAttackSeconds { 0.002f };
    std::atomic<int32_t> gateShapeValue { 0 };
    std::atomic<float> gateSlopeValue { 0.5f };
    std::atomic<int32_t> eqOn { 0 };
    std::atomic<int32_t> gateOn { 0 };
    std::atomic<int32_t> requestedAlgorithm { 0 };
    PendingUpdates pendingChanges;

    AudioBlock inputBlocks[2];
    AudioBlock wetBlocks[2];

    float crossfadeGain = 1.0f;
    float crossfadeStep = 0.0f;
    int32_t crossfadeState = 0;

    DspModule* currentAlgorithm = nullptr;
    DspModule* targetAlgorithm = nullptr;

    std::unique_ptr<RoomReverb> room;
    std::unique_ptr<HallReverb> hall;
    std::unique_ptr<PlateReverb> plate;
    std::unique_ptr<InverseReverb> inverse;
    std::unique_ptr<SpacesReverb> spacesSmall;
    std::unique_ptr<SpacesReverb> spacesLarge;
    std::unique_ptr<SourceReverb> source;
    DspModule* algorithms[kNumAlgorithms] = {};     // by type: Hall, Plate, Room, Inverse, Spaces small, Spaces large, Source
    int32_t algorithmRows[kNumAlgorithms] = {};

    PeakMeter meters[4];
    GainRamp gateRamp;
    DecimationStage decimation;

    int32_t fifoFill = 0;
    int32_t fifoPending = 0;
    AlignedFloatArray fifos[2];
    std::unique_ptr<IoBlocks> ioBlocks;
    int32_t directMode = 1;

    const AudioBlock* noise = nullptr;
};
