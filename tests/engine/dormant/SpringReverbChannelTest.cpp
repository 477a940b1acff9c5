/*
 * Checks a channel that wraps a spring reverb and adds an equaliser, pans, a bypass and meters.
 * Values written to the channel's rows have to arrive in the contained spring at the same
 * normalised position but on the spring's own range and taper. Expected results come from the
 * spring's static laws, from a Biquad designed in the test, or from a second channel that is
 * driven another way. Filters, taps and plate gains are read after at least one processed block,
 * and since reading a meter clears it, the order of meter reads matters.
 */
#include "engine/dormant/SpringReverbChannel.h"

#include "dormant/DormantTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    // The one count goes to both channel arguments of prepare. Values outside 1 to 2 are accepted
    // and held in that range, as MonoPansAndMeters checks.
    std::unique_ptr<SpringReverbChannel> makeSpringChannel (float rate, int32_t channels = 2)
    {
        auto channel = std::make_unique<SpringReverbChannel>();
        channel->prepare (rate, channels, channels);
        return channel;
    }

    // Evaluates the transfer function at z = 1. The feedback coefficients are subtracted from 1
    // because this Biquad adds them in its recursion; a section with a1 + a2 = 1 would divide by
    // zero.
    double gainAtDc (const Biquad& s)
    {
        return ((double) s.b0 + (double) s.b1 + (double) s.b2) / (1.0 - (double) s.a1 - (double) s.a2);
    }
}

TEST (SpringReverbChannel, ForwardedRowsUseTheSpringsTapers)
{
    SpringReverbChannel channel;
    ParameterTableInfo info;
    EXPECT_EQ (channel.getParameterTable (info), SpringReverbChannel::parameterTable);
    EXPECT_EQ (info.rowCount, 19);
    EXPECT_EQ (info.reservedA, 4);
    EXPECT_EQ (info.reservedB, 0);

    // the channel's linear rows reach the spring's own: "Time" 4 is the spring's 3.464 s
    struct Case { int32_t row; float value; int32_t springRow; float springValue; };
    // Each pair is the same position seen on two scales. Tension 0 is halfway along -100..100, and
    // halfway along the spring's logarithmic 0.8..1.25 is sqrt (0.8 x 1.25) = 1.
    const Case cases[] = {
        { SpringReverbChannel::timeRow, 4.0f, SpringReverb::timeRow, 3.4641f },
        { SpringReverbChannel::timeRow, 2.0f, SpringReverb::timeRow, 2.0f },
        { SpringReverbChannel::tensionRow, -100.0f, SpringReverb::tensionRow, 0.8f },
        { SpringReverbChannel::tensionRow, 0.0f, SpringReverb::tensionRow, 1.0f },
        { SpringReverbChannel::tensionRow, 100.0f, SpringReverb::tensionRow, 1.25f },
        { SpringReverbChannel::boingyRow, 0.0f, SpringReverb::boingyRow, 50.0f },
        { SpringReverbChannel::brightRow, -100.0f, SpringReverb::brightRow, 0.0f },
        { SpringReverbChannel::driveRow, 10.0f, SpringReverb::driveRow, 100.0f },
    };

    for (const auto& c : cases)
    {
        // setParameter returns the normalised position and setParameterNormalised returns the
        // value in the row's unit, so chaining them converts channel units to spring units. Time 4
        // in 2..6 returns 0.5, which the spring turns into 2 x 3^0.5 = 3.464 s.
        const float x = channel.setParameter (c.row, c.value, 1);
        // getSpring gives const access, while asking the spring for its value goes through a
        // non-const setter.
        auto& spring = const_cast<SpringReverb&> (channel.getSpring());
        EXPECT_NEAR (spring.setParameterNormalised (c.springRow, x, 1), c.springValue, 1.0e-4f) << c.row << " " << c.value;
    }

    // a Tension write reaches the spring's loading pair
    channel.setParameter (SpringReverbChannel::tensionRow, 100.0f, 0);
    // There are two convolver pairs, 0 and 1, so 1 - active is the one not heard. No block has run
    // since the write, hence the new speed must be there and not yet in the active pair.
    const auto& spring = channel.getSpring();
    EXPECT_FLOAT_EQ (spring.getConvolver (1 - spring.getActivePair(), 0).getSpeed(), 1.25f);

    // Rows run from 0 to 18. An index past the end or below zero is refused with -1, which cannot
    // be mistaken for a normalised position.
    EXPECT_EQ (channel.setParameter (19, 0.0f, 0), -1.0f);
    EXPECT_EQ (channel.setParameterNormalised (-3, 0.0f, 0), -1.0f);
}

TEST (SpringReverbChannel, RealWritesReachTheSpring)
{
    constexpr float rate = 44100.0f;

    // "Tension" -100..100 is the spring's 0.8..1.25 (logarithmic) at the same position;
    // the fade then swaps the loaded pair in
    for (float tension : { -100.0f, -50.0f, 0.0f, 50.0f, 100.0f })
    {
        auto channel = makeSpringChannel (rate);
        channel->setParameter (SpringReverbChannel::tensionRow, tension, 0);
        // Tension -50 is position 0.25, so the speed is 0.8 x 1.5625^0.25 = 0.894.
        const float expected = 0.8f * std::pow (1.25f / 0.8f, (tension + 100.0f) / 200.0f);
        const auto& spring = channel->getSpring();
        EXPECT_NEAR (spring.getConvolver (1 - spring.getActivePair(), 0).getSpeed(), expected, 1.0e-5f) << tension;

        // Fade-out and fade-in take about 100 blocks each at 44100 Hz, so 250 blocks cover both
        // with some margin.
        reverbtest::runSilence (*channel, 250);
        EXPECT_EQ (spring.getFadeState(), SpringReverb::fadeIdle) << tension;

        for (int32_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (spring.getConvolver (spring.getActivePair(), ch).getSpeed(), expected, 1.0e-5f) << tension;
    }

    // "Boingy" -100..100 is the spring's 0..100 %, "Model" its model: the echo taps follow both
    for (float model : { 0.0f, 1.0f })
    {
        for (float boingy : { -100.0f, -20.0f, 0.0f, 60.0f, 100.0f })
        {
            auto channel = makeSpringChannel (rate);
            channel->setParameter (SpringReverbChannel::modelRow, model, 0);
            channel->setParameter (SpringReverbChannel::boingyRow, boingy, 0);
            reverbtest::runSilence (*channel, 1);

            // tapsFor is the spring's own law, so this loop tests the mapping of the two rows and
            // not the law itself. Boingy -20 must act as position 0.4.
            const auto taps = SpringReverb::tapsFor ((int32_t) model, (boingy + 100.0f) / 200.0f, rate);

            for (int32_t ch = 0; ch < 2; ++ch)
            {
                const auto& echo = channel->getSpring().getEchoDelay (ch);

                for (int32_t t = 0; t < SpringReverb::numTaps; ++t)
                {
                    EXPECT_EQ (echo.getTapPosition (t), taps.positions[t]) << model << " " << boingy << " tap " << t;
                    EXPECT_NEAR (echo.getTapGain (t), taps.gains[t], 1.0e-6f) << model << " " << boingy << " tap " << t;
                }
            }
        }
    }

    // "Bright" -100..100 is the spring's 0..100 %: the shelf gain 13 x - 7 dB at 2800 Hz (model 0)
    for (float bright : { -100.0f, 0.0f, 40.0f, 100.0f })
    {
        auto channel = makeSpringChannel (rate);
        channel->setParameter (SpringReverbChannel::brightRow, bright, 0);
        reverbtest::runSilence (*channel, 1);

        Biquad expected;
        expected.sampleRate = rate;
        // Bright 40 is position 0.7 and gives 13 x 0.7 - 7 = 2.1 dB; the ends are -7 and 6 dB.
        expected.designHighShelf (13.0f * (bright + 100.0f) / 200.0f - 7.0f, 2800.0f, 1.8f, 1.8f);
        EXPECT_NEAR (channel->getSpring().getShelf (0).b0, expected.b0, 1.0e-6f) << bright;
        EXPECT_NEAR (channel->getSpring().getShelf (1).a1, expected.a1, 1.0e-6f) << bright;
    }

    // "Time" 2..6 (linear) is the spring's 2..6 s (logarithmic) at the same position: the
    // plates decay as a plate set to 2 x 3^x seconds
    for (float time : { 2.0f, 4.0f, 5.5f })
    {
        auto channel = makeSpringChannel (rate);
        auto reference = makeSpringChannel (rate);
        const float x = (time - 2.0f) / 4.0f;
        channel->setParameter (SpringReverbChannel::timeRow, time, 0);
        // The reference is written directly at its spring, past the channel's mapping, so
        // agreement shows that the mapping is right. Time 5.5 is position 0.875 and stands for 2 x
        // 3^0.875 = 5.23 s, not 5.5 s.
        const_cast<SpringReverb&> (reference->getSpring()).setParameter (SpringReverb::timeRow, 2.0f * std::pow (3.0f, x), 0);
        reverbtest::runSilence (*channel, 2);
        reverbtest::runSilence (*reference, 2);
        EXPECT_NEAR (channel->getSpring().getPlate (1).getDecayGains().crossFeedGain,
                     reference->getSpring().getPlate (1).getDecayGains().crossFeedGain, 1.0e-6f) << time;
    }

    // "Drive" 0..10 is the spring's 0..100: the driven input (the input meter) is 14 x dB up
    for (float drive : { 0.0f, 5.0f, 10.0f })
    {
        auto channel = makeSpringChannel (rate);
        channel->setParameter (SpringReverbChannel::driveRow, drive, 0);
        // The long run lets the drive gain reach its target. The left pulse of 0.1 is -20 dB and
        // louder than the right one, so it alone decides the channel's input meter.
        reverbtest::run (*channel, 400, [] (int, AudioBlock& l, AudioBlock& r) { l[7] = 0.1f; r[9] = 0.05f; });
        // The read discards the peaks collected while the gain was still moving; the next block is
        // then measured by itself. Drive 5 must show -20 + 7 = -13 dB.
        channel->getMeterLevel (0);
        reverbtest::run (*channel, 1, [] (int, AudioBlock& l, AudioBlock& r) { l[7] = 0.1f; r[9] = 0.05f; });
        EXPECT_NEAR (channel->getMeterLevel (0), -20.0f + 14.0f * drive / 10.0f, 1.0e-3f) << drive;
    }
}

TEST (SpringReverbChannel, EqShelfBelowTheQThresholdAndUnityWhenOff)
{
    struct Case { float q; bool shelf; };
    // A Q of exactly 0.2 still selects the shelf, and 0.2001 is already a peak. The two differ at
    // DC, where 12 dB of shelf gain is 10^0.6 = 3.98 and a peak stays at 1.
    const Case cases[] = { { 0.2f, true }, { 0.2001f, false }, { 0.21f, false }, { 10.0f, false } };

    for (const auto& c : cases)
    {
        auto channel = makeSpringChannel (44100.0f);
        channel->setParameter (SpringReverbChannel::eqSwitch, 1.0f, 0);
        channel->setParameter (SpringReverbChannel::eqBand1Gain, 12.0f, 0);
        channel->setParameter (SpringReverbChannel::eqBand1Frequency, 1000.0f, 0);
        channel->setParameter (SpringReverbChannel::eqBand1Q, c.q, 0);
        reverbtest::runSilence (*channel, 1);

        // a low shelf lifts DC by the gain; a peak leaves it
        EXPECT_NEAR (gainAtDc (channel->getEqSection (0, 0)), c.shelf ? std::pow (10.0, 0.6) : 1.0, 2.0e-2) << c.q;
        EXPECT_EQ (channel->getEqSection (0, 1).b0, channel->getEqSection (0, 0).b0);
    }

    // The EQ switch is left alone here, so a band with strong gain and Q must still come out as a
    // pass-through section, with b0 1 and no feedback.
    auto channel = makeSpringChannel (44100.0f);
    channel->setParameter (SpringReverbChannel::eqBand2Gain, 12.0f, 0);
    channel->setParameter (SpringReverbChannel::eqBand2Q, 10.0f, 0);
    reverbtest::runSilence (*channel, 1);
    EXPECT_EQ (channel->getEqSection (1, 0).b0, 1.0f);
    EXPECT_EQ (channel->getEqSection (1, 0).a1, 0.0f);
}

TEST (SpringReverbChannel, BypassIsExactWhileTheSpringRunsOn)
{
    auto channel = makeSpringChannel (44100.0f);
    // This channel gets the same input but is never disabled, so it shows what the spring's tail
    // should be after the bypass.
    auto reference = makeSpringChannel (44100.0f);
    const auto noise = reverbtest::seededNoise (32 * 100, 61);
    const auto silence = std::vector<float> (32 * 200, 0.0f);

    // disabled: the output is the input, sample for sample
    channel->setEnabled (0);
    const auto bypassed = reverbtest::render (*channel, noise, noise, noise.size());
    reverbtest::render (*reference, noise, noise, noise.size());

    for (size_t n = 0; n < noise.size(); ++n)
    {
        ASSERT_EQ (bypassed.left[n], noise[n]) << n;
        ASSERT_EQ (bypassed.right[n], noise[n]) << n;
    }

    // enabled again: the tail that ran underneath is heard, as if it had never been bypassed
    channel->setEnabled (1);
    const auto tail = reverbtest::render (*channel, silence, silence, silence.size());
    const auto expected = reverbtest::render (*reference, silence, silence, silence.size());
    // Two silent outputs would also match, so the tail has to be audible before the comparison
    // means something.
    EXPECT_GT (reverbtest::peak (tail), 1.0e-3f);

    // Exact equality is possible because both springs did the same arithmetic on the same samples.
    // It would fail if bypass paused the spring, cleared it, or faded back in.
    for (size_t n = 0; n < silence.size(); ++n)
        ASSERT_EQ (tail.left[n], expected.left[n]) << n;
}

TEST (SpringReverbChannel, MonoPansAndMeters)
{
    auto mono = makeSpringChannel (44100.0f, 1);
    auto panned = makeSpringChannel (44100.0f, 1);
    EXPECT_EQ (mono->getNumChannels(), 1);
    EXPECT_EQ (makeSpringChannel (44100.0f, 0)->getNumChannels(), 1);
    EXPECT_EQ (makeSpringChannel (44100.0f, 7)->getNumChannels(), 2);

    // With one channel the pans must have no effect, so moving all four to 0.5 may not change a
    // single sample against the untouched channel.
    for (int32_t row : { SpringReverbChannel::dryLeftPan, SpringReverbChannel::dryRightPan,
                         SpringReverbChannel::wetLeftPan, SpringReverbChannel::wetRightPan })
        panned->setParameter (row, 0.5f, 0);

    reverbtest::settle (*mono, 200);
    reverbtest::settle (*panned, 200);
    EXPECT_EQ (panned->getMeterLevel (1), -10000.0f);

    const auto noise = reverbtest::seededNoise (32 * 60, 62);
    const auto a = reverbtest::render (*mono, noise, {}, noise.size());
    const auto b = reverbtest::render (*panned, noise, {}, noise.size());

    for (size_t n = 0; n < noise.size(); ++n)
        ASSERT_EQ (a.left[n], b.left[n]) << n;

    // Index 0 is the input meter and index 1 the output meter. The second read of index 1 returns
    // -10000, the value for no signal, because the first one cleared it; index 2 answers 0.
    EXPECT_GT (mono->getMeterLevel (0), -20.0f);
    EXPECT_GT (mono->getMeterLevel (1), -20.0f);
    EXPECT_EQ (mono->getMeterLevel (1), -10000.0f);
    EXPECT_EQ (mono->getMeterLevel (2), 0.0f);
}

TEST (SpringReverbChannel, MetersWithTwoChannelsTakeTheLouderSide)
{
    // the left input silent, the right one loud: each pan keeps its side (Dry and Wet L
    // pans 0, R pans 1), so the left output is the silent spring's and the right one louder
    auto channel = makeSpringChannel (44100.0f);
    // Gains that are still gliding could let the right side into the left output, which the 1e-6
    // limit below would catch.
    reverbtest::settle (*channel, 200);
    AudioBlock in[2], out[2];
    const auto noise = reverbtest::seededNoise (32 * 30, 63, 0.3f);
    float inputPeak = 0.0f, rightPeak = 0.0f, leftPeak = 0.0f;

    for (int block = 0; block < 30; ++block)
    {
        for (int i = 0; i < 32; ++i)
        {
            in[0][i] = 0.0f;
            in[1][i] = noise[(size_t) (32 * block + i)];
            inputPeak = std::max (inputPeak, std::fabs (in[1][i]));
        }

        channel->process (out, in, 0);

        for (int i = 0; i < 32; ++i)
        {
            leftPeak = std::max (leftPeak, std::fabs (out[0][i]));
            rightPeak = std::max (rightPeak, std::fabs (out[1][i]));
        }
    }

    // With the left output practically silent, the output meter below can get its level from the
    // right side alone.
    ASSERT_LT (leftPeak, 1.0e-6f);
    EXPECT_NEAR (channel->getMeterLevel (0), 20.0f * std::log10 (inputPeak), 1.0e-4f);     // the spring's right meter
    EXPECT_NEAR (channel->getMeterLevel (1), 20.0f * std::log10 (rightPeak), 1.0e-4f);
    EXPECT_EQ (channel->getMeterLevel (0), -10000.0f);     // both sides cleared by the read
    EXPECT_EQ (channel->getMeterLevel (1), -10000.0f);

    // one channel: the right output is never written, nor metered
    auto mono = makeSpringChannel (44100.0f, 1);
    float monoPeak = 0.0f;

    for (int block = 0; block < 30; ++block)
    {
        // The 0.9 is a marker: a write to the right output would replace it, and metering that
        // buffer would read about -0.9 dB instead of the left output's peak.
        std::fill (std::begin (out[1].samples), std::end (out[1].samples), 0.9f);

        // The right input is fed as well, so an untouched right output cannot be explained by a
        // lack of signal.
        for (int i = 0; i < 32; ++i)
            in[0][i] = in[1][i] = noise[(size_t) (32 * block + i)];

        mono->process (out, in, 0);

        for (int i = 0; i < 32; ++i)
        {
            ASSERT_EQ (out[1][i], 0.9f) << block;
            monoPeak = std::max (monoPeak, std::fabs (out[0][i]));
        }
    }

    EXPECT_NEAR (mono->getMeterLevel (1), 20.0f * std::log10 (monoPeak), 1.0e-4f);
}

TEST (SpringReverbChannel, FiniteAndDecaying)
{
    // Numbers are row indices with normalised values. Rows that are missing from the list, such as
    // 1 and 14, are not set by this case.
    std::vector<dormanttest::Settings> cases {
        { "everything up, EQ boosting",
          { { 0, 1.0f }, { 2, 1.0f }, { 8, 1.0f }, { 9, 1.0f }, { 10, 1.0f }, { 11, 1.0f }, { 12, 1.0f }, { 13, 1.0f },
            { 15, 0.0f }, { 16, 1.0f }, { 18, 1.0f } } },
    };

    for (const auto& s : dormanttest::randomSettings ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, 1, 707))
        cases.push_back (s);

    dormanttest::expectFiniteAndDecaying ([] (float rate) -> std::unique_ptr<DspModule> { return makeSpringChannel (rate); },
                                          cases, 14.0, 0.1);
}
