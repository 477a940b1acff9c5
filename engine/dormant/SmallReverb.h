#pragma once

#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/DspModule.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/dormant/TableModule.h"

#include <atomic>
#include <cstdint>
#include <memory>

/** A compact Schroeder reverb, per channel: a colour band-pass (high-pass at
    "Color", low-pass at 6 MHz / "Color", held below 0.45 of the rate), six parallel
    feedback combs that all decay by 60 dB in "Time", two series all-passes, mixed
    with the dry input ("Mix" 0 passes the input unchanged).

    Block size 32; no latency; the tail is about "Time". reset clears the colour
    filters and every line. Parameter writes may run on a control thread while
    process runs: they store single values, and the audio thread recomputes lengths,
    feedbacks, diffusion and filters at its next block. Only construction allocates.
*/
class SmallReverb : public TableModule<SmallReverb>
{
public:
    static constexpr int32_t numParameterRows = 6;
    static constexpr int32_t numReportedRows = 5;     // "Mix" lies beyond the reported rows
    static const ParameterDescriptor parameterTable[numParameterRows];

    enum Row : int32_t
    {
        timeRow = 0, sizeRow, diffusionRow, colorRow, ringingRow, mixRow
    };

    static constexpr int32_t numCombs = 6;
    static constexpr int32_t numAllpasses = 2;
    static constexpr int32_t maxChannels = 2;
    /** Comb capacity: the longest comb, 0.156 s at ringing and size 2, at 192000 Hz. */
    static constexpr int32_t combCapacity = 32768;
    /** All-pass capacity: 5 ms at 192000 Hz. */
    static constexpr int32_t allpassCapacity = 1024;

    /** Time 2 s, Size, Diffusion and Ringing 50 %, Color 1000 Hz, Mix 30 %; prepared
        for 44100 Hz and two channels. Allocates. */
    SmallReverb();
    ~SmallReverb() override;

    void reset() noexcept override;

    /** Stores the input count (0..2); a new finite, positive rate re-derives every length and filter. */
    void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept override;

    /** Input and output may be the same blocks. */
    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    /** Comb lengths in seconds for a size factor and normalised ringing. Pure. */
    static void combSeconds (float sizeFactor, float ringing, float (&seconds)[numCombs]) noexcept;

    // inspection (the audio thread's state, between blocks)
    const DelayLine& getComb (int32_t channel, int32_t index) const noexcept        { return *combs[channel & 1][index]; }
    const DelayLine& getAllpass (int32_t channel, int32_t allpass) const noexcept   { return *allpasses[channel & 1][allpass]; }
    const Biquad& getHighPass (int32_t channel) const noexcept                      { return highPass[channel & 1]; }
    const Biquad& getLowPass (int32_t channel) const noexcept                       { return lowPass[channel & 1]; }

private:
    friend class TableModule<SmallReverb>;

    enum Pending : uint32_t
    {
        pendingLengths = 1u << 0,
        pendingDiffusion = 1u << 1,
        pendingColour = 1u << 2
    };

    void applyRow (int32_t index, float userValue, float normalised) noexcept;
    void updateDelayLengths() noexcept;
    void updateDiffusion() noexcept;
    void updateColourFilters() noexcept;

    float sampleRate = 0.0f;
    int32_t numInputs = 2;
    Biquad highPass[maxChannels], lowPass[maxChannels];
    std::unique_ptr<DelayLine> combs[maxChannels][numCombs];
    std::unique_ptr<DelayLine> allpasses[maxChannels][numAllpasses];

    std::atomic<float> decaySeconds { 2.0f };
    std::atomic<float> sizeFactor { 1.0f };
    std::atomic<float> diffusion { 0.42f * (1.0f + 0.70710678f) };
    std::atomic<float> colourHz { 1000.0f };
    std::atomic<float> ringing { 0.5f };
    SmoothedValue mix { 0.3f, 0.3f };
    PendingUpdates pending;

    AudioBlock dry, filtered, combOutput;
};
