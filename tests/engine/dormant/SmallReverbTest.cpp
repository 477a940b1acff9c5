/*
 * Checks a comb and all-pass reverb against figures worked out independently in the test: delay
 * lengths, feedbacks, filter coefficients, mix gains and decay. The coefficient tests prepare an
 * instance at a sample rate, write parameters and run a silent block before reading the result
 * back. Tests that compare audio settle the reverb first, so that gliding gains have reached their
 * targets.
 */
#include "engine/dormant/SmallReverb.h"

#include "dormant/DormantTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    std::unique_ptr<SmallReverb> makeSmall (float rate)
    {
        auto reverb = std::make_unique<SmallReverb>();
        reverb->prepare (rate, 2, 2);
        return reverb;
    }
}

TEST (SmallReverb, CombLengthsAndFeedbacks)
{
    struct Case { float rate; float size, ringing; };
    const Case cases[] = { { 44100.0f, 0.5f, 0.5f }, { 48000.0f, 0.5f, 0.5f }, { 48000.0f, 1.0f, 0.0f }, { 11025.0f, 0.0f, 1.0f } };
    const double reference[6] = { 0.024, 0.028, 0.039, 0.0422, 0.051, 0.0617 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, size " + std::to_string (c.size) + ", ringing " + std::to_string (c.ringing));
        auto reverb = makeSmall (c.rate);
        reverb->setParameter (SmallReverb::timeRow, 0.44f, 0);
        reverb->setParameterNormalised (SmallReverb::sizeRow, c.size, 0);
        reverb->setParameterNormalised (SmallReverb::ringingRow, c.ringing, 0);
        reverbtest::runSilence (*reverb, 1);

        // Normalised Size and Ringing become factors of 2^(2x - 1): 0 gives 0.5, 0.5 gives 1 and 1
        // gives 2, so the reference times hold at the middle of both ranges.
        const double size = std::pow (2.0, 2.0 * (double) c.size - 1.0);
        const double ring = std::pow (2.0, 2.0 * (double) c.ringing - 1.0);

        for (int comb = 0; comb < 6; ++comb)
        {
            // Ringing scales the first three combs, the others follow Size alone. At 48000 Hz with
            // size 1 and ringing 0, comb 0 stays at 0.024 x 2 x 0.5 = 0.024 s (1152 samples) while
            // comb 3 doubles to 0.0844 s (4051).
            const double seconds = reference[comb] * size * (comb < 3 ? ring : 1.0);
            for (int ch = 0; ch < 2; ++ch)
            {
                // One sample of slack, because truncating a float and a double product of the same
                // figures can fall on either side of a whole number.
                EXPECT_NEAR (reverb->getComb (ch, comb).getLength(), (int) (seconds * (double) c.rate), 1) << comb;
                // 60 dB in the decay time
                EXPECT_NEAR (reverb->getComb (ch, comb).coefficient, std::pow (0.001, seconds / 0.44), 1.0e-5) << comb;
            }
        }

        // The all-passes ignore Size and Ringing, so one expression serves all four cases: 0.005 x
        // 44100 = 220.5 truncates to 220 samples.
        EXPECT_EQ (reverb->getAllpass (0, 0).getLength(), (int) (0.005f * c.rate));
        EXPECT_EQ (reverb->getAllpass (1, 1).getLength(), (int) (0.0017f * c.rate));
    }

    // at 44100 Hz, size and ringing 1: 24, 28, 39, 42.2, 51 and 61.7 ms, feedbacks 0.686 .. 0.379 at 0.44 s
    auto reverb = makeSmall (44100.0f);
    reverb->setParameter (SmallReverb::timeRow, 0.44f, 0);
    reverb->setParameter (SmallReverb::sizeRow, 50.0f, 0);
    reverb->setParameter (SmallReverb::ringingRow, 50.0f, 0);
    reverbtest::runSilence (*reverb, 1);
    EXPECT_EQ (reverb->getComb (0, 0).getLength(), 1058);
    EXPECT_EQ (reverb->getComb (0, 5).getLength(), 2720);
    EXPECT_NEAR (reverb->getComb (0, 0).coefficient, 0.686, 1.0e-3);
    EXPECT_NEAR (reverb->getComb (0, 5).coefficient, 0.379, 1.0e-3);
}

TEST (SmallReverb, DiffusionColourAndRows)
{
    auto reverb = makeSmall (44100.0f);

    // The coefficient is not linear in the percentage: 25 % already covers half the span, as in
    // 0.42 + 0.42 x sqrt (0.25) = 0.63.
    for (auto [percent, coefficient] : { std::pair<float, float> { 0.0f, 0.42f }, { 25.0f, 0.63f }, { 100.0f, 0.84f } })
    {
        reverb->setParameter (SmallReverb::diffusionRow, percent, 0);
        reverbtest::runSilence (*reverb, 1);
        EXPECT_NEAR (reverb->getAllpass (0, 0).coefficient, coefficient, 1.0e-6f);
        EXPECT_NEAR (reverb->getAllpass (1, 1).coefficient, coefficient, 1.0e-6f);
    }

    // "Color" 1000 Hz: high-pass at p (1000) and low-pass at p (6000)
    reverb->setParameter (SmallReverb::colorRow, 1000.0f, 0);
    reverbtest::runSilence (*reverb, 1);
    Biquad highPass, lowPass;
    highPass.sampleRate = lowPass.sampleRate = 44100.0f;
    highPass.designHighPass (prewarpHz (1000.0f, 44100.0f), 0.7f);
    lowPass.designLowPass (prewarpHz (6000.0f, 44100.0f), 1.4f);
    EXPECT_NEAR (prewarpHz (1000.0f, 44100.0f), 1002.0f, 1.0f);
    EXPECT_NEAR (prewarpHz (6000.0f, 44100.0f), 6394.0f, 2.0f);
    EXPECT_EQ (reverb->getHighPass (0).b0, highPass.b0);
    EXPECT_EQ (reverb->getLowPass (1).a1, lowPass.a1);

    // "Color" 500 Hz at 11025 Hz asks for a 12 kHz low-pass: held below Nyquist, the section stays stable
    auto low = makeSmall (11025.0f);
    low->setParameter (SmallReverb::colorRow, 500.0f, 0);
    reverbtest::runSilence (*low, 1);
    const Biquad& s = low->getLowPass (0);
    // The feedback terms are added in this Biquad's convention, so the poles lie inside the unit
    // circle when |a2| < 1 and |a1| < 1 - a2. With the opposite sign convention the second bound
    // would be 1 + a2.
    EXPECT_LT (std::fabs (s.a2), 1.0f);
    EXPECT_LT (std::fabs (s.a1), 1.0f - s.a2);

    ParameterTableInfo info;
    EXPECT_EQ (reverb->getParameterTable (info), SmallReverb::parameterTable);
    // Row 5 exists although rowCount is 5; the first index refused is 6, so rowCount must not be
    // taken as the first invalid row.
    EXPECT_EQ (info.rowCount, 5);
    EXPECT_STREQ (SmallReverb::parameterTable[5].name, "Mix");
    EXPECT_EQ (reverb->setParameter (6, 1.0f, 0), -1.0f);
}

TEST (SmallReverb, MixZeroPassesTheInputExactlyAndFullMixIsWetOnly)
{
    auto reverb = makeSmall (44100.0f);
    reverb->setParameter (SmallReverb::mixRow, 0.0f, 0);
    reverbtest::settle (*reverb, 400);

    const auto noise = reverbtest::seededNoise (32 * 40, 51);
    const auto out = reverbtest::render (*reverb, noise, noise, noise.size());

    for (size_t n = 0; n < noise.size(); ++n)
        ASSERT_EQ (out.left[n], noise[n]) << n;

    // in place: the same block as input and output
    AudioBlock blocks[2];
    for (int i = 0; i < 32; ++i)
        blocks[0][i] = blocks[1][i] = noise[(size_t) i];
    // With shared buffers the dry input has to survive until it is mixed, otherwise sample 7 would
    // no longer match the noise.
    reverb->process (blocks, blocks, 0);
    EXPECT_EQ (blocks[0][7], noise[7]);

    // Mix 100 %: no dry signal (the combs are at least 24 ms x 0.5 x 0.5 long)
    auto wet = makeSmall (44100.0f);
    wet->setParameter (SmallReverb::mixRow, 100.0f, 0);
    wet->setParameter (SmallReverb::sizeRow, 0.0f, 0);
    wet->setParameter (SmallReverb::ringingRow, 0.0f, 0);
    reverbtest::settle (*wet, 400);
    const auto response = reverbtest::render (*wet, reverbtest::impulseAt (0), {}, 44100);
    EXPECT_GE (reverbtest::firstArrival (response.left, 1.0e-5f), (int) (0.006f * 44100.0f));   // the glide leaves 1e-6 of dry
    // A silent output would have no early arrival either, so this proves that the wet signal is
    // really there.
    EXPECT_GT (reverbtest::peak (response), 0.001f);
}

TEST (SmallReverb, FullMixScalesTheAllpassOutputBy022)
{
    // The wet signal's first sample comes from the shortest comb: the impulse through the
    // colour pair (b0 of each), one comb pass (gain 1) and the direct path of both
    // all-passes (-g each); at Mix 100 % it is heard at 0.22 of that.
    for (float diffusion : { 0.0f, 60.0f })
    {
        auto wet = makeSmall (44100.0f);
        wet->setParameter (SmallReverb::mixRow, 100.0f, 0);
        wet->setParameter (SmallReverb::diffusionRow, diffusion, 0);
        reverbtest::settle (*wet, 400);
        const auto response = reverbtest::render (*wet, reverbtest::impulseAt (0), {}, 8192);

        const int first = reverbtest::firstArrival (response.left, 1.0e-4f);
        // Index 0 would mean that dry signal leaks through, and the value is used as an index
        // below.
        ASSERT_GT (first, 0);
        // Coefficients are read from the instance, so the check isolates the 0.22 scale from the
        // diffusion law. At Diffusion 0 both are 0.42 and the two minus signs cancel: 0.22 x
        // 0.1764 x colour.
        const double g1 = (double) wet->getAllpass (0, 0).coefficient, g2 = (double) wet->getAllpass (0, 1).coefficient;
        const double colour = (double) wet->getHighPass (0).b0 * (double) wet->getLowPass (0).b0;
        EXPECT_NEAR (response.left[(size_t) first], 0.22 * g1 * g2 * colour, 1.0e-4 * 0.22 * g1 * g2 * colour) << diffusion;
    }
}

TEST (SmallReverb, FiniteAndDecayingOverCornersAndRandomSettings)
{
    // Mix (row 5) stays up even in the case with the other rows down, since at Mix 0 the output is
    // just the input and no tail would be tested.
    std::vector<dormanttest::Settings> cases {
        { "every row up", { { 0, 1.0f }, { 1, 1.0f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, 1.0f } } },
        { "every row down", { { 0, 0.0f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 0.0f }, { 5, 1.0f } } },
    };

    for (const auto& s : dormanttest::randomSettings ({ 0, 1, 2, 3, 4, 5 }, 2, 606))
        cases.push_back (s);

    // a 10 s time is 60 dB in 10 s: the last second lies 12 dB below the first one looked at
    dormanttest::expectFiniteAndDecaying ([] (float rate) -> std::unique_ptr<DspModule> { return makeSmall (rate); },
                                          cases, 14.0, 0.1);
}
