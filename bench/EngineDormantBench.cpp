// The dormant modules' hot paths: one RealFft transform, the partitioned
// convolver per 32-frame block, and the spring reverb per block.
//
//   sorvane_bench --benchmark_filter='realFft|fftConvolver|spring'
//
// Budgets on the build machines: a 1024-point transform at most 2.5 us, the
// 8192-tap convolver at most 2 us per 32-frame block on average.

#include "engine/dormant/FftConvolver.h"
#include "engine/dormant/RealFft.h"
#include "engine/dormant/SpringReverb.h"
#include "tests/support/SeededNoise.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
    void realFftForward (benchmark::State& state)
    {
        const auto n = (int32_t) state.range (0);
        RealFft fft (n);
        const auto source = testsupport::seededNoise ((size_t) n, 1, 1.0f);
        auto data = source;

        // each transform starts from the same signal (a spectrum transformed again and
        // again would grow without bound); the copy is timed too
        for (auto _ : state)
        {
            std::copy (source.begin(), source.end(), data.begin());
            fft.forward (data.data());
            benchmark::DoNotOptimize (data.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations());
    }

    void realFftRoundTrip (benchmark::State& state)
    {
        const auto n = (int32_t) state.range (0);
        RealFft fft (n);
        auto data = testsupport::seededNoise ((size_t) n, 2, 1.0f);

        for (auto _ : state)
        {
            fft.forward (data.data());
            fft.inverseScaled (data.data());
            benchmark::DoNotOptimize (data.data());
            benchmark::ClobberMemory();
        }
    }

    // the whole period of the largest stage runs many times over, so the average
    // covers the blocks with transforms as well as the ones without
    void fftConvolverBlock (benchmark::State& state)
    {
        const auto length = (int32_t) state.range (0);
        const int32_t factors[] = { 4, 4, 4 };
        const int32_t stages = length <= 2048 ? 2 : 3;
        FftConvolver convolver;
        convolver.configure (32, stages, factors, length, 32);
        const auto response = testsupport::seededNoise ((size_t) length, 3, 1.0f);
        convolver.setImpulse (response.data());

        const auto input = testsupport::seededNoise (32 * 64, 4, 1.0f);
        float out[32];
        size_t block = 0;

        for (auto _ : state)
        {
            convolver.process (out, input.data() + 32 * (block++ & 63));
            benchmark::DoNotOptimize (out);
        }

        state.SetItemsProcessed (state.iterations());
    }

    // one stereo 32-frame block of the spring reverb at a host rate
    void springReverbBlock (benchmark::State& state)
    {
        SpringReverb spring;
        spring.prepare ((float) state.range (0), 2, 2);
        const auto noise = testsupport::seededNoise (2 * 32 * 64, 5, 1.0f);
        AudioBlock inputs[2], outputs[2];
        size_t block = 0;

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                std::copy_n (noise.data() + 32 * ((2 * block + (size_t) c) & 127), 32, inputs[c].samples);

            spring.process (outputs, inputs, 0);
            benchmark::DoNotOptimize (outputs);
            ++block;
        }

        state.SetItemsProcessed (state.iterations());
    }
}

BENCHMARK (realFftForward)->Arg (64)->Arg (256)->Arg (1024)->Arg (4096);
BENCHMARK (realFftRoundTrip)->Arg (1024);
BENCHMARK (fftConvolverBlock)->Arg (1024)->Arg (8192);
BENCHMARK (springReverbBlock)->Arg (44100)->Arg (96000);
