/*
 * Checks the sample-rate converters on signals with known answers: constants, sines, an impulse
 * and a straight line. Both converters carry state from call to call, so several tests feed one
 * stream in blocks and require the result to match a fresh, a separate or an undivided run bit for
 * bit. Decimator calls yield 32 output frames apiece and take 64 or 128 input frames, depending on
 * the factor.
 */
#include "engine/Decimator.h"
#include "engine/Upsampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Decimates a signal by factor 2 or 4; returns the decimated stream.
    std::vector<float> decimate (Decimator& d, const std::vector<float>& input, int factor)
    {
        std::vector<float> out;
        // The input frames behind one block of 32 outputs. A remainder shorter than this is
        // dropped, so callers pass lengths that are multiples of it; 128 suits both factors.
        const size_t chunk = (size_t) (32 * factor);

        for (size_t start = 0; start + chunk <= input.size(); start += chunk)
        {
            float block[32];

            if (factor == 2) d.decimate2x (block, input.data() + start);
            else             d.decimate4x (block, input.data() + start);

            out.insert (out.end(), block, block + 32);
        }

        return out;
    }

    std::vector<float> sine (double hz, double rate, size_t length)
    {
        std::vector<float> v (length);
        for (size_t n = 0; n < length; ++n)
            v[n] = (float) std::sin (2.0 * pi * hz * (double) n / rate);
        return v;
    }

    // The skipped frames let the filter's start-up pass, so that the peak reflects the steady
    // state.
    double peakAfter (const std::vector<float>& v, size_t skip)
    {
        double peak = 0.0;
        for (size_t n = skip; n < v.size(); ++n)
            peak = std::max (peak, (double) std::fabs (v[n]));
        return peak;
    }

    // Amplitude ratio to decibels, 0.5 giving about -6. A gain of 0 gives minus infinity, so
    // silent output fails even the -200 dB lower limits below.
    double db (double gain) { return 20.0 * std::log10 (gain); }
}

TEST (Decimator, DcGainOfBothFactors)
{
    Decimator d;
    const auto two = decimate (d, std::vector<float> (64 * 40, 1.0f), 2);
    // The last frame is read once the filter has settled. 0.9765 is about -0.2 dB, in line with
    // the 1 kHz limits for factor 2 in the next test.
    EXPECT_NEAR (two.back(), 0.9765f, 5.0e-4f);

    const auto four = decimate (d, std::vector<float> (128 * 40, 1.0f), 4);
    EXPECT_NEAR (four.back(), 0.9998f, 5.0e-4f);
}

TEST (Decimator, PassbandAndAliasRejection)
{
    // The sine has amplitude 1, so the output peak is the gain itself. An alias is measured the
    // same way at its folded frequency: 26 kHz at 88.2 kHz comes out at 44.1 - 26 = 18.1 kHz.
    struct Case { int factor; double rate, hz, minDb, maxDb; };
    const Case cases[] = {
        // pass band: within about half a decibel to 18 kHz (factor 4 a little lower at the top)
        { 2, 88200.0, 1000.0, -0.4, 0.1 },
        { 2, 88200.0, 10000.0, -0.5, 0.7 },
        { 2, 88200.0, 18000.0, -0.5, 1.0 },
        { 4, 176400.0, 1000.0, -0.2, 0.2 },
        { 4, 176400.0, 10000.0, -0.6, 0.3 },
        { 4, 176400.0, 18000.0, -2.5, -1.0 },
        // aliases: content above the new Nyquist folds back attenuated
        { 2, 88200.0, 24000.0, -200.0, -30.0 },
        { 2, 88200.0, 26000.0, -200.0, -31.0 },
        { 2, 88200.0, 35000.0, -200.0, -55.0 },
        { 4, 176400.0, 24000.0, -200.0, -32.0 },
        { 4, 176400.0, 30000.0, -200.0, -40.0 },
        { 4, 176400.0, 80000.0, -200.0, -40.0 },    // where the FIR alone exceeds 1
        { 2, 96000.0, 30000.0, -200.0, -45.0 },     // corners scale with the rate
    };

    for (const auto& c : cases)
    {
        Decimator d;
        const auto out = decimate (d, sine (c.hz, c.rate, (size_t) (128 * 200)), c.factor);
        const double gain = db (peakAfter (out, 1000));
        EXPECT_GE (gain, c.minDb) << c.factor << "x " << c.hz << " Hz";
        EXPECT_LE (gain, c.maxDb) << c.factor << "x " << c.hz << " Hz";
    }
}

TEST (Decimator, ResetReallyClears)
{
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> noise (128 * 20);
    for (auto& s : noise) s = dist (rng);

    for (int factor : { 2, 4 })
    {
        Decimator used, fresh;
        decimate (used, noise, factor);
        used.reset();
        // Exact equality: any state surviving reset would alter the first outputs.
        EXPECT_EQ (decimate (used, noise, factor), decimate (fresh, noise, factor)) << factor;
    }
}

TEST (Decimator, StereoPairEqualsOneDecimatorPerChannel)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (int factor : { 2, 4 })
    {
        Decimator pairLeft, pairRight, left, right;

        // Repeated calls on the same four objects test the carried state too, not just one block.
        for (int call = 0; call < 5; ++call)
        {
            std::vector<float> inLeft ((size_t) (32 * factor)), inRight (inLeft.size());
            for (auto& s : inLeft) s = dist (rng);
            for (auto& s : inRight) s = dist (rng);

            float outLeft[32], outRight[32], expectedLeft[32], expectedRight[32];

            if (factor == 2)
            {
                Decimator::decimateStereo2x (pairLeft, pairRight, outLeft, outRight, inLeft.data(), inRight.data());
                left.decimate2x (expectedLeft, inLeft.data());
                right.decimate2x (expectedRight, inRight.data());
            }
            else
            {
                Decimator::decimateStereo4x (pairLeft, pairRight, outLeft, outRight, inLeft.data(), inRight.data());
                left.decimate4x (expectedLeft, inLeft.data());
                right.decimate4x (expectedRight, inRight.data());
            }

            for (int i = 0; i < 32; ++i)
            {
                // Compared without tolerance, so the stereo routines must round exactly as the
                // single-channel ones do.
                EXPECT_EQ (outLeft[i], expectedLeft[i]) << factor << " " << call << " " << i;
                EXPECT_EQ (outRight[i], expectedRight[i]) << factor << " " << call << " " << i;
            }
        }
    }
}

TEST (Upsampler, HalfBandInterpolation)
{
    Upsampler up;
    // Primes the three remembered input frames with the constant; zeros there would make the first
    // outputs ramp up.
    up.history[0] = up.history[1] = up.history[2] = 0.3f;
    std::vector<float> constant (32, 0.3f), out (64);
    up.upsample2x (out.data(), constant.data(), 32);
    for (float s : out) EXPECT_FLOAT_EQ (s, 0.3f);

    up.reset();
    std::vector<float> impulse (32, 0.0f);
    impulse[5] = 1.0f;
    up.upsample2x (out.data(), impulse.data(), 32);

    for (int k = 0; k < 64; ++k)
    {
        // Input frame 5 appears unchanged at output 14 = 2 x (5 + 2), a delay of two input frames.
        // Midpoints weigh the two nearest inputs by 9/16 and the next two by -1/16, which sum to
        // 1; these fractions are exact in float, hence the plain equality.
        const float expected = k == 14 ? 1.0f : (k == 13 || k == 15) ? 0.5625f : (k == 11 || k == 17) ? -0.0625f : 0.0f;
        EXPECT_EQ (out[(size_t) k], expected) << k;
    }

    // any split of the input into calls (even below 3 frames) gives the same stream
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> input (96);
    for (auto& s : input) s = dist (rng);

    Upsampler whole, pieces;
    std::vector<float> a (192), b (192);
    for (int i = 0; i < 3; ++i)
        whole.upsample2x (a.data() + 64 * i, input.data() + 32 * i, 32);

    int start = 0;
    // Calls of 1 and 2 frames replace just part of the three-frame history, so older frames have
    // to move along correctly. The lengths add up to 96.
    for (int n : { 1, 2, 1, 5, 3, 20, 32, 32 })
    {
        pieces.upsample2x (b.data() + 2 * start, input.data() + start, n);
        start += n;
    }

    ASSERT_EQ (start, 96);
    EXPECT_EQ (a, b);
}

TEST (Upsampler, CubicInterpolationIsExactOnStraightLines)
{
    Upsampler up;
    // Oldest first: the history continues the ramp backwards, so the line is unbroken where the
    // first call begins.
    up.history[0] = -3.0f;
    up.history[1] = -2.0f;
    up.history[2] = -1.0f;

    std::vector<float> ramp (32), out (128);
    for (int j = 0; j < 32; ++j) ramp[(size_t) j] = (float) j;

    up.upsample4x (out.data(), ramp.data());
    for (int k = 0; k < 128; ++k)
        EXPECT_FLOAT_EQ (out[(size_t) k], (float) k / 4.0f - 2.0f) << k;

    // the history carries the line on into the next call
    for (int j = 0; j < 32; ++j) ramp[(size_t) j] = (float) (32 + j);
    up.upsample4x (out.data(), ramp.data());
    for (int k = 0; k < 128; ++k)
        EXPECT_FLOAT_EQ (out[(size_t) k], (float) (128 + k) / 4.0f - 2.0f) << k;

    up.reset();
    EXPECT_EQ (up.history[2], 0.0f);
}
