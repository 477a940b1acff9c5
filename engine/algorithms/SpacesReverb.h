#pragma once

#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/LoopFilterBank.h"
#include "engine/algorithms/LoopNetwork.h"
#include "engine/algorithms/MultiTapLine.h"
#include "engine/algorithms/ReverbAlgorithm.h"

#include <array>
#include <cstdint>

/** The Spaces reverb, built small (size 0, "Spaces Small") or large (size 1,
    "Spaces Large").

    A mono sum of the input feeds one predelay line. Early reflections are read
    from it by one of 35 stored stereo patterns, coloured and balanced; the tail is
    read from the same line after a further delay, band-limited, diffused by three
    all-passes per side and fed into seven independent recirculating loops per
    side (all-pass, delay and a fourth-order four-band decay filter). The output is
    early plus reverb; there is no dry path and no wet gain.

    Block size 32 frames, no latency beyond the predelay. reset() clears every line,
    filter state and loop block; smoothed levels keep their values. Parameter writes
    come from the control thread and are applied by the audio thread at the start
    of its next block; only construction allocates.
*/
class SpacesReverb : public ReverbAlgorithm<SpacesReverb>
{
public:
    /** size 0 builds Spaces Small, 1 Spaces Large. Allocates every line. */
    explicit SpacesReverb (int32_t size) noexcept;
    ~SpacesReverb() override;

    enum ParameterIndex : int32_t
    {
        timeIndex = 0,
        revDelayIndex,
        predelayIndex,
        earlyLevelIndex,
        reverbLevelIndex,
        earlyTypeIndex,
        earlyColorIndex,
        earlySizeIndex,
        earlyLoCutIndex,
        earlyBalanceIndex,
        revDiffuseIndex,
        loCutIndex,
        loDumpIndex,
        hiCutIndex,
        hiSoftenIndex,
        loDecayIndex,
        loXOverIndex,
        loMidDecayIndex,
        midXOverIndex,
        hiMidDecayIndex,
        hiXOverIndex,
        hiDecayIndex,
        revModTypeIndex,
        revModRateIndex,
        revModWidthIndex,
        spcModTypeIndex,
        spcModRateIndex,
        spcModWidthIndex,
        predelaySyncIndex,
        predelayBpmIndex,
        reverbAlgorithmIndex,
        numParameterRows        // the number of rows, not a row
    };

    /** Rows that getParameterTable reports; the rest are accepted all the same. */
    static constexpr int32_t numReportedRows = 17;
    static const std::array<ParameterDescriptor, numParameterRows> parameterTable;

    /** Every row's whole description; parameterTable reports their descriptors. */
    static const std::array<AlgorithmRow, numParameterRows> rows;
    static constexpr PredelayRows predelayRows { predelayIndex, predelaySyncIndex, predelayBpmIndex };

    static constexpr int32_t loopsPerSide = LoopNetwork::loopsPerSide;
    static constexpr int32_t numLoopSets = 4;

    /** The stored loop sets, [size][Reverb Algorithm]; Source runs the large set 0. */
    static const LoopNetwork::Layout loopLayouts[2][numLoopSets];
    static constexpr int32_t maxTapsPerSide = 64;

    void reset() noexcept override;
    void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept override;
    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    /** The predelay offset Pd and the reverb read offset Rd, in samples, as the last
        block applied them. */
    int32_t getPredelaySamples() const noexcept         { return predelaySamples; }
    int32_t getReverbOffsetSamples() const noexcept     { return reverbOffsetSamples; }

    /** The two sections of the loops' decay filter (every loop uses these coefficients). */
    const DcSection& getDecayFilterSection (int32_t section) const noexcept
    {
        return decayDesign[section != 0 ? 1 : 0];
    }

    /** Calls visit (DelayLine&) for each of its delay lines, in the order they are built. */
    template <typename Visit>
    void forEachDelayLine (Visit&& visit)
    {
        visitDelayLines (visit, predelayLine);
        network.forEachDelayLine (visit);
    }

private:
    friend class ReverbAlgorithm<SpacesReverb>;

    enum UpdateBits : uint32_t
    {
        earlyTapsUpdate    = 1u << 1,
        earlyFilterUpdate  = 1u << 2,
        inputFilterUpdate  = 1u << 3,
        diffusionUpdate    = 1u << 4,
        lengthsUpdate      = 1u << 5,
        decayUpdate        = 1u << 6,
        allUpdates         = (1u << 7) - 1
    };

    struct EarlyTaps
    {
        int32_t positions[maxTapsPerSide] = {};
        float gains[maxTapsPerSide] = {};
        int32_t count = 0;
    };

    // What each pending update recomputes, in the order they run.
    static const UpdateStep<SpacesReverb> updateSteps[7];

    void applyParameter (int32_t index, float userValue, float normalised) noexcept;
    void updatePredelay() noexcept;
    void updateEarlyBalance() noexcept;
    void buildEarlyTaps() noexcept;
    void updateEarlyFilter() noexcept;
    void updateInputFilter() noexcept;
    void updateDiffusion() noexcept;
    void updateDelayLengths() noexcept;
    void updateDecayFilters() noexcept;

    int32_t intValue (int32_t index) const noexcept     { return truncateToInt (value (index)); }

    const int32_t size;

    // One field per row: the clamped real value, or n where the row stores n;
    // "Hi Soften" holds its corner in Hz. The predelay rows live in `predelayTime`.
    ParameterField values[numParameterRows];

    int32_t predelaySamples = predelayMinimumSamples;
    int32_t reverbOffsetSamples = predelayMinimumSamples;

    MultiTapLine predelayLine;
    EarlyTaps earlyTaps[2];
    Biquad earlyColour[2];
    Biquad inputFilter;

    LoopNetwork network;
    DcSection decayDesign[2];           // the two decay sections every loop runs
    LoopFilterBank decayFilters;        // the loops' decay filter states, left loops then right

    SmoothedValue earlyGain[2];
    SmoothedValue reverbLevel { 1.0f, 1.0f };

    AudioBlock mono, reverbInput;
};
