/*
 * Checks SpacesReverb as a black box: most tests build an instance, write parameters, run it block
 * by block and judge the recorded output, while a few read back delays or the decay filter's
 * response. Parameter writes are followed by at least one processed block before anything is
 * measured, and by a long silent run when smoothed levels must be at rest. Decay tests send a
 * single unit sample through the reverb, optionally band-pass the result, and turn its energy
 * curve into a decay time. They mute the early reflections first, so that the tail alone is
 * measured. Early reflection tests do the opposite and compare the output with a train built from
 * the pattern tables.
 */
#include "engine/algorithms/SpacesReverb.h"

#include "engine/EngineStatics.h"
#include "engine/FirstOrderFilter.h"
#include "engine/algorithms/SpacesPatterns.h"
#include "ReverbTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
    using Index = SpacesReverb::ParameterIndex;

    using reverbtest::StereoSignal;

    // Each caller gets its own instance with no shared state, already prepared and reset in that
    // order. `size` goes to the constructor and is unrelated to the Early Size parameter; the same
    // channel count is passed twice to prepare().
    std::unique_ptr<SpacesReverb> makeReverb (int32_t size, float rate, int32_t channels = 2)
    {
        auto reverb = std::make_unique<SpacesReverb> (size);
        reverb->prepare (rate, channels, channels);
        reverb->reset();
        return reverb;
    }

    /** Runs blocks of silence, so the smoothed levels settle on their targets. */
    void settle (SpacesReverb& reverb, int blocks = 250)
    {
        // The output is thrown away. Tests that only read getters or filter sections afterwards
        // pass blocks = 1, because one processed block is enough for written parameters to take
        // effect there.
        AudioBlock in[2], out[2];

        for (int i = 0; i < blocks; ++i)
            reverb.process (out, in, 0);
    }

    /** Feeds `input` (the same signal on both inputs) and records numSamples of output. */
    StereoSignal run (SpacesReverb& reverb, const std::vector<float>& input, size_t numSamples)
    {
        // Output is collected in whole blocks, so both sides are numSamples rounded up to a
        // multiple of kBlockSize. Callers may index up to numSamples, but must use size() when
        // they need the true length.
        StereoSignal result;
        AudioBlock in[2], out[2];

        for (size_t start = 0; start < numSamples; start += kBlockSize)
        {
            // The test is made on the absolute position, so an input shorter than the recording is
            // padded with zeros, even when it ends in the middle of a block. A one-sample input
            // therefore becomes an impulse followed by silence.
            for (int i = 0; i < kBlockSize; ++i)
                in[0][i] = in[1][i] = start + (size_t) i < input.size() ? input[start + (size_t) i] : 0.0f;

            reverb.process (out, in, 0);
            result.left.insert (result.left.end(), out[0].samples, out[0].samples + kBlockSize);
            result.right.insert (result.right.end(), out[1].samples, out[1].samples + kBlockSize);
        }

        return result;
    }

    StereoSignal impulseResponse (SpacesReverb& reverb, size_t numSamples)
    {
        return run (reverb, { 1.0f }, numSamples);
    }

    /** A band-pass (two cascaded second-order sections, Q 2) in double precision. */
    std::vector<double> bandPass (const std::vector<float>& x, double rate, double centreHz)
    {
        // The middle numerator coefficient is zero and b2 is -b0, which gives no gain at DC and at
        // half the rate, and unity gain at centreHz. At 450 Hz and 44100 Hz, w is 0.0641, alpha
        // 0.0160 and b0 0.0158. The filter leaves the level at the centre alone, so only the slope
        // of the decay matters later.
        const double w = 2.0 * 3.141592653589793 * centreHz / rate;
        const double alpha = std::sin (w) / (2.0 * 2.0);
        const double a0 = 1.0 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;

        std::vector<double> y (x.begin(), x.end());

        for (int pass = 0; pass < 2; ++pass)
        {
            // The state starts from zero for each section. The second pass reads what the first
            // wrote back into y, which is what makes the two sections a cascade.
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

            for (auto& s : y)
            {
                const double in = s;
                const double out = b0 * in + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1; x1 = in; y2 = y1; y1 = out;
                s = out;
            }
        }

        return y;
    }

    /** T60 in seconds from the Schroeder integral of an impulse response: a
        least-squares line through the decay between -5 and -25 dB. */
    double schroederT60 (const std::vector<double>& h, double rate)
    {
        if (h.empty())
            return 0.0;

        // Summing the squares from the end backwards gives, at each index, the energy still to
        // come. That curve never rises, unlike the response itself, so a straight line fits it
        // well, and decay[0] is the total energy used as the 0 dB reference.
        std::vector<double> decay (h.size());
        double sum = 0.0;

        for (size_t i = h.size(); i-- > 0;)
        {
            sum += h[i] * h[i];
            decay[i] = sum;
        }

        const double total = decay[0];
        double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;

        for (size_t i = 0; i < decay.size(); ++i)
        {
            // The level is at most 0 dB and falls with i. Where only exact zeros remain the
            // logarithm is minus infinity, which the range test below drops. Leaving out the first
            // 5 dB avoids the onset, and stopping at -25 dB keeps the cut-off end of the recording
            // out of the fit.
            const double db = 10.0 * std::log10 (decay[i] / total);

            if (db > -5.0 || db < -25.0)
                continue;

            const double t = (double) i / rate;
            sx += t; sy += db; sxx += t * t; sxy += t * db; n += 1.0;
        }

        // This is the least-squares slope in dB per second, which is negative for a decay. A slope
        // of -30 dB/s gives -60 / -30 = 2 s. At least two samples must fall in the fitted range,
        // or the denominator is zero.
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        return -60.0 / slope;
    }

    // Only the left output is used, as in broadbandT60, so results from the two can be compared
    // with each other.
    double bandT60 (const StereoSignal& ir, double rate, double centreHz)
    {
        return schroederT60 (bandPass (ir.left, rate, centreHz), rate);
    }

    double broadbandT60 (const StereoSignal& ir, double rate)
    {
        return schroederT60 (std::vector<double> (ir.left.begin(), ir.left.end()), rate);
    }

    // Sums over the half-open range [from, to). `to` is clamped to the length, and a `from` past
    // the end yields 0.
    double energy (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;

        for (size_t i = from; i < std::min (to, x.size()); ++i)
            sum += (double) x[i] * (double) x[i];

        return sum;
    }

    // The two sections run in series, so their complex responses are multiplied before the
    // magnitude is taken. The result is a linear gain, not dB.
    double decayFilterGain (const SpacesReverb& reverb, double hz, double rate)
    {
        return std::abs (reverb.getDecayFilterSection (0).response (hz, rate)
                       * reverb.getDecayFilterSection (1).response (hz, rate));
    }
}

//==============================================================================
TEST (SpacesReverb, ParameterRows)
{
    // The 31 rows stand in table order, so valid indices run from 0 to 30. Adding a parameter
    // means adding a row here and moving the out-of-table index 31 used further down.
    const reverbtest::ExpectedRow rows[] =
    {
        { "Time", "Sec", 1, 0.01f, 20 },        { "Rev Delay", "Sec", 0, 0, 0.2f },
        { "Predelay", "Sec", 0, 0, 0.1f },      { "Early Level", "dB", 3, -48, 0 },
        { "Reverb Level", "dB", 3, -48, 0 },    { "Early Type", nullptr, 2, 0, 34 },
        { "Early Color", nullptr, 0, -40, 40 }, { "Early Size", nullptr, 2, 0, 2 },
        { "Early Lo Cut", "Hz", 1, 10, 400 },   { "Early Balance", nullptr, 0, -100, 100 },
        { "Rev Diffuse", nullptr, 0, -50, 50 }, { "Lo Cut", "Hz", 1, 20, 200 },
        { "Lo Dump", "dB", 0, -18, 0 },         { "Hi Cut", "Hz", 1, 200, 20000 },
        { "Hi Soften", nullptr, 0, -50, 50 },   { "Lo Decay", "x", 7, 0.05f, 2.5f },
        { "Lo XOver", "Hz", 1, 20, 20000 },     { "Lo Mid Decay", "x", 7, 0.05f, 2.5f },
        { "Mid XOver", "Hz", 1, 20, 20000 },    { "Hi Mid Decay", "x", 7, 0.05f, 2.5f },
        { "Hi XOver", "Hz", 1, 20, 20000 },     { "Hi Decay", "x", 7, 0.05f, 2.5f },
        { "RevMod Type", nullptr, 2, 0, 5 },    { "RevMod Rate", nullptr, 0, -100, 100 },
        { "RevMod Width", nullptr, 0, 0, 200 }, { "SpcMod Type", nullptr, 2, 0, 5 },
        { "SpcMod Rate", nullptr, 0, -100, 100 }, { "SpcMod Width", nullptr, 0, 0, 200 },
        { "Predelay Sync", nullptr, 2, 0, 1 },  { "Predelay BPM", nullptr, 2, 0, 8 },
        { "Reverb Algorithm", nullptr, 2, 0, 3 },
    };

    reverbtest::expectParameterRows (SpacesReverb::parameterTable, rows);

    SpacesReverb reverb (0);
    reverbtest::expectTableInfo (reverb, SpacesReverb::parameterTable, 17);

    // Writes return the other form; out-of-table indices and NaN change nothing.
    EXPECT_FLOAT_EQ (reverb.setParameter (Index::earlyBalanceIndex, 0.0f, 0), 0.5f);
    // The normalised setter hands back the plain value, here the top of the Hi Cut range, while
    // setParameter hands back the normalised one: a width of 100 in 0..200 gives 0.5.
    EXPECT_FLOAT_EQ (reverb.setParameterNormalised (Index::hiCutIndex, 1.0f, 1), 20000.0f);
    EXPECT_FLOAT_EQ (reverb.setParameter (Index::revModWidthIndex, 100.0f, 0), 0.5f);
    EXPECT_EQ (reverb.setParameter (31, 1.0f, 0), 0.0f);
    EXPECT_EQ (reverb.setParameter (-1, 1.0f, 0), 0.0f);
    EXPECT_EQ (reverb.setParameter (Index::timeIndex, std::nanf (""), 0), 0.0f);
}

// Even with both delays at zero the predelay stays at 32 samples, and the reverb offset is Rev
// Delay plus the predelay actually in use. At 44100 Hz, 0.1 s is 4410 samples and 0.2 s is 8820,
// so the offset is 13230.
TEST (SpacesReverb, PredelayAndReverbOffset)
{
    auto reverb = makeReverb (0, 44100.0f);
    settle (*reverb, 1);
    EXPECT_EQ (reverb->getPredelaySamples(), 32);
    EXPECT_EQ (reverb->getReverbOffsetSamples(), 32);

    reverb->setParameter (Index::predelayIndex, 0.1f, 0);
    reverb->setParameter (Index::revDelayIndex, 0.2f, 0);
    settle (*reverb, 1);
    EXPECT_EQ (reverb->getPredelaySamples(), 4410);
    EXPECT_EQ (reverb->getReverbOffsetSamples(), 13230);

    // 2 beats at 20 BPM (6 s) halve to 16537; the reverb offset adds Rev Delay.
    reverb->setParameter (Index::predelaySyncIndex, 1.0f, 0);
    // Six seconds are 264600 samples, halved four times with truncation: 132300, 66150, 33075,
    // 16537. The value 33075 is still too long for the predelay, which brackets its limit from
    // above.
    reverb->setParameter (Index::predelayBpmIndex, 8.0f, 0);
    reverb->setTempo (20.0f);
    settle (*reverb, 1);
    EXPECT_EQ (reverb->getPredelaySamples(), 16537);
    EXPECT_EQ (reverb->getReverbOffsetSamples(), 8820 + 16537);

    reverb->setParameter (Index::predelayBpmIndex, 7.0f, 0);    // 1.5 beats: 4.5 s, 198450 samples
    reverb->setTempo (20.0f);
    settle (*reverb, 1);
    EXPECT_EQ (reverb->getPredelaySamples(), 198450 / 8);
    // The two limits are applied separately. The predelay fits after three halvings, at 24806, but
    // adding 8820 gives 33626, which is too long for the offset. The sum is then halved to 16813
    // while the predelay itself stays as it was.
    EXPECT_EQ (reverb->getReverbOffsetSamples(), (8820 + 198450 / 8) / 2);
}

TEST (SpacesReverb, EarlyReflectionsFollowTheirPattern)
{
    // With the tail off, each side is the pattern's tap train (positions scaled by
    // the rate and the size factor, after the predelay) through the colour filter.
    struct Case { float rate; int32_t size; float predelaySeconds; };
    const Case cases[] = { { 44100.0f, 0, 0.0f }, { 44100.0f, 1, 0.0f }, { 44100.0f, 2, 0.05f },
                           { 48000.0f, 1, 0.02f }, { 88199.0f, 2, 0.1f } };

    for (const auto& c : cases)
    {
        for (int32_t type = 0; type < kNumSpacesPatterns; ++type)
        {
            SCOPED_TRACE (testing::Message() << "rate " << c.rate << " size " << c.size << " type " << type);
            auto reverb = makeReverb (0, c.rate);
            reverb->setParameter (Index::reverbLevelIndex, -1000.0f, 0);
            reverb->setParameter (Index::earlyTypeIndex, (float) type, 0);
            reverb->setParameter (Index::earlySizeIndex, (float) c.size, 0);
            reverb->setParameter (Index::predelayIndex, c.predelaySeconds, 0);
            settle (*reverb);

            const auto& pattern = spacesPatterns[type];
            const float scale = c.size == 0 ? pattern.smallTimeFactor : c.size == 1 ? 1.0f : pattern.largeTimeFactor;
            // Truncates rather than rounds: 0.1 s at 88199 Hz is 8819.9 and becomes 8819. The
            // floor of 32 is the same minimum predelay that PredelayAndReverbOffset checks.
            const int32_t pd = std::max (32, (int32_t) (c.predelaySeconds * c.rate));
            const SpacesTap* taps[2] = { pattern.leftTaps, pattern.rightTaps };
            const int32_t counts[2] = { pattern.numLeftTaps, pattern.numRightTaps };
            const float levels[2] = { pattern.leftLevelDb, pattern.rightLevelDb };

            std::vector<double> expected[2];
            size_t length = 0;

            for (int side = 0; side < 2; ++side)
            {
                for (int32_t i = 0; i < counts[side]; ++i)
                {
                    // Tap positions are counted at 44100 Hz and 4410 is their origin, so a tap at
                    // 4410 lands right on the predelay. At 48000 Hz with scale 1, a tap at 8820
                    // lands 4800 samples after it. The arithmetic is kept in float and truncated,
                    // because a different rounding could move a tap by one sample and fail the
                    // exact comparison below.
                    const auto position = (size_t) (pd + (int32_t) (c.rate * scale * (float) (taps[side][i].position - 4410) / 44100.0f));
                    expected[side].resize (std::max (expected[side].size(), position + 1), 0.0);
                    // Adds instead of assigning, since scaling down can bring two taps onto the
                    // same sample. A tap of gain 1 on a side at -6 dB contributes 0.7 * 0.501 =
                    // 0.351.
                    expected[side][position] += (double) taps[side][i].gain * 0.7 * std::pow (10.0, (double) levels[side] / 20.0);
                }

                // The longer side decides the length for both, and the extra 64 samples let the
                // colour filter ring on after the last tap.
                length = std::max (length, expected[side].size() + 64);
            }

            const auto output = impulseResponse (*reverb, length);

            Biquad colour;
            colour.sampleRate = c.rate;
            const float w = 6.283f * pattern.colourHz;
            // The first four values describe a low-pass with its corner at the pattern's colourHz,
            // the last four a high-pass at 40 Hz. Corners are angular frequencies, hence the
            // factor 6.283.
            colour.designFromFirstOrderPair (0.0f, w, 1.0f, w, 1.0f, 0.0f, 1.0f, 6.283f * 40.0f);

            for (int side = 0; side < 2; ++side)
            {
                const auto& actual = side == 0 ? output.left : output.right;
                expected[side].resize (actual.size(), 0.0);

                // The first arrival lands exactly on the first tap.
                const auto first = (size_t) (std::find_if (actual.begin(), actual.end(), [] (float x) { return x != 0.0f; }) - actual.begin());
                const auto firstExpected = (size_t) (std::find_if (expected[side].begin(), expected[side].end(), [] (double x) { return x != 0.0; }) - expected[side].begin());
                EXPECT_EQ (first, firstExpected) << "side " << side;

                // The whole train, through the colour filter.
                double x1 = 0, x2 = 0, y1 = 0, y2 = 0, worst = 0, peak = 0;

                for (size_t n = 0; n < actual.size(); ++n)
                {
                    const double x = expected[side][n];
                    // Here the feedback terms are added, whereas bandPass subtracts them: Biquad
                    // stores a1 and a2 with the opposite sign. The recursion runs in double, so
                    // the reference adds hardly any rounding error of its own.
                    const double y = (double) colour.b0 * x + (double) colour.b1 * x1 + (double) colour.b2 * x2
                                   + (double) colour.a1 * y1 + (double) colour.a2 * y2;
                    x2 = x1; x1 = x; y2 = y1; y1 = y;
                    worst = std::max (worst, std::fabs (y - (double) actual[n]));
                    peak = std::max (peak, std::fabs (y));
                }

                // The limit is relative to the loudest expected sample, so quiet and loud patterns
                // are judged alike. 5e-5 is about -86 dB.
                EXPECT_LT (worst, 5e-5 * peak) << "side " << side;
            }
        }
    }
}

TEST (SpacesReverb, EarlyBalanceAndLevels)
{
    auto centre = makeReverb (0, 44100.0f);
    auto left = makeReverb (0, 44100.0f);
    auto silent = makeReverb (0, 44100.0f);

    for (auto* r : { centre.get(), left.get(), silent.get() })
    {
        r->setParameter (Index::reverbLevelIndex, -1000.0f, 0);
        r->setParameter (Index::earlyTypeIndex, 22.0f, 0);
    }

    left->setParameter (Index::earlyBalanceIndex, -100.0f, 0);
    // -1000 lies far below the row's minimum of -48 dB. The exact zeros expected later require the
    // bottom of the range to mean off, since -48 dB would still let 0.004 of the signal through.
    silent->setParameter (Index::earlyLevelIndex, -1000.0f, 0);

    for (auto* r : { centre.get(), left.get(), silent.get() })
        settle (*r);

    const auto c = impulseResponse (*centre, 6000);
    const auto l = impulseResponse (*left, 6000);
    const auto s = impulseResponse (*silent, 6000);

    // The comparison uses magnitudes but the element keeps its sign, so fabs is applied wherever
    // the peak is used. The check after it makes sure there is a signal at all; with a silent
    // output every comparison in the loop would hold trivially.
    const float peak = *std::max_element (c.left.begin(), c.left.end(), [] (float a, float b) { return std::fabs (a) < std::fabs (b); });
    EXPECT_GT (std::fabs (peak), 1e-3f);

    for (size_t i = 0; i < 6000; ++i)
    {
        // Turning the balance fully left raises the left by the square root of 2 over the centre
        // setting and mutes the right completely, as in an equal-power pan scaled to unity in the
        // middle.
        EXPECT_NEAR (l.left[i], 1.414214f * c.left[i], 1e-5f * std::fabs (peak));
        EXPECT_EQ (l.right[i], 0.0f);
        EXPECT_EQ (s.left[i], 0.0f);
        EXPECT_EQ (s.right[i], 0.0f);
    }
}

TEST (SpacesReverb, DecayGrowsWithTime)
{
    double previous = 0.0;

    for (float seconds : { 0.5f, 1.0f, 2.0f, 4.0f })
    {
        auto reverb = makeReverb (0, 44100.0f);
        reverb->setParameter (Index::timeIndex, seconds, 0);
        reverb->setParameter (Index::earlyLevelIndex, -1000.0f, 0);
        settle (*reverb);

        // Recording three times the set Time keeps the cut-off end far below the -25 dB where the
        // fit stops.
        const auto t60 = broadbandT60 (impulseResponse (*reverb, (size_t) (44100 * 3 * seconds)), 44100.0);

        if (previous > 0.0)
        {
            // Time doubles at each step, so the ideal ratio is 2. The first pass has nothing to
            // compare with and only stores its value.
            EXPECT_GT (t60 / previous, 1.7) << seconds << " s";
            EXPECT_LT (t60 / previous, 2.3) << seconds << " s";
        }

        previous = t60;
    }
}

TEST (SpacesReverb, EachBandFollowsItsDecay)
{
    // Crossovers 200, 1000 and 4000 Hz; each band measured well inside its range.
    const int32_t bandRows[4] = { Index::loDecayIndex, Index::loMidDecayIndex, Index::hiMidDecayIndex, Index::hiDecayIndex };
    const double centres[4] = { 70.0, 450.0, 2000.0, 9000.0 };
    constexpr double rate = 44100.0;

    // Returns the decay time at all four centres after changing one band's multiplier. A band of
    // -1 changes none and gives the reference, and `multiplier` is then ignored. Hi Soften at -50
    // moves the soften corner as high as it goes, so the high band's own multiplier can show.
    auto measure = [&] (int32_t size, int band, float multiplier)
    {
        auto reverb = makeReverb (size, (float) rate);
        reverb->setParameter (Index::timeIndex, 1.5f, 0);
        reverb->setParameter (Index::earlyLevelIndex, -1000.0f, 0);
        reverb->setParameter (Index::hiSoftenIndex, -50.0f, 0);

        if (band >= 0)
            reverb->setParameter (bandRows[band], multiplier, 0);

        settle (*reverb);
        const auto ir = impulseResponse (*reverb, (size_t) (rate * 4.0));
        std::vector<double> t60;

        for (double hz : centres)
            t60.push_back (bandT60 (ir, rate, hz));

        return t60;
    };

    for (int32_t size : { 0, 1 })
    {
        const auto flat = measure (size, -1, 1.0f);

        for (int band = 0; band < 4; ++band)
        {
            SCOPED_TRACE (testing::Message() << "size " << size << " band " << band);
            const auto longer = measure (size, band, 2.0f);
            const auto shorter = measure (size, band, 0.5f);

            // The soften low-pass and the neighbouring bands' skirts also act on
            // every band, so a doubled band time lengthens the measured decay by less.
            EXPECT_GT (longer[(size_t) band] / flat[(size_t) band], 1.4);
            EXPECT_LT (shorter[(size_t) band] / flat[(size_t) band], 0.65);

            // Bands two away hardly move.
            for (int other = 0; other < 4; ++other)
            {
                // Skips the band itself and its direct neighbours, whose skirts overlap it. For
                // band 0 this leaves bands 2 and 3, for band 1 only band 3.
                if (std::abs (other - band) < 2)
                    continue;

                EXPECT_NEAR (longer[(size_t) other] / flat[(size_t) other], 1.0, 0.12) << "band " << other;
                EXPECT_NEAR (shorter[(size_t) other] / flat[(size_t) other], 1.0, 0.12) << "band " << other;
            }
        }
    }
}

// "Hi Soften" moves the corner of the loops' soften low-pass from 24000 Hz down
// to 3000 Hz: the high band dies away sooner, the low band much as before.
TEST (SpacesReverb, HiSoftenShortensTheHighBand)
{
    constexpr double rate = 44100.0;

    auto measure = [&] (float soften)
    {
        auto reverb = makeReverb (0, (float) rate);
        reverb->setParameter (Index::timeIndex, 1.5f, 0);
        reverb->setParameter (Index::earlyLevelIndex, -1000.0f, 0);
        settle (*reverb);

        // (on its own: a decay written with it would redesign the loops anyway)
        reverb->setParameter (Index::hiSoftenIndex, soften, 0);
        // A single block must be enough for the new corner to reach the loops, because the impulse
        // follows at once.
        settle (*reverb, 1);

        const auto ir = impulseResponse (*reverb, (size_t) (rate * 4.0));
        // Low band first, high band second; the structured bindings below rely on this order.
        return std::pair { bandT60 (ir, rate, 70.0), bandT60 (ir, rate, 9000.0) };
    };

    const auto [openLow, openHigh] = measure (-50.0f);
    const auto [softLow, softHigh] = measure (50.0f);

    EXPECT_LT (softHigh / openHigh, 0.7) << "high band " << openHigh << " s, softened " << softHigh << " s";
    EXPECT_NEAR (softLow / openLow, 1.0, 0.1) << "low band " << openLow << " s, softened " << softLow << " s";
}

TEST (SpacesReverb, DecayTimeDoesNotDependOnTheRate)
{
    // Gains taken per pass at the internal rate would lengthen the decay by the
    // rate ratio (8.8 % at 48000 Hz, twice as long at 88200 Hz).
    for (int32_t size : { 0, 1 })
    {
        const float rates[] = { 44100.0f, 48000.0f, 88199.0f };
        double t60[3];

        for (int i = 0; i < 3; ++i)
        {
            auto reverb = makeReverb (size, rates[i]);
            reverb->setParameter (Index::timeIndex, 2.0f, 0);
            reverb->setParameter (Index::earlyLevelIndex, -1000.0f, 0);
            settle (*reverb);
            t60[i] = broadbandT60 (impulseResponse (*reverb, (size_t) (rates[i] * 4.0f)), (double) rates[i]);
        }

        // The tolerances sit well inside the errors they guard against: 3 % against a rate ratio
        // of 1.088, and 5 % against a ratio of 2.
        EXPECT_NEAR (t60[1] / t60[0], 1.0, 0.03) << "size " << size;
        EXPECT_NEAR (t60[2] / t60[0], 1.0, 0.05) << "size " << size;
    }
}

TEST (SpacesReverb, CrossoversAreKeptApart)
{
    auto moved = makeReverb (0, 44100.0f);
    auto reference = makeReverb (0, 44100.0f);

    moved->setParameter (Index::loXOverIndex, 500.0f, 0);
    // Each crossover is kept at least 1 % above the one below it: 500 * 1.01 = 505, then 505 *
    // 1.01 = 510.05. The reference is given these results directly, so both filters should have
    // the same response.
    moved->setParameter (Index::midXOverIndex, 100.0f, 0);      // below Lo XOver: moved to 505 Hz
    moved->setParameter (Index::hiXOverIndex, 20.0f, 0);        // then to 510.05 Hz
    moved->setParameter (Index::loDecayIndex, 2.0f, 0);
    reference->setParameter (Index::loXOverIndex, 500.0f, 0);
    reference->setParameter (Index::midXOverIndex, 505.0f, 0);
    reference->setParameter (Index::hiXOverIndex, 510.05f, 0);
    reference->setParameter (Index::loDecayIndex, 2.0f, 0);
    settle (*moved, 1);
    settle (*reference, 1);

    for (double hz : { 0.0, 100.0, 505.0, 2000.0, 15000.0 })
        EXPECT_NEAR (decayFilterGain (*moved, hz, 44100.0), decayFilterGain (*reference, hz, 44100.0), 1e-4) << hz;
}

TEST (SpacesReverb, FiniteAndDecayingAtExtremeSettings)
{
    struct Setting { int32_t index; float value; };
    using Corner = std::vector<Setting>;

    // Each corner pushes several parameters to their limits together. Time multiplied by a band's
    // decay runs from 0.01 * 0.05 = 0.5 ms to 20 * 2.5 = 50 s. Two corners alternate 50 s and 1 s
    // between neighbouring bands with all crossovers crowded at one end of their range, which at
    // the low rates puts 20000 Hz above half the rate.
    const std::vector<Corner> corners =
    {
        { { Index::timeIndex, 0.06f }, { Index::hiDecayIndex, 0.05f } },
        { { Index::timeIndex, 0.01f }, { Index::loDecayIndex, 0.05f }, { Index::loMidDecayIndex, 0.05f },
          { Index::hiMidDecayIndex, 0.05f }, { Index::hiDecayIndex, 0.05f } },
        { { Index::timeIndex, 20.0f }, { Index::loDecayIndex, 2.5f }, { Index::loMidDecayIndex, 2.5f },
          { Index::hiMidDecayIndex, 2.5f }, { Index::hiDecayIndex, 2.5f }, { Index::hiSoftenIndex, -50.0f } },
        { { Index::timeIndex, 20.0f }, { Index::loDecayIndex, 2.5f }, { Index::loMidDecayIndex, 0.05f },
          { Index::hiMidDecayIndex, 2.5f }, { Index::hiDecayIndex, 0.05f },
          { Index::loXOverIndex, 20.0f }, { Index::midXOverIndex, 20.0f }, { Index::hiXOverIndex, 20.0f } },
        { { Index::timeIndex, 20.0f }, { Index::loDecayIndex, 0.05f }, { Index::loMidDecayIndex, 2.5f },
          { Index::hiMidDecayIndex, 0.05f }, { Index::hiDecayIndex, 2.5f }, { Index::hiSoftenIndex, -50.0f },
          { Index::loXOverIndex, 20000.0f }, { Index::midXOverIndex, 20000.0f }, { Index::hiXOverIndex, 20000.0f } },
        { { Index::timeIndex, 8.0f }, { Index::hiCutIndex, 20000.0f }, { Index::loDumpIndex, -18.0f },
          { Index::loCutIndex, 200.0f }, { Index::revDiffuseIndex, 50.0f }, { Index::reverbAlgorithmIndex, 2.0f },
          { Index::earlyTypeIndex, 3.0f }, { Index::earlySizeIndex, 2.0f }, { Index::earlyColorIndex, 40.0f },
          { Index::earlyLoCutIndex, 400.0f }, { Index::predelayIndex, 0.1f }, { Index::revDelayIndex, 0.2f } },
        { { Index::timeIndex, 20.0f }, { Index::hiSoftenIndex, 50.0f }, { Index::revDiffuseIndex, -50.0f },
          { Index::hiCutIndex, 200.0f }, { Index::earlyLoCutIndex, 10.0f }, { Index::earlyColorIndex, -40.0f },
          { Index::reverbAlgorithmIndex, 3.0f } },
    };

    // Internal rates the engine reaches from host rates 11025..192000 (it halves
    // from 88200 Hz and quarters from 176400 Hz, so the highest is just below 88200).
    const float rates[] = { 11025.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88199.0f };

    // One generator with a fixed seed serves all combinations, so runs repeat, but each burst
    // depends on those drawn before it. Adding or reordering corners, rates or sizes changes the
    // noise of the later cases.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int32_t size : { 0, 1 })
    {
        for (float rate : rates)
        {
            for (size_t c = 0; c < corners.size(); ++c)
            {
                SCOPED_TRACE (testing::Message() << "size " << size << " rate " << rate << " corner " << c);
                auto reverb = makeReverb (size, rate);

                for (const auto& s : corners[c])
                    reverb->setParameter (s.index, s.value, 0);

                settle (*reverb, 1);

                // The loop filter never amplifies.
                for (double hz = 0.0; hz < 0.5 * (double) rate; hz += 0.5 * (double) rate / 400.0)
                    ASSERT_LT (decayFilterGain (*reverb, hz, (double) rate), 0.999) << hz << " Hz";

                // 50 ms of noise, 2205 samples at 44100 Hz, over well before the first energy
                // window opens at 0.25 s.
                std::vector<float> burst ((size_t) (0.05f * rate));

                for (auto& x : burst)
                    x = noise (random);

                const auto length = (size_t) (2.5f * rate);
                const auto out = run (*reverb, burst, length);

                for (size_t i = 0; i < length; ++i)
                    ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;

                const auto window = (size_t) (0.25f * rate);
                // Compares 0.25..0.5 s with the last quarter of the 2.5 s recording, 2 s later.
                // Even a 50 s decay loses 2.4 dB in that time, leaving 0.58 of the energy, under
                // the limit of 0.8. The tiny constant lets a case pass when both windows are
                // entirely silent, where a strict comparison of zeros would fail.
                const auto early = energy (out.left, window, 2 * window) + energy (out.right, window, 2 * window);
                const auto late = energy (out.left, length - window, length) + energy (out.right, length - window, length);
                EXPECT_LT (late, 0.8 * early + 1e-20);
            }
        }
    }
}

TEST (SpacesReverb, ResetClearsEverything)
{
    // Both instances share size, rate and default parameters, so their history is the only thing
    // that sets them apart. The noise lasts one second at this rate.
    auto used = makeReverb (1, 48000.0f);
    auto fresh = makeReverb (1, 48000.0f);
    const auto noise = reverbtest::seededNoise (48000, 3, 1.0f);
    reverbtest::expectResetReallyClears (*used, *fresh, { noise, noise }, { { 1.0f }, { 1.0f } }, 20000);
}

TEST (SpacesReverb, OneChannelTakesTheLeftAndLeavesTheRightAlone)
{
    auto mono = makeReverb (0, 44100.0f, 1);
    auto stereo = makeReverb (0, 44100.0f, 2);
    AudioBlock in[2], monoOut[2], stereoOut[2];

    std::mt19937 random (11);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (int block = 0; block < 400; ++block)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            // Ten blocks of noise and then silence, so most of the 400 comparisons fall on the
            // decaying tail, where a small difference inside the loops would have time to show.
            in[0][i] = block < 10 ? value (random) : 0.0f;
            in[1][i] = in[0][i];
            // A marker written afresh before every block. Finding it intact afterwards shows that
            // the one-channel instance did not write to the right output, not even zeros.
            monoOut[1][i] = 7.0f;
        }

        mono->process (monoOut, in, 0);
        stereo->process (stereoOut, in, 0);

        for (int i = 0; i < kBlockSize; ++i)
        {
            // Equality is exact: with the same signal on both inputs, the one-channel path must
            // compute the left output just as the two-channel path does.
            ASSERT_EQ (monoOut[0][i], stereoOut[0][i]);
            ASSERT_EQ (monoOut[1][i], 7.0f);
        }
    }
}
