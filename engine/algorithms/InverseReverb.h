#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/EarlyReflectionNetwork.h"
#include "engine/algorithms/ReverbAlgorithm.h"

#include <cstdint>

/** The reverse-envelope algorithm (module id 23), without recirculation. The
    room's early half (predelay, two all-passes and a tapped early line per side)
    produces two early sums, which are band-filtered into two long lines; the
    output is read from those lines by taps whose gains rise with their delay, so
    the sound swells and then stops. "Time" scales every length through the resize
    fade.

    Block size 32, no latency beyond the predelay. The tail ends after the longest
    output tap (int (15382 x) samples) apart from the all-passes' ringing. reset()
    clears every line, filter state and the swept tap positions. Parameter writes
    (control thread) are stored in atomics and applied by the audio thread at the
    start of its next block; prepare runs while audio is stopped. Only the
    constructor allocates.
*/
class InverseReverb : public ReverbAlgorithm<InverseReverb>
{
public:
    enum Parameter : int32_t
    {
        timeParameter = 0,
        diffusionParameter,
        highParameter,
        wetParameter,
        predelayParameter,
        lowParameter,
        spinParameter,
        wanderParameter,
        dryParameter,
        predelaySyncParameter,
        predelayBpmParameter,
        mixOffsetParameter
    };

    static constexpr int32_t numParameterRows = 12;
    static constexpr int32_t numReportedRows = numParameterRows;
    static const ParameterDescriptor parameterTable[numParameterRows];
    static constexpr PredelayRows predelayRows { predelayParameter, predelaySyncParameter, predelayBpmParameter };
    static constexpr MixRows mixRows { wetParameter, dryParameter, mixOffsetParameter };

    /** Builds the lines, sets the constructor values and prepares for 44100 Hz, 2 in, 2 out. */
    explicit InverseReverb (int32_t mixOffsetMode) noexcept;
    ~InverseReverb() override;

    void reset() noexcept override;
    void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept override;
    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    /** The early half (predelay, all-passes, early lines and taps), for inspection. */
    const EarlyReflectionNetwork& getEarlyNetwork() const noexcept  { return early; }

    int32_t getLongLineLength() const noexcept      { return longLines[0].getLength(); }
    int32_t getOutputTapDelay (int32_t table, int32_t tap) const noexcept { return outputTapDelays[table][tap]; }

    /** The predelay lines hold 16383 samples at most (0.37 s at 44100 Hz). */
    static constexpr int32_t predelayCapacity = 16384;

    /** Longest long-line length and output tap reachable at 88200 Hz (16000 x 4 and
        15382 x 4 samples) plus a block: no read wraps within its line. */
    static constexpr int32_t longLineCapacity = 65536;

    /** The resize fade (for inspection between blocks). */
    const ResizeFade& getResizeFade() const noexcept    { return fade; }

private:
    friend class ReverbAlgorithm<InverseReverb>;

    enum Update : uint32_t
    {
        updateFiltersBit = 1u << 1,
        updateDiffusionBit = 1u << 2,
        updateModulationBit = 1u << 3
    };

    static constexpr int32_t numOutputTables = 4;
    static constexpr int32_t numOutputTaps = 8;

    void applyParameter (int32_t index, float userValue, float normalised) noexcept;
    void applyUpdates (uint32_t updates) noexcept;
    void updateDelayLengths() noexcept;
    void updateFilters() noexcept;
    void updateDiffusion() noexcept;
    void updateModulation() noexcept;
    void updatePredelay() noexcept;

    // parameter fields (control thread writes, audio thread reads)
    ParameterField timeNormalised { 0.5f };
    ParameterField diffusionNormalised { 0.7f };
    ParameterField highHz { 8000.0f };
    ParameterField lowHz { 50.0f };
    ParameterField spinNormalised { 0.2f };
    ParameterField wanderMapped { 0.2f };
    WetDryGains mix;
    ResizeFade fade;

    // The time whose lengths are in effect: the stored "Time" is taken over at the
    // fade's midpoint (or on a new rate).
    float appliedTimeNormalised = 0.5f;

    // signal elements
    EarlyReflectionNetwork early;
    Biquad bandPass[2];
    DelayLine longLines[2];

    int32_t outputTapDelays[numOutputTables][numOutputTaps] = {};

    AudioBlock scratch;
};
