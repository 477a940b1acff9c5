/*
 * Checks a single-precision real transform against a direct sum in double precision, at
 * power-of-two lengths from 4 to 16384, and then back to the input. Both sides use one packed
 * layout: the real parts of bin 0 and bin n/2 share the first two slots, and a bin k between them
 * sits at 2k and 2k + 1. Small inputs with known spectra fix sign and scale. The remaining tests
 * cover refused lengths and a work table that transforms must leave as it was.
 */
#include "engine/dormant/RealFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    /** The packed spectrum computed directly in double precision. */
    std::vector<double> naivePackedDft (const std::vector<float>& x)
    {
        // The length must be a power of two, because phases wrap with the mask n - 1. For n = 8
        // and k = 3 they run 0, 3, 6, 1, 4, 7, 2, 5.
        const auto n = (int) x.size();
        std::vector<double> a ((size_t) n, 0.0);
        const double pi = 3.14159265358979323846;

        std::vector<double> cosines ((size_t) n), sines ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            cosines[(size_t) i] = std::cos (2.0 * pi * i / n);
            sines[(size_t) i] = std::sin (2.0 * pi * i / n);
        }

        for (int k = 0; k <= n / 2; ++k)
        {
            double re = 0.0, im = 0.0;

            // j k is reduced mod n, so every phase is exact
            for (int j = 0, phase = 0; j < n; ++j, phase = (phase + k) & (n - 1))
            {
                re += (double) x[(size_t) j] * cosines[(size_t) phase];
                // The sine is added, not subtracted, so a pure sine gives a positive imaginary
                // part.
                im += (double) x[(size_t) j] * sines[(size_t) phase];
            }

            // Bins 0 and n/2 of a real signal have no imaginary part, which frees slot 1 for the
            // real part of bin n/2.
            if (k == 0)            a[0] = re;
            else if (k == n / 2)   a[1] = re;
            else                   { a[(size_t) (2 * k)] = re; a[(size_t) (2 * k + 1)] = im; }
        }

        return a;
    }

    std::vector<float> seededNoise (int n, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> x ((size_t) n);

        for (auto& s : x)
            s = dist (generator);

        return x;
    }
}

TEST (RealFft, MatchesADoublePrecisionDftInThePackedLayoutAtEverySize)
{
    for (int n = 4; n <= 16384; n *= 2)
    {
        const unsigned seed = 100u + (unsigned) n;
        SCOPED_TRACE ("n = " + std::to_string (n) + ", seed " + std::to_string (seed));

        const auto x = seededNoise (n, seed);
        const auto expected = naivePackedDft (x);

        RealFft fft (n);
        ASSERT_TRUE (fft.isValid());
        // The transform works in place, so x is kept for the round trip.
        auto a = x;
        fft.forward (a.data());

        double largest = 0.0, worst = 0.0;

        for (int i = 0; i < n; ++i)
        {
            largest = std::max (largest, std::fabs (expected[(size_t) i]));
            // The error is judged against the largest bin, since a single bin of noise can lie
            // close to zero.
            worst = std::max (worst, std::fabs (expected[(size_t) i] - (double) a[(size_t) i]));
        }

        EXPECT_LE (worst, 1.0e-5 * largest);

        // and back
        fft.inverseScaled (a.data());
        double roundTrip = 0.0;

        for (int i = 0; i < n; ++i)
            roundTrip = std::max (roundTrip, (double) std::fabs (a[(size_t) i] - x[(size_t) i]));

        // The allowance grows with log2 n: 4.0e-6 at n = 4, 2.8e-5 at n = 16384.
        EXPECT_LE (roundTrip, 2.0e-6 * std::log2 ((double) n));
    }
}

TEST (RealFft, KnownSpectra)
{
    {
        RealFft fft (4);
        float a[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
        fft.forward (a);
        // The sum is 10 and the alternating sum 1 - 2 + 3 - 4 = -2. Bin 1 has the real part 1 - 3
        // = -2 and the imaginary part 2 - 4 = -2, which would be +2 with the opposite sign
        // convention.
        EXPECT_FLOAT_EQ (a[0], 10.0f);
        EXPECT_FLOAT_EQ (a[1], -2.0f);
        EXPECT_FLOAT_EQ (a[2], -2.0f);
        EXPECT_FLOAT_EQ (a[3], -2.0f);
    }

    // a unit impulse: every bin 1 + 0i
    {
        std::vector<float> a (64, 0.0f);
        a[0] = 1.0f;
        RealFft (64).forward (a.data());
        EXPECT_FLOAT_EQ (a[0], 1.0f);
        EXPECT_FLOAT_EQ (a[1], 1.0f);

        for (int k = 1; k < 32; ++k)
        {
            EXPECT_NEAR (a[(size_t) (2 * k)], 1.0f, 1.0e-6f);
            EXPECT_NEAR (a[(size_t) (2 * k + 1)], 0.0f, 1.0e-6f);
        }
    }

    // one period of a sine: I(1) = +n/2, nothing else
    {
        const int n = 256;
        std::vector<float> a ((size_t) n);

        for (int j = 0; j < n; ++j)
            a[(size_t) j] = (float) std::sin (2.0 * 3.14159265358979323846 * j / n);

        RealFft (n).forward (a.data());

        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (a[(size_t) i], i == 3 ? n / 2.0f : 0.0f, 2.0e-4f) << "index " << i;
    }
}

TEST (RealFft, WorkTableSizesAndInvalidSizes)
{
    // Both sizes equal 2 + sqrt (n / 4): 2 + 4 for 64 and 2 + 16 for 1024.
    EXPECT_EQ (RealFft::workTableSize (64), 6);
    EXPECT_EQ (RealFft::workTableSize (1024), 18);

    // the plan's recorded sizes: twiddle and cosine parts for n/4
    RealFft fft (1024);
    EXPECT_EQ (fft.getWorkTable()[0], 256);
    EXPECT_EQ (fft.getWorkTable()[1], 256);

    // 1 and 2 are powers of two but below the smallest length, 4; the others are no valid lengths
    // at all. Both calls on such a plan must return without touching the data.
    for (int size : { 0, 1, 2, 3, 6, 100, 1000, -8 })
    {
        RealFft bad (size);
        EXPECT_FALSE (bad.isValid()) << size;
        float data[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
        bad.forward (data);
        bad.inverseScaled (data);
        EXPECT_EQ (data[0], 1.0f);
        EXPECT_EQ (data[7], 8.0f);
    }
}

TEST (RealFft, TransformsLeaveThePlanUntouched)
{
    RealFft fft (512);
    const int tableSize = RealFft::workTableSize (512);
    // Copied, because getWorkTable points into the plan and would show a change on both sides of
    // the comparison.
    const std::vector<int32_t> before (fft.getWorkTable(), fft.getWorkTable() + tableSize);

    auto a = seededNoise (512, 7);
    fft.forward (a.data());
    fft.inverseScaled (a.data());

    const std::vector<int32_t> after (fft.getWorkTable(), fft.getWorkTable() + tableSize);
    EXPECT_EQ (before, after);
}
