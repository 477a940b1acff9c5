// The whole engine, ReverbEngine::process, per algorithm and host rate.
// Reports "ns_per_frame": nanoseconds (wall clock) per stereo frame.
//
//   sorvane_bench --benchmark_filter=Engine

#include "engine/ReverbEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <random>
#include <vector>

namespace
{
    const char* const algorithmNames[kNumAlgorithms] =
        { "Hall", "Plate", "Room", "Inverse", "SpacesSmall", "SpacesLarge", "Source" };

    /** An engine with every path audible, the algorithm current and its crossfade done. */
    std::unique_ptr<ReverbEngine> makeRunningEngine (int32_t type, float rate, const std::vector<float>& in,
                                                     std::vector<float>& out)
    {
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (rate, 2, 2);

        for (int32_t row = 0; row < ReverbEngine::numMasterParameters; ++row)
            engine->setParameter (moduleIdMaster, row, row <= ReverbEngine::masterWetLevel ? 0.0f : 0.5f, 0);

        engine->setParameter (moduleIdEq, ReverbEngine::eqSwitch, 1.0f, 0);
        engine->setParameter (moduleIdEq, ReverbEngine::eqBand1Gain, 3.0f, 0);
        engine->setParameter (moduleIdGate, ReverbEngine::gateSwitch, 1.0f, 0);
        engine->setParameter (moduleIdGate, ReverbEngine::gateThreshold, -50.0f, 0);
        if (type >= 0)
            engine->selectReverb (kFirstAlgorithmModuleId + type);

        // 0.4 s: past both halves of the crossfade
        const float* inputs[2] = { in.data(), in.data() + in.size() / 2 };
        float* outputs[2] = { out.data(), out.data() + out.size() / 2 };
        const int32_t frames = 512;

        for (int n = (int) (0.4f * rate) / frames + 1; --n >= 0;)
            engine->process (outputs, inputs, frames);

        return engine;
    }

    void engineProcess (benchmark::State& state)
    {
        const auto type = (int32_t) state.range (0);
        const auto rate = (float) state.range (1);
        const auto frames = (int32_t) state.range (2);

        std::vector<float> in (2 * 512), out (2 * 512);
        std::mt19937 generator (1);
        std::uniform_real_distribution<float> dist (-0.25f, 0.25f);

        for (float& s : in)
            s = dist (generator);

        auto engine = makeRunningEngine (type, rate, in, out);

        const float* inputs[2] = { in.data(), in.data() + 512 };
        float* outputs[2] = { out.data(), out.data() + 512 };

        const auto start = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            engine->process (outputs, inputs, frames);
            benchmark::DoNotOptimize (out.data());
            benchmark::ClobberMemory();
        }

        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        state.counters["ns_per_frame"] = elapsed.count() / ((double) state.iterations() * (double) frames);
        state.SetItemsProcessed ((int64_t) state.iterations() * frames);
        state.SetLabel (std::string (type < 0 ? "engine alone" : algorithmNames[type])
                          + (engine->isDirectMode() ? ", direct" : ", fifo"));
    }

    void engineArguments (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "algorithm", "rate", "frames" });

        // algorithm -1: none selected, the wet path carries the input (the engine's own cost)
        for (const int64_t frames : { 512, 32, 37 })
            b->Args ({ -1, 48000, frames });

        for (int64_t type = 0; type < kNumAlgorithms; ++type)
        {
            for (const int64_t rate : { 44100, 48000, 96000, 192000 })
                b->Args ({ type, rate, 512 });

            // block-sized calls (direct path) and odd ones (the FIFO)
            b->Args ({ type, 48000, 32 });
            b->Args ({ type, 48000, 37 });
        }
    }
}

BENCHMARK (engineProcess)->Name ("EngineProcess")->Apply (engineArguments);

//==============================================================================
// The worst block: 32-frame calls at 48 and 192 kHz through algorithm switches
// (each algorithm in turn, from the previous one) or Size changes (Hall, Plate,
// Room, Inverse, Source in turn). Each iteration is one event and the 0.35 s after
// it; "worst_us" is the median over the events of the slowest call after each,
// "steady_us" the median over runs of as many calls as the decimation factor (the
// calls of one algorithm run) of the slowest call in the run, "ratio" their
// quotient. Medians keep a busy machine's preemptions out of both figures.
namespace
{
    double median (std::vector<double> v)
    {
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    }

    void engineWorstBlock (benchmark::State& state)
    {
        const auto rate = (float) state.range (0);
        const bool sizeChanges = state.range (1) != 0;
        constexpr int32_t frames = 32;

        std::vector<float> in (2 * 512), out (2 * 512);
        std::mt19937 generator (1);
        std::uniform_real_distribution<float> dist (-0.25f, 0.25f);

        for (float& s : in)
            s = dist (generator);

        auto engine = makeRunningEngine (0, rate, in, out);
        const float* inputs[2] = { in.data(), in.data() + 512 };
        float* outputs[2] = { out.data(), out.data() + 512 };

        const int32_t sizeTypes[] = { 0, 1, 2, 3, 6 };
        const char* const sizeRows[] = { "Size", "Size", "Size", "Time", "Rev Size" };
        std::vector<double> worst, all;
        int event = 0;

        for (auto _ : state)
        {
            if (sizeChanges)
            {
                const int k = (event / 2) % 5;
                const int32_t id = kFirstAlgorithmModuleId + sizeTypes[k];

                if (event % 2 == 0)
                    engine->selectAlgorithm (sizeTypes[k]);     // heard from the next event on
                else
                {
                    int32_t numRows = 0;
                    const auto* table = engine->getParameterTable (id, numRows);

                    for (int32_t row = 0; row < numRows; ++row)
                        if (std::string (table[row].name) == sizeRows[k])
                            engine->setParameterNormalised (id, row, (event / 10) % 2 == 0 ? 0.8f : 0.3f, 0);
                }
            }
            else
            {
                engine->selectAlgorithm ((event + 1) % kNumAlgorithms);
            }

            double slowest = 0.0;

            for (int n = (int) (0.35f * rate) / frames; --n >= 0;)
            {
                const auto start = std::chrono::steady_clock::now();
                engine->process (outputs, inputs, frames);
                const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
                benchmark::DoNotOptimize (out.data());
                slowest = std::max (slowest, elapsed.count());
                all.push_back (elapsed.count());
            }

            if (! sizeChanges || event % 2 == 1)
                worst.push_back (slowest);

            ++event;
        }

        std::vector<double> runs;
        const auto factor = (size_t) engine->getDecimationFactor();

        for (size_t i = 0; i + factor <= all.size(); i += factor)
            runs.push_back (*std::max_element (all.begin() + (long) i, all.begin() + (long) (i + factor)));

        const double steady = median (runs);
        state.counters["worst_us"] = median (worst);
        state.counters["steady_us"] = steady;
        state.counters["ratio"] = median (worst) / steady;
        state.SetLabel (sizeChanges ? "size changes" : "algorithm switches");
    }
}

BENCHMARK (engineWorstBlock)->Name ("EngineWorstBlock")->ArgNames ({ "rate", "size" })
    ->Args ({ 48000, 0 })->Args ({ 192000, 0 })->Args ({ 48000, 1 })->Args ({ 192000, 1 })
    ->Iterations (28)->Unit (benchmark::kMicrosecond);
