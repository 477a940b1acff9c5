#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DecimationStage.h"
#include "engine/DspModule.h"
#include "engine/EngineControls.h"
#include "engine/FirstOrderFilter.h"
#include "engine/GainRamp.h"
#include "engine/PeakMeter.h"
#include "engine/ReverbGate.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/dormant/ChannelCommon.h"
#include "engine/dormant/TableModule.h"

#include <atomic>
#include <cstdint>
#include <memory>

class HallReverb;
class PlateReverb;
class RoomReverb;
class InverseReverb;

/** A complete stereo reverb channel as one module: input level, one of four
    algorithms (0 Hall, 1 Plate, 2 Room, 3 Inverse) with a 150 ms out / 150 ms in
    crossfade, internal decimation from 88200 Hz, the gate, a wet tone shelf, a
    two-band equaliser, wet level and four pans, four peak meters, and three "Opt"
    controls through which an envelope follower of the input pushes the wet level,
    the decay time and the wet brightness.

    Rows 0..28 are the channel's own; 122 + k (k = 0..19) reach row t[k] of the
    algorithm selected last. Block size 32; the wet path is (factor - 1) x 32
    frames late at 88200 Hz and above (plus the converters' filter delays). reset
    clears the algorithms, the gate, the filters, the meters and the decimation.

    Threads: parameter writes, selectAlgorithm and getMeterLevel may run on a control
    thread while process runs; they store single values, and the audio thread
    applies what derives from them (gate steps, EQ designs, the choice of algorithm)
    at the start of its next block. prepare and reset run while process does not.
    setTempo runs on the audio thread. Only construction allocates.
*/
class ReverbChannel : public TableModule<ReverbChannel>
{
public:
    static constexpr int32_t numParameterRows = 29;     // the channel's own rows, all reported
    static constexpr int32_t numReportedRows = numParameterRows;
    static constexpr int32_t firstForwardedIndex = 122;
    static constexpr int32_t numForwardedIndices = 20;
    static constexpr int32_t numAlgorithms = 4;
    static const ParameterDescriptor parameterTable[numParameterRows];

    /** The channel's own rows. */
    enum Row : int32_t
    {
        inLevel = 0, dryLevel, wetLevel, dryLeftPan, dryRightPan, wetLeftPan, wetRightPan,
        algorithmRow, eqSwitch, gateSwitch, gateThreshold, gateAttack, gateRelease, gateHold,
        gateShape, gateSlope, eqBand1Gain, eqBand1Frequency, eqBand1Q, eqBand2Gain,
        eqBand2Frequency, eqBand2Q, gateReleaseSync, gateReleaseNote, gateHoldSync,
        gateHoldNote, levelOpt, decayOpt, eqOpt
    };

    /** "Algorithm" values. */
    enum Algorithm : int32_t
    {
        algorithmHall = 0, algorithmPlate = 1, algorithmRoom = 2, algorithmInverse = 3
    };

    /** The row of each algorithm that channel index 122 + k reaches. */
    static const int32_t forwardingTable[numAlgorithms][numForwardedIndices];

    /** Builds the four algorithms (wet only: the channel mixes the dry signal itself),
        Hall selected and running; 0 dB input, dry and wet, dry and wet pans hard left
        and right; gate, EQ and the Opt controls off; prepared for 44100 Hz, 2 in, 2 out. */
    ReverbChannel();
    ~ReverbChannel() override;

    void reset() noexcept override;

    /** Adopts a rate and channel counts (each clamped to 0..2) when any of them
        changes; a rate that is not finite and positive is refused. */
    void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept override;

    /** Rows 0..28: converts to user units, applies unless onlyConvert and returns the user
        value; 122..141: the selected algorithm's own; any other index (or NaN): -1. */
    float setParameterNormalised (int32_t index, float normalised, int32_t onlyConvert) noexcept override;

    /** Rows 0..28: clamps, applies unless onlyConvert and returns the normalised value;
        122..141: the selected algorithm's own; any other index (or NaN): -1. */
    float setParameter (int32_t index, float userValue, int32_t onlyConvert) noexcept override;

    /** A new finite, positive tempo in BPM re-derives the synced gate times and reaches
        the four algorithms; others are ignored. */
    void setTempo (float bpm) noexcept override;

    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    /** Meter 0 input left, 1 input right, 2 output left, 3 output right, in dB (-10000
        below 1e-4), cleared on read; other indices 0. Any thread. */
    float getMeterLevel (int32_t index) noexcept override;

    /** Crossfades to "Algorithm" value 0..3 at the next block; others are ignored. Control thread. */
    void selectAlgorithm (int32_t value) noexcept;

    /** The pan law: centre (0.5) gives (1, 1), 0 gives (1, 0), 1 gives (0, 1). Pure. */
    static void panGains (float pan, float& leftGain, float& rightGain) noexcept;

    /** The decimation factor of a rate: 4 from 176400 Hz, 2 from 88200 Hz, else 1. */
    static int32_t decimationFactorFor (float sampleRate) noexcept;

    // inspection (audio thread's state, between blocks)
    DspModule* getAlgorithm (int32_t value) const noexcept;
    const DspModule* getRunningAlgorithm() const noexcept   { return running; }
    int32_t getDecimationFactor() const noexcept            { return decimation.getFactor(); }
    float getFollowerLevel() const noexcept                 { return followerLevel; }
    float getFollowerAttackCoefficient() const noexcept     { return attackCoefficient; }
    float getFollowerReleaseCoefficient() const noexcept    { return releaseCoefficient; }
    const ResizeFade& getCrossfade() const noexcept         { return crossfade; }
    const ReverbGate& getGate() const noexcept              { return gate; }
    const Biquad& getEqSection (int32_t band, int32_t channel) const noexcept  { return equaliser.getSection (band, channel); }
    const FirstOrderFilter& getToneShelf() const noexcept   { return tone[0]; }

    /** The Opt laws at a follower level: wet gain factor (Level Opt, 0.2..3.5), decay
        scale (Decay Opt) and tone shelf gain (EQ Opt, 0.2..2.7). Control values as stored. */
    float levelOptFactor (float level) const noexcept;
    float decayOptScale (float level) const noexcept;
    float eqOptShelfGain (float level) const noexcept;

private:
    friend class TableModule<ReverbChannel>;

    /** An "Opt" control: off, or an exponent and a gain of the follower level. */
    struct OptControl
    {
        std::atomic<int32_t> on { 0 };
        std::atomic<float> exponent { 0.0f };
        std::atomic<float> gain { 1.0f };

        float law (float level) const noexcept;
        void set (bool isOn, float newExponent, float newGain) noexcept;
    };

    void applyRow (int32_t index, float userValue, float normalised) noexcept;
    void applyPending() noexcept;
    DspModule* selectedAlgorithm() const noexcept;
    bool hasDecayScale (const DspModule* module) const noexcept;
    void setDecayScale (DspModule* module, float scale) noexcept;

    float sampleRate = 0.0f;
    int32_t numInputs = 0, numOutputs = 0;
    ReverbGate gate;
    FirstOrderFilter tone[2];

    // control values; the audio thread derives from them
    GateControls gateControls;
    channel::Equaliser equaliser;
    channel::LevelsAndPans levels;
    std::atomic<int32_t> requestedAlgorithm { algorithmHall };
    OptControl levelOptControl, decayOptControl, eqOptControl;
    PendingUpdates selectionPending;

    AudioBlock input[2], wet[2];
    ResizeFade crossfade;
    DspModule* running = nullptr;
    DspModule* target = nullptr;

    std::unique_ptr<RoomReverb> room;
    std::unique_ptr<HallReverb> hall;
    std::unique_ptr<PlateReverb> plate;
    std::unique_ptr<InverseReverb> inverse;
    DspModule* algorithms[numAlgorithms] = {};

    PeakMeter meters[4];
    GainRamp wetRamp;
    float followerLevel = followerFloor;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    DecimationStage decimation;

    static constexpr float followerFloor = 1.0e-5f;
};
