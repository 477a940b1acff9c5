// The whole engine, ReverbEngine::process, per algorithm and host rate.
// Reports "ns_per_frame": nanoseconds (wall clock) per stereo frame.
//
//   sorvane_bench --benchmark_filter=Engine

#include "engine/ReverbEngine.h"

#include <benchmark/benchmark.h>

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
