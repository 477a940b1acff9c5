/*
 * Checks second-order and first-order filter sections against references computed here in double
 * precision. A design call fills a section's coefficients, and digitalGain evaluates the response
 * from those numbers alone, to be compared with the analog formula at the frequency analogPoint
 * gives. measuredGain instead pushes a sine through the block code, which ties the processing to
 * the coefficients. Other tests compare block processing sample by sample with a difference
 * equation, and the paired routines with two single filters, including the state they leave.
 * Blocks are 32 samples throughout, and a section's sampleRate is set before a design whose
 * frequencies matter.
 */
#include "engine/Biquad.h"
#include "engine/FirstOrderFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace
{
    using Complex = std::complex<double>;
    constexpr double pi = 3.14159265358979323846;

    // |H(e^jw)| from a section's stored (negated-denominator) coefficients.
    double digitalGain (const Biquad& f, double hz)
    {
        const Complex z1 = std::polar (1.0, -2.0 * pi * hz / (double) f.sampleRate);
        const Complex num = (double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z1 * z1;
        // The stored a1 and a2 are added in the difference equation, y = b0 x + b1 x1 + b2 x2 + a1
        // y1 + a2 y2, so moving them to the output's side turns their signs negative here.
        const Complex den = 1.0 - (double) f.a1 * z1 - (double) f.a2 * z1 * z1;
        return std::abs (num / den);
    }

    double digitalGain (const FirstOrderFilter& f, double hz)
    {
        const Complex z1 = std::polar (1.0, -2.0 * pi * hz / (double) f.sampleRate);
        return std::abs (((double) f.b0 + (double) f.b1 * z1) / (1.0 - (double) f.a1 * z1));
    }

    // The analog frequency that the bilinear transform (no pre-warping) maps to hz.
    Complex analogPoint (double hz, double rate)
    {
        // Bilinear warping stretches the axis towards Nyquist. At 44100 Hz, 1000 Hz lands on about
        // 6294 rad/s instead of 6283, while 15000 Hz lands where an analog 25.6 kHz would be.
        // Prototypes must be evaluated at this point, or the upper test frequencies would
        // disagree.
        return { 0.0, 2.0 * rate * std::tan (pi * hz / rate) };
    }

    // Steady-state gain of the processing itself: a sine through many blocks.
    template <typename Filter, typename Run>
    double measuredGain (Filter f, double hz, Run run)
    {
        // The filter is taken by value, so clearing and running it leaves the caller's state
        // alone.
        f.resetState();
        double peak = 0.0;
        float block[32];

        for (int b = 0; b < 400; ++b)
        {
            // The sample index runs on across blocks, which keeps the sine's phase continuous.
            // Restarting it in each block would add clicks that the peak then picks up.
            for (int i = 0; i < 32; ++i)
                block[i] = (float) std::sin (2.0 * pi * hz * (b * 32 + i) / (double) f.sampleRate);

            run (f, block);

            // The first 300 blocks, 9600 samples, let the start-up transient die away. The peak
            // comes from the last 3200 samples, about 72 periods of 1000 Hz at 44100 Hz, enough
            // for samples to fall close to the crest.
            if (b >= 300)
                for (float s : block)
                    peak = std::max (peak, (double) std::fabs (s));
        }

        return peak;
    }

    // One filter shape under test: the design call and the analog transfer function it is expected
    // to follow. The name only labels failures.
    struct DesignCase
    {
        const char* name;
        std::function<void (Biquad&)> design;
        std::function<Complex (Complex)> prototype;     // H(s) with w in rad/s
    };

    double w (double hz) { return (double) (6.2831855f * (float) hz); }
}

TEST (Biquad, DesignsFollowTheirAnalogPrototypes)
{
    // The shelf formulas use the square root of the gain: 12 dB gives about 1.995 here, and its
    // square, about 3.98, is the full gain on the shelf.
    const double a12 = std::pow (10.0, 12.0 / 40.0);
    const double wc = w (1000.0);

    const DesignCase cases[] = {
        { "highPass", [] (Biquad& f) { f.designHighPass (1000.0f, 1.42f); },
          [=] (Complex s) { return s * s / (s * s + 1.42 * wc * s + wc * wc); } },
        { "lowPass", [] (Biquad& f) { f.designLowPass (1000.0f, 1.42f); },
          [=] (Complex s) { return wc * wc / (s * s + 1.42 * wc * s + wc * wc); } },
        { "lowShelfBoost", [] (Biquad& f) { f.designLowShelf (12.0f, 1000.0f, 0.7f, 0.8f); },
          [=] (Complex s) { return (s * s + a12 / 0.7 * wc * s + a12 * a12 * wc * wc) / (s * s + wc / 0.8 * s + wc * wc); } },
        { "lowShelfCut", [] (Biquad& f) { f.designLowShelf (-12.0f, 1000.0f, 0.7f, 0.8f); },
          [=] (Complex s) { const double a = 1.0 / a12;
                            // This is the exact reciprocal of the boost above: multiplying top and
                            // bottom by a12 squared swaps the boost's numerator and denominator. A
                            // boost followed by the equal cut therefore cancels, and the two Q
                            // values change places.
                            return (a * a * s * s + a * a / 0.8 * wc * s + a * a * wc * wc) / (a * a * s * s + a / 0.7 * wc * s + wc * wc); } },
        { "highShelfBoost", [] (Biquad& f) { f.designHighShelf (12.0f, 1000.0f, 0.7f, 0.8f); },
          [=] (Complex s) { return (a12 * a12 * s * s + a12 / 0.7 * wc * s + wc * wc) / (s * s + wc / 0.8 * s + wc * wc); } },
        { "highShelfCut", [] (Biquad& f) { f.designHighShelf (-12.0f, 1000.0f, 0.7f, 0.8f); },
          [=] (Complex s) { const double a = 1.0 / a12;
                            // Again the reciprocal of the matching boost. At s = 0 the a * a
                            // factors cancel to 1, and for large s the gain tends to a * a, about
                            // 0.25 or -12 dB.
                            return (a * a * s * s + a * a / 0.8 * wc * s + a * a * wc * wc) / (s * s + a / 0.7 * wc * s + a * a * wc * wc); } },
        { "peakBoost", [] (Biquad& f) { f.designPeak (6.0f, 1000.0f, 2.0f); },
          [=] (Complex s) { const double g = std::pow (10.0, 0.3);
                            // At s = j wc the terms s * s and wc * wc cancel, leaving the ratio of
                            // the middle terms, which is g, about 1.995 or 6 dB.
                            return (s * s + g * wc / 2.0 * s + wc * wc) / (s * s + wc / 2.0 * s + wc * wc); } },
        { "peakCut", [] (Biquad& f) { f.designPeak (-6.0f, 1000.0f, 2.0f); },
          [=] (Complex s) { const double g = std::pow (10.0, 0.3);
                            // With g in the denominator instead, the centre gain becomes 1 / g,
                            // about 0.5.
                            return (s * s + wc / 2.0 * s + wc * wc) / (s * s + g * wc / 2.0 * s + wc * wc); } },
        { "dualShelf", [] (Biquad& f) { f.designDualShelf (100.0f, 2.0f, 5000.0f, 0.5f); },
          [] (Complex s) { const double w1 = w (100.0), w2 = w (5000.0);
                           // low boost: pole w1, zero 2 w1; high cut: zero w2, pole 0.5 w2; k = 2 w1 0.5 w2 / (2 w1 w2)
                           return 0.5 * (s + 2.0 * w1) * (s + w2) / ((s + w1) * (s + 0.5 * w2)); } },
        { "bilinear", [] (Biquad& f) { f.designBilinear (0.5, 3000.0, 2.0e7, 1.0, 9000.0, 4.0e7); },
          [] (Complex s) { return (0.5 * s * s + 3000.0 * s + 2.0e7) / (s * s + 9000.0 * s + 4.0e7); } },
    };

    for (double rate : { 44100.0, 96000.0 })
        for (const auto& c : cases)
        {
            Biquad f;
            f.sampleRate = (float) rate;
            c.design (f);

            for (double hz : { 20.0, 100.0, 500.0, 1000.0, 2000.0, 5000.0, 15000.0 })
            {
                const double designed = std::abs (c.prototype (analogPoint (hz, rate)));
                // The tolerance is 0.2 % of the expected gain, with a floor of 2e-5. Without the
                // floor the high-pass at 20 Hz, where the gain is only about 0.0004, would have to
                // match within 8e-7.
                EXPECT_NEAR (digitalGain (f, hz), designed, 2.0e-3 * std::max (designed, 1.0e-2))
                    << c.name << " at " << hz << " Hz, rate " << rate;
            }

            // the block processing realises the same response
            const double processed = measuredGain (f, 1000.0, [] (Biquad& g, float* b) { g.processInPlace (b); });
            EXPECT_NEAR (processed, digitalGain (f, 1000.0), 2.0e-3) << c.name;
        }
}

TEST (Biquad, EndGainsOfTheShapes)
{
    Biquad f;
    f.sampleRate = 44100.0f;

    f.designHighPass (1000.0f, 1.42f);
    // At 0 Hz z1 is 1 and at 22050 Hz it is -1, so these end points reduce to plain and
    // alternating sums of the coefficients.
    EXPECT_NEAR (digitalGain (f, 0.0), 0.0, 1.0e-6);
    EXPECT_NEAR (digitalGain (f, 22050.0), 1.0, 1.0e-5);

    f.designLowPass (1000.0f, 1.42f);
    EXPECT_NEAR (digitalGain (f, 0.0), 1.0, 1.0e-5);
    EXPECT_NEAR (digitalGain (f, 22050.0), 0.0, 1.0e-6);

    f.designLowShelf (12.0f, 200.0f, 0.7f, 0.7f);
    EXPECT_NEAR (digitalGain (f, 0.0), std::pow (10.0, 12.0 / 20.0), 1.0e-3);
    EXPECT_NEAR (digitalGain (f, 22050.0), 1.0, 1.0e-3);

    f.designHighShelf (12.0f, 2000.0f, 0.7f, 0.7f);
    EXPECT_NEAR (digitalGain (f, 0.0), 1.0, 1.0e-3);
    EXPECT_NEAR (digitalGain (f, 22050.0), std::pow (10.0, 12.0 / 20.0), 1.0e-2);

    f.designDualShelf (100.0f, 2.0f, 5000.0f, 0.5f);
    EXPECT_NEAR (digitalGain (f, 0.0), 2.0, 1.0e-3);
    EXPECT_NEAR (digitalGain (f, 22050.0), 0.5, 1.0e-2);
}

TEST (Biquad, UnityCases)
{
    // Exact comparison is intended: with these five values a sample passes through unchanged,
    // which a nearly flat set would not guarantee.
    auto isUnity = [] (const Biquad& f) {
        return f.b0 == 1.0f && f.b1 == 0.0f && f.b2 == 0.0f && f.a1 == 0.0f && f.a2 == 0.0f;
    };

    Biquad f;
    // A peak of 0.005 dB counts as flat while one of 0.02 dB must still act, so the threshold for
    // unity lies between the two.
    f.designPeak (0.005f, 1000.0f, 1.0f);
    EXPECT_TRUE (isUnity (f));
    f.designPeak (0.02f, 1000.0f, 1.0f);
    EXPECT_FALSE (isUnity (f));
    EXPECT_GT (digitalGain (f, 1000.0), 1.0);

    // Loading a low-pass first leaves other coefficients behind, so the check fails if a flat
    // design returns without writing unity. The same step precedes the two cases below.
    f.designLowPass (1000.0f, 1.42f);
    f.designLowShelf (0.0f, 1000.0f, 1.0f, 1.0f);
    EXPECT_TRUE (isUnity (f));

    f.designLowPass (1000.0f, 1.42f);
    f.designHighShelf (0.0f, 1000.0f, 1.0f, 1.0f);
    EXPECT_TRUE (isUnity (f));

    f.designLowPass (1000.0f, 1.42f);
    f.designDualShelf (100.0f, 1.005f, 5000.0f, 0.995f);
    EXPECT_TRUE (isUnity (f));
}

TEST (Biquad, ProcessAndInPlaceAgreeAndKeepStateAcrossBlocks)
{
    Biquad a, b;
    a.sampleRate = b.sampleRate = 48000.0f;
    a.designPeak (9.0f, 3000.0f, 0.7f);
    b.copyCoefficients (a);

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    // one long difference-equation run as the reference (the same float sums, in
    // the same order, so the block form must match it bit for bit)
    std::vector<float> input (32 * 8), reference (input.size());
    for (auto& s : input) s = dist (rng);

    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float y = a.b0 * input[i] + a.b1 * x1 + a.b2 * x2 + a.a1 * y1 + a.a2 * y2;
        reference[i] = y;
        // The older values must move first. Assigning x1 or y1 before x2 or y2 would lose the
        // sample from two steps back.
        x2 = x1; x1 = input[i]; y2 = y1; y1 = y;
    }

    for (size_t blockStart = 0; blockStart < input.size(); blockStart += 32)
    {
        float inPlace[32], out[32];
        // The in-place call overwrites its buffer, so it gets a copy and input stays intact for
        // the other section and the later checks.
        std::copy (input.begin() + (long) blockStart, input.begin() + (long) blockStart + 32, inPlace);
        a.processInPlace (inPlace);
        b.process (out, input.data() + blockStart);

        for (int i = 0; i < 32; ++i)
        {
            EXPECT_EQ (inPlace[i], out[i]);
            EXPECT_EQ (out[i], reference[blockStart + (size_t) i]);
        }
    }

    // After the last block the state must hold the newest input and output, ready for a block that
    // would follow.
    EXPECT_EQ (b.x1, input.back());
    EXPECT_EQ (b.y1, reference.back());

    // reset really clears: output after resetState equals a fresh section's
    Biquad fresh;
    fresh.copyCoefficients (a);
    a.resetState();
    float again[32], first[32];
    std::copy (input.begin(), input.begin() + 32, again);
    std::copy (input.begin(), input.begin() + 32, first);
    a.processInPlace (again);
    fresh.processInPlace (first);

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (again[i], first[i]);
}

namespace
{
    void expectSameState (const Biquad& f, const Biquad& g)
    {
        EXPECT_EQ (f.x1, g.x1);
        EXPECT_EQ (f.x2, g.x2);
        EXPECT_EQ (f.y1, g.y1);
        EXPECT_EQ (f.y2, g.y2);
    }

    void expectSameState (const FirstOrderFilter& f, const FirstOrderFilter& g)
    {
        EXPECT_EQ (f.x1, g.x1);
        EXPECT_EQ (f.y1, g.y1);
    }

    /** Six blocks of seeded noise through the designed pair a, b (a in place) must give
        what two single filters with their coefficients give, and leave the same state;
        runSingle (filter, out, in) runs one block through a single filter. */
    template <typename Filter, typename RunSingle>
    void expectPairEqualsTwoSingles (Filter& a, Filter& b, uint32_t seed, RunSingle&& runSingle)
    {
        // The single filters take over coefficients but start with cleared state, so a and b must
        // arrive designed and not yet run.
        Filter singleA, singleB;
        singleA.copyCoefficients (a);
        singleB.copyCoefficients (b);

        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

        for (int block = 0; block < 6; ++block)
        {
            float left[32], right[32], expectedLeft[32], expectedRight[32], pairRight[32];
            for (auto& s : left) s = dist (rng);
            for (auto& s : right) s = dist (rng);

            // The single filters have to run before the pair, because the pair overwrites left
            // with its own output and would otherwise change their input.
            runSingle (singleA, expectedLeft, left);
            runSingle (singleB, expectedRight, right);
            // One side runs in place and the other into a separate buffer, so both ways of passing
            // buffers are covered in one call.
            Filter::processPair (a, left, left, b, pairRight, right);

            for (int i = 0; i < 32; ++i)
            {
                EXPECT_EQ (left[i], expectedLeft[i]) << block << " " << i;
                EXPECT_EQ (pairRight[i], expectedRight[i]) << block << " " << i;
            }
        }

        expectSameState (a, singleA);
        expectSameState (b, singleB);
    }
}

TEST (Biquad, PairEqualsTwoSingleSectionsAlsoInPlace)
{
    Biquad a, b;
    a.sampleRate = b.sampleRate = 96000.0f;
    a.designLowPass (20000.0f, 1.2f);
    b.designHighShelf (-6.0f, 5000.0f, 0.7f, 0.7f);

    expectPairEqualsTwoSingles (a, b, 4, [] (Biquad& f, float* out, const float* in) { f.process (out, in); });
}

TEST (Biquad, PrewarpPlacesTheDigitalCornerAndIsClampedBelowNyquist)
{
    // a pre-warped first-order low-pass is exactly -3 dB at the requested corner
    FirstOrderFilter lp;
    lp.sampleRate = 44100.0f;
    // The warping is undone in advance: for 10000 Hz at this rate the design must receive about
    // 12.1 kHz, which the bilinear transform then pulls back to 10000 Hz.
    lp.designLowPass (prewarpHz (10000.0f, 44100.0f));
    EXPECT_NEAR (digitalGain (lp, 10000.0), std::sqrt (0.5), 1.0e-4);

    // corners at or beyond 0.45 of the rate are held there, so the result stays finite and positive
    for (float rate : { 11025.0f, 22050.0f, 44100.0f })
    {
        const float atLimit = prewarpHz (0.45f * rate, rate);
        EXPECT_TRUE (std::isfinite (atLimit));
        EXPECT_GT (atLimit, 0.0f);

        for (float hz : { 0.45f * rate, 0.5f * rate, 8000.0f * rate / 11025.0f, 20000.0f, 1.0e6f })
        {
            // The fixed frequencies depend on the rate for their place. At 44100 Hz the limit is
            // 19845 Hz and 20000 Hz is just above it, but adding 48000 Hz would raise the limit to
            // 21600 Hz and this entry would have to be skipped.
            if (hz >= 0.45f * rate)
            {
                EXPECT_EQ (prewarpHz (hz, rate), atLimit) << hz << " at " << rate;
            }
        }

        // a shelf designed from the clamped corner keeps its poles inside the unit circle
        Biquad shelf;
        shelf.sampleRate = rate;
        shelf.designDualShelf (prewarpHz (200.0f, rate), 3.0f, prewarpHz (20000.0f, rate), 2.0f);
        EXPECT_LT (std::fabs (shelf.a2), 1.0f);
        // Together with the check on a2 this is the stability triangle for a second-order section,
        // written for the stored signs: the denominator is 1 - a1 z1 - a2 z1 * z1, hence 1 - a2
        // and not 1 + a2.
        EXPECT_LT (std::fabs (shelf.a1), 1.0f - shelf.a2);
    }

    EXPECT_EQ (prewarpHz (-5.0f, 44100.0f), 0.0f);
}

TEST (FirstOrderFilter, BlockEqualsTheDifferenceEquationBitForBit)
{
    FirstOrderFilter f;
    f.sampleRate = 48000.0f;
    f.designHighShelf (2800.0f, 0.74f);

    std::mt19937 rng (6);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    float x1 = 0.0f, y1 = 0.0f;

    for (int block = 0; block < 4; ++block)
    {
        float b[32], expected[32];

        for (int i = 0; i < 32; ++i)
        {
            b[i] = dist (rng);
            // The expected values are worked out before process runs, since it replaces the inputs
            // in b with its outputs.
            expected[i] = f.b0 * b[i] + f.b1 * x1 + f.a1 * y1;
            x1 = b[i];
            y1 = expected[i];
        }

        f.process (b);

        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (b[i], expected[i]) << block << " " << i;
    }

    EXPECT_EQ (f.x1, x1);
    EXPECT_EQ (f.y1, y1);
}

TEST (FirstOrderFilter, PairEqualsTwoSingleFiltersAlsoInPlace)
{
    FirstOrderFilter a, b;
    a.sampleRate = b.sampleRate = 48000.0f;
    a.designHighPass (40.0f);
    b.designHighShelf (2800.0f, 0.74f);

    expectPairEqualsTwoSingles (a, b, 8, [] (FirstOrderFilter& f, float* out, const float* in)
    {
        // This filter's process has only an in-place form here, so the input is copied to the
        // output buffer and filtered there.
        std::copy (in, in + 32, out);
        f.process (out);
    });
}

TEST (FirstOrderFilter, DesignsAndNyquistMatching)
{
    FirstOrderFilter f;
    f.sampleRate = 44100.0f;

    f.designLowPass (1000.0f);
    // The third argument multiplies s in the denominator, so zero leaves no pole. The low-pass
    // before it gives the coefficients other values that this call has to replace.
    f.bilinear (3.0, 5.0, 0.0, 7.0);       // no pole: unity whatever the rest
    EXPECT_EQ (f.b0, 1.0f);
    EXPECT_EQ (f.b1, 0.0f);
    EXPECT_EQ (f.a1, 0.0f);

    const double wc = w (1000.0);
    f.designHighPass (1000.0f);
    for (double hz : { 50.0, 1000.0, 8000.0 })
        EXPECT_NEAR (digitalGain (f, hz), std::abs (analogPoint (hz, 44100.0) / (analogPoint (hz, 44100.0) + wc)), 1.0e-4);

    f.designLowPass (1000.0f);
    for (double hz : { 50.0, 1000.0, 8000.0 })
        EXPECT_NEAR (digitalGain (f, hz), std::abs (wc / (analogPoint (hz, 44100.0) + wc)), 1.0e-4);

    EXPECT_NEAR (measuredGain (f, 1000.0, [] (FirstOrderFilter& g, float* b) { g.process (b); }),
                 digitalGain (f, 1000.0), 2.0e-3);

    // the tone shelf: DC 1, Nyquist at the prototype's own gain there (about 0.74)
    f.designHighShelf (2800.0f, 0.74f);
    const double wt = w (2800.0), wN = 44100.0 * pi;
    // The prototype is 0.74 (s + wt) / (s + 0.74 wt), taken at the true Nyquist frequency wN. That
    // gives about 0.7427, while a plain bilinear transform sends Nyquist to infinity and would
    // give exactly 0.74.
    const double prototypeAtNyquist = 0.74 * std::sqrt ((wN * wN + wt * wt) / (wN * wN + 0.74 * 0.74 * wt * wt));
    EXPECT_NEAR (digitalGain (f, 0.0), 1.0, 1.0e-4);
    EXPECT_NEAR (digitalGain (f, 22050.0), prototypeAtNyquist, 1.0e-4);
    EXPECT_NEAR (digitalGain (f, 22050.0), 0.74, 0.01);

    f.designHighShelf (2800.0f, 2.0f);
    EXPECT_NEAR (digitalGain (f, 0.0), 1.0, 1.0e-4);
    EXPECT_GT (digitalGain (f, 22050.0), 1.9);

    // every matched shape keeps the prototype's DC gain and its gain at Nyquist;
    // the high-pass shape gives up a little of it (k = 1 - 0.075 p / wN)
    struct { float a, b, c, d; double nyquistScale; } prototypes[] = {
        { 1.0f, 0.0f, 1.0f, 2000.0f, 1.0 - 0.075 * 2000.0 / (44100.0 * pi) },
        { 0.2f, 3000.0f, 1.0f, 1000.0f, 1.0 },   // falling
        { 2.0f, 1000.0f, 1.0f, 3000.0f, 1.0 },   // rising
    };

    for (const auto& p : prototypes)
    {
        f.design (p.a, p.b, p.c, p.d);
        const double pa = (double) p.a, pb = (double) p.b, pc = (double) p.c, pd = (double) p.d;
        // The magnitude of (a s + b) / (c s + d) at s = j wN, times the shape's scale. The falling
        // case goes from 3 at DC to about 0.201 here, and the high-pass scale is about 0.9989.
        const double nyquistGain = p.nyquistScale * std::sqrt ((pa * wN * pa * wN + pb * pb) / (pc * wN * pc * wN + pd * pd));
        EXPECT_NEAR (digitalGain (f, 0.0), pb / pd, 1.0e-4);
        EXPECT_NEAR (digitalGain (f, 22050.0), nyquistGain, 1.0e-4 * nyquistGain + 1.0e-6);
    }
}

TEST (Biquad, FirstOrderPairEqualsTheCascade)
{
    Biquad pair;
    pair.sampleRate = 48000.0f;
    // The eight numbers are two sets of a, b, c, d in the order design takes them, matching the
    // two filters below.
    pair.designFromFirstOrderPair (0.5f, 2000.0f, 1.0f, 1000.0f, 1.0f, 0.0f, 1.0f, 300.0f);

    FirstOrderFilter first, second;
    first.sampleRate = second.sampleRate = 48000.0f;
    first.design (0.5f, 2000.0f, 1.0f, 1000.0f);
    second.design (1.0f, 0.0f, 1.0f, 300.0f);

    // A single 1 followed by zeros makes each output the impulse response, so equal outputs mean
    // the same filter over these 32 samples.
    float a[32] = { 1.0f }, b[32] = { 1.0f };
    pair.processInPlace (a);
    first.process (b);
    second.process (b);

    // Multiplying two first-order sections into one rounds differently from running them in turn,
    // so this comparison allows a small error where the pair tests demand equality.
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR (a[i], b[i], 1.0e-6f) << i;
}
