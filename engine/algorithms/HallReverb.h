#pragma once

#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/FirstOrderFilter.h"
#include "engine/ModulatedAllpass.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/ReverbAlgorithm.h"

#include <array>
#include <cstdint>

/** The hall reverb (module id 20): a stereo network in which each input passes a
    predelay comb with its own feedback and two diffusing all-passes, then feeds two
    long input lines that inject into one recirculating tank of four sections
    (left, left, right, right, and back to the left). Fixed output taps, weighted
    by "Shape", are read from the six tank delays. Per-band decay comes from a
    two-corner shelf and a damping low-pass inside the tank.

    Block size 32; no latency beyond the predelay (at least 32 samples); the tail
    runs for the decay time. reset() clears every line, filter state and the tank's
    carried block, and restarts the two modulators; it keeps parameters, gains and
    the fade. Parameter writes (control thread) are stored in atomics and applied
    by the audio thread at the start of the next block. Only construction allocates.
*/
class HallReverb : public ReverbAlgorithm<HallReverb>
{
public:
    /** Engine indices of the parameter rows. */
    enum Parameter : int32_t
    {
        timeParameter = 0, sizeParameter, diffusionParameter, shapeParameter, highParameter,
        wetParameter, spreadParameter, predelayParameter, feedbackLeftParameter,
        feedbackRightParameter, dampingParameter, spinParameter, wanderParameter, lowParameter,
        lowFreqParameter, highFreqParameter, lowCutParameter, dryParameter,
        predelaySyncParameter, predelayBpmParameter, mixOffsetParameter,
        numParameterRows        // the number of rows, not a row
    };

    static constexpr int32_t numReportedRows = numParameterRows;
    static const std::array<ParameterDescriptor, numParameterRows> parameterTable;

    /** Every row's whole description; parameterTable reports their descriptors. */
    static const std::array<AlgorithmRow, numParameterRows> rows;

    static constexpr PredelayRows predelayRows { predelayParameter, predelaySyncParameter, predelayBpmParameter };
    static constexpr MixRows mixRows { wetParameter, dryParameter, mixOffsetParameter };

    /** Tank elements in signal order. */
    enum TankElement : int32_t
    {
        tankA1 = 0, tankD1, tankM1, tankD2, tankA2, tankD3,
        tankA3, tankD4, tankM2, tankD5, tankA4, tankD6,
        numTankElements
    };

    static constexpr int32_t numLeftTaps = 13;
    static constexpr int32_t numRightTaps = 12;

    /** Every length and tap that follows from the rate, "Size" and "Spread". */
    struct Layout
    {
        int32_t inputAllpassSamples[4];         // IL1, IL2, IR1, IR2
        int32_t inputLineSamples[4];            // FL1, FL2, FR1, FR2
        int32_t inputTapL2Samples;              // FL2's tap, int (150 a)
        int32_t inputTapR1Samples;              // FR1's tap, int (55 a)
        int32_t inputTapR2Samples;              // FR2's tap, int (281 a)
        int32_t tankSamples[numTankElements];
        int32_t leftTapSamples[numLeftTaps];    // output taps in the order they are summed
        int32_t rightTapSamples[numRightTaps];
    };

    /** The decay constants of "Time" (normalised) and the decay scale. */
    struct DecayConstants
    {
        float timeAxis;     // t = "Time" n + 0.7 log10 (scale), clamped to 0..1
        float g1;           // tank gain before the shelf
        float g2;           // tank gain after each section
        float inputGain;    // c, the gain of FL2 and FR2
    };

    /** Builds the network, sets the constructor values and prepares for 44100 Hz,
        two inputs and two outputs; the lines start cleared. Allocates. */
    explicit HallReverb (int32_t mixOffsetMode) noexcept;
    ~HallReverb() override = default;

    void reset() noexcept override;
    void prepare (float sampleRate, int32_t numInputs, int32_t numOutputs) noexcept override;
    void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t unused) noexcept override;

    /** Stores a decay-time multiplier (1 at construction; positive) and recomputes the decay. Control thread. */
    void setDecayScale (float scale) noexcept;

    /** The lengths and taps at an internal rate for normalised "Size" and "Spread". Pure. */
    static Layout computeLayout (float sampleRate, float sizeNormalised, float spreadNormalised) noexcept;

    /** The decay constants for a normalised "Time" and a decay scale. Pure. */
    static DecayConstants computeDecayConstants (float timeNormalised, float decayScale) noexcept;

    /** The layout in use (audio thread's state; for inspection between blocks). */
    const Layout& getLayout() const noexcept            { return layout; }

    /** The resize fade (for inspection between blocks). */
    const ResizeFade& getResizeFade() const noexcept    { return fade; }

    /** Calls visit (DelayLine&) for each of its delay lines, in the order they are built. */
    template <typename Visit>
    void forEachDelayLine (Visit&& visit)
    {
        visitDelayLines (visit, predelayLeft, predelayRight, inputAllpassL1, inputAllpassL2, inputAllpassR1, inputAllpassR2,
                         inputLineL1, inputLineL2, inputLineR1, inputLineR2, allpassA1, delayD1, modulatedM1,
                         delayD2, allpassA2, delayD3, allpassA3, delayD4, modulatedM2, delayD5, allpassA4, delayD6);
    }

private:
    friend class ReverbAlgorithm<HallReverb>;

    enum Update : uint32_t
    {
        updateDecayBit = 1u << 1,
        updateDecayFiltersBit = 1u << 2,
        updateLengthsBit = 1u << 3,
        updateDiffusionBit = 1u << 4,
        updateModulationBit = 1u << 5,
        updateLowCutBit = 1u << 6,
        updateFeedbackBit = 1u << 7
    };

    // What each pending update recomputes, in the order they run.
    static const UpdateStep<HallReverb> updateSteps[8];

    void applyParameter (int32_t index, float userValue, float normalised) noexcept;
    void updateDecay() noexcept;
    void updateDecayFilters() noexcept;
    void updateDelayLengths() noexcept;
    void clearLines() noexcept;
    void updateDiffusion() noexcept;
    void updateModulation() noexcept;
    void updatePredelay() noexcept;
    void updateLowCut() noexcept;
    void updateFeedback() noexcept;

    // The resize fade's work, out of the audio path's way.
    __attribute__ ((noinline)) void resizeAtMidpoint() noexcept;
    __attribute__ ((noinline)) void layOutAhead() noexcept;

    // The block's signal flow: the inputs diffused into their sides, each side of
    // the tank (the right one closing the loop into C), the output taps mixed.
    __attribute__ ((always_inline)) void diffuseInputs (const float* inL, const float* inR, float fadeGain) noexcept;
    struct TankSide;
    __attribute__ ((always_inline)) void runTankSide (const TankSide& side, const float* diffused, const float* tapOne,
                                                      int32_t inputTapTwoSamples) noexcept;
    __attribute__ ((always_inline)) void mixOutputs (AudioBlock* outputs, const float* inL, const float* inR,
                                                     float fadeGain) noexcept;

    // Parameter fields as the rows store them (normalised, real or mapped); control thread writes.
    ParameterField values[numParameterRows];
    ParameterField decayScale { 1.0f };
    WetDryGains wetDry;

    // Audio thread state.
    ResizeFade fade;
    float sizeInUse = 0.5f;     // "Size" as the lines are laid out; follows the stored value at the fade midpoint
    Layout layout {};

    // The layout computed on the block before a resize midpoint, and its arguments:
    // the midpoint takes it when they still hold (computeLayout is pure).
    struct LayoutAhead
    {
        float rate = 0.0f, size = -1.0f, spread = -1.0f;
        Layout layout {};
    };

    LayoutAhead ahead;
    DecayConstants decay {};
    OutputTap leftTaps[numLeftTaps], rightTaps[numRightTaps];

    DelayLine predelayLeft { 65536 }, predelayRight { 65536 };
    DelayLine inputAllpassL1 { 16384 }, inputAllpassL2 { 16384 }, inputAllpassR1 { 16384 }, inputAllpassR2 { 16384 };
    DelayLine inputLineL1 { 32768 }, inputLineL2 { 32768 }, inputLineR1 { 32768 }, inputLineR2 { 32768 };
    DelayLine allpassA1 { 32768 }, delayD1 { 32768 };
    ModulatedAllpass modulatedM1 { 32768 };
    DelayLine delayD2 { 32768 }, allpassA2 { 32768 }, delayD3 { 32768 };
    DelayLine allpassA3 { 32768 }, delayD4 { 32768 };
    ModulatedAllpass modulatedM2 { 32768 };
    DelayLine delayD5 { 32768 }, allpassA4 { 32768 }, delayD6 { 32768 };

    DelayLine* const inputAllpasses[4] { &inputAllpassL1, &inputAllpassL2, &inputAllpassR1, &inputAllpassR2 };
    DelayLine* const inputLines[4] { &inputLineL1, &inputLineL2, &inputLineR1, &inputLineR2 };
    DelayLine* const tank[numTankElements] { &allpassA1, &delayD1, &modulatedM1, &delayD2, &allpassA2, &delayD3,
                                             &allpassA3, &delayD4, &modulatedM2, &delayD5, &allpassA4, &delayD6 };

    FirstOrderFilter dampingLeft, dampingRight;
    Biquad shelfLeft, shelfRight;

    /** One side of the tank, in the order its block runs: section 1 after the input
        line, section 2 from C through the shelf, the input tap and the damping, then
        the modulated all-pass and the end back into C. */
    struct TankSide
    {
        DelayLine& allpassOne;
        DelayLine& delayOne;
        Biquad& shelf;
        DelayLine& inputLineTwo;
        FirstOrderFilter& damping;
        ModulatedAllpass& modulated;
        DelayLine& delayTwo;
        DelayLine& allpassTwo;
        DelayLine& delayThree;
    };

    const TankSide leftSide { allpassA1, delayD1, shelfLeft, inputLineL2, dampingLeft, modulatedM1,
                              delayD2, allpassA2, delayD3 };
    const TankSide rightSide { allpassA3, delayD4, shelfRight, inputLineR2, dampingRight, modulatedM2,
                               delayD5, allpassA4, delayD6 };
    FirstOrderFilter lowCutLeft, lowCutRight;

    AudioBlock carried;                 // C: D6's output, fed back into the next block
    AudioBlock general, allpassOut, diffusedLeft, diffusedRight, sumLeft, sumRight;
    const float* noise = nullptr;
};
