#include "engine/algorithms/HallReverb.h"

#include "engine/EngineStatics.h"

#include "ReverbTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace reverbtest;

namespace
{
    using P = HallReverb::Parameter;

    // A hall as the engine runs it: wet only, gains settled, lines cleared.
    std::unique_ptr<HallReverb> makeHall (float rate = 44100.0f, int32_t numInputs = 2)
    {
        auto hall = makeWetOnly<HallReverb> (rate, numInputs);
        settle (*hall);
        return hall;
    }

    // Energy over a second of the anti-denormal noise alone, far below any tail.
    constexpr double noiseFloorEnergy = 1.0e-12;

    // Predelay of the constructor value 0.002 s at 44100 Hz.
    constexpr int defaultPredelaySamples = 88;

    // Gain of the 20 Hz output high-pass on its first sample.
    float lowCutFirstSampleGain (float rate)
    {
        FirstOrderFilter lowCut;
        lowCut.sampleRate = rate;
        lowCut.designHighPass (20.0f);
        return lowCut.b0;
    }

    // Row ends that the constructor already sets: Time 20 s, Damping 18000 Hz,
    // Low Cut 20 Hz, no feedback, sync off.
    bool isConstructorValue (int32_t index, float normalised)
    {
        switch (index)
        {
            case P::timeParameter:
            case P::dampingParameter:       return normalised == 1.0f;
            case P::lowCutParameter:
            case P::feedbackLeftParameter:
            case P::feedbackRightParameter:
            case P::predelaySyncParameter:  return normalised == 0.0f;
            default:                        return false;
        }
    }

    float balanceLeft (int row)
    {
        float left = 0.0f, right = 0.0f;
        balanceGains ((float) row / 128.0f, left, right);
        return left;
    }
}

TEST (HallReverb, ParameterRowsAreThoseOfTheHall)
{
    const ExpectedRow expected[] =
    {
        { "Time", "Sec", 1, 0.6f, 20.0f },          { "Size", "%", 0, 0.0f, 100.0f },
        { "Diffusion", "%", 0, 0.0f, 100.0f },      { "Shape", "%", 0, 0.0f, 100.0f },
        { "High", "x", 1, 0.25f, 4.0f },            { "Wet", "%", 0, 0.0f, 100.0f },
        { "Spread", "%", 0, 0.0f, 100.0f },         { "Predelay", "S", 0, 0.0f, 0.5f },
        { "FB Left", "%", 0, 0.0f, 100.0f },        { "FB Right", "%", 0, 0.0f, 100.0f },
        { "Damping", "Hz", 1, 800.0f, 18000.0f },   { "Spin", "%", 0, 0.0f, 100.0f },
        { "Wander", "%", 0, 0.0f, 100.0f },         { "Low", "x", 1, 0.25f, 4.0f },
        { "Low Freq", "Hz", 1, 30.0f, 960.0f },     { "High Freq", "Hz", 1, 1100.0f, 18000.0f },
        { "Low Cut", "Hz", 1, 20.0f, 1000.0f },     { "Dry", "%", 0, 0.0f, 100.0f },
        { "Predelay Sync", nullptr, 2, 0.0f, 1.0f }, { "Predelay BPM", nullptr, 2, 0.0f, 8.0f },
        { "Mix Offset", nullptr, 0, -1.0f, 1.0f },
    };

    expectParameterRows (HallReverb::parameterTable, expected);
    expectTableInfo (HallReverb (0), HallReverb::parameterTable, 21);
}

TEST (HallReverb, WritesConvertByTheirRowsAndReturnTheOtherForm)
{
    HallReverb hall (0);

    struct Case { int32_t index; float normalised, user; };

    for (const auto& c : { Case { P::timeParameter, 0.5f, std::sqrt (12.0f) },     // 0.6 x (20 / 0.6)^0.5
                           Case { P::highParameter, 0.5f, 1.0f },
                           Case { P::lowParameter, 1.0f, 4.0f },
                           Case { P::lowCutParameter, 0.0f, 20.0f },
                           Case { P::predelayParameter, 0.5f, 0.25f },
                           Case { P::predelayBpmParameter, 0.75f, 6.0f },
                           Case { P::mixOffsetParameter, 0.25f, -0.5f } })
    {
        EXPECT_NEAR (hall.setParameterNormalised (c.index, c.normalised, 1), c.user, 1.0e-4f * std::fabs (c.user) + 1.0e-6f) << c.index;
        EXPECT_NEAR (hall.setParameter (c.index, c.user, 1), c.normalised, 1.0e-5f) << c.index;
    }

    // clamped to the row
    EXPECT_EQ (hall.setParameter (P::timeParameter, 100.0f, 1), 1.0f);
    EXPECT_EQ (hall.setParameter (P::sizeParameter, -5.0f, 1), 0.0f);

    // indices outside the table, and NaN, change nothing and give 0
    EXPECT_EQ (hall.setParameter (21, 1.0f, 0), 0.0f);
    EXPECT_EQ (hall.setParameter (-1, 1.0f, 0), 0.0f);
    EXPECT_EQ (hall.setParameterNormalised (21, 0.5f, 0), 0.0f);
    EXPECT_EQ (hall.setParameter (P::timeParameter, std::nanf (""), 0), 0.0f);
}

TEST (HallReverb, LengthsFollowSizeSpreadAndTheRate)
{
    struct Case { float rate, size, spread; int32_t allpasses[4], inputLines[4], d6; };

    for (const auto& c : { Case { 44100.0f, 0.0f, 0.0f, { 38, 89, 45, 74 }, { 81, 164, 134, 206 }, 515 },
                           Case { 44100.0f, 1.0f, 1.0f, { 380, 890, 450, 740 }, { 8235, 16618, 13624, 20942 }, 5438 },
                           Case { 88200.0f, 1.0f, 1.0f, { 760, 1780, 900, 1480 }, { 16471, 32767, 27249, 32767 }, 10908 } })
    {
        const auto layout = HallReverb::computeLayout (c.rate, c.size, c.spread);

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (layout.inputAllpassSamples[i], c.allpasses[i]) << i << " at " << c.rate;
            EXPECT_EQ (layout.inputLineSamples[i], c.inputLines[i]) << i << " at " << c.rate;
        }

        EXPECT_EQ (layout.tankSamples[HallReverb::tankD6], c.d6);
    }

    // at the longest setting every tap and length stays inside its line
    const auto longest = HallReverb::computeLayout (88199.0f, 1.0f, 1.0f);

    for (auto samples : longest.tankSamples)
        EXPECT_LT (samples, 32768 - 64);

    for (auto samples : longest.leftTapSamples)
        EXPECT_LE (samples, 32768 - 32);

    for (auto samples : longest.rightTapSamples)
        EXPECT_LE (samples, 32768 - 32);
}

TEST (HallReverb, DecayConstantsFollowTimeAndTheDecayScale)
{
    struct Case { float timeNormalised, scale, timeAxis, g1, g2, inputGain; };

    for (const auto& c : { Case { 0.0f, 1.0f, 0.0f, 1.8f, 0.002f, 1.076f },
                           Case { 1.0f, 1.0f, 1.0f, 9.7f, 0.101f, 4.838f },
                           Case { 0.2f, 10.0f, 0.9f, 1.8f + 7.9f * std::pow (0.9f, 0.4f),
                                  0.002f + 0.099f * std::pow (0.2f, 0.2f), 1.0f + 38.0f * (0.002f + 0.099f * std::pow (0.2f, 0.2f)) },
                           Case { 0.5f, 10.0f, 1.0f, 9.7f, 0.002f + 0.099f * std::pow (0.5f, 0.2f),
                                  1.0f + 38.0f * (0.002f + 0.099f * std::pow (0.5f, 0.2f)) } })
    {
        const auto d = HallReverb::computeDecayConstants (c.timeNormalised, c.scale);
        EXPECT_NEAR (d.timeAxis, c.timeAxis, 1.0e-6f);
        EXPECT_NEAR (d.g1, c.g1, 1.0e-5f);
        EXPECT_NEAR (d.g2, c.g2, 1.0e-6f);
        EXPECT_NEAR (d.inputGain, c.inputGain, 1.0e-5f);
    }
}

TEST (HallReverb, FirstArrivalsComeAtThePredelayPlusTheirTaps)
{
    // Constructor values at 44100 Hz: b = 5.5, a = 8.16, Diffusion 0.7 (every
    // diffuser passes +0.56 at once), Shape 0.5 (balance row 63 for d).
    const float b = 5.5f, a = 8.16f;
    const float d = balanceLeft (63);
    const float k = 0.5f * lowCutFirstSampleGain (44100.0f);
    const float direct = 0.56f * 0.56f;                 // IL1, IL2 (or IR1, IR2)
    const float a3Node = 1.0f - 0.56f * 0.56f;          // A3's stored node for its first sample

    struct Case { bool fromLeft; bool toLeft; int sample; float gain; };

    for (const auto& c : { // left input: FL1's tap at 0, A1 at once, then D1's taps
                           Case { true, true, defaultPredelaySamples + (int) (15 * b), -0.172f * d * 0.118f * direct * 0.56f * k },
                           Case { true, false, defaultPredelaySamples + (int) (4 * b), -0.222f * d * 0.118f * direct * 0.56f * k },
                           // right input: FR1's tap, A3 (its node on the left, its output through D4 on the right)
                           Case { false, true, defaultPredelaySamples + (int) (55 * a) + (int) (25 * b),
                                  0.67f * d * 0.118f * direct * a3Node * k },
                           Case { false, false, defaultPredelaySamples + (int) (55 * a) + (int) (61 * b),
                                  0.50616f * d * 0.118f * direct * -0.56f * k } })
    {
        auto hall = makeHall();
        const auto ir = run (*hall, 64, [&] (int block, AudioBlock& l, AudioBlock& r)
        {
            if (block == 0)
                (c.fromLeft ? l : r)[0] = 1.0f;
        });

        const auto& out = c.toLeft ? ir.left : ir.right;
        EXPECT_EQ (firstArrival (out, 1.0e-7f), c.sample) << c.fromLeft << c.toLeft;
        EXPECT_NEAR (out[(size_t) c.sample], c.gain, 1.0e-4f * std::fabs (c.gain));
    }
}

TEST (HallReverb, AFreshHallSetToWetOnlyPassesNoDryInput)
{
    // the engine writes Wet 100 and Dry 0 right after construction
    HallReverb hall (0);
    hall.setParameter (P::wetParameter, 100.0f, 0);
    hall.setParameter (P::dryParameter, 0.0f, 0);

    const auto ir = impulseResponse (hall, 8, true);
    EXPECT_EQ (firstArrival (ir.left, 1.0e-7f), defaultPredelaySamples + 82);
    EXPECT_EQ (firstArrival (ir.right, 1.0e-7f), defaultPredelaySamples + 22);
}

TEST (HallReverb, PredelayFollowsSecondsOrNoteAndTempo)
{
    struct Case { int32_t sync; float seconds; float bpmIndex; bool normalised; int predelaySamples; };

    for (const auto& c : { Case { 0, 0.0f, 0.0f, false, 32 },
                           Case { 0, 0.1f, 0.0f, false, 4410 },
                           Case { 1, 0.0f, 7.9f, false, 33075 },       // truncated to index 7: 1.5 beats at 120 BPM
                           Case { 1, 0.0f, 7.9f / 8.0f, true, 44100 },  // rounded by the taper to 8: 2 beats
                           Case { 1, 0.0f, 0.0f, false, 2756 } })       // 1/32: 0.0625 s
    {
        auto hall = makeHall();
        hall->setParameter (P::predelayParameter, c.seconds, 0);
        hall->setParameter (P::predelaySyncParameter, (float) c.sync, 0);

        if (c.normalised)
            hall->setParameterNormalised (P::predelayBpmParameter, c.bpmIndex, 0);
        else
            hall->setParameter (P::predelayBpmParameter, c.bpmIndex, 0);

        const auto ir = impulseResponse (*hall, (c.predelaySamples + 200) / 32 + 1, true);
        EXPECT_EQ (firstArrival (ir.right, 1.0e-7f), c.predelaySamples + 22) << c.predelaySamples;
    }

    // a new tempo moves a synced predelay
    auto hall = makeHall();
    hall->setParameter (P::predelaySyncParameter, 1.0f, 0);
    hall->setParameter (P::predelayBpmParameter, 6.0f, 0);
    hall->setTempo (60.0f);     // one beat: 1 s, 44100 samples
    const auto ir = impulseResponse (*hall, 44200 / 32 + 2, true);
    EXPECT_EQ (firstArrival (ir.right, 1.0e-7f), 44100 + 22);
}

TEST (HallReverb, FeedbackLeftRecirculatesOnlyTheLeftPredelay)
{
    const int first = defaultPredelaySamples + 82;     // D1's left tap at 44100 Hz, Size 0.5

    auto withFeedback = makeHall();
    withFeedback->setParameter (P::feedbackLeftParameter, 100.0f, 0);
    auto plain = makeHall();

    // each recirculation returns 0.85 of the one before (the low cut's own tail aside)
    const auto left = impulseResponse (*withFeedback, 16, true);
    const auto arrival = left.left[first];
    EXPECT_NEAR (left.left[first + defaultPredelaySamples], 0.85f * arrival, 0.005f * std::fabs (arrival));
    EXPECT_NEAR (left.left[first + 2 * defaultPredelaySamples], 0.85f * 0.85f * arrival, 0.01f * std::fabs (arrival));

    // a right-only input never meets the left predelay
    settle (*withFeedback);
    auto rightOnly = [] (int block, AudioBlock&, AudioBlock& r) { if (block == 0) r[0] = 1.0f; };
    const auto a = run (*withFeedback, 400, rightOnly);
    const auto b = run (*plain, 400, rightOnly);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (HallReverb, ShapeMovesWeightBetweenTheDAndETaps)
{
    // D1's left tap is weighted by d: 1.41421 at Shape 0, 0 at Shape 100 %.
    const int first = defaultPredelaySamples + 82;
    const float k = 0.5f * lowCutFirstSampleGain (44100.0f);
    const float path = 0.118f * 0.56f * 0.56f * 0.56f * k;

    struct Case { float shape; float d; };

    for (const auto& c : { Case { 0.0f, 1.414214f }, Case { 100.0f, 0.0f } })
    {
        auto hall = makeHall();
        hall->setParameter (P::shapeParameter, c.shape, 0);
        const auto ir = impulseResponse (*hall, 8, true);
        EXPECT_NEAR (ir.left[first], -0.172f * c.d * path, 1.0e-6f) << c.shape;
    }
}

TEST (HallReverb, DecayGrowsWithTime)
{
    const std::vector<float> times { 0.6f, 1.5f, 4.0f };
    const auto t60 = decayTimesOverTime ([] { return makeHall(); }, times, 1.6f, 1.0f);

    for (size_t i = 0; i < times.size(); ++i)
    {
        EXPECT_GT (t60[i], 1.3 * (i > 0 ? t60[i - 1] : 0.0)) << times[i];
        EXPECT_GT (t60[i], 0.8 * (double) times[i]) << times[i];
        EXPECT_LT (t60[i], 3.0 * (double) times[i]) << times[i];
    }
}

TEST (HallReverb, LowAndHighMoveTheirBandsDecay)
{
    auto measure = [] (float low, float high)
    {
        return multiplierBandDecays (*makeHall(), low, high, 6 * 44100 / 32, 150.0f, 9000.0f);
    };

    const auto neutral = measure (1.0f, 1.0f);
    const auto longLow = measure (4.0f, 1.0f);
    const auto shortLow = measure (0.25f, 1.0f);
    const auto longHigh = measure (1.0f, 4.0f);
    const auto shortHigh = measure (1.0f, 0.25f);

    EXPECT_GT (longLow.low, 1.3 * neutral.low);
    EXPECT_LT (shortLow.low, 0.75 * neutral.low);
    EXPECT_GT (longHigh.high, 1.3 * neutral.high);
    EXPECT_LT (shortHigh.high, 0.75 * neutral.high);

    // the other band stays near the main decay
    EXPECT_NEAR (longLow.high, neutral.high, 0.25 * neutral.high);
    EXPECT_NEAR (longHigh.low, neutral.low, 0.25 * neutral.low);
}

// The band shelves are designed around the decay constants: a "Time" or decay-scale
// change after the first blocks redesigns them, so the hall answers exactly as one
// prepared with the final settings.
TEST (HallReverb, ALaterDecayChangeRedesignsTheBandShelves)
{
    struct Case
    {
        const char* name;
        void (*change) (HallReverb&);
    };

    const Case cases[] =
    {
        { "Time", [] (HallReverb& hall) { hall.setParameter (P::timeParameter, 1.5f, 0); } },
        { "decay scale", [] (HallReverb& hall) { hall.setDecayScale (0.5f); } },
    };

    auto setBands = [] (HallReverb& hall)
    {
        hall.setParameter (P::lowParameter, 4.0f, 0);
        hall.setParameter (P::highParameter, 0.25f, 0);
    };

    for (const auto& c : cases)
    {
        auto changed = makeHall (48000.0f);
        setBands (*changed);
        runSilence (*changed, 2);
        c.change (*changed);
        settle (*changed);

        auto reference = std::make_unique<HallReverb> (0);
        reference->setParameter (P::wetParameter, 100.0f, 0);
        reference->setParameter (P::dryParameter, 0.0f, 0);
        setBands (*reference);
        c.change (*reference);
        reference->prepare (48000.0f, 2, 2);
        settle (*reference);

        const auto a = impulseResponse (*changed, 300);
        const auto b = impulseResponse (*reference, 300);
        ASSERT_GT (peak (b), 1.0e-3f) << c.name;
        EXPECT_TRUE (a.left == b.left && a.right == b.right) << c.name << ": the shelves kept the earlier decay";
    }
}

TEST (HallReverb, StaysFiniteAndDecaysAtEveryExtremeSetting)
{
    auto cases = rowEndCases<HallReverb> (isConstructorValue);
    // both shelves boosting with the corners close together, at the longest time
    cases.push_back ({ { P::lowParameter, 1.0f }, { P::highParameter, 1.0f }, { P::lowFreqParameter, 1.0f },
                       { P::highFreqParameter, 0.0f }, { P::timeParameter, 1.0f } });

    expectFiniteAndDecayingAtRowEnds ([] (float rate) { return makeHall (rate); }, cases, 3, noiseFloorEnergy);
}

TEST (HallReverb, WanderAtZeroKeepsTheTankSwaying)
{
    // Wander keeps a floor, so at 0 the tank's all-passes still sway and their rate
    // (Spin) is heard; without the floor both tails would be the same.
    auto slow = makeHall();
    auto fast = makeHall();

    for (auto* hall : { slow.get(), fast.get() })
        hall->setParameter (P::wanderParameter, 0.0f, 0);

    slow->setParameter (P::spinParameter, 0.0f, 0);
    fast->setParameter (P::spinParameter, 100.0f, 0);

    const auto a = impulseResponse (*slow, 400);
    const auto b = impulseResponse (*fast, 400);
    EXPECT_FALSE (a.left == b.left) << "Spin is not heard at Wander 0 (left)";
    EXPECT_FALSE (a.right == b.right) << "Spin is not heard at Wander 0 (right)";
}

TEST (HallReverb, ResetReallyClears)
{
    auto used = makeHall();
    burstResponse (*used, 300, 20);
    used->reset();

    auto fresh = makeHall();
    const auto a = impulseResponse (*used, 300);
    const auto b = impulseResponse (*fresh, 300);
    expectSameSignal (a, b);
}

TEST (HallReverb, SizeChangesAtTheFadeMidpoint)
{
    auto hall = makeHall();
    const auto before = hall->getLayout().tankSamples[HallReverb::tankD6];
    const auto expected = HallReverb::computeLayout (44100.0f, 1.0f, 0.5f).tankSamples[HallReverb::tankD6];

    hall->setParameter (P::sizeParameter, 100.0f, 0);
    hall->setParameter (P::sizeParameter, 100.0f, 0);     // the same value again starts nothing new

    AudioBlock inputs[2], outputs[2];

    for (int block = 1; block <= 137; ++block)
    {
        hall->process (outputs, inputs, 0);
        ASSERT_EQ (hall->getLayout().tankSamples[HallReverb::tankD6], before) << block;
        ASSERT_EQ (hall->getResizeFade().getState(), ResizeFade::fadingOut) << block;
    }

    hall->process (outputs, inputs, 0);     // block 138
    EXPECT_EQ (hall->getLayout().tankSamples[HallReverb::tankD6], expected);
    EXPECT_EQ (hall->getResizeFade().getState(), ResizeFade::fadingIn);
    EXPECT_EQ (hall->getResizeFade().getGain(), 0.0f);

    for (int block = 0; block < 140; ++block)
        hall->process (outputs, inputs, 0);

    EXPECT_EQ (hall->getResizeFade().getState(), ResizeFade::idle);

    // an unchanged value does not fade
    hall->setParameter (P::sizeParameter, 100.0f, 0);
    hall->process (outputs, inputs, 0);
    EXPECT_EQ (hall->getResizeFade().getState(), ResizeFade::idle);
}

// The new layout is worked out on the block before the midpoint; a change of what
// it depends on after that block still counts at the midpoint.
TEST (HallReverb, TheMidpointLaysOutTheSettingsItFinds)
{
    struct Case
    {
        const char* change;
        float size, spread, rate;     // after the block before the midpoint (size and spread in %)
    };

    for (const auto& c : { Case { "nothing", 100.0f, 40.0f, 44100.0f },
                           Case { "Size", 25.0f, 40.0f, 44100.0f },
                           Case { "Spread", 100.0f, 90.0f, 44100.0f },
                           Case { "the rate", 100.0f, 40.0f, 48000.0f } })
    {
        auto hall = makeHall();
        hall->setParameter (P::spreadParameter, 40.0f, 0);
        hall->setParameter (P::sizeParameter, 100.0f, 0);

        AudioBlock inputs[2], outputs[2];
        int blocks = 0;

        do
            hall->process (outputs, inputs, 0);
        while (! hall->getResizeFade().isMidpointNext() && ++blocks < 1000);

        const auto size = hall->setParameter (P::sizeParameter, c.size, 0);
        const auto spread = hall->setParameter (P::spreadParameter, c.spread, 0);
        hall->prepare (c.rate, 2, 2);

        // (at another rate the fade's step changes, and the midpoint may come a block later)
        while (hall->getResizeFade().getState() == ResizeFade::fadingOut && ++blocks < 1000)
            hall->process (outputs, inputs, 0);

        const auto expected = HallReverb::computeLayout (c.rate, size, spread);
        EXPECT_EQ (std::memcmp (&hall->getLayout(), &expected, sizeof (expected)), 0) << c.change;
    }
}

TEST (HallReverb, OneInputFeedsBothSidesFromTheLeft)
{
    auto mono = makeHall (44100.0f, 1);
    auto stereo = makeHall (44100.0f, 2);

    const auto a = run (*mono, 400, [] (int block, AudioBlock& l, AudioBlock& r)
    {
        if (block == 0) l[0] = 1.0f;
        r[5] = 0.5f;    // ignored with one input
    });
    expectSameSignal (a, impulseResponse (*stereo, 400));
}

TEST (HallReverb, PrepareAtTheSameRateChangesNothing)
{
    auto interrupted = makeHall();
    auto plain = makeHall();

    const auto a1 = burstResponse (*interrupted, 100, 10);
    interrupted->prepare (44100.5f, 2, 2);
    const auto a2 = run (*interrupted, 200, [] (int, AudioBlock&, AudioBlock&) {});

    const auto b1 = burstResponse (*plain, 100, 10);
    const auto b2 = run (*plain, 200, [] (int, AudioBlock&, AudioBlock&) {});

    EXPECT_EQ (a1.left, b1.left);
    EXPECT_EQ (a2.left, b2.left);
    EXPECT_EQ (a2.right, b2.right);
}
