#pragma once

#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/FirstOrderFilter.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/FloatLanes.h"
#include "engine/algorithms/LoopFilterBank.h"
#include "engine/algorithms/LoopNetwork.h"
#include "engine/algorithms/ReverbAlgorithm.h"
#include "engine/algorithms/SourceEarlyReflections.h"

#include <array>
#include <atomic>
#include <cstdint>

/** The Source reverb (module id 26): each input is a sound source placed in one of
    ten rooms, rendered by its own SourceEarlyReflections (direct sound and early
    reflections moved and panned by the source's distance and radial position).
    The predelayed inputs, summed, also feed a reverb network: input filter, three
    diffusers and seven recirculating loops per side, each loop with one first-order
    damping filter, lengths scaled by "Rev Size" through the resize fade.

    The dry path's panning is the algorithm's too: the engine reads the four dry
    gains below in place of its own dry pans.

    Block size 32, no latency beyond the predelay (at least 32 samples). reset
    clears the predelay lines, both sources and the network; parameter fields,
    smoothed levels and the fade state stay. Parameter writes come from the control
    thread: values are stored in relaxed atomics and the derived taps, lengths and
    coefficients are recomputed by the audio thread at the start of its next block.
    Only construction allocates.
*/
class SourceReverb : public ReverbAlgorithm<SourceReverb>
{
public:
    /** Builds the lines at their capacities with the default settings, then prepare (44100, 2, 2). */
    SourceReverb() noexcept;
    ~SourceReverb() override = default;

    /** Engine indices of the parameter rows. */
    enum Parameter : int32_t
    {
        space = 0, decayTime, predelay, dryLevel, earlyLevel, reverbLevel,
        sourceLeftDistance, sourceLeftRadial, sourceLeftLevel,
        sourceRightDistance, sourceRightRadial, sourceRightLevel,
        earlyLowColour, earlyHighColour, earlyStart, earlyStop, earlyDecrease,
        revSize, revDiffuse, lowCut, lowDump, highCut, highSoften,
        predelaySync, predelayBpm,
        numParameterRows        // the number of rows, not a row
    };

    static constexpr int32_t numReportedRows = 17;
    static const std::array<ParameterDescriptor, numParameterRows> parameterTable;

    /** Every row's whole description; parameterTable reports their descriptors. */
    static const std::array<AlgorithmRow, numParameterRows> rows;
    static constexpr PredelayRows predelayRows { predelay, predelaySync, predelayBpm };

    /** Dry-path gains the engine applies in place of its own dry pans. Any thread. */
    float getDryGainLeftToLeft() const noexcept   { return dryGains[0][0].load (std::memory_order_relaxed); }
    float getDryGainLeftToRight() const noexcept  { return dryGains[0][1].load (std::memory_order_relaxed); }
    float getDryGainRightToLeft() const noexcept  { return dryGains[1][0].load (std::memory_order_relaxed); }
    float getDryGainRightToRight() const noexcept { return dryGains[1][1].load (std::memory_order_relaxed); }

    void reset() noexcept override;
    void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept override;
    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    /** Loops per side. */
    static constexpr int numLoops = LoopNetwork::loopsPerSide;

    /** The resize fade (for inspection between blocks). */
    const ResizeFade& getResizeFade() const noexcept    { return fade; }

    /** Calls visit (DelayLine&) for each of its delay lines, in the order they are built. */
    template <typename Visit>
    void forEachDelayLine (Visit&& visit)
    {
        visitDelayLines (visit, predelayLines);

        for (auto& s : sources)
            s.forEachDelayLine (visit);

        network.forEachDelayLine (visit);
    }

private:
    friend class ReverbAlgorithm<SourceReverb>;

    enum Update : uint32_t
    {
        updateSpaceBit      = 1u << 1,
        updateTapsBit       = 1u << 2,
        updateColourBit     = 1u << 3,
        updateDecayBit      = 1u << 4,
        updateInputBit      = 1u << 5,
        updateDiffusionBit  = 1u << 6
    };

    // What each pending update recomputes, in the order they run.
    static const UpdateStep<SourceReverb> updateSteps[7];

    void applyParameter (int32_t index, float userValue, float normalised) noexcept;
    void updateSpace() noexcept;
    void updateTaps() noexcept;
    void updateColour() noexcept;
    void updatePredelay() noexcept;
    void updateDelayLengths() noexcept;
    void updateDecay() noexcept;
    void updateInputFilter() noexcept;
    void updateDiffusion() noexcept;
    void resetNetwork() noexcept;
    /** Adds gain times a side's loop outputs to out, then damps the loops for their next pass. */
    void tapAndDampLoops (int32_t side, float* out, float gain) noexcept;
    void panGains (int32_t input, float radial) noexcept;

    /** The level row's smoothed gain, or null for any other row. */
    SmoothedValue* levelOfRow (int32_t index) noexcept;

    // Parameter fields as the rows store them (real, truncated or normalised; "Hi
    // Soften" its corner in Hz); the levels' fields stay unused, their gains glide
    // below. Control thread writes.
    ParameterField values[numParameterRows];

    // gains, starting at their rows' initial levels
    SmoothedValue earlyGain, reverbGain;
    SmoothedValue sourceGains[2];
    std::atomic<float> dryGains[2][2] { { { 0.5f }, { 0.5f } }, { { 0.5f }, { 0.5f } } };   // [input][output]
    ResizeFade fade;

    // sources
    DelayLine predelayLines[2] { DelayLine (32768), DelayLine (32768) };
    SourceEarlyReflections sources[2];

    // network: loop lines hold the longest loop (1644 x 1.6 at 88200 Hz is 5261 samples)
    static constexpr int32_t loopCapacity = 8192;
    static constexpr int32_t diffuserCapacity = 16384;

    Biquad inputFilter;
    LoopNetwork network { diffuserCapacity, loopCapacity };

    /** The states of a side's damping filters, four loops as the lanes of one vector:
        loop 4 g + k in lane k of group g (the lane past the last loop runs on silence).
        Every loop runs the coefficients of loopDamping. */
    struct DampingState
    {
        Float4 x1 {}, y1 {};
    };

    static constexpr int32_t numDampingGroups = (numLoops + 3) / 4;

    FirstOrderFilter loopDamping;       // the design every loop runs
    DampingState damping[2][numDampingGroups];

    // scratch
    AudioBlock networkInput, sourceBlocks[2], sourceScratch;
};
