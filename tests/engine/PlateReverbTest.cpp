#include "engine/algorithms/PlateReverb.h"

#include "ReverbTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace reverbtest;

namespace
{
    using P = PlateReverb::Parameter;

    constexpr double noiseFloorEnergy = 1.0e-12;

    // A plate as the engine runs it: wet only, gains settled, lines cleared.
    std::unique_ptr<PlateReverb> makePlate (float rate = 44100.0f, int32_t numInputs = 2, int32_t numOutputs = 2)
    {
        auto plate = makeWetOnly<PlateReverb> (rate, numInputs, numOutputs);
        settle (*plate);
        return plate;
    }

    // Row ends that the constructor already sets: RtHC 18000 Hz, predelay 0 s,
    // no regeneration, sync off.
    bool isConstructorValue (int32_t index, float normalised)
    {
        switch (index)
        {
            case P::rtHcParameter:          return normalised == 1.0f;
            case P::predelayParameter:
            case P::regenParameter:
            case P::predelaySyncParameter:  return normalised == 0.0f;
            default:                        return false;
        }
    }

    double digitalGain (const Biquad& f, double hz)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * 3.14159265358979323846 * hz / (double) f.sampleRate);
        const auto num = (double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z1 * z1;
        const auto den = 1.0 - (double) f.a1 * z1 - (double) f.a2 * z1 * z1;
        return std::abs (num / den);
    }
}

TEST (PlateReverb, ParameterRowsAreThoseOfThePlate)
{
    const ExpectedRow expected[] =
    {
        { "Time", "Sec", 1, 0.5f, 20.0f },          { "Size", "%", 0, 0.0f, 100.0f },
        { "Diffusion", "%", 0, 0.0f, 100.0f },      { "Shape", "%", 0, 0.0f, 100.0f },
        { "High", "x", 1, 0.25f, 4.0f },            { "Wet", nullptr, 0, 0.0f, 100.0f },
        { "Low", "x", 1, 0.25f, 4.0f },             { "Low Freq", "Hz", 1, 30.0f, 960.0f },
        { "High Freq", "Hz", 1, 1100.0f, 18000.0f }, { "Motion", "%", 0, 0.0f, 100.0f },
        { "RtHC", "Hz", 1, 3000.0f, 18000.0f },     { "Dry", "%", 0, 0.0f, 100.0f },
        { "Predelay", "S", 0, 0.0f, 0.5f },         { "Regen", "%", 0, 0.0f, 100.0f },
        { "Predelay Sync", nullptr, 2, 0.0f, 1.0f }, { "Predelay BPM", nullptr, 2, 0.0f, 8.0f },
        { "Mix Offset", nullptr, 0, -1.0f, 1.0f },
    };

    expectParameterRows (PlateReverb::parameterTable, expected);

    PlateReverb plate (0);
    ParameterTableInfo info;
    EXPECT_EQ (plate.getParameterTable (info), PlateReverb::parameterTable.data());
    EXPECT_EQ (info.rowCount, 17);

    // conversions by the rows, both ways, and refusals
    EXPECT_NEAR (plate.setParameterNormalised (P::timeParameter, 0.5f, 1), std::sqrt (10.0f), 1.0e-4f);
    EXPECT_NEAR (plate.setParameter (P::rtHcParameter, 3000.0f * std::sqrt (6.0f), 1), 0.5f, 1.0e-5f);
    EXPECT_EQ (plate.setParameter (P::lowParameter, 10.0f, 1), 1.0f);
    EXPECT_EQ (plate.setParameter (17, 1.0f, 0), 0.0f);
    EXPECT_EQ (plate.setParameterNormalised (-1, 1.0f, 0), 0.0f);
}

TEST (PlateReverb, LengthsScaleFromTheReferenceRateBySize)
{
    struct Case { float rate, sizeNormalised; int32_t diffusers[4], l1; };

    for (const auto& c : { Case { 44100.0f, 0.0f, { 75, 57, 201, 147 }, 2246 },
                           Case { 44100.0f, 1.0f, { 237, 178, 633, 463 }, 7051 } })
    {
        const auto layout = PlateReverb::computeLayout (c.rate, PlateReverb::sizeFactorOf (c.sizeNormalised));

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (layout.elementSamples[PlateReverb::elementI1 + i], c.diffusers[i]) << i;

        EXPECT_EQ (layout.elementSamples[PlateReverb::elementL1], c.l1);
    }

    // the longest line at the largest size and the highest internal rate fits its 16384 samples
    const auto longest = PlateReverb::computeLayout (88200.0f, PlateReverb::sizeFactorOf (1.0f));
    EXPECT_EQ (longest.elementSamples[PlateReverb::elementR1], 14893);

    for (auto samples : longest.elementSamples)
        EXPECT_LT (samples, 16384 - 32);
}

TEST (PlateReverb, DecayGainsFollowTimeSizeAndTheBandMultipliers)
{
    const auto neutral = PlateReverb::computeDecayGains (1.5f, 1.0f, 1.0f, 0.8f);
    EXPECT_NEAR (neutral.crossFeedGain, 0.2512f, 1.0e-4f);     // 0.001^0.2
    EXPECT_NEAR (neutral.lowGain, 1.0f, 1.0e-5f);
    EXPECT_NEAR (neutral.highGain, 1.0f, 1.0e-5f);

    // a band multiplier m makes that band's loop gain 0.001^(0.3 / (c m))
    const auto shaped = PlateReverb::computeDecayGains (1.5f, 2.0f, 0.5f, 0.8f);
    EXPECT_NEAR (shaped.crossFeedGain * shaped.lowGain, std::pow (0.001f, 0.1f), 1.0e-5f);
    EXPECT_NEAR (shaped.crossFeedGain * shaped.highGain, std::pow (0.001f, 0.4f), 1.0e-5f);

    // Time x scale is capped at 20 s
    const auto capped = PlateReverb::computeDecayGains (50.0f, 1.0f, 1.0f, 0.8f);
    EXPECT_EQ (capped.crossFeedGain, PlateReverb::computeDecayGains (20.0f, 1.0f, 1.0f, 0.8f).crossFeedGain);
}

TEST (PlateReverb, FirstArrivalsComeThroughTheDiffusersAndTheFirstTaps)
{
    // Constructor values at 44100 Hz: size factor 0.8 (X = 35280), Diffusion 0.5
    // (y = 0.6: the diffusers pass 0.45, 0.45, 0.375, 0.375 at once), the modulated
    // all-passes -0.7 at once, predelay 32 samples.
    FirstOrderFilter highPass;
    highPass.sampleRate = 44100.0f;
    highPass.designHighPass (80.0f);

    const float through = highPass.b0 * 0.45f * 0.45f * 0.375f * 0.375f * -0.7f * 0.5f;
    const int leftTap = (int) (266.0f * 35280.0f / 29800.0f);     // L1[266]
    const int rightTap = (int) (353.0f * 35280.0f / 29800.0f);    // R1[353]

    auto plate = makePlate();
    const auto ir = impulseResponse (*plate, 32, true);

    EXPECT_EQ (firstArrival (ir.left, 1.0e-7f), 32 + leftTap);
    EXPECT_EQ (firstArrival (ir.right, 1.0e-7f), 32 + rightTap);
    EXPECT_NEAR (ir.left[32 + (size_t) leftTap], 0.5f * through, 1.0e-4f * std::fabs (through));    // one input: (L + R) / 2
    EXPECT_NEAR (ir.right[32 + (size_t) rightTap], 0.5f * through, 1.0e-4f * std::fabs (through));

    // a predelay of 0.1 s moves both by 4410 - 32 samples
    auto delayed = makePlate();
    delayed->setParameter (P::predelayParameter, 0.1f, 0);
    const auto later = impulseResponse (*delayed, 160, true);
    EXPECT_EQ (firstArrival (later.left, 1.0e-7f), 4410 + leftTap);
}

TEST (PlateReverb, InputsAreSummedAndOneOutputLeavesTheRightBlock)
{
    // two equal inputs give the same as one input carrying them
    auto mono = makePlate (44100.0f, 1, 2);
    auto stereo = makePlate (44100.0f, 2, 2);
    const auto a = impulseResponse (*mono, 300, true);
    const auto b = impulseResponse (*stereo, 300);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);

    // one output: the right block is not written
    auto single = makePlate (44100.0f, 2, 1);
    AudioBlock inputs[2], outputs[2];
    inputs[0][0] = 1.0f;

    for (int block = 0; block < 100; ++block)
    {
        for (auto& s : outputs[1].samples)
            s = 123.0f;

        single->process (outputs, inputs, 0);
        inputs[0][0] = 0.0f;

        for (auto s : outputs[1].samples)
            ASSERT_EQ (s, 123.0f);
    }
}

TEST (PlateReverb, ShapeWeightsSixTaps)
{
    // At Shape 0 only the eight unweighted taps remain; the right side's first
    // weighted tap, AR[1228], then adds nothing.
    auto measureRight = [] (float shape)
    {
        auto plate = makePlate();
        plate->setParameter (P::shapeParameter, shape, 0);
        settle (*plate);
        return impulseResponse (*plate, 400, true);
    };

    const auto none = measureRight (0.0f);
    const auto full = measureRight (100.0f);
    const auto half = measureRight (50.0f);

    // The first arrivals are unweighted taps and equal in all three; later
    // responses differ where the weighted taps come in.
    EXPECT_EQ (none.left[346], full.left[346]);
    EXPECT_NE (none.left, full.left);

    // The response is linear in the weight: half is the mean of none and full.
    double worst = 0.0;

    for (size_t i = 0; i < half.left.size(); ++i)
        worst = std::fmax (worst, std::fabs ((double) half.left[i] - 0.5 * ((double) none.left[i] + (double) full.left[i])));

    EXPECT_LT (worst, 1.0e-5);
}

TEST (PlateReverb, DecayGrowsWithTime)
{
    auto makeNeutralPlate = []
    {
        auto plate = makePlate();
        plate->setParameter (P::lowParameter, 1.0f, 0);
        plate->setParameter (P::highParameter, 1.0f, 0);
        return plate;
    };

    const std::vector<float> times { 1.0f, 2.5f, 6.0f };
    const auto t60 = decayTimesOverTime (makeNeutralPlate, times, 1.2f, 0.5f);

    for (size_t i = 0; i < times.size(); ++i)
    {
        EXPECT_GT (t60[i], 1.5 * (i > 0 ? t60[i - 1] : 0.0)) << times[i];
        EXPECT_NEAR (t60[i], (double) times[i], 0.2 * (double) times[i]) << times[i];    // "Time" is the decay time
    }
}

TEST (PlateReverb, LowAndHighMultiplyTheirBandsDecay)
{
    auto measure = [] (float low, float high)
    {
        return multiplierBandDecays (*makePlate(), low, high, 5 * 44100 / 32, 100.0f, 10000.0f);
    };

    const auto neutral = measure (1.0f, 1.0f);
    const auto longLow = measure (2.0f, 1.0f);
    const auto shortHigh = measure (1.0f, 0.5f);

    EXPECT_NEAR (longLow.low / neutral.low, 2.0, 0.5);
    EXPECT_NEAR (shortHigh.high / neutral.high, 0.5, 0.15);
    EXPECT_NEAR (longLow.high, neutral.high, 0.2 * neutral.high);
    EXPECT_NEAR (shortHigh.low, neutral.low, 0.2 * neutral.low);
}

TEST (PlateReverb, BoostingShelvesWithCloseCornersKeepTheLoopBelowOne)
{
    // Both shelves boosting, corners close: the plain dual shelf would peak far
    // above its band gains between the corners.
    for (const auto rate : { 11025.0f, 44100.0f, 88200.0f })
    {
        auto plate = makePlate (rate);
        plate->setParameter (P::timeParameter, 0.5f, 0);
        plate->setParameter (P::sizeParameter, 100.0f, 0);
        plate->setParameter (P::lowParameter, 4.0f, 0);
        plate->setParameter (P::highParameter, 4.0f, 0);
        plate->setParameter (P::lowFreqParameter, 960.0f, 0);
        plate->setParameter (P::highFreqParameter, 1100.0f, 0);
        settle (*plate, (int) (rate / 32.0f * 0.2f));   // past the resize fade

        const auto q = (double) plate->getDecayGains().crossFeedGain;
        double loopPeak = 0.0;

        for (int i = 0; i <= 2000; ++i)
            loopPeak = std::fmax (loopPeak, q * digitalGain (plate->getShelf(), 20.0 * std::pow ((double) rate * 0.0249, i / 2000.0)));

        EXPECT_LT (loopPeak, 1.0) << rate;

        const auto out = burstResponse (*plate, (int) (rate / 32.0f) * 2, 8);
        const auto second = (size_t) (rate / 32.0f) * 32;
        ASSERT_TRUE (allFinite (out));
        EXPECT_LT (energy (out, second, 2 * second), 0.1 * energy (out, 256, second)) << rate;
    }
}

TEST (PlateReverb, StaysFiniteAndDecaysAtEveryExtremeSetting)
{
    auto cases = rowEndCases<PlateReverb> (isConstructorValue);
    // longest time with the low band boosted and the high band cut, and the reverse
    cases.push_back ({ { P::timeParameter, 1.0f }, { P::lowParameter, 1.0f }, { P::highParameter, 0.0f } });
    cases.push_back ({ { P::timeParameter, 1.0f }, { P::lowParameter, 0.0f }, { P::highParameter, 1.0f },
                       { P::highFreqParameter, 1.0f } });

    expectFiniteAndDecayingAtRowEnds ([] (float rate) { return makePlate (rate); }, cases, 2, noiseFloorEnergy);
}

TEST (PlateReverb, ResetReallyClears)
{
    auto used = makePlate();
    used->setParameter (P::regenParameter, 80.0f, 0);
    used->setParameter (P::predelayParameter, 0.05f, 0);
    auto fresh = makePlate();
    fresh->setParameter (P::regenParameter, 80.0f, 0);
    fresh->setParameter (P::predelayParameter, 0.05f, 0);

    burstResponse (*used, 300, 20);
    used->reset();
    settle (*fresh, 1);

    const auto a = impulseResponse (*used, 300);
    const auto b = impulseResponse (*fresh, 300);
    expectSameSignal (a, b);
}

TEST (PlateReverb, SizeChangesAtTheFadeMidpoint)
{
    // T = 0.05 s at 44100 Hz: 2205 / 32 = 68.9, so the lengths change on block 69.
    auto plate = makePlate();
    const auto before = plate->getLayout().elementSamples[PlateReverb::elementL1];
    const auto expected = PlateReverb::computeLayout (44100.0f, PlateReverb::sizeFactorOf (0.0f)).elementSamples[PlateReverb::elementL1];

    plate->setParameter (P::sizeParameter, 0.0f, 0);
    AudioBlock inputs[2], outputs[2];

    for (int block = 1; block <= 68; ++block)
    {
        plate->process (outputs, inputs, 0);
        ASSERT_EQ (plate->getLayout().elementSamples[PlateReverb::elementL1], before) << block;
    }

    plate->process (outputs, inputs, 0);
    EXPECT_EQ (plate->getLayout().elementSamples[PlateReverb::elementL1], expected);
    EXPECT_EQ (plate->getResizeFade().getState(), ResizeFade::fadingIn);

    // the decay follows the new size factor: c = 0.8 T / factor
    EXPECT_NEAR (plate->getDecayGains().crossFeedGain, std::pow (0.001f, 0.3f / (0.8f * 1.5f / 0.36f)), 1.0e-5f);
}
