#include "engine/DecimationStage.h"

#include "engine/DspModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** A module whose output is its input: the stage's own effect on the signal shows alone. */
    struct PassThrough : DspModule
    {
        void reset() noexcept override {}
        float setParameterNormalised (int32_t, float, int32_t) noexcept override { return 0.0f; }

        void process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept override
        {
            outputs[0] = inputs[0];
            outputs[1] = inputs[1];
            ++calls;
        }

        int calls = 0;
    };

    /** Runs a sine (left) and its negation (right) through the stage; returns the left output. */
    std::vector<float> runSine (DecimationStage& stage, PassThrough& module, double frequencyHz, double rate, int blocks)
    {
        std::vector<float> out;
        AudioBlock input[2], wet[2];

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                const double t = (double) (b * kBlockSize + i) / rate;
                input[0][i] = (float) (0.5 * std::sin (2.0 * pi * frequencyHz * t));
                input[1][i] = -input[0][i];
            }

            stage.process (module, wet, input);
            out.insert (out.end(), wet[0].samples, wet[0].samples + kBlockSize);
            EXPECT_EQ (wet[1][5], -wet[0][5]);
        }

        return out;
    }

    std::complex<double> projection (const std::vector<float>& signal, size_t start, double frequencyHz, double rate)
    {
        std::complex<double> sum = 0.0;

        for (size_t i = start; i < signal.size(); ++i)
            sum += (double) signal[i] * std::exp (std::complex<double> (0.0, -2.0 * pi * frequencyHz * (double) i / rate));

        return 2.0 * sum / (double) (signal.size() - start);
    }
}

TEST (DecimationStage, KeepsTheWetLevelAndAddsTheStatedLatencyAt96And192kHz)
{
    struct Case { double rate; int32_t factor; double latencyFrames; };

    // gathering (factor - 1) x 32, the FIR's 11.5 or 31.5, the upsampler's 2 internal samples
    for (const Case c : { Case { 96000.0, 2, 32.0 + 11.5 + 4.0 }, Case { 192000.0, 4, 96.0 + 31.5 + 8.0 } })
    {
        for (const double f : { 100.0, 1000.0, 5000.0 })
        {
            DecimationStage stage;
            stage.setFactor (c.factor);
            stage.reset();
            PassThrough module;

            const int blocks = 1200;
            const auto out = runSine (stage, module, f, c.rate, blocks);
            EXPECT_EQ (module.calls, blocks / c.factor);

            // whole periods of f from block 400 on
            const size_t start = 400 * kBlockSize;
            const size_t length = (size_t) (std::floor ((double) (out.size() - start) * f / c.rate) * c.rate / f);
            std::vector<float> window (out.begin(), out.begin() + (long) (start + length));
            const auto p = projection (window, start, f, c.rate);

            const double levelDb = 20.0 * std::log10 (std::abs (p) / 0.5);
            EXPECT_NEAR (levelDb, 0.0, 0.3) << c.rate << " Hz, " << f << " Hz";

            // The sine projection's phase is -pi/2 at no delay; the pre-filter adds a frame or two.
            const double phaseDelay = -(std::arg (p) + pi / 2.0);
            const double delayFrames = std::remainder (phaseDelay, 2.0 * pi) / (2.0 * pi * f / c.rate);

            if (f <= 100.0)     // a period well beyond the latency, so the phase does not wrap
            {
                EXPECT_NEAR (delayFrames, c.latencyFrames + 1.0, 2.0) << c.rate << " Hz, " << f << " Hz";
            }
        }
    }
}

TEST (DecimationStage, DirectAtFactorOneAndRestartsCleanlyOnAFactorChange)
{
    DecimationStage stage;
    PassThrough module;
    AudioBlock input[2], wet[2];

    for (int i = 0; i < kBlockSize; ++i)
        input[0][i] = input[1][i] = 0.25f;

    stage.process (module, wet, input);
    EXPECT_EQ (module.calls, 1);
    EXPECT_EQ (wet[0][7], 0.25f);

    // Three blocks gathered at factor 4, then factor 2: the stage starts from an empty
    // buffer and settles on the FIR's DC gain (0.9765) with no stale blocks in between.
    stage.setFactor (4);

    for (int b = 0; b < 3; ++b)
        stage.process (module, wet, input);

    stage.setFactor (2);
    EXPECT_EQ (stage.getFactor(), 2);
    stage.process (module, wet, input);
    EXPECT_EQ (wet[0][0], 0.0f);

    for (int b = 0; b < 200; ++b)
    {
        stage.process (module, wet, input);

        for (float s : wet[0].samples)
            ASSERT_TRUE (std::isfinite (s));
    }

    EXPECT_NEAR (wet[0][31], 0.25f * 0.9765f, 1.0e-3f);

    stage.setFactor (3);     // not a factor: treated as 1
    EXPECT_EQ (stage.getFactor(), 1);
    EXPECT_EQ (DecimationStage::factorForRate (88199.0f), 1);
    EXPECT_EQ (DecimationStage::factorForRate (88200.0f), 2);
    EXPECT_EQ (DecimationStage::factorForRate (176400.0f), 4);
}
