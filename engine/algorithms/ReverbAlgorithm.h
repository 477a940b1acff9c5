#pragma once

#include "engine/DspModule.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/EarlyReflectionNetwork.h"

#include <cstdint>
#include <iterator>

/** The indices of an algorithm's "Predelay", "Predelay Sync" and "Predelay BPM" rows. */
struct PredelayRows
{
    int32_t seconds, sync, noteValue;
};

/** One recomputation the audio thread carries out at the start of a block: it
    runs when any bit of `bits` is pending. */
template <typename Algorithm>
struct UpdateStep
{
    uint32_t bits;
    void (Algorithm::*recompute)() noexcept;
};

//==============================================================================
/** The base of every reverb algorithm: the module operations they all implement
    alike, and the state those operations share.

    Algorithm (the class deriving from this one) provides the public
    `parameterTable`, `numParameterRows`, `numReportedRows` (the rows
    getParameterTable reports) and `predelayRows`, and a private
    `applyParameter (index, userValue, normalised)` that applies a clamped write of
    any other row (it befriends this base). An algorithm described by `rows` (an
    AlgorithmRow each) keeps a field per row in `values`, sets them from the rows
    with storeInitialRows, writes them with storeRow (storeMixOrRow, storeResize)
    and reads them with value(); it reports `parameterTable = descriptorsOf (rows)`.
    One with an `updateSteps` table carries out its pending updates through
    runUpdateSteps. Every call is resolved at compile time; all of the module
    operations belong to the control thread, none runs per sample.
*/
template <typename Algorithm>
class ReverbAlgorithm : public DspModule
{
public:
    /** Reports the algorithm's table and its reported row count. */
    const ParameterDescriptor* getParameterTable (ParameterTableInfo& info) const noexcept override
    {
        return describeTable (info, std::data (Algorithm::parameterTable), Algorithm::numReportedRows);
    }

    /** Converts x to user units by row `index` and, unless onlyConvert, applies it
        through setParameter; returns the user value (0 for an unknown row or NaN). */
    float setParameterNormalised (int32_t index, float normalised, int32_t onlyConvert) noexcept override
    {
        return applyNormalisedByRow (static_cast<Algorithm&> (*this), index, normalised, onlyConvert);
    }

    /** Clamps a user value by row `index` and, unless onlyConvert, applies it: the
        predelay rows here, every other row through Algorithm::applyParameter.
        Returns the normalised value (0 for an unknown row or NaN, changing nothing). */
    float setParameter (int32_t index, float userValue, int32_t onlyConvert) noexcept final
    {
        float normalised = 0.0f;

        if (! clampByRow (std::data (Algorithm::parameterTable), Algorithm::numParameterRows, index, userValue, normalised))
            return 0.0f;

        if (onlyConvert != 0)
            return normalised;

        if (! setPredelayRow (index, userValue))
            static_cast<Algorithm&> (*this).applyParameter (index, userValue, normalised);

        return normalised;
    }

    /** Stores a new tempo; a changed one recomputes the predelay on the next block. */
    void setTempo (float bpm) noexcept override
    {
        if (predelayTime.setTempo (bpm))
            pending.request (updatePredelayBit);
    }

protected:
    /** The pending-update bit that recomputes the predelay; each algorithm numbers
        its own bits from 1u << 1 up. */
    static constexpr uint32_t updatePredelayBit = 1u << 0;

    ReverbAlgorithm() noexcept = default;

    float sampleRate = 0.0f;
    int32_t numInputs = 2, numOutputs = 2;

    /** Sets every row's field and the predelay time to the rows' initial values. */
    template <size_t numRows>
    void storeInitialRows (ParameterField (&values)[numRows]) noexcept
    {
        constexpr PredelayRows rows = Algorithm::predelayRows;

        storeInitialValues (Algorithm::rows, values);
        predelayTime.setSeconds (Algorithm::rows[rows.seconds].initial);
        predelayTime.setNoteIndex ((int32_t) Algorithm::rows[rows.noteValue].initial);
    }

    /** This object as the algorithm deriving from it. */
    Algorithm& self() noexcept      { return static_cast<Algorithm&> (*this); }

    /** Runs, in table order, each of Algorithm's `updateSteps` that one of the
        updates asks for (out of line: the blocks that need it are few, and the
        audio path stays as it was). Audio thread (or while audio is stopped). */
    __attribute__ ((noinline)) void runUpdateSteps (uint32_t updates) noexcept
    {
        for (const auto& step : Algorithm::updateSteps)
            if ((updates & step.bits) != 0)
                (self().*step.recompute)();
    }

    /** A row's field as the control thread last stored it (Algorithm's `values`). */
    float value (int32_t index) const noexcept      { return load (static_cast<const Algorithm&> (*this).values[index]); }

    /** Applies a clamped write as row `index` describes it (storeByRow on
        Algorithm's `rows` and `values`); false, changing nothing, for a row that
        Algorithm's own code takes. Control thread. */
    bool storeRow (int32_t index, float userValue, float normalised) noexcept
    {
        return storeByRow (Algorithm::rows[index], self().values[index], pending, userValue, normalised);
    }

    /** storeRow after a write of one of Algorithm's `mixRows`, which goes to gains;
        false, changing nothing, for a row that Algorithm's own code takes. Control thread. */
    bool storeMixOrRow (WetDryGains& gains, int32_t index, float userValue, float normalised) noexcept
    {
        return gains.setRow (Algorithm::mixRows, index, userValue, normalised)
                || storeRow (index, userValue, normalised);
    }

    /** Stores a new value of a row that sets the lengths (in the form its field
        keeps) and starts the resize fade; the value in store changes nothing. Control thread. */
    void storeResize (ResizeFade& fade, int32_t index, float storedValue) noexcept
    {
        if (storedValue != value (index))
        {
            store (self().values[index], storedValue);
            fade.begin();
        }
    }

    PredelayTime predelayTime;      // control thread writes, read where the predelay is recomputed
    PendingUpdates pending;         // recomputations for the audio thread's next block

private:
    /** Stores a write of one of the predelay rows and asks for the predelay to be
        recomputed; false, changing nothing, for any other row. */
    bool setPredelayRow (int32_t index, float userValue) noexcept
    {
        constexpr PredelayRows rows = Algorithm::predelayRows;

        if (index == rows.seconds)
            predelayTime.setSeconds (userValue);
        else if (index == rows.sync)
            predelayTime.setSynced (truncateToInt (userValue));
        else if (index == rows.noteValue)
            predelayTime.setNoteIndex (truncateToInt (userValue));
        else
            return false;

        pending.request (updatePredelayBit);
        return true;
    }
};

//==============================================================================
/** The base of the algorithms built on an early reflection network (Room and
    Inverse): the band-pass, the network, the wet and dry gains, the resize fade,
    and the rows and updates they share.

    Algorithm provides, beside what ReverbAlgorithm asks, `rows` (its row
    descriptions) and `values` (a field per row), the rows `diffusionParameter`,
    `highParameter`, `lowParameter`, `spinParameter` and `wanderParameter`,
    `resizeParameter` (the row whose normalised value sets the lengths through the
    resize fade), and the private `updateFilters()` (at least the band-pass,
    through updateBandPass; the rate is set when it runs), `updateDelayLengths
    (scale)` (its own lengths and taps at the length scale the network has just
    taken), `applyOwnParameter (index, userValue, normalised)` for a write of a row
    its description leaves to it, and `applyOwnUpdates (updates)`. Its bits start
    at 1u << 4. Its process() runs beginBlock, its own signal flow and mixOutputs.
*/
template <typename Algorithm>
class EarlyNetworkReverb : public ReverbAlgorithm<Algorithm>
{
public:
    /** Stores the channel layout and, on a new rate, recomputes everything: audio
        is stopped while preparing, so writes still pending are simply applied
        again by the next block. */
    void prepare (float newSampleRate, int32_t newNumInputs, int32_t newNumOutputs) noexcept override
    {
        this->numInputs = newNumInputs;
        this->numOutputs = newNumOutputs;

        if (! isNewSampleRate (this->sampleRate, newSampleRate))
            return;

        this->sampleRate = newSampleRate;
        bandPass[0].sampleRate = newSampleRate;
        bandPass[1].sampleRate = newSampleRate;
        early.setSampleRate (newSampleRate);

        appliedResizeNormalised = value (Algorithm::resizeParameter);
        self().updateFilters();
        updateDiffusion();
        updateLengths();
        updateModulation();
        updatePredelay();
        fade.setFadeTime (ResizeFade::standardFadeSeconds, newSampleRate);
    }

    /** The early half (predelay, all-passes, early lines and taps), for inspection. */
    const EarlyReflectionNetwork& getEarlyNetwork() const noexcept  { return early; }

    /** The resize fade (for inspection between blocks). */
    const ResizeFade& getResizeFade() const noexcept    { return fade; }

protected:
    friend class ReverbAlgorithm<Algorithm>;

    enum SharedUpdate : uint32_t
    {
        updateFiltersBit = 1u << 1,
        updateDiffusionBit = 1u << 2,
        updateModulationBit = 1u << 3
    };

    EarlyNetworkReverb (int32_t mixOffsetMode, const EarlyTapLayout& taps, int32_t predelayCapacity) noexcept
        : mix (mixOffsetMode), early (taps, predelayCapacity)
    {
    }

    /** Clears the network and the band-pass state. */
    void resetNetwork() noexcept
    {
        early.reset();
        bandPass[0].resetState();
        bandPass[1].resetState();
    }

    /** The signals of one block: the inputs (a mono input feeds both sides), the
        outputs, the working block and the resize fade's gain for this block. */
    struct BlockSignals
    {
        const float* inLeft;
        const float* inRight;
        float* outLeft;
        float* outRight;
        float* scratch;
        float fadeGain;
    };

    /** The start of every block (startBlock), and the block's signals. Audio thread. */
    BlockSignals beginBlock (AudioBlock* outputs, const AudioBlock* inputs) noexcept
    {
        startBlock();

        const float* inLeft = inputs[0].data();
        return { inLeft, this->numInputs >= 2 ? inputs[1].data() : inLeft,
                 outputs[0].data(), outputs[1].data(), scratch.data(), fade.getGain() };
    }

    /** The end of every block: the wet sums left in the outputs, scaled by
        wetScale and the fade, mixed with the dry inputs. Audio thread. */
    void mixOutputs (const BlockSignals& signals, float wetScale) noexcept
    {
        const float wetGain = mix.nextWet() * wetScale * signals.fadeGain;
        const float dryGain = mix.nextDry();
        mixWetAndDry (signals.outLeft, signals.outLeft, wetGain, signals.inLeft, dryGain);
        mixWetAndDry (signals.outRight, signals.outRight, wetGain, signals.inRight, dryGain);
    }

    /** Applies the pending updates and moves the resize fade on; at its midpoint
        the network takes over the stored lengths. */
    void startBlock() noexcept
    {
        if (const auto updates = this->pending.take(); updates != 0)
        {
            if ((updates & updateFiltersBit) != 0)              self().updateFilters();
            if ((updates & updateDiffusionBit) != 0)            updateDiffusion();
            if ((updates & updateModulationBit) != 0)           updateModulation();
            if ((updates & ReverbAlgorithm<Algorithm>::updatePredelayBit) != 0)   updatePredelay();

            self().applyOwnUpdates (updates);
        }

        if (fade.advance())
        {
            // (silenced first, so that the longer lines uncover nothing left to zero)
            self().reset();
            appliedResizeNormalised = value (Algorithm::resizeParameter);
            updateLengths();
            self().reset();
        }
    }

    /** Designs the left band-pass from "Low" and "High" and copies it to the right. */
    void updateBandPass() noexcept
    {
        designRoomBandPass (bandPass[0], value (Algorithm::lowParameter), value (Algorithm::highParameter));
        bandPass[1].copyCoefficients (bandPass[0]);
    }

    using ReverbAlgorithm<Algorithm>::self;
    using ReverbAlgorithm<Algorithm>::value;

    WetDryGains mix;
    ResizeFade fade;

    // The resize row's value whose lengths are in effect: the stored one is taken
    // over only at the fade's midpoint (or on a new rate), so no other write jumps
    // the lengths.
    float appliedResizeNormalised = 0.5f;

    // signal elements
    EarlyReflectionNetwork early;
    Biquad bandPass[2];
    AudioBlock scratch;

private:
    /** Applies a clamped write of a row other than the predelay rows: the mix
        rows, the rows whose description says what a write does, the resize row,
        and Algorithm's own. */
    void applyParameter (int32_t index, float userValue, float normalised) noexcept
    {
        if (this->storeMixOrRow (mix, index, userValue, normalised))
            return;

        if (index == Algorithm::resizeParameter)
            this->storeResize (fade, index, normalised);
        else
            self().applyOwnParameter (index, userValue, normalised);
    }

    /** Sets the network's and the algorithm's lengths from the length scale of the
        applied resize value r: rate / 44100 x (4 + 36 r) / 20, from 0.2 to 2 at 44100 Hz. */
    void updateLengths() noexcept
    {
        const float x = this->sampleRate / 44100.0f * (4.0f + 36.0f * appliedResizeNormalised) / 20.0f;

        early.setLengthScale (x);
        self().updateDelayLengths (x);
    }

    void updateDiffusion() noexcept
    {
        early.setDiffusion (value (Algorithm::diffusionParameter));
    }

    void updateModulation() noexcept
    {
        const float rateHz = spinToRateHz (value (Algorithm::spinParameter));
        early.setModulation (rateHz, modulationDepthSamples (value (Algorithm::wanderParameter), rateHz));
    }

    void updatePredelay() noexcept
    {
        early.setPredelaySamples (this->predelayTime.getSamples (this->sampleRate, predelayLimitClassic));
    }
};
