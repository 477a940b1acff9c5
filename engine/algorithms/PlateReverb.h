#pragma once

#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/FirstOrderFilter.h"
#include "engine/ModulatedAllpass.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/ReverbAlgorithm.h"

#include <array>
#include <cstdint>

/** The plate reverb (module id 21), after Dattorro's plate reverberator (1997): a
    mono input through a regenerating predelay, a fixed 80 Hz high-pass and four
    input diffusers into a two-half recirculating tank whose halves feed each other;
    fourteen output taps, six of them weighted by "Shape". Each half has a damping
    low-pass and a two-corner shelf for the low and high decay; lengths scale from a
    29800 Hz reference by "Size".

    Block size 32; no latency beyond the predelay (at least 32 samples); each
    cross-feed carries one block more than its lines. reset() clears every line,
    filter state and both carried blocks and restarts the modulators; it keeps
    parameters, gains and the fade. Parameter writes (control thread) are stored in
    atomics and applied by the audio thread at the start of the next block. Only
    construction allocates.
*/
class PlateReverb : public ReverbAlgorithm<PlateReverb>
{
public:
    /** Engine indices of the parameter rows. */
    enum Parameter : int32_t
    {
        timeParameter = 0, sizeParameter, diffusionParameter, shapeParameter, highParameter,
        wetParameter, lowParameter, lowFreqParameter, highFreqParameter, motionParameter,
        rtHcParameter, dryParameter, predelayParameter, regenParameter,
        predelaySyncParameter, predelayBpmParameter, mixOffsetParameter,
        numParameterRows        // the number of rows, not a row
    };

    static constexpr int32_t numReportedRows = numParameterRows;
    static const std::array<ParameterDescriptor, numParameterRows> parameterTable;

    /** Every row's whole description; parameterTable reports their descriptors. */
    static const std::array<AlgorithmRow, numParameterRows> rows;

    static constexpr PredelayRows predelayRows { predelayParameter, predelaySyncParameter, predelayBpmParameter };
    static constexpr MixRows mixRows { wetParameter, dryParameter, mixOffsetParameter };

    /** Lines of the network, in signal order. */
    enum Element : int32_t
    {
        elementI1 = 0, elementI2, elementI3, elementI4,
        elementML, elementL1, elementAL, elementL2,
        elementMR, elementR1, elementAR, elementR2,
        numElements
    };

    static constexpr int32_t numTapsPerSide = 7;

    /** Every length and tap that follows from the rate and the size factor. */
    struct Layout
    {
        int32_t elementSamples[numElements];
        int32_t leftTapSamples[numTapsPerSide];     // in the order they are summed
        int32_t rightTapSamples[numTapsPerSide];
    };

    /** The decay gains of "Time", "Low", "High", the size factor and the decay scale. */
    struct DecayGains
    {
        float crossFeedGain;    // q, per half
        float lowGain;          // shelf gain at DC
        float highGain;         // shelf gain at high frequencies
    };

    /** Builds the network, sets the constructor values and prepares for 44100 Hz,
        two inputs and two outputs; the lines start cleared. Allocates. */
    explicit PlateReverb (int32_t mixOffsetMode) noexcept;
    ~PlateReverb() override = default;

    void reset() noexcept override;
    void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept override;
    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    /** Stores a decay-time multiplier (1 at construction; positive) and recomputes the decay. Control thread. */
    void setDecayScale (float scale) noexcept;

    /** The size factor of a normalised "Size": 0.36 + 0.77 n. Pure. */
    static float sizeFactorOf (float sizeNormalised) noexcept     { return 0.36f + 0.77f * sizeNormalised; }

    /** The lengths and taps at an internal rate and size factor. Pure. */
    static Layout computeLayout (float sampleRate, float sizeFactor) noexcept;

    /** The decay gains for "Time" (s) x decay scale, "Low" and "High" (x) and the size factor. Pure. */
    static DecayGains computeDecayGains (float scaledTimeSeconds, float lowMultiplier,
                                         float highMultiplier, float sizeFactor) noexcept;

    /** The layout in use (audio thread's state; for inspection between blocks). */
    const Layout& getLayout() const noexcept            { return layout; }

    /** The decay gains in use (audio thread's state; for inspection between blocks). */
    const DecayGains& getDecayGains() const noexcept    { return decay; }

    /** The shelf of the left half (for inspection between blocks). */
    const Biquad& getShelf() const noexcept             { return shelfLeft; }

    /** The resize fade (for inspection between blocks). */
    const ResizeFade& getResizeFade() const noexcept    { return fade; }

    /** The predelay's feedback, set by "Regen" (for inspection between blocks). */
    float getPredelayFeedback() const noexcept          { return predelay.coefficient; }

    /** Calls visit (DelayLine&) for each of its delay lines, in the order they are built. */
    template <typename Visit>
    void forEachDelayLine (Visit&& visit)
    {
        visitDelayLines (visit, predelay, diffuserI1, diffuserI2, diffuserI3, diffuserI4, modulatedLeft,
                         delayL1, allpassLeft, delayL2, modulatedRight, delayR1, allpassRight, delayR2);
    }

private:
    friend class ReverbAlgorithm<PlateReverb>;

    enum Update : uint32_t
    {
        updateDecayBit = 1u << 1,
        updateDiffusionBit = 1u << 2,
        updateModulationBit = 1u << 3,
        updateRegenBit = 1u << 4
    };

    // What each pending update recomputes, in the order they run.
    static const UpdateStep<PlateReverb> updateSteps[5];

    void applyParameter (int32_t index, float userValue, float normalised) noexcept;
    void updateDelayLengths() noexcept;
    void clearLines() noexcept;
    __attribute__ ((noinline)) void resizeAtMidpoint() noexcept;   // out of the audio path's way
    void updateDecay() noexcept;
    void updateDiffusion() noexcept;
    void updateModulation() noexcept;
    void updatePredelay() noexcept;
    void updateRegen() noexcept;

    // Parameter fields as the rows store them (normalised, real or the size factor); control thread writes.
    ParameterField values[numParameterRows];
    ParameterField decayScale { 1.0f };
    WetDryGains wetDry;
    SmoothedValue shapeWeight { 0.5f, 0.5f };

    // Audio thread state.
    ResizeFade fade;
    float sizeFactorInUse = 0.8f;   // the factor the lines are laid out with; follows the stored one at the fade midpoint
    Layout layout {};
    DecayGains decay {};
    OutputTap leftTaps[numTapsPerSide], rightTaps[numTapsPerSide];
    bool tapIsShaped[2][numTapsPerSide] {};
    float tapSign[2][numTapsPerSide] {};

    DelayLine predelay { 65536 };
    DelayLine diffuserI1 { 16384 }, diffuserI2 { 16384 }, diffuserI3 { 16384 }, diffuserI4 { 16384 };
    ModulatedAllpass modulatedLeft { 16384 };
    DelayLine delayL1 { 16384 }, allpassLeft { 16384 }, delayL2 { 16384 };
    ModulatedAllpass modulatedRight { 16384 };
    DelayLine delayR1 { 16384 }, allpassRight { 16384 }, delayR2 { 16384 };

    DelayLine* const elements[numElements] { &diffuserI1, &diffuserI2, &diffuserI3, &diffuserI4,
                                             &modulatedLeft, &delayL1, &allpassLeft, &delayL2,
                                             &modulatedRight, &delayR1, &allpassRight, &delayR2 };

    FirstOrderFilter inputHighPass, dampingLeft, dampingRight;
    Biquad shelfLeft, shelfRight;

    AudioBlock carriedLeft, carriedRight;   // CL, CR: each half's shelved output, fed to the other half next block
    AudioBlock scratch1, scratch2, scratch3, sumLeft, sumRight;
};
