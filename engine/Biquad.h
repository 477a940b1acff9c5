#pragma once

struct Polynomial;

/** Highest corner, as a fraction of the sample rate, that prewarpHz accepts: tan()
    runs away towards half the rate and turns negative beyond it, which would put a
    pole outside the unit circle. */
constexpr float kMaxPrewarpFraction = 0.45f;

/** The analog frequency whose bilinear image at sampleRate lies at cornerHz:
    (rate / pi) tan(pi f / rate), with f first clamped to 0 .. 0.45 x rate. Pure. */
float prewarpHz (float cornerHz, float sampleRate) noexcept;

/** A second-order recursive section:
    y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2
    (a1, a2 hold the negated denominator coefficients of the normalised H(z)).

    Designs map an analog prototype H(s) with the bilinear transform, K = 2 x sampleRate,
    without pre-warping (callers pre-warp with prewarpHz when they need an exact digital
    corner). w = 2 pi f throughout. The owner writes sampleRate before designing; designs
    write the five coefficients only, so a redesign while audio runs keeps the state.
    Designs run on whichever single thread owns the filter at that moment; processing on
    the audio thread. Nothing allocates.
*/
class Biquad
{
public:
    float x1 = 0.0f, x2 = 0.0f;     // last two inputs, newest first
    float y1 = 0.0f, y2 = 0.0f;     // last two outputs, newest first
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float sampleRate = 44100.0f;

    /** Filters the 32 samples of a block in place. Audio thread. */
    void processInPlace (float* block) noexcept;

    /** Filters 32 samples from input into output (distinct or the same block). Audio thread. */
    void process (float* output, const float* input) noexcept;

    /** Filters a block through each of two sections (say the two channels of a pair):
        the same results as first.process and second.process, with the two recursions
        interleaved. Each output may be its input; the sections must differ. Audio thread. */
    static void processPair (Biquad& first, float* firstOutput, const float* firstInput,
                             Biquad& second, float* secondOutput, const float* secondInput) noexcept;

    /** Zeroes x1, x2, y1, y2. */
    void resetState() noexcept      { x1 = x2 = y1 = y2 = 0.0f; }

    /** Sets the pass-through coefficients. */
    void setUnity() noexcept        { b0 = 1.0f; b1 = b2 = a1 = a2 = 0.0f; }

    /** Copies the coefficients and the sample rate of another section; the state stays. */
    void copyCoefficients (const Biquad& other) noexcept
    {
        b0 = other.b0; b1 = other.b1; b2 = other.b2;
        a1 = other.a1; a2 = other.a2;
        sampleRate = other.sampleRate;
    }

    /** The prototype (a s^2 + b s + c) / (d s^2 + e s + f), mapped as it stands. */
    void designBilinear (double a, double b, double c, double d, double e, double f) noexcept;

    /** s^2 / (s^2 + damping w s + w^2); damping is 1/Q (1.42 is close to Butterworth). */
    void designHighPass (float cornerHz, float damping) noexcept;

    /** w^2 / (s^2 + damping w s + w^2); damping is 1/Q. */
    void designLowPass (float cornerHz, float damping) noexcept;

    /** Gain 10^(gainDb/20) at low frequencies, 1 at high frequencies; 0 dB gives unity. */
    void designLowShelf (float gainDb, float cornerHz, float q1, float q2) noexcept;

    /** Gain 1 at low frequencies, 10^(gainDb/20) at high frequencies; 0 dB gives unity. */
    void designHighShelf (float gainDb, float cornerHz, float q1, float q2) noexcept;

    /** Gain 10^(gainDb/20) at cornerHz, 1 far from it; |gainDb| < 0.01 gives unity. */
    void designPeak (float gainDb, float cornerHz, float q) noexcept;

    /** Two first-order shelves in one section: lowGain (linear) at DC, highGain at high
        frequencies; unity when both gains are within 0.01 of 1. */
    void designDualShelf (float lowHz, float lowGain, float highHz, float highGain) noexcept;

    /** The product of the two first-order designs FirstOrderFilter::design (a1, b1, c1, d1)
        and (a2, b2, c2, d2) at this section's sample rate. */
    void designFromFirstOrderPair (float pa1, float pb1, float pc1, float pd1,
                                   float pa2, float pb2, float pc2, float pd2) noexcept;

    /** Designs this section and `second` so that their cascade realises
        (num1 x num2) / (den1 x den2) after the bilinear transform at each section's
        sample rate; the polynomials are normalised in place. Defined with the
        polynomial numerics (engine/Polynomial). */
    void designPairFromPolynomials (Biquad& second, Polynomial& num1, Polynomial& num2,
                                    Polynomial& den1, Polynomial& den2) noexcept;

private:
    /** designHighPass or designLowPass: the two share their denominator. */
    void designSecondOrderPass (float cornerHz, float damping, bool highPass) noexcept;
};
