#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DspModule.h"
#include "engine/PeakMeter.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/PlateReverb.h"
#include "engine/dormant/ImpulseResponseConvolver.h"
#include "engine/dormant/MultiTapDelay.h"
#include "engine/dormant/TableModule.h"
#include "engine/dormant/Waveshaper.h"

#include <atomic>
#include <cstdint>
#include <memory>

/** A spring tank, one channel per input (at most two): the driven input goes
    through a waveshaper, one of three stored spring responses (convolved), a
    ten-tap echo pattern of the spring's repeating reflections ("Boingy"), a plate
    used as the diffuse tail, and a brightness shelf. A Model or Tension change
    loads a second pair of convolvers on the control thread while the first keeps
    playing; the output fades out over 32/441 s, the pairs swap at the silent point,
    and it fades back in.

    Block size 32; no latency beyond the plates' one-block predelay. The output is
    wet only (the dry input is not added). reset clears the convolvers, echoes,
    plates, shelves and meters; prepare and reset must not overlap process or a
    Model or Tension write. Parameter writes may run on a control thread while
    process runs: single values are stored, the echo taps, plate settings and
    shelves are rebuilt by the audio thread at its next block, and the response
    pairs are handed over through an atomic load state (the control thread loads
    only a pair the audio thread has released). Construction allocates, and so does
    a prepare whose rate crosses 48000 Hz (the convolvers change their block size).
*/
class SpringReverb : public TableModule<SpringReverb, 0>
{
public:
    static constexpr int32_t numParameterRows = 8;
    static constexpr int32_t numReportedRows = 7;     // "Level" lies beyond the reported rows
    static const ParameterDescriptor parameterTable[numParameterRows];

    enum Row : int32_t
    {
        modelRow = 0, timeRow, boingyRow, brightRow, mixRow, tensionRow, driveRow, levelRow
    };

    static constexpr int32_t maxChannels = 2;
    static constexpr int32_t numTaps = 10;
    /** Response samples convolved (0.186 s at 44100 Hz). */
    static constexpr int32_t convolvedLength = 8192;
    /** Echo rings: a power of two above the longest tap at 192000 Hz (0.8723 x 192000) plus a block. */
    static constexpr int32_t echoRingSamples = 262144;

    /** The echo pattern of a model at a rate and "Boingy" (0..1). */
    struct Taps
    {
        int32_t positions[numTaps];
        float gains[numTaps];
    };

    /** Fade states. */
    enum FadeState : int32_t
    {
        fadeIdle = 0, fadeOut = 1, fadeIn = 2
    };

    /** Model 0 at tension 1 loaded into both pairs, Time 3 s, Boingy and Bright 50 %,
        Mix 100 %, Drive 0 (gain 1), Level 0 dB, dry off; prepared for 44100 Hz and
        two channels. Allocates. */
    SpringReverb();
    ~SpringReverb() override;

    void reset() noexcept override;

    /** Stores the channel count (clamped to 0..2); a new finite, positive rate re-prepares
        the convolvers, plates and shelves and rebuilds the echoes (allocating when the
        convolvers move between full and half rate). */
    void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept override;

    // The parameter operations are TableModule's: a Model or Tension write resamples
    // and transforms two responses before it returns.

    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    /** The driven-input meter of channel 0 (index 0) or channel 1 (any other index), in dB
        (-10000 below 1e-4); cleared on read. Any thread. */
    float getMeterLevel (int32_t index) noexcept override;

    /** Drive gain of a normalised "Drive": 10^(14 x / 20) (1 .. 5.01). Pure. */
    static float driveGainOf (float normalised) noexcept;

    /** The wet gain for a Mix (0..1) and drive gain: Mix x 0.15 / sqrt (drive). Pure. */
    static float wetGainOf (float mix, float driveGain) noexcept;

    /** The plates' "Wet" for a normalised "Time": 30, rising to 39 above 0.7. Pure. */
    static float plateWetOf (float timeNormalised) noexcept;

    /** The echo taps of a model 0..2 at a rate for "Boingy" 0..1. Pure. */
    static Taps tapsFor (int32_t model, float boingy, float sampleRate) noexcept;

    // inspection (the audio thread's state, between blocks)
    int32_t getFadeState() const noexcept              { return fadeState; }
    float getFadeGain() const noexcept                 { return fadeGain; }
    int32_t getActivePair() const noexcept             { return activePair.load (std::memory_order_acquire); }
    const MultiTapDelay& getEchoDelay (int32_t channel) const noexcept  { return *echoes[channel & 1]; }
    const Biquad& getShelf (int32_t channel) const noexcept             { return shelves[channel & 1]; }
    const PlateReverb& getPlate (int32_t channel) const noexcept        { return *plates[channel & 1]; }
    const ImpulseResponseConvolver& getConvolver (int32_t pair, int32_t channel) const noexcept
    {
        return *convolvers[pair & 1][channel & 1];
    }

private:
    friend class TableModule<SpringReverb, 0>;

    enum Pending : uint32_t
    {
        pendingSpringModel = 1u << 0,
        pendingBrightness = 1u << 1
    };

    enum LoadState : int32_t
    {
        loadIdle = 0,       // the second pair belongs to the audio thread's past; free to load
        loadWriting = 1,    // the control thread is loading it
        loadReady = 2,      // loaded: the audio thread fades out and swaps
        loadSwapping = 3    // the audio thread is swapping the pairs
    };

    void applyRow (int32_t index, float userValue, float normalised) noexcept;
    void loadResponses() noexcept;
    void advanceFade() noexcept;
    void buildSpringModel() noexcept;
    void updateBrightness() noexcept;

    AudioBlock work, dry;
    float sampleRate = 0.0f;
    int32_t numChannels = 2;

    std::unique_ptr<ImpulseResponseConvolver> convolvers[2][maxChannels];   // [pair][channel]
    std::atomic<int32_t> activePair { 0 };
    std::atomic<int32_t> loadState { loadIdle };

    std::unique_ptr<MultiTapDelay> echoes[maxChannels];
    PlateReverb plateLeft { 0 }, plateRight { 0 };
    PlateReverb* const plates[maxChannels] { &plateLeft, &plateRight };
    Biquad shelves[maxChannels];

    // control values
    std::atomic<int32_t> model { 0 };
    std::atomic<float> tension { 1.0f };
    std::atomic<float> bright { 0.5f };
    std::atomic<float> boingy { 0.5f };
    PendingUpdates pending;

    // audio thread
    int32_t fadeState = fadeIdle;
    float fadeGain = 1.0f;
    SmoothedValue mix { 1.0f, 1.0f };
    SmoothedValue drive { 1.0f, 1.0f };
    SmoothedValue level { 1.0f, 1.0f };
    int32_t dryOff = 1;
    Waveshaper waveshaper;
    PeakMeter meters[maxChannels];
};
