#pragma once

/** A first-order recursive section: y = b0 x + b1 x1 + a1 y1 (a1 holds the negated
    denominator coefficient). Designs map an analog prototype with the bilinear
    transform, K = 2 x sampleRate, without pre-warping.

    The owner writes sampleRate before designing. Designs write b0, b1 and a1 only,
    so a redesign while audio runs keeps the state. Designs run on any one thread
    that owns the filter at that moment; process on the audio thread. Nothing allocates.
*/
class FirstOrderFilter
{
public:
    float sampleRate = 44100.0f;
    float x1 = 0.0f;    // last input
    float y1 = 0.0f;    // last output
    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;

    /** Filters the 32 samples of a block in place. Audio thread. */
    void process (float* block) noexcept;

    /** Filters a block through each of two filters (say the two channels of a pair):
        the same results as first.process and second.process, with the two recursions
        interleaved. Each output may be its input; the filters must differ. Audio thread. */
    static void processPair (FirstOrderFilter& first, float* firstOutput, const float* firstInput,
                             FirstOrderFilter& second, float* secondOutput, const float* secondInput) noexcept;

    /** Zeroes x1 and y1. */
    void resetState() noexcept          { x1 = 0.0f; y1 = 0.0f; }

    /** Sets the pass-through coefficients. */
    void setUnity() noexcept            { b0 = 1.0f; b1 = 0.0f; a1 = 0.0f; }

    /** Copies the sample rate and coefficients of another filter; the state stays. */
    void copyCoefficients (const FirstOrderFilter& other) noexcept
    {
        sampleRate = other.sampleRate;
        b0 = other.b0;
        b1 = other.b1;
        a1 = other.a1;
    }

    /** The prototype (a s + b) / (c s + d), mapped as it stands; c = 0 gives unity. */
    void bilinear (double a, double b, double c, double d) noexcept;

    /** s / (s + w), w = 2 pi cornerHz (not pre-warped). */
    void designHighPass (float cornerHz) noexcept;

    /** w / (s + w), w = 2 pi cornerHz (not pre-warped). */
    void designLowPass (float cornerHz) noexcept;

    /** The prototype (a s + b) / (c s + d), first corrected by matchFirstOrderAtNyquist. */
    void design (float a, float b, float c, float d) noexcept;

    /** Gain 1 at DC and linearGain at high frequencies, corner at cornerHz. */
    void designHighShelf (float cornerHz, float linearGain) noexcept;
};

/** Moves the corner of the first-order prototype (a s + b) / (c s + d) so that the
    bilinear result at sampleRate keeps the prototype's gain at Nyquist; writes the
    corrected prototype. A prototype without a pole (c = 0) is passed on unchanged. Pure. */
void matchFirstOrderAtNyquist (float sampleRate, float a, float b, float c, float d,
                               float& aOut, float& bOut, float& cOut, float& dOut) noexcept;
