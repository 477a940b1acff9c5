#include "engine/algorithms/InverseReverb.h"

#include "engine/Biquad.h"
#include "engine/algorithms/EarlyReflectionNetwork.h"
#include "ReverbTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace reverbtest;

namespace
{
    using P = InverseReverb::Parameter;

    /** An inverse reverb at `rate` delivering its wet signal only. */
    std::unique_ptr<InverseReverb> makeInverse (float rate, int32_t numInputs = 2)
    {
        return makeWetOnly<InverseReverb> (rate, numInputs);
    }
}

//==============================================================================
TEST (InverseReverb, ParameterRowsAreThoseOfTheInverse)
{
    const ExpectedRow expected[] = {
        { "Time", "Sec", 1, 0.1f, 1.5f },        { "Diffusion", "%", 0, 0, 100 },
        { "High", "Hz", 1, 720, 18000 },         { "Wet", "%", 0, 0, 100 },
        { "Predelay", "Sec", 0, 0, 0.5f },       { "Low", "Hz", 1, 30, 720 },
        { "Spin", "%", 0, 0, 100 },              { "Wander", "%", 0, 0, 100 },
        { "Dry", "%", 0, 0, 100 },               { "Predelay Sync", nullptr, 2, 0, 1 },
        { "Predelay BPM", nullptr, 2, 0, 8 },    { "Mix Offset", nullptr, 0, -1, 1 },
    };

    static_assert (InverseReverb::numParameterRows == 12);
    InverseReverb inverse (0);
    ASSERT_TRUE (expectTableInfo (inverse, InverseReverb::parameterTable, 12));
    expectParameterRows (InverseReverb::parameterTable, expected);

    // logarithmic Time: the middle is sqrt (0.1 x 1.5); unknown rows change nothing
    EXPECT_NEAR (inverse.setParameterNormalised (P::timeParameter, 0.5f, 1), std::sqrt (0.15), 1e-5);
    EXPECT_FLOAT_EQ (inverse.setParameter (P::timeParameter, 0.01f, 1), 0.0f);
    EXPECT_EQ (inverse.setParameter (12, 1.0f, 0), 0.0f);
}

TEST (InverseReverb, WanderIsMappedAboveAFloor)
{
    struct Case { float spin, wander; int32_t depth; };
    const Case cases[] = {
        { 0.0f, 0.0f, 24 },         // 16 x 0.15 / 0.1 Hz
        { 0.0f, 100.0f, 64 },       // 160, limited
        { 100.0f, 0.0f, 1 },        // 16 x 0.15 / 2 Hz
        { 100.0f, 100.0f, 8 },      // 16 x 1 / 2 Hz
    };

    for (const auto& c : cases)
    {
        InverseReverb inverse (0);
        inverse.setParameter (P::spinParameter, c.spin, 0);
        inverse.setParameter (P::wanderParameter, c.wander, 0);
        runSilence (inverse, 1);
        EXPECT_EQ (inverse.getEarlyNetwork().getModulationDepth(), c.depth) << c.spin << " " << c.wander;
    }
}

TEST (InverseReverb, LengthsFollowTimeAtTheFadeMidpoint)
{
    auto inverse = makeInverse (44100.0f);
    const auto& early = inverse->getEarlyNetwork();

    inverse->setParameter (P::timeParameter, 0.1f, 0);
    runSilence (*inverse, 137);
    EXPECT_EQ (early.getEarlyLineLength(), 8800);       // still x = 1.1
    runSilence (*inverse, 1);
    EXPECT_EQ (early.getEarlyLineLength(), 1600);
    EXPECT_EQ (inverse->getLongLineLength(), 3200);
    EXPECT_EQ (inverse->getOutputTapDelay (0, 7), 3076);
    EXPECT_EQ (early.getTapDelay (2, 0), 24);           // no offset on the early taps

    inverse->setParameter (P::timeParameter, 1.5f, 0);
    runSilence (*inverse, 300);
    EXPECT_EQ (early.getEarlyLineLength(), 16000);
    EXPECT_EQ (inverse->getLongLineLength(), 32000);
    EXPECT_EQ (inverse->getOutputTapDelay (0, 7), 30764);

    // The predelay line holds 16383 samples.
    inverse->setParameter (P::predelayParameter, 0.5f, 0);
    runSilence (*inverse, 1);
    EXPECT_EQ (early.getPredelaySamples(), 16383);

    // At the highest internal rate the long lines hold their whole length and taps.
    inverse->prepare (88199.0f, 2, 2);
    const float x = 88199.0f / 44100.0f * (4.0f + 36.0f) / 20.0f;
    EXPECT_EQ (inverse->getLongLineLength(), (int32_t) (16000.0f * x));
    EXPECT_LE (inverse->getOutputTapDelay (0, 7) + kBlockSize, InverseReverb::longLineCapacity);
}

//==============================================================================
TEST (InverseReverb, SwellsAndStopsAtTheLongestTap)
{
    // Diffusion 0 makes the all-passes plain delays; Spin 100 % keeps the sweep at one sample.
    auto inverse = makeInverse (44100.0f);
    inverse->setParameter (P::diffusionParameter, 0.0f, 0);
    inverse->setParameter (P::spinParameter, 100.0f, 0);
    inverse->setParameter (P::highParameter, 18000.0f, 0);
    inverse->setParameter (P::lowParameter, 30.0f, 0);
    settleAndReset (*inverse);
    ASSERT_EQ (inverse->getEarlyNetwork().getModulationDepth(), 1);

    const size_t numSamples = 40000;
    const auto out = render (*inverse, impulseAt(), {}, numSamples);

    const float x = 1.1f;       // "Time" 0.5 normalised
    const int start = 2205 + (int) (224 * x) + (int) (369 * x);

    // The left input's unswept early taps into the left sum, and the left long
    // line's taps into the left output (its last one read twice: gain 2).
    const Tap early[] = { { 901, 0.3187256f }, { 1193, -0.2392578f }, { 1783, 0.3187256f }, { 2113, 0.3971252f },
                          { 4024, -0.2924805f }, { 4399, -0.4325256f }, { 5329, 0.6114502f }, { 5449, 0.5891724f } };
    const Tap output[] = { { 2674, 0.11f }, { 4108, 0.15f }, { 6238, 0.18f }, { 8078, 0.22f },
                           { 9928, 0.26f }, { 11384, 0.333f }, { 13137, 0.4444f }, { 15382, 2.0f } };

    const auto h = roomBandPassResponse (44100.0f, 30.0f, 18000.0f, numSamples);

    // Near the end only these paths arrive: the prediction holds sample by sample.
    const int lastArrival = start + (int) (5449 * x) + (int) (15382 * x);
    std::vector<double> expected (numSamples, 0.0);

    for (const auto& e : early)
        for (const auto& o : output)
            addArrival (expected, h, start + (int) (e.position * x) + (int) (o.position * x),
                        0.4 * (double) e.gain * (double) o.gain);

    for (int n = lastArrival - 300; n < lastArrival + 300; ++n)
        ASSERT_NEAR (out.left[(size_t) n], expected[(size_t) n], 1e-3) << "sample " << n;

    // The first sound: the swept tap 0 (601) and the shortest tap of the left line (2674), within the sweep.
    const int firstArrival = start + (int) (601 * x) + (int) (2674 * x);
    double peak = 0.0;
    for (float v : out.left)
        peak = std::max (peak, (double) std::fabs (v));

    size_t first = 0;
    while (std::fabs ((double) out.left[first]) < 1e-3 * peak)
        ++first;

    EXPECT_GE ((int) first, firstArrival - 2);
    EXPECT_LE ((int) first, firstArrival + 1);

    // The swell: the second half of the response holds most of its energy; after
    // the longest path (and the band-pass settling) nothing is left.
    const auto mid = (first + (size_t) lastArrival) / 2;
    const double rising = energy (out, first, mid);
    const double swelled = energy (out, mid, (size_t) lastArrival + 1);
    EXPECT_LT (rising, 0.2 * swelled);
    EXPECT_LT (energy (out, (size_t) lastArrival + 3000, numSamples), 1e-6 * swelled);
}

TEST (InverseReverb, ASweptTapNeverReadsAheadOfItsWrite)
{
    // At the shortest Time the right line's tap into the left sum sits 24 samples
    // back, while Wander sweeps it by 64: its glide must stop at the newest sample
    // instead of reading the line's far past (an echo about one line length later).
    auto inverse = makeInverse (44100.0f);
    inverse->setParameter (P::timeParameter, 0.1f, 0);
    inverse->setParameter (P::wanderParameter, 100.0f, 0);
    inverse->setParameter (P::spinParameter, 0.0f, 0);
    inverse->setParameter (P::diffusionParameter, 0.0f, 0);
    inverse->setParameter (P::lowParameter, 720.0f, 0);
    inverse->setParameter (P::highParameter, 18000.0f, 0);
    settleAndReset (*inverse);
    ASSERT_EQ (inverse->getEarlyNetwork().getModulationDepth(), 64);

    const std::vector<float> input = seededNoise (2000, 9);
    const auto out = render (*inverse, {}, input, 88200);

    // longest path: predelay, right all-passes, longest early tap, longest output tap
    const size_t end = input.size() + 2205 + 38 + 60 + 1102 + 3076;
    const double heard = energy (out, 0, end);
    EXPECT_GT (heard, 0.0);
    EXPECT_LT (energy (out, end + 1000, out.left.size()), 1e-9 * heard);
}

//==============================================================================
TEST (InverseReverb, StaysFiniteAndEndsAtExtremeSettingsAtEveryRate)
{
    const auto corners = cornersAround (InverseReverb::numParameterRows, {
        { "short and swept", { { P::timeParameter, 0 }, { P::spinParameter, 0 }, { P::wanderParameter, 1 },
                               { P::diffusionParameter, 1 } } },
        { "long and narrow", { { P::timeParameter, 1 }, { P::lowParameter, 1 }, { P::highParameter, 0 },
                               { P::diffusionParameter, 1 }, { P::spinParameter, 1 } } },
    });

    // no recirculation: 0.5 s predelay at most, 0.75 s of taps at most, then only
    // the all-passes' ringing
    expectFiniteAndDecayingAtEveryRate (makeAtCornerSettled<InverseReverb>, corners, seededNoise (1 << 18, 13), 0.1f, 2.5f, 1e-6);
}

TEST (InverseReverb, ResetReallyClears)
{
    expectResetReallyClearsAtFullWander<InverseReverb> (4);
}

TEST (InverseReverb, OneInputFeedsBothSides)
{
    expectOneInputFeedsBothSidesSettled<InverseReverb> (6, 40000);
}
