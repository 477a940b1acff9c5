/*
 * Runs second-order sections over 32-sample blocks and computes their coefficients. Processing
 * splits the recurrence in two: feedForward turns the input into a buffer of partial sums, then
 * feedBack, or the merged loop in processPair, adds the output history. The shelf and peak designs
 * choose an analog prototype and pass it to designBilinear, while the pass filters and the
 * first-order pair work out their coefficients directly. Designs read sampleRate, so it must be
 * set first, and they leave the four history values alone.
 */
#include "engine/Biquad.h"

#include "engine/AudioBlock.h"
#include "engine/FirstOrderFilter.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr float twoPi = 6.2831855f;
    constexpr float pi = 3.1415927f;
}

float prewarpHz (float cornerHz, float sampleRate) noexcept
{
    const float limitHz = kMaxPrewarpFraction * sampleRate;
    // A NaN corner fails the first comparison and so becomes 0. At 44100 Hz a corner of 30000 is
    // held at 19845, which maps to about 88.6 kHz.
    const float f = cornerHz > 0.0f ? (cornerHz < limitHz ? cornerHz : limitHz) : 0.0f;
    return (sampleRate / pi) * std::tan (pi * f / sampleRate);
}

namespace
{
    // The two halves of Biquad::process: the input terms b0 x + b1 x1 + b2 x2 of the
    // whole block first (vectorised), then the recursion, which adds a1 y1 + a2 y2
    // to each in that order, so every output is summed as the direct form sums it.
    void feedForward (Biquad& f, float* terms, const float* input) noexcept
    {
        const float c0 = f.b0, c1 = f.b1, c2 = f.b2;
        // The two saved inputs sit ahead of the block, oldest first, so x[i + 2] is the current
        // sample and the loop needs no special case for samples 0 and 1.
        float x[kBlockSize + 2];
        x[0] = f.x2;
        x[1] = f.x1;
        std::memcpy (x + 2, input, sizeof (float) * (size_t) kBlockSize);

        for (int i = 0; i < kBlockSize; ++i)
            terms[i] = c0 * x[i + 2] + c1 * x[i + 1] + c2 * x[i];

        // The last two inputs of this block become the history of the next; skipping this would
        // cause a jump at the block boundary.
        f.x1 = x[kBlockSize + 1];
        f.x2 = x[kBlockSize];
    }

    void feedBack (Biquad& f, float* output, const float* terms) noexcept
    {
        const float d1 = f.a1, d2 = f.a2;
        float ya = f.y1, yb = f.y2;

        // (in groups of four, so the loop's own bookkeeping runs once per group)
        for (int i = 0; i < kBlockSize; i += 4)
            for (int j = 0; j < 4; ++j)
            {
                const float v = terms[i + j] + d1 * ya + d2 * yb;
                output[i + j] = v;
                yb = ya;
                ya = v;
            }

        f.y1 = ya;
        f.y2 = yb;
    }
}

void Biquad::processInPlace (float* block) noexcept
{
    process (block, block);
}

void Biquad::process (float* output, const float* input) noexcept
{
    // The separate buffer makes in-place use work: the input is fully read before the first output
    // is written.
    float terms[kBlockSize];
    feedForward (*this, terms, input);
    feedBack (*this, output, terms);
}

void Biquad::processPair (Biquad& first, float* firstOutput, const float* firstInput,
                          Biquad& second, float* secondOutput, const float* secondInput) noexcept
{
    // Both inputs are consumed before either output is written. Passing one section twice would
    // break the history, since both chains would start from the same y1 and y2 and the second
    // store would overwrite the first.
    float u[kBlockSize], v[kBlockSize];
    feedForward (first, u, firstInput);
    feedForward (second, v, secondInput);

    // both recursions in one loop: each waits on its own previous output, so the
    // two chains overlap (the inputs are no longer needed, so outputs go straight out)
    const float d1 = first.a1, d2 = first.a2, e1 = second.a1, e2 = second.a2;
    float ua = first.y1, ub = first.y2, va = second.y1, vb = second.y2;

    for (int i = 0; i < kBlockSize; i += 4)
        for (int j = 0; j < 4; ++j)
        {
            const float p = u[i + j] + d1 * ua + d2 * ub;
            const float q = v[i + j] + e1 * va + e2 * vb;
            firstOutput[i + j] = p;
            secondOutput[i + j] = q;
            ub = ua;
            ua = p;
            vb = va;
            va = q;
        }

    first.y1 = ua;
    first.y2 = ub;
    second.y1 = va;
    second.y2 = vb;
}

void Biquad::designBilinear (double a, double b, double c, double d, double e, double f) noexcept
{
    // Substitutes s = k (z - 1) / (z + 1) and multiplies through by (z + 1)^2. The result keeps
    // the prototype's gain c / f at DC and reaches a / d at half the sample rate. Doubles matter
    // because k2 is about 7.8e9 at 44100 Hz, and a low corner leaves only small differences
    // between such terms. The denominator sum d0 + k * e must not be zero.
    const double k = 2.0 * (double) sampleRate;
    const double k2 = k * k;
    const double n0 = k2 * a + c;
    const double d0 = k2 * d + f;
    const double g = 1.0 / (d0 + k * e);

    b0 = (float) ((n0 + k * b) * g);
    b1 = (float) (2.0 * (c - k2 * a) * g);
    b2 = (float) ((n0 - k * b) * g);
    a1 = (float) (-2.0 * (f - k2 * d) * g);
    a2 = (float) ((k * e - d0) * g);
}

void Biquad::designHighPass (float cornerHz, float damping) noexcept
{
    designSecondOrderPass (cornerHz, damping, true);
}

void Biquad::designLowPass (float cornerHz, float damping) noexcept
{
    designSecondOrderPass (cornerHz, damping, false);
}

void Biquad::designSecondOrderPass (float cornerHz, float damping, bool highPass) noexcept
{
    // The corner is used without pre-warping, so it lands low: 10000 Hz at a rate of 44100 comes
    // out near 8.7 kHz.
    const double w = (double) (twoPi * cornerHz);
    const double k = 2.0 * (double) sampleRate;
    const double dd = k * k + w * w;
    const double ee = k * (double) damping * w;
    const double g = 1.0 / (dd + ee);

    // the numerator: k^2 (the s^2 of the high-pass) or w^2, scaled by the denominator's
    const double c0 = (highPass ? k * k : w * w) * g;

    b0 = (float) c0;
    b2 = (float) c0;
    b1 = (float) (highPass ? -2.0 * c0 : 2.0 * c0);
    a1 = (float) (-2.0 * (w * w * g - k * k * g));
    a2 = (float) ((ee - dd) * g);
}

void Biquad::designLowShelf (float gainDb, float cornerHz, float q1, float q2) noexcept
{
    // Dividing by 40 makes a the square root of the linear gain, so a * a is the full shelf gain:
    // 12 dB gives a of about 2 and a gain of about 4. The cut prototype is the exact inverse of
    // the boost by the same amount, so equal boost and cut cancel when q1 and q2 match.
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float w = twoPi * cornerHz;

    if (a > 1.0f)
        designBilinear (1.0, (double) (a / q1 * w), (double) (a * a * w * w),
                        1.0, (double) (w / q2), (double) (w * w));
    else if (a < 1.0f)
        designBilinear ((double) (a * a), (double) (a * a / q2 * w), (double) (a * a * w * w),
                        (double) (a * a), (double) (a / q1 * w), (double) (w * w));
    else
        setUnity();
}

void Biquad::designHighShelf (float gainDb, float cornerHz, float q1, float q2) noexcept
{
    // As in the low shelf, a * a is the full gain, but here it scales the s^2 term, which
    // dominates at high frequencies. Cut again inverts the matching boost.
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float w = twoPi * cornerHz;

    if (a > 1.0f)
        designBilinear ((double) (a * a), (double) (a / q1 * w), (double) (w * w),
                        1.0, (double) (w / q2), (double) (w * w));
    else if (a < 1.0f)
        designBilinear ((double) (a * a), (double) (a * a / q2 * w), (double) (a * a * w * w),
                        1.0, (double) (a / q1 * w), (double) (a * a * w * w));
    else
        setUnity();
}

void Biquad::designPeak (float gainDb, float cornerHz, float q) noexcept
{
    if (std::fabs (gainDb) < 0.01f)
    {
        setUnity();
        return;
    }

    // Taken from the magnitude, so g is above 1 for a cut too. At the corner s^2 + w^2 vanishes
    // and the ratio of the middle terms is the gain: g for a boost, 1 / g for a cut. For -6 dB, g
    // is about 2 and the gain about 0.5.
    const float g = std::pow (10.0f, std::fabs (gainDb) / 20.0f);
    const float w = twoPi * cornerHz;
    const float bandwidth = w / q;

    if (gainDb > 0.0f)
        designBilinear (1.0, (double) (g * bandwidth), (double) (w * w),
                        1.0, (double) bandwidth, (double) (w * w));
    else
        designBilinear (1.0, (double) bandwidth, (double) (w * w),
                        1.0, (double) (g * bandwidth), (double) (w * w));
}

void Biquad::designDualShelf (float lowHz, float lowGain, float highHz, float highGain) noexcept
{
    if (std::fabs (lowGain - 1.0f) < 0.01f && std::fabs (highGain - 1.0f) < 0.01f)
    {
        setUnity();
        return;
    }

    const float w1 = twoPi * lowHz;
    const float w2 = twoPi * highHz;

    // low section: the pole stays at the corner for a boost, the zero for a cut
    float p1, z1;

    // Either way z1 / p1 equals lowGain, which must be above 0. With lowHz 100, a gain of 2 puts
    // the pole at 100 Hz and the zero at 200 Hz; a gain of 0.5 swaps them.
    if (lowGain >= 1.0f) { p1 = w1; z1 = w1 * lowGain; }
    else                 { z1 = w1; p1 = w1 / lowGain; }

    // high section likewise
    float p2, z2;

    if (highGain >= 1.0f) { p2 = w2; z2 = w2 / highGain; }
    else                  { z2 = w2; p2 = w2 * highGain; }

    // Sets the DC gain, k z1 z2 / (p1 p2), to lowGain. Since p2 / z2 equals highGain, k itself
    // works out as highGain, the gain at high frequencies.
    const float k = lowGain * p1 * p2 / (z1 * z2);
    designBilinear ((double) k, (double) (k * (z1 + z2)), (double) (k * z1 * z2),
                    1.0, (double) (p1 + p2), (double) (p1 * p2));
}

void Biquad::designFromFirstOrderPair (float pa1, float pb1, float pc1, float pd1,
                                       float pa2, float pb2, float pc2, float pd2) noexcept
{
    FirstOrderFilter first, second;
    first.sampleRate = sampleRate;
    second.sampleRate = sampleRate;
    first.design (pa1, pb1, pc1, pd1);
    second.design (pa2, pb2, pc2, pd2);

    b0 = first.b0 * second.b0;
    b1 = first.b0 * second.b1 + first.b1 * second.b0;
    b2 = first.b1 * second.b1;
    // The feedback terms are stored negated, so (1 - p z^-1)(1 - q z^-1) gives a1 = p + q and a2 =
    // -p q: poles at 0.9 and 0.5 give 1.4 and -0.45.
    a1 = first.a1 + second.a1;
    a2 = -(first.a1 * second.a1);
}
