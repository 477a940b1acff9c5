// The dormant modules' hot paths: one RealFft transform, the partitioned
// convolver per 32-frame block, and the spring reverb per block.
//
//   sorvane_bench --benchmark_filter='realFft|fftConvolver|spring'
//
// Budgets on the build machines: a 1024-point transform at most 2.5 us, the
// 8192-tap convolver at most 2 us per 32-frame block on average.

#include "engine/dormant/FftConvolver.h"
#include "engine/dormant/RealFft.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
    std::vector<float> seededNoise (size_t n, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> x (n);

        for (auto& s : x)
            s = dist (generator);

        return x;
    }

    void realFftForward (benchmark::State& state)
    {
        const auto n = (int32_t) state.range (0);
        RealFft fft (n);
        auto data = seededNoise ((size_t) n, 1);

        for (auto _ : state)
        {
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
        auto data = seededNoise ((size_t) n, 2);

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
        const auto response = seededNoise ((size_t) length, 3);
        convolver.setImpulse (response.data());

        const auto input = seededNoise (32 * 64, 4);
        float out[32];
        size_t block = 0;

        for (auto _ : state)
        {
            convolver.process (out, input.data() + 32 * (block++ & 63));
            benchmark::DoNotOptimize (out);
        }

        state.SetItemsProcessed (state.iterations());
    }
}

BENCHMARK (realFftForward)->Arg (64)->Arg (256)->Arg (1024)->Arg (4096);
BENCHMARK (realFftRoundTrip)->Arg (1024);
BENCHMARK (fftConvolverBlock)->Arg (1024)->Arg (8192);
