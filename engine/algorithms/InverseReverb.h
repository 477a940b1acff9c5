#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/EarlyReflectionNetwork.h"
#include "engine/algorithms/ReverbAlgorithm.h"

#include <array>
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
class InverseReverb : public EarlyNetworkReverb<InverseReverb>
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
        mixOffsetParameter,
        numParameterRows        // the number of rows, not a row
    };

    static constexpr int32_t numReportedRows = numParameterRows;
    static const std::array<ParameterDescriptor, numParameterRows> parameterTable;

    /** Every row's whole description; parameterTable reports their descriptors. */
    static const std::array<AlgorithmRow, numParameterRows> rows;
    static constexpr PredelayRows predelayRows { predelayParameter, predelaySyncParameter, predelayBpmParameter };
    static constexpr MixRows mixRows { wetParameter, dryParameter, mixOffsetParameter };
    static constexpr int32_t resizeParameter = timeParameter;

    /** Builds the lines, sets the constructor values and prepares for 44100 Hz, 2 in, 2 out. */
    explicit InverseReverb (int32_t mixOffsetMode) noexcept;

    void reset() noexcept override;
    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    int32_t getLongLineLength() const noexcept      { return longLines[0].getLength(); }
    int32_t getOutputTapDelay (int32_t table, int32_t tap) const noexcept { return outputTapDelays[table][tap]; }

    /** The predelay lines hold 16383 samples at most (0.37 s at 44100 Hz). */
    static constexpr int32_t predelayCapacity = 16384;

    /** Longest long-line length and output tap reachable at 88200 Hz (16000 x 4 and
        15382 x 4 samples) plus a block: no read wraps within its line. */
    static constexpr int32_t longLineCapacity = 65536;

    /** Calls visit (DelayLine&) for each of its delay lines, in the order they are built. */
    template <typename Visit>
    void forEachDelayLine (Visit&& visit)
    {
        early.forEachDelayLine (visit);
        visitDelayLines (visit, longLines);
    }

private:
    friend class ReverbAlgorithm<InverseReverb>;
    friend class EarlyNetworkReverb<InverseReverb>;

    static constexpr int32_t numOutputTables = 4;
    static constexpr int32_t numOutputTaps = 8;

    void applyOwnParameter (int32_t, float, float) noexcept     {}
    void applyOwnUpdates (uint32_t) noexcept                    {}
    void updateDelayLengths (float scale) noexcept;
    void updateFilters() noexcept                               { updateBandPass(); }

    // parameter fields as the rows keep them (control thread writes, audio thread reads)
    ParameterField values[numParameterRows];

    // signal elements
    DelayLine longLines[2];

    int32_t outputTapDelays[numOutputTables][numOutputTaps] = {};
};
