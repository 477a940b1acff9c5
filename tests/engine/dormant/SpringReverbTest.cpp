/*
 * Checks a spring reverb from its stored responses up to the complete module, followed by the
 * delay, shaper and coefficient bank on their own. The spring tests write parameters, run silent
 * blocks and compare taps, shelves and plates with static laws or with a separately configured
 * PlateReverb. A change of response follows a fixed sequence: it is loaded into the convolver pair
 * not heard, the output fades out, the pairs swap and the output fades in. Meters hold a peak
 * until they are read, so several tests read once just to clear them.
 */
#include "engine/dormant/FourLaneCoefficients.h"
#include "engine/dormant/MultiTapDelay.h"
#include "engine/dormant/SpringResponses.h"
#include "engine/dormant/SpringReverb.h"
#include "engine/dormant/Waveshaper.h"

#include "dormant/DormantTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
    std::unique_ptr<SpringReverb> makeSpring (float rate)
    {
        auto spring = std::make_unique<SpringReverb>();
        spring->prepare (rate, 2, 2);
        return spring;
    }

    /** A 1 kHz sine of the given amplitude in both inputs for numBlocks blocks. */
    reverbtest::StereoSignal runSine (SpringReverb& spring, int numBlocks, float amplitude, float rate)
    {
        // The phase runs on across blocks through b * 32 + i but starts at zero again with each
        // call. At 44100 Hz a period is 44.1 samples, longer than one block, so a peak reading
        // needs several blocks.
        return reverbtest::run (spring, numBlocks, [&] (int b, AudioBlock& l, AudioBlock& r)
        {
            for (int i = 0; i < 32; ++i)
                l[i] = r[i] = amplitude * std::sin (6.2831853f * 1000.0f * (float) (b * 32 + i) / rate);
        });
    }
}

TEST (SpringResponses, KeepTheirTellingValues)
{
    // Position and size of the largest sample plus the total energy serve as a fingerprint of each
    // response, so a table that is shifted, rescaled or swapped with another is noticed.
    struct Expected { int peakAt; float peak; double sumOfSquares; };
    const Expected expected[3] = { { 49, 0.348f, 20.1 }, { 52, 0.95f, 34.6 }, { 427, 0.40f, 36.3 } };

    for (int m = 0; m < numSpringModels; ++m)
    {
        SCOPED_TRACE ("model " + std::to_string (m));
        const float* r = springResponse (m);
        // Compares magnitudes, since the largest excursion may be negative. The result is a
        // pointer, and its distance from r is the sample index.
        const auto* largest = std::max_element (r, r + springResponseLength,
                                                [] (float a, float b) { return std::fabs (a) < std::fabs (b); });
        EXPECT_EQ (largest - r, expected[m].peakAt);
        EXPECT_NEAR (std::fabs (*largest), expected[m].peak, 5.0e-4f);

        double sum = 0.0, first = 0.0, last = 0.0;

        for (int n = 0; n < springResponseLength; ++n)
        {
            const double s = (double) r[n] * (double) r[n];
            // Summed in double so that rounding over the whole response stays far below the 0.05
            // tolerance.
            sum += s;
            if (n < 1024) first += s;
            if (n >= springResponseLength - 1024) last += s;
        }

        EXPECT_NEAR (sum, expected[m].sumOfSquares, 0.05);
        // Square root of the mean over 1024 samples, an RMS level: the response starts near 0.1
        // and still has 0.02 to 0.03 at its end.
        EXPECT_GE (std::sqrt (first / 1024.0), 0.09);
        EXPECT_LE (std::sqrt (first / 1024.0), 0.13);
        EXPECT_GE (std::sqrt (last / 1024.0), 0.02);     // no fade to zero
        EXPECT_LE (std::sqrt (last / 1024.0), 0.03);
    }

    // The pointers are compared, not the contents: a model number past the end is held at the last
    // model.
    EXPECT_EQ (springResponse (7), springResponse (2));
}

TEST (SpringReverb, DriveAndMixLaws)
{
    EXPECT_FLOAT_EQ (SpringReverb::driveGainOf (0.0f), 1.0f);
    // Full drive is 14 dB, 10^(14 / 20) = 5.0119.
    EXPECT_NEAR (SpringReverb::driveGainOf (1.0f), 5.0119f, 1.0e-3f);
    EXPECT_FLOAT_EQ (SpringReverb::wetGainOf (1.0f, 1.0f), 0.15f);
    EXPECT_NEAR (SpringReverb::wetGainOf (1.0f, SpringReverb::driveGainOf (1.0f)), 0.15f / 2.2387f, 1.0e-4f);
    // The wet gain is 0.15 x mix / sqrt (drive gain), which takes back part of the level that
    // drive adds: 0.15 x 0.5 / sqrt (4) = 0.0375.
    EXPECT_FLOAT_EQ (SpringReverb::wetGainOf (0.5f, 4.0f), 0.0375f);

    // the driven input as the meter sees it: input peak x drive gain
    for (float drivePercent : { 0.0f, 50.0f, 100.0f })
    {
        auto spring = makeSpring (44100.0f);
        spring->setParameter (SpringReverb::driveRow, drivePercent, 0);
        runSine (*spring, 300, 0.1f, 44100.0f);
        // Clears channel 0's peak from the settling run, so the next ten blocks are measured
        // alone.
        spring->getMeterLevel (0);
        runSine (*spring, 10, 0.1f, 44100.0f);
        const float expectedDb = 20.0f * std::log10 (0.1f * SpringReverb::driveGainOf (drivePercent / 100.0f));
        EXPECT_NEAR (spring->getMeterLevel (0), expectedDb, 0.05f) << drivePercent;
        // The clearing read above covered channel 0 only, so this peak spans the settling blocks
        // too. It can match only if the drive gain does not overshoot on its way to the target.
        EXPECT_NEAR (spring->getMeterLevel (5), expectedDb, 0.05f) << drivePercent;     // channel 1
    }

    // Mix 0 silences the output
    auto spring = makeSpring (44100.0f);
    spring->setParameter (SpringReverb::mixRow, 0.0f, 0);
    reverbtest::settle (*spring, 400);
    const auto out = runSine (*spring, 50, 0.5f, 44100.0f);
    // Exactly zero, not just quiet: the mix glide has to end on its target and not merely come
    // near it.
    EXPECT_EQ (reverbtest::peak (out), 0.0f);
}

TEST (SpringReverb, TimeSetsThePlatesTimeAndWet)
{
    // The wet amount is flat at 30 up to 0.7 and then rises by 30 per unit: 30 + 30 x 0.15 = 34.5
    // at 0.85, and 39 at 1.
    EXPECT_EQ (SpringReverb::plateWetOf (0.0f), 30.0f);
    EXPECT_EQ (SpringReverb::plateWetOf (0.7f), 30.0f);
    EXPECT_NEAR (SpringReverb::plateWetOf (0.85f), 34.5f, 1.0e-5f);
    EXPECT_NEAR (SpringReverb::plateWetOf (1.0f), 39.0f, 1.0e-5f);

    for (float seconds : { 2.0f, 3.5f, 6.0f })
    {
        auto spring = makeSpring (44100.0f);
        spring->setParameter (SpringReverb::timeRow, seconds, 0);
        reverbtest::runSilence (*spring, 2);

        PlateReverb reference (0);
        // One channel is enough for the reference, because the spring runs a separate plate for
        // each of its channels.
        reference.prepare (44100.0f, 1, 1);
        reference.setParameter (PlateReverb::sizeParameter, 100.0f, 0);
        reference.setParameter (PlateReverb::highParameter, 0.65f, 0);
        reference.setParameter (PlateReverb::lowParameter, 1.0f, 0);
        reference.setParameter (PlateReverb::lowFreqParameter, 120.0f, 0);
        reference.setParameter (PlateReverb::highFreqParameter, 3160.0f, 0);
        // The spring's Time goes to the plate in seconds without conversion, so the same number is
        // written to both.
        reference.setParameter (PlateReverb::timeParameter, seconds, 0);
        reverbtest::runSilence (reference, 2);

        // Compared exactly, as equal settings at an equal rate must lead to the same arithmetic.
        // Both plates are sampled across the three checks.
        EXPECT_EQ (spring->getPlate (0).getDecayGains().crossFeedGain, reference.getDecayGains().crossFeedGain) << seconds;
        EXPECT_EQ (spring->getPlate (1).getDecayGains().highGain, reference.getDecayGains().highGain) << seconds;
        EXPECT_EQ (spring->getPlate (0).getShelf().b0, reference.getShelf().b0) << seconds;
    }
}

TEST (SpringReverb, EchoTapsFollowModelRateAndBoingy)
{
    const auto taps0 = SpringReverb::tapsFor (0, 0.5f, 44100.0f);
    EXPECT_EQ (taps0.positions[0], 4383);
    EXPECT_EQ (taps0.positions[9], 35381);

    const auto taps2 = SpringReverb::tapsFor (2, 0.5f, 192000.0f);
    EXPECT_EQ (taps2.positions[9], 167481);
    // A tap is held at the ring size less one block of 32. If the longest tap did not fit at 192
    // kHz it would be moved to an earlier time without any error.
    EXPECT_LE (taps2.positions[9] + 32, SpringReverb::echoRingSamples);

    // Names count taps from 1 while getTapGain counts from 0, so tap5 is checked at index 4. With
    // the d, s and e noted beside each case, the gains are 0.33 + 0.05 d, 0.14 s, 0.06 e and 0.05
    // e for the last two. Boingy 0.9 gives 0.33 + 0.04 = 0.37, 0.14 x 1.2 = 0.168, 0.03 and 0.025.
    struct Case { float boingy; float tap1, tap5, tap8, tap9, tap10; };
    const Case cases[] = {
        { 0.5f, 0.33f, 0.07f, 0.0f, 0.0f, 0.0f },       // d 0, s 0.5, e 0
        { 1.0f, 0.38f, 0.196f, 0.06f, 0.05f, 0.05f },   // d 1, s 1.4, e 1
        { 0.0f, 0.28f, 0.0f, 0.0f, 0.0f, 0.0f },        // d -1, s 0
        { 0.9f, 0.37f, 0.168f, 0.03f, 0.025f, 0.025f }, // d 0.8, s 1.2, e 0.5
    };

    for (const auto& c : cases)
    {
        auto spring = makeSpring (44100.0f);
        spring->setParameter (SpringReverb::boingyRow, c.boingy * 100.0f, 0);
        reverbtest::runSilence (*spring, 1);
        const auto& echo = spring->getEchoDelay (1);
        ASSERT_EQ (echo.getNumTaps(), 10);
        EXPECT_NEAR (echo.getTapGain (0), c.tap1, 1.0e-6f) << c.boingy;
        EXPECT_NEAR (echo.getTapGain (4), c.tap5, 1.0e-6f) << c.boingy;
        EXPECT_NEAR (echo.getTapGain (7), c.tap8, 1.0e-6f) << c.boingy;
        EXPECT_NEAR (echo.getTapGain (8), c.tap9, 1.0e-6f) << c.boingy;
        EXPECT_NEAR (echo.getTapGain (9), c.tap10, 1.0e-6f) << c.boingy;
        // Boingy moves the gains but not this position, which is the same 4383 samples in all four
        // cases.
        EXPECT_EQ (echo.getTapPosition (0), 4383);
    }

    // model 1 has its own pattern and gains
    auto spring = makeSpring (48000.0f);
    spring->setParameter (SpringReverb::modelRow, 1.0f, 0);
    spring->setParameter (SpringReverb::boingyRow, 50.0f, 0);
    reverbtest::runSilence (*spring, 1);
    // 48000 x 0.1225 = 5880 samples, where model 0 has its first tap near 0.0994 s.
    EXPECT_EQ (spring->getEchoDelay (0).getTapPosition (0), (int32_t) (48000.0f * 0.1225f));
    EXPECT_NEAR (spring->getEchoDelay (0).getTapGain (1), 0.27f, 1.0e-6f);
    EXPECT_NEAR (spring->getEchoDelay (0).getTapGain (4), 0.05f, 1.0e-6f);
}

TEST (SpringReverb, AResponseReloadFadesOutSwapsAndFadesIn)
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        auto spring = makeSpring (rate);
        reverbtest::runSilence (*spring, 5);
        ASSERT_EQ (spring->getFadeState(), SpringReverb::fadeIdle);
        // The index of the pair now heard; a swap shows up as a change of this value.
        const int32_t before = spring->getActivePair();

        spring->setParameter (SpringReverb::tensionRow, 1.25f, 0);
        // Checked before a block is processed: the write itself loads the silent pair, and the
        // fade that follows just makes it audible.
        EXPECT_FLOAT_EQ (spring->getConvolver (1 - before, 0).getSpeed(), 1.25f);
        EXPECT_FLOAT_EQ (spring->getConvolver (before, 0).getSpeed(), 1.0f);     // the pair heard keeps its response

        // each half takes 32/441 s: about 100 blocks at 44100 Hz, whatever the rate in time
        const int halfBlocks = (int) std::ceil (rate / 441.0f);
        int swappedAt = -1, idleAt = -1;

        // The limit of three halves ends the loop if the fade stalls; swappedAt or idleAt then
        // stays at -1 and the checks below fail. At 96000 Hz one half is ceil (217.7) = 218
        // blocks.
        for (int b = 1; b <= 3 * halfBlocks && idleAt < 0; ++b)
        {
            reverbtest::runSilence (*spring, 1);

            if (swappedAt < 0 && spring->getActivePair() != before)
                swappedAt = b;

            // Idle counts only after the swap, so a state that has not yet left idle cannot be
            // taken for the end of the fade.
            if (swappedAt > 0 && spring->getFadeState() == SpringReverb::fadeIdle)
                idleAt = b;
        }

        // One block of tolerance, because state is sampled at block ends and the fade need not end
        // on such a boundary.
        EXPECT_NEAR (swappedAt, halfBlocks, 1);
        EXPECT_NEAR (idleAt - swappedAt, halfBlocks, 1);
        EXPECT_EQ (spring->getFadeGain(), 1.0f);

        // a model change during the fade-in starts a new fade-out from the present gain
        spring->setParameter (SpringReverb::modelRow, 2.0f, 0);
        // Long enough to finish the fade-out, swap and get ten blocks into the fade-in, so the
        // next write arrives while the gain is rising.
        reverbtest::runSilence (*spring, halfBlocks + 10);
        spring->setParameter (SpringReverb::modelRow, 1.0f, 0);
        const float gainThen = spring->getFadeGain();
        reverbtest::runSilence (*spring, 1);
        EXPECT_EQ (spring->getFadeState(), SpringReverb::fadeOut);
        // The gain has to go down from where it was. A fade-out that started again from 1 would
        // make the output jump, and a change that waited for the fade-in to end would let it rise.
        EXPECT_LT (spring->getFadeGain(), gainThen);
    }
}

TEST (SpringReverb, PlatesTakeTheSpringSettings)
{
    auto spring = makeSpring (44100.0f);
    reverbtest::runSilence (*spring, 4);

    PlateReverb reference (0);
    reference.prepare (44100.0f, 1, 1);
    // The full set of plate values the spring is expected to apply by itself. Time 3 is included
    // although the spring's Time is never written here, so the decay comparison also pins the
    // spring's default.
    const std::pair<int32_t, float> settings[] = {
        { PlateReverb::sizeParameter, 100.0f }, { PlateReverb::diffusionParameter, 0.0f },
        { PlateReverb::shapeParameter, 77.8f }, { PlateReverb::highParameter, 0.65f },
        { PlateReverb::lowParameter, 1.0f }, { PlateReverb::lowFreqParameter, 120.0f },
        { PlateReverb::highFreqParameter, 3160.0f }, { PlateReverb::motionParameter, 30.0f },
        { PlateReverb::rtHcParameter, 3400.0f }, { PlateReverb::dryParameter, 100.0f },
        { PlateReverb::predelayParameter, 0.001f }, { PlateReverb::regenParameter, 0.0f },
        { PlateReverb::predelaySyncParameter, 0.0f }, { PlateReverb::predelayBpmParameter, 0.0f },
        { PlateReverb::mixOffsetParameter, 0.0f }, { PlateReverb::timeParameter, 3.0f },
        { PlateReverb::wetParameter, 30.0f },
    };

    for (const auto& [row, value] : settings)
        reference.setParameter (row, value, 0);

    reverbtest::runSilence (reference, 4);

    // a Boingy and a Model write rebuild the plates' settings too
    spring->setParameter (SpringReverb::boingyRow, 80.0f, 0);
    spring->setParameter (SpringReverb::modelRow, 2.0f, 0);
    reverbtest::runSilence (*spring, 1);

    for (int32_t ch = 0; ch < 2; ++ch)
        EXPECT_EQ (spring->getPlate (ch).getPredelayFeedback(), reference.getPredelayFeedback()) << "Regen " << ch;

    // Pins the number itself, as two plates with the same unwanted feedback would pass the
    // comparison above.
    EXPECT_EQ (reference.getPredelayFeedback(), 0.0f);

    const auto& plate = spring->getPlate (0);
    const auto& a = plate.getLayout();
    const auto& b = reference.getLayout();

    // The element lengths are compared after the Boingy and Model writes, so this also shows that
    // rebuilding the settings leaves the layout as it was.
    for (int e = 0; e < PlateReverb::numElements; ++e)
        EXPECT_EQ (a.elementSamples[e], b.elementSamples[e]) << e;

    EXPECT_EQ (plate.getDecayGains().crossFeedGain, reference.getDecayGains().crossFeedGain);
    EXPECT_EQ (plate.getDecayGains().lowGain, reference.getDecayGains().lowGain);
    EXPECT_EQ (plate.getShelf().b1, reference.getShelf().b1);
}

TEST (SpringReverb, BrightnessShelfByModel)
{
    struct Case { int model; float bright; float gainDb; float cornerHz; float q; };
    // Brightness maps to 13 x - 7 dB: -7 at 0, -0.5 at 0.5 and 6 at 1. Model 1 has its own corner
    // and Q, whereas models 0 and 2 share theirs.
    const Case cases[] = {
        { 0, 0.0f, -7.0f, 2800.0f, 1.8f }, { 0, 1.0f, 6.0f, 2800.0f, 1.8f },
        { 1, 0.5f, -0.5f, 2000.0f, 1.7f }, { 2, 0.5f, -0.5f, 2800.0f, 1.8f },
    };

    for (const auto& c : cases)
    {
        auto spring = makeSpring (44100.0f);
        spring->setParameter (SpringReverb::modelRow, (float) c.model, 0);
        spring->setParameter (SpringReverb::brightRow, c.bright * 100.0f, 0);
        reverbtest::runSilence (*spring, 1);

        Biquad expected;
        // The design calls take no sample rate, so the field has to be set before them.
        expected.sampleRate = 44100.0f;
        expected.designHighShelf (c.gainDb, c.cornerHz, c.q, c.q);
        EXPECT_EQ (spring->getShelf (0).b0, expected.b0) << c.model << " " << c.bright;
        EXPECT_EQ (spring->getShelf (1).a1, expected.a1) << c.model << " " << c.bright;
    }
}

TEST (SpringReverb, RowsAndMeters)
{
    SpringReverb spring;
    ParameterTableInfo info;
    EXPECT_EQ (spring.getParameterTable (info), SpringReverb::parameterTable);
    // Row 7 exists although rowCount is 7, and 8 is the first index refused. The channel's table
    // differs here: its 19 is itself refused.
    EXPECT_EQ (info.rowCount, 7);
    EXPECT_EQ (info.reservedA, 4);
    EXPECT_EQ (info.reservedB, 0);
    EXPECT_STREQ (SpringReverb::parameterTable[7].name, "Level");
    EXPECT_STREQ (SpringReverb::parameterTable[7].unit, "dB");

    EXPECT_EQ (spring.setParameter (8, 1.0f, 0), -1.0f);
    EXPECT_EQ (spring.setParameterNormalised (-1, 0.5f, 0), -1.0f);
    EXPECT_NEAR (spring.setParameterNormalised (SpringReverb::tensionRow, 0.0f, 1), 0.8f, 1.0e-6f);
    EXPECT_NEAR (spring.setParameterNormalised (SpringReverb::tensionRow, 1.0f, 1), 1.25f, 1.0e-6f);
    // The middle of a logarithmic range is the geometric mean of its ends: sqrt (2 x 6) = 3.464 s,
    // not 4 s.
    EXPECT_NEAR (spring.setParameterNormalised (SpringReverb::timeRow, 0.5f, 1), std::sqrt (12.0f), 1.0e-4f);

    // channel 1's meter answers every index but 0
    spring.prepare (44100.0f, 2, 2);
    reverbtest::run (spring, 4, [] (int, AudioBlock&, AudioBlock& r) { r[3] = 0.5f; });
    EXPECT_EQ (spring.getMeterLevel (0), -10000.0f);
    EXPECT_NEAR (spring.getMeterLevel (5), 20.0f * std::log10 (0.5f), 1.0e-4f);
    // Index 1 reads the same meter as index 5, which the previous line has just cleared.
    EXPECT_EQ (spring.getMeterLevel (1), -10000.0f);
}

TEST (SpringReverb, FiniteAndDecayingOverCornersAndRandomSettings)
{
    std::vector<dormanttest::Settings> cases;

    // every row up for each model, every row down once (the rows' other ends), and a seeded mix
    for (int m = 0; m < 3; ++m)
        cases.push_back ({ "model " + std::to_string (m) + ", everything up",
                           { { SpringReverb::modelRow, (float) m / 2.0f }, { SpringReverb::timeRow, 1.0f },
                             { SpringReverb::boingyRow, 1.0f }, { SpringReverb::brightRow, 1.0f },
                             { SpringReverb::tensionRow, 1.0f }, { SpringReverb::driveRow, 1.0f },
                             { SpringReverb::levelRow, 1.0f } } });

    // Mix is not in the list: at zero it would silence the output and leave no tail to examine.
    cases.push_back ({ "model 1, everything down",
                       { { SpringReverb::modelRow, 0.5f }, { SpringReverb::timeRow, 0.0f }, { SpringReverb::boingyRow, 0.0f },
                         { SpringReverb::brightRow, 0.0f }, { SpringReverb::tensionRow, 0.0f }, { SpringReverb::driveRow, 0.0f } } });

    for (const auto& s : dormanttest::randomSettings ({ 0, 1, 2, 3, 4, 5, 6, 7 }, 1, 505))
        cases.push_back (s);

    dormanttest::expectFiniteAndDecaying ([] (float rate) -> std::unique_ptr<DspModule> { return makeSpring (rate); },
                                          cases, 14.0, 0.1);
}

TEST (MultiTapDelay, TapsAreExactAcrossRingWraps)
{
    MultiTapDelay delay (100);      // a ring of 128
    ASSERT_EQ (delay.getRingSize(), 128);
    // Positions 0 and 5 are shorter than a block, so they work only if the incoming block is in
    // the ring before the taps are read. 500 is held at 128 - 32 = 96, the longest delay that the
    // block being written does not overwrite.
    const int32_t positions[] = { 0, 5, 32, 63, 96, 500 };   // the last is held at 96
    const float gains[] = { 1.0f, 0.5f, -0.25f, 2.0f, 0.125f, 1.0f };
    delay.setTaps (6, positions, gains);
    EXPECT_EQ (delay.getTapPosition (5), 96);

    // Three times the ring size, so that the write position wraps and taps read across the seam.
    const auto input = reverbtest::seededNoise (128 * 3, 41);
    std::vector<float> out (input.size());

    for (size_t start = 0; start < input.size(); start += 32)
        delay.process (out.data() + start, input.data() + start);

    // The expected output is the plain sum of delayed inputs. Terms that reach back before the
    // first sample are left out, which requires a new ring to start silent.
    for (size_t n = 0; n < input.size(); ++n)
    {
        float expected = 0.0f;

        for (int t = 0; t < 6; ++t)
        {
            const int32_t p = delay.getTapPosition (t);
            if (n >= (size_t) p)
                expected += gains[t] * input[n - (size_t) p];
        }

        ASSERT_NEAR (out[n], expected, 1.0e-6f) << n;
    }

    // clear: silence, and writing starts again at the ring's start
    delay.clear();
    float block[32] = {};
    // Input and output are the same buffer. Without the clear, the taps from 32 upwards would
    // still bring back old noise.
    delay.process (block, block);
    EXPECT_EQ (*std::max_element (std::begin (block), std::end (block)), 0.0f);
}

TEST (Waveshaper, CurvesByRegion)
{
    Waveshaper shaper;
    ASSERT_EQ (shaper.mode, 1);

    struct Point { float x, y; };
    // The points fit a line up to 0.5, the parabola 1 - (1.5 - x)^2 / 2 up to 1.5 and a constant 1
    // beyond it, mirrored for negative input: at 1 that is 1 - 0.125 = 0.875.
    const Point mode1[] = {
        { 0.0f, 0.0f }, { 0.3f, 0.3f }, { 0.5f, 0.5f }, { -0.5f, -0.5f },     // linear
        { 1.0f, 0.875f }, { -1.0f, -0.875f },                                  // knees
        { 1.5f, 1.0f }, { 4.0f, 1.0f }, { -1.5f, -1.0f }, { -9.0f, -1.0f },    // clipped
    };

    for (const auto& p : mode1)
    {
        EXPECT_FLOAT_EQ (shaper.shapeSample (p.x), p.y) << p.x;
        float block[1] = { p.x };
        shaper.shapeBlock (block, 1);
        EXPECT_FLOAT_EQ (block[0], p.y) << p.x;
    }

    // smooth at the knots: no step, and the slope matches on both sides
    for (float knot : { 0.5f, 1.5f, -0.5f, -1.5f })
    {
        const float h = 1.0e-3f;
        // The step to the right of the knot must equal the step to the left. With h = 0.001, a
        // break in slope of more than about 0.01 exceeds the tolerance, and so does a jump in
        // value.
        EXPECT_NEAR (shaper.shapeSample (knot + h) - shaper.shapeSample (knot), shaper.shapeSample (knot) - shaper.shapeSample (knot - h), 1.0e-5f) << knot;
    }

    // the gain curve is curve 1 over x
    shaper.mode = 4;
    // shape follows the mode, while shapeSample still answers with curve 1, which allows the
    // comparison. Zero is left out because the expected value divides by x.
    for (float x : { 0.2f, 0.8f, 1.2f, 3.0f, -0.8f, -3.0f })
        EXPECT_NEAR (shaper.shape (x), shaper.shapeSample (x) / x, 1.0e-6f) << x;

    shaper.mode = 0;
    EXPECT_EQ (shaper.shape (0.7f), 0.5f);
    EXPECT_EQ (shaper.shape (-0.7f), -0.5f);
    EXPECT_EQ (shaper.shape (0.2f), 0.2f);

    shaper.mode = 3;
    // This mode returns what curve 1 takes away: 0.4 - 0.4 = 0 in the linear part, and 2 - 1 = 1
    // once the curve is clipped.
    EXPECT_EQ (shaper.shape (0.4f), 0.0f);          // the dead zone
    EXPECT_EQ (shaper.shape (2.0f), 1.0f);          // x - c1

    // with gain: curve (g x) + x; other modes leave the samples alone
    shaper.mode = 1;
    // Gain 2 traced through: 0.2 becomes curve (0.4) + 0.2 = 0.6, and 1.0 becomes curve (2) + 1 =
    // 2, so the sum may exceed the clip level.
    float samples[2] = { 0.2f, 1.0f };
    shaper.shapeBlockWithGain (samples, 2.0f, 2);
    EXPECT_FLOAT_EQ (samples[0], 0.6f);
    EXPECT_FLOAT_EQ (samples[1], 2.0f);

    shaper.mode = 7;
    float untouched[2] = { 5.0f, -5.0f };
    shaper.shapeBlock (untouched, 2);
    shaper.shapeBlockWithGain (untouched, 2.0f, 2);
    EXPECT_EQ (untouched[0], 5.0f);
    EXPECT_EQ (untouched[1], -5.0f);

    // the integrating clipper stays bounded on a loud input
    Waveshaper integrating;
    std::vector<float> loud (4096);
    // A slow sine of amplitude 3 over about 6.5 periods, so the clipper is driven far past its
    // limit in both directions, again and again.
    for (size_t n = 0; n < loud.size(); ++n)
        loud[n] = 3.0f * std::sin (0.01f * (float) n);
    integrating.softClipIntegrator (loud.data(), (int32_t) loud.size());
    for (float s : loud)
        ASSERT_LE (std::fabs (s), 1.0f);
}

TEST (FourLaneCoefficients, LanesTakeTheirSectionsCoefficients)
{
    Biquad peak;
    peak.designPeak (6.0f, 1000.0f, 2.0f);
    FirstOrderFilter shelf;
    shelf.designHighShelf (3000.0f, 0.5f);

    FourLaneCoefficients bank;
    setLaneFromSecondOrder (bank, 0, peak);
    setLaneFromFirstOrder (bank, 1, shelf);
    setLaneFromSecondOrder (bank, 2, peak);
    // Replaces the b coefficients and keeps the a coefficients, so lane 2 ends up with a default
    // Biquad's numerator over the peak's poles.
    setLaneNumerator (bank, 2, Biquad());     // unity numerator, the peak's poles stay
    setLaneFromSecondOrder (bank, 4, peak);   // no such lane

    // lane 0 holds all five of the peak's coefficients
    EXPECT_EQ (bank.b0[0], peak.b0);
    EXPECT_EQ (bank.b1[0], peak.b1);
    EXPECT_EQ (bank.b2[0], peak.b2);
    EXPECT_EQ (bank.a1[0], peak.a1);
    EXPECT_EQ (bank.a2[0], peak.a2);
    EXPECT_EQ (bank.b1[1], shelf.b1);
    EXPECT_EQ (bank.a1[1], shelf.a1);
    // A first-order section has no second-order terms, so its lane must hold zeros there for the
    // four lanes to run through the same equation.
    EXPECT_EQ (bank.b2[1], 0.0f);
    EXPECT_EQ (bank.a2[1], 0.0f);
    EXPECT_EQ (bank.b0[2], 1.0f);
    EXPECT_EQ (bank.b1[2], 0.0f);
    EXPECT_EQ (bank.a1[2], peak.a1);
    // Lane 3 was never written. Its zero shows that the call for lane 4 was dropped and not
    // redirected to the last lane.
    EXPECT_EQ (bank.b0[3], 0.0f);
}
