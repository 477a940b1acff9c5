#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/FirstOrderFilter.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/EarlyReflectionNetwork.h"
#include "engine/algorithms/ReverbAlgorithm.h"

#include <array>
#include <cstdint>

/** The room algorithm (module id 22). Each input is band-limited, predelayed,
    diffused by two all-passes and written into an early line read by fixed tap
    tables; the early sums reach the outputs and feed two damped late lines that
    recirculate through each other, read by a second tap set weighted by "Decay".
    "Size" scales every length through the resize fade; "Time" sets the late
    feedback gain.

    Block size 32, no latency beyond the predelay. The tail is recirculating: each
    pass through a late line loses 40 dB per "Time" seconds of delay. reset() clears
    every line, filter state, the carried feedback block and the swept tap positions.
    Parameter writes (control thread) are stored in atomics and applied by the audio
    thread at the start of its next block; prepare runs while audio is stopped.
    Only the constructor allocates.
*/
class RoomReverb : public EarlyNetworkReverb<RoomReverb>
{
public:
    enum Parameter : int32_t
    {
        timeParameter = 0,
        sizeParameter,
        diffusionParameter,
        decayParameter,
        highParameter,
        wetParameter,
        predelayParameter,
        dampingParameter,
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
    static constexpr int32_t resizeParameter = sizeParameter;

    /** Builds the lines, sets the constructor values and prepares for 44100 Hz, 2 in, 2 out. */
    explicit RoomReverb (int32_t mixOffsetMode) noexcept;

    void reset() noexcept override;
    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    /** Multiplies "Time" by scale in the decay law (1 at construction). Control thread. */
    void setDecayScale (float scale) noexcept;

    /** Late feedback tap F in samples and its gain G, as the audio thread applies them. */
    int32_t getFeedbackDelay() const noexcept       { return feedbackDelaySamples; }
    float getFeedbackGain() const noexcept          { return feedbackGain; }

    int32_t getLateLineLength() const noexcept      { return late[0].getLength(); }
    int32_t getLateTapDelay (int32_t table, int32_t tap) const noexcept { return lateTapDelays[table][tap]; }

    /** Longest late tap reachable at 88200 Hz (16452 x 4 samples) plus a block: the
        late lines hold it, so no tap wraps within its line. */
    static constexpr int32_t lateLineCapacity = 131072;

    /** Calls visit (DelayLine&) for each of its delay lines, in the order they are built. */
    template <typename Visit>
    void forEachDelayLine (Visit&& visit)
    {
        early.forEachDelayLine (visit);
        visitDelayLines (visit, late);
    }

private:
    friend class ReverbAlgorithm<RoomReverb>;
    friend class EarlyNetworkReverb<RoomReverb>;

    enum Update : uint32_t
    {
        updateDecayBit = 1u << 4
    };

    static constexpr int32_t numLateTables = 4;
    static constexpr int32_t maximumLateTaps = 8;

    void applyOwnParameter (int32_t index, float userValue, float normalised) noexcept;
    void applyOwnUpdates (uint32_t updates) noexcept;
    void updateDelayLengths (float scale) noexcept;
    void updateDecay() noexcept;
    void updateFilters() noexcept;

    // parameter fields as the rows keep them (control thread writes, audio thread reads)
    ParameterField values[numParameterRows];
    ParameterField decayScale { 1.0f };
    SmoothedValue decayLevel { 1.0f, 1.0f };

    // signal elements
    DelayLine late[2];
    FirstOrderFilter damping[2];

    int32_t lateTapDelays[numLateTables][maximumLateTaps] = {};
    int32_t feedbackDelaySamples = 0;
    float feedbackGain = 0.0f;

    AudioBlock carriedRight;    // the right late line's feedback, heard by the left next block
    AudioBlock feedbackLeft;    // the left late line's feedback into the right
};
