#include "engine/algorithms/LoopFilterBank.h"

#include "engine/Polynomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    AnalogSection makeSection (double a, double b, double c, double d, double e, double f)
    {
        AnalogSection s;
        s.numerator[0] = a; s.numerator[1] = b; s.numerator[2] = c;
        s.denominator[0] = d; s.denominator[1] = e; s.denominator[2] = f;
        return s;
    }

    /** The analog prototype at the frequency the bilinear transform maps to hz. */
    std::complex<double> prototypeResponse (const AnalogSection& s, double hz, double rate)
    {
        const std::complex<double> jw (0.0, 2.0 * rate * std::tan (0.5 * twoPi * hz / rate));
        return (s.numerator[0] * jw * jw + s.numerator[1] * jw + s.numerator[2])
             / (s.denominator[0] * jw * jw + s.denominator[1] * jw + s.denominator[2]);
    }

    /** A real-root pair (s + r1)(s + r2) in rad/s. */
    void pair (double* q, double r1, double r2) { q[0] = 1.0; q[1] = r1 + r2; q[2] = r1 * r2; }
}

TEST (DcSection, StoredCoefficientsKeepTheirPrecisionNearDc)
{
    // Near-unity shelves with both poles and both zeros near 20 Hz: in the direct form
    // single precision moves their DC gain by percent; here it must hold to 1e-5.
    struct Case { double rate, pole1, pole2, zero1, zero2, gain; };
    const Case cases[] =
    {
        { 44100.0, 20.0, 20.2, 20.01, 20.19, 0.999 },
        { 88200.0, 20.0, 20.2, 20.05, 20.1, 1.0 },
        { 88200.0, 20.0, 30.0, 25.0, 26.0, 0.5 },
        { 48000.0, 300.0, 5000.0, 1000.0, 1200.0, 2.0 },
        { 11025.0, 1000.0, 4000.0, 2000.0, 3000.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, poles " << c.pole1 << ", " << c.pole2);
        AnalogSection analog;
        pair (analog.numerator, twoPi * c.zero1, twoPi * c.zero2);
        pair (analog.denominator, twoPi * c.pole1, twoPi * c.pole2);

        for (auto& n : analog.numerator)
            n *= c.gain;

        DcSection section;
        section.design (analog, c.rate);

        for (double hz : { 0.0, 1.0, 10.0, 20.1, 40.0, 1000.0, 0.45 * c.rate })
        {
            const auto expected = prototypeResponse (analog, hz, c.rate);
            EXPECT_NEAR (std::abs (section.response (hz, c.rate) - expected) / std::abs (expected), 0.0, 1.0e-5) << hz << " Hz";
        }
    }
}

TEST (LoopFilterBank, EveryLoopRunsTheSectionsOnItsOwn)
{
    // A low-pass and a shelf at 48 kHz; loop i carries a sine at its own frequency, so
    // a loop that leaked into another or ran the wrong coefficients shows in the level.
    constexpr double rate = 48000.0;
    DcSection first, second;
    first.design (makeSection (0.0, 0.0, 4.0e6, 1.0, 2.8e3, 4.0e6), rate);
    second.design (makeSection (0.0, 1.0, 2.0e4, 0.0, 1.0, 4.0e3), rate);

    for (int32_t numLoops : { 1, 4, 7, 8 })
    {
        SCOPED_TRACE (numLoops);
        LoopFilterBank bank;
        bank.setCoefficients (first, second);
        bank.resetState();

        AudioBlock loops[LoopFilterBank::maxLoops];
        double peak[LoopFilterBank::maxLoops] = {};
        const int32_t blocks = 600;

        for (int32_t block = 0; block < blocks; ++block)
        {
            for (int32_t loop = 0; loop < numLoops; ++loop)
                for (int32_t i = 0; i < kBlockSize; ++i)
                    loops[loop][i] = (float) std::sin (twoPi * (200.0 + 450.0 * loop) * (block * kBlockSize + i) / rate);

            bank.process (loops, numLoops);

            if (block >= blocks - 100)
                for (int32_t loop = 0; loop < numLoops; ++loop)
                    for (int32_t i = 0; i < kBlockSize; ++i)
                        peak[loop] = std::max (peak[loop], (double) std::fabs (loops[loop][i]));
        }

        for (int32_t loop = 0; loop < numLoops; ++loop)
        {
            const double hz = 200.0 + 450.0 * loop;
            EXPECT_NEAR (peak[loop], std::abs (first.response (hz, rate) * second.response (hz, rate)), 2.0e-3) << "loop " << loop;
        }

        // Reset really clears: silence in, silence out.
        bank.resetState();

        for (int32_t loop = 0; loop < numLoops; ++loop)
            loops[loop] = AudioBlock();

        bank.process (loops, numLoops);

        for (int32_t loop = 0; loop < numLoops; ++loop)
            for (int32_t i = 0; i < kBlockSize; ++i)
                ASSERT_EQ (loops[loop][i], 0.0f);
    }
}

TEST (LoopFilterBank, LanesGiveEachLoopsScalarResultBitForBit)
{
    // Every loop filtered alone by the sections' formula, sample by sample, and the
    // loops' outputs tapped one loop after the other: the lanes must give exactly
    // that, whatever the number of loops (a lane mixed up in the transposes, or a
    // tap summed out of order, changes bits).
    const unsigned seed = 1507u;
    std::printf ("seed %u\n", seed);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    DcSection first, second;
    first.design (makeSection (0.0, 0.0, 4.0e6, 1.0, 2.8e3, 4.0e6), 48000.0);
    second.design (makeSection (0.2, 1.0, 2.0e4, 0.0, 1.0, 4.0e3), 48000.0);

    // The section as its direct form in double, expanded from the stored coefficients.
    struct State { double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0; };

    auto step = [] (const DcSection& c, State& s, double x)
    {
        const double n0 = (double) c.b0, n1 = (double) c.p + (double) c.q - 2.0 * (double) c.b0;
        const double n2 = (double) c.b0 - (double) c.q;
        const double m1 = 2.0 + (double) c.pp + (double) c.qq, m2 = -1.0 - (double) c.qq;
        const double y = (n0 * x + n1 * s.x1 + n2 * s.x2) + (m1 * s.y1 + m2 * s.y2);
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    };

    for (int32_t numLoops = 1; numLoops <= LoopFilterBank::maxLoops; ++numLoops)
    {
        SCOPED_TRACE (numLoops);
        LoopFilterBank bank;
        bank.setCoefficients (first, second);
        State states[LoopFilterBank::maxLoops][2];
        const float gain = 0.37f;

        for (int32_t block = 0; block < 20; ++block)
        {
            AudioBlock loops[LoopFilterBank::maxLoops], expected[LoopFilterBank::maxLoops];
            AudioBlock out, expectedOut;

            for (int32_t i = 0; i < kBlockSize; ++i)
                out[i] = expectedOut[i] = sample (rng);

            for (int32_t loop = 0; loop < numLoops; ++loop)
                for (int32_t i = 0; i < kBlockSize; ++i)
                    loops[loop][i] = expected[loop][i] = sample (rng);

            for (int32_t loop = 0; loop < numLoops; ++loop)
            {
                for (int32_t i = 0; i < kBlockSize; ++i)
                {
                    expectedOut[i] = expectedOut[i] + expected[loop][i] * gain;
                    expected[loop][i] = (float) step (second, states[loop][1], step (first, states[loop][0], (double) expected[loop][i]));
                }
            }

            // the inputs in their own blocks, as the loop lines hand them over
            AudioBlock inputs[LoopFilterBank::maxLoops];
            const float* inputData[LoopFilterBank::maxLoops];

            for (int32_t loop = 0; loop < numLoops; ++loop)
            {
                inputs[loop] = loops[loop];
                loops[loop].fill (1);
                inputData[loop] = inputs[loop].data();
            }

            bank.addAndProcess (out.data(), gain, inputData, loops, numLoops);

            for (int32_t i = 0; i < kBlockSize; ++i)
                ASSERT_EQ (out[i], expectedOut[i]) << "block " << block << " sample " << i;

            for (int32_t loop = 0; loop < numLoops; ++loop)
                for (int32_t i = 0; i < kBlockSize; ++i)
                    ASSERT_EQ (loops[loop][i], expected[loop][i]) << "block " << block << " loop " << loop << " sample " << i;
        }
    }
}

TEST (LoopFilterBank, ALoopLeftOutKeepsItsState)
{
    // Spaces with one output filters only the left loops: an odd count leaves the
    // second lane of the last pair out. That loop must continue later exactly as if
    // the blocks in between had not happened, and the loops filtered must not notice.
    DcSection first, second;
    first.design (makeSection (0.0, 0.0, 4.0e6, 1.0, 2.8e3, 4.0e6), 48000.0);
    second.design (makeSection (0.2, 1.0, 2.0e4, 0.0, 1.0, 4.0e3), 48000.0);

    std::mt19937 rng (88u);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    // the reference: loops 0..6 in one bank, loop 7 in another that runs only when it is filtered
    LoopFilterBank bank, alone, last;

    for (auto* b : { &bank, &alone, &last })
        b->setCoefficients (first, second);

    for (int32_t block = 0; block < 30; ++block)
    {
        const int32_t numLoops = (block / 5) % 2 == 0 ? 8 : 7;
        AudioBlock loops[8], expected[8];

        for (int32_t loop = 0; loop < 8; ++loop)
            for (int32_t i = 0; i < kBlockSize; ++i)
                loops[loop][i] = expected[loop][i] = sample (rng);

        bank.process (loops, numLoops);
        alone.process (expected, 7);

        if (numLoops == 8)
            last.process (expected + 7, 1);

        for (int32_t loop = 0; loop < numLoops; ++loop)
            for (int32_t i = 0; i < kBlockSize; ++i)
                ASSERT_EQ (loops[loop][i], expected[loop][i]) << "block " << block << " loop " << loop << " sample " << i;
    }
}
