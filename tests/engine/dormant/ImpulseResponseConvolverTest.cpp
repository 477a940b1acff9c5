#include "engine/Decimator.h"
#include "engine/dormant/FractionalResampler.h"
#include "engine/dormant/ImpulseResponseConvolver.h"
#include "engine/dormant/SpringResponses.h"

#include "ReverbTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
    /** Seeded white noise in -1..1. */
    std::vector<float> seededNoise (size_t n, uint32_t seed)
    {
        return reverbtest::seededNoise (n, seed, 1.0f);
    }

    /** The convolver's response to a unit impulse, at least numSamples long (whole blocks). */
    std::vector<float> impulseResponseOf (ImpulseResponseConvolver& convolver, size_t numSamples)
    {
        std::vector<float> out ((numSamples + 31) / 32 * 32, 0.0f);
        float block[32];

        for (size_t start = 0; start < out.size(); start += 32)
        {
            std::fill (std::begin (block), std::end (block), 0.0f);

            if (start == 0)
                block[0] = 1.0f;

            convolver.process (block, block);
            std::copy (block, block + 32, out.begin() + (long) start);
        }

        return out;
    }
}

TEST (ImpulseResponseConvolver, AtTheRecordedRateTheResponseIsTheStoredOneOneSampleLateWithItsLastQuarterFaded)
{
    const auto stored = seededNoise (12288, 21);

    for (int32_t length : { 1024, 2048, 4096, 8192, 3000 })
    {
        SCOPED_TRACE ("length " + std::to_string (length));
        auto convolver = std::make_unique<ImpulseResponseConvolver>();
        convolver->prepare (44100.0f);
        convolver->loadImpulse (stored.data(), (int32_t) stored.size(), 1.0f, length);
        EXPECT_EQ (convolver->getConvolver().getLength(), ImpulseResponseConvolver::layoutLengthFor (length));
        EXPECT_EQ (convolver->getStep(), 1.0f);

        const auto out = impulseResponseOf (*convolver, (size_t) length + 1024);
        const int32_t quarter = length / 4;

        for (int32_t n = 0; n < length + 1024; ++n)
        {
            float expected = 0.0f;

            if (n >= 1 && n < length)
            {
                expected = stored[(size_t) (n - 1)];

                if (n >= 3 * length / 4)
                    expected *= 0.5f * (1.0f + std::cos (3.1415f * (float) (n - 3 * length / 4) / (float) quarter));
            }

            ASSERT_NEAR (out[(size_t) n], expected, 2.0e-5f) << n;
        }
    }
}

TEST (ImpulseResponseConvolver, LayoutFollowsTheLengthAndRate)
{
    const auto stored = seededNoise (12288, 22);
    ImpulseResponseConvolver convolver;
    convolver.prepare (44100.0f);
    convolver.loadImpulse (stored.data(), 12288, 1.0f, 2048);
    const auto* firstStage = convolver.getConvolver().getStage (0);
    ASSERT_EQ (convolver.getConvolver().getNumStages(), 2);

    // the same length keeps the stage layout
    convolver.loadImpulse (stored.data(), 12288, 1.1f, 2048);
    EXPECT_EQ (convolver.getConvolver().getStage (0), firstStage);

    // a new length lays it out again; lengths above 8192 are capped
    convolver.loadImpulse (stored.data(), 12288, 1.0f, 20000);
    EXPECT_EQ (convolver.getLength(), 8192);
    EXPECT_EQ (convolver.getConvolver().getNumStages(), 3);
    EXPECT_EQ (convolver.getConvolver().getStage (2)->getPartitionCount(), 14);

    // above 48000 Hz: 16-sample blocks at half the rate
    struct RateCase { float rate; bool half; int32_t block; float step; };
    const RateCase rates[] = {
        { 44100.0f, false, 32, 1.0f },
        { 48000.0f, false, 32, 44100.0f / 48000.0f },
        { 88200.0f, true, 16, 1.0f },
        { 96000.0f, true, 16, 44100.0f / 48000.0f },
        { 192000.0f, true, 16, 44100.0f / 96000.0f },
        { 22050.0f, false, 32, 2.0f },
    };

    for (const auto& r : rates)
    {
        convolver.prepare (r.rate);
        EXPECT_EQ (convolver.isHalfRate(), r.half) << r.rate;
        EXPECT_EQ (convolver.getConvolver().getBlockSize(), r.block) << r.rate;
        EXPECT_FLOAT_EQ (convolver.getStep(), r.step) << r.rate;
    }

    // at 96000 Hz the response still arrives at its recorded time, low-passed by the converters
    convolver.prepare (96000.0f);
    convolver.loadImpulse (stored.data(), 12288, 1.0f, 4096);
    convolver.reset();
    const auto out = impulseResponseOf (convolver, 9600);
    double energy = 0.0;

    for (float s : out)
    {
        ASSERT_TRUE (std::isfinite (s));
        energy += (double) s * (double) s;
    }

    EXPECT_GT (energy, 100.0);
}

TEST (ImpulseResponseConvolver, ResponsesPastTheStoreReadSilence)
{
    // 11025 Hz with speed 1.25: step 5, so 8192 samples would read 40960 stored ones
    const auto stored = seededNoise (20000, 23);
    ImpulseResponseConvolver convolver;
    convolver.prepare (11025.0f);
    convolver.loadImpulse (stored.data(), 20000, 1.25f, 8192);
    EXPECT_FLOAT_EQ (convolver.getStep(), 5.0f);

    const float* response = convolver.getConvolvedResponse();
    const int32_t lastStored = (ImpulseResponseConvolver::maxStoredSamples + 2) / 5;

    for (int32_t n = lastStored + 2; n < 8192; ++n)
        ASSERT_EQ (response[n], 0.0f) << n;

    EXPECT_NE (response[lastStored - 10], 0.0f);
}

TEST (ImpulseResponseConvolver, AShorterResponseConvolvesSilencePastItsLength)
{
    // 8192 fills the whole store; 3000 then runs in the 4096 layout, whose last
    // 1096 samples must not keep the longer response
    const auto stored = seededNoise (12288, 25);
    ImpulseResponseConvolver convolver;
    convolver.prepare (44100.0f);
    convolver.loadImpulse (stored.data(), 12288, 1.0f, 8192);
    convolver.loadImpulse (stored.data(), 12288, 1.0f, 3000);
    ASSERT_EQ (convolver.getConvolver().getLength(), 4096);
    convolver.reset();

    const auto out = impulseResponseOf (convolver, 4096 + 256);

    for (size_t n = 3000; n < out.size(); ++n)
        ASSERT_NEAR (out[n], 0.0f, 1.0e-5f) << n;

    EXPECT_NEAR (out[1000], stored[999], 2.0e-5f);
}

TEST (ImpulseResponseConvolver, PrepareClearsTheHistoryAlsoAtTheSameRate)
{
    const auto stored = seededNoise (12288, 26);

    for (float rate : { 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        ImpulseResponseConvolver played, fresh;

        for (auto* c : { &played, &fresh })
        {
            c->prepare (rate);
            c->loadImpulse (stored.data(), 12288, 1.0f, 8192);
        }

        // noise into one, then prepare it again at its own rate in the middle of the tail
        const auto noise = seededNoise (32 * 100, 27);
        float block[32];

        for (size_t start = 0; start < noise.size(); start += 32)
            played.process (block, noise.data() + start);

        played.prepare (rate);
        fresh.prepare (rate);
        EXPECT_EQ (played.getConvolver().getNumStages(), 3);

        // the convolution tail is gone: what follows is the response to the new input alone
        const auto heard = impulseResponseOf (played, 9000);
        const auto expected = impulseResponseOf (fresh, 9000);

        for (size_t n = 0; n < heard.size(); ++n)
            ASSERT_NEAR (heard[n], expected[n], 1.0e-4f) << n;
    }
}

TEST (ImpulseResponseConvolver, TheLevelHoldsAtEveryRate)
{
    // Each resampled sample stands for step recorded ones, so the response is scaled by
    // the step. Heard through the whole path (the half-rate converters included) with
    // tones from 100 Hz to 4 kHz, the level of each spring model stays within 0.5 dB of
    // its level at the recorded rate. The responses are cut to 2048 recorded samples,
    // which every rate convolves in full (8192 samples hold 85 ms at 96000 Hz).
    constexpr int numTones = 48;
    std::mt19937 generator (28);
    std::uniform_real_distribution<double> phase (0.0, 6.283185307179586);
    double frequencies[numTones], phases[numTones];

    for (int t = 0; t < numTones; ++t)
    {
        frequencies[t] = 100.0 * std::pow (40.0, (t + 0.5) / numTones);
        phases[t] = phase (generator);
    }

    // the level of each model at a rate, in dB
    const auto levelsAt = [&] (float rate)
    {
        const auto settle = (size_t) (0.1f * rate) / 32 * 32, measured = (size_t) (0.4f * rate) / 32 * 32;
        std::vector<float> tones (settle + measured);

        for (size_t n = 0; n < tones.size(); ++n)
        {
            double x = 0.0;

            for (int t = 0; t < numTones; ++t)
                x += std::sin (6.283185307179586 * frequencies[t] * (double) n / (double) rate + phases[t]);

            tones[n] = (float) (0.05 * x);
        }

        std::vector<double> levels;

        for (int32_t model = 0; model < numSpringModels; ++model)
        {
            ImpulseResponseConvolver convolver;
            convolver.prepare (rate);
            convolver.loadImpulse (springResponse (model), 2048, 1.0f, 8192);
            convolver.reset();
            double energy = 0.0;
            float block[32];

            for (size_t start = 0; start < tones.size(); start += 32)
            {
                convolver.process (block, tones.data() + start);

                if (start >= settle)
                    for (float s : block)
                        energy += (double) s * (double) s;
            }

            levels.push_back (10.0 * std::log10 (energy / (double) measured));
        }

        return levels;
    };

    const auto recorded = levelsAt (44100.0f);

    for (float rate : { 11025.0f, 22050.0f, 32000.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f })
    {
        const auto levels = levelsAt (rate);

        for (size_t model = 0; model < levels.size(); ++model)
            EXPECT_NEAR (levels[model], recorded[model], 0.5) << "model " << model << " at " << rate << " Hz";
    }
}

TEST (FractionalResampler, EveryKernelFollowsARampAndIsPickedByTheStep)
{
    struct Case { float step; FractionalResampler::Kernel kernel; float tolerance; };
    const Case cases[] = {
        { 0.5f,   FractionalResampler::kernelCubic,          1.0e-4f },
        { 1.0f,   FractionalResampler::kernelCubic,          1.0e-4f },
        { 1.1f,   FractionalResampler::kernelLinear,         1.0e-4f },
        { 1.25f,  FractionalResampler::kernelLinear,         1.0e-4f },
        { 1.3f,   FractionalResampler::kernelSmoothed,       2.0e-4f },
        { 1.99f,  FractionalResampler::kernelSmoothed,       2.0e-4f },
        { 2.0f,   FractionalResampler::kernelSmoothedHarder, 2.0e-4f },
        { 2.5f,   FractionalResampler::kernelSmoothedHarder, 2.0e-4f },
        { 3.7f,   FractionalResampler::kernelSmoothedHarder, 2.0e-4f },
    };

    std::vector<float> ramp (2000);

    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = (float) k;

    for (const auto& c : cases)
    {
        EXPECT_EQ (FractionalResampler::kernelForStep (c.step), c.kernel) << c.step;

        // output n lies at input position 1 + n x step: the ramp comes out as a ramp
        FractionalResampler resampler (c.step);
        std::vector<float> out (400);
        resampler.process (out.data(), (int32_t) out.size(), ramp.data(), (int32_t) ramp.size());

        for (size_t n = 0; n < out.size(); ++n)
        {
            const double position = 1.0 + (double) n * (double) c.step;
            ASSERT_NEAR (out[n], position, (double) c.tolerance * position + 1.0e-3) << "step " << c.step << ", n " << n;
        }
    }

    // a constant keeps its level through every kernel (the smoothing taps sum to 1)
    std::vector<float> ones (2000, 1.0f);

    for (const auto& c : cases)
    {
        FractionalResampler resampler (c.step);
        std::vector<float> out (200);
        resampler.process (out.data(), 200, ones.data(), 2000);
        EXPECT_NEAR (out[100], 1.0f, 1.0e-4f) << c.step;
    }
}

TEST (Decimator, TwoHalfBlocksEqualOneDecimate2x)
{
    Decimator halves, whole;
    const auto input = seededNoise (64 * 20, 24);
    float a[32], b[32];

    for (size_t start = 0; start < input.size(); start += 64)
    {
        halves.decimate2xTo16 (a, input.data() + start);
        halves.decimate2xTo16 (a + 16, input.data() + start + 32);
        whole.decimate2x (b, input.data() + start);

        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (a[i], b[i]) << start << " " << i;
    }
}
