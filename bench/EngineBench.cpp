// The whole engine, ReverbEngine::process, per algorithm and host rate.
// Reports "ns_per_frame": nanoseconds (wall clock) per stereo frame.
//
//   sorvane_bench --benchmark_filter=Engine

#include "bench/EngineEvents.h"
#include "engine/ReverbEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
    /** An engine with every path audible, the algorithm current and its crossfade done. */
    std::unique_ptr<ReverbEngine> makeRunningEngine (int32_t type, float rate, const std::vector<float>& in,
                                                     std::vector<float>& out)
    {
        auto engine = engineEvents::makeAudibleEngine (rate, type);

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

        const auto in = engineEvents::noiseInput (2 * 512);
        std::vector<float> out (2 * 512);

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
        state.SetLabel (std::string (type < 0 ? "engine alone" : algorithmModules[type].reportName)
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
// Room, Inverse, Source in turn), each event followed by 0.35 s of calls. The
// whole sequence is replayed on fresh engines (the output is deterministic, so
// every replay does the same work) and each call keeps its fastest time over the
// replays: a preemption or another program's cache traffic on a shared machine
// lands in one replay, the cost of the event itself in all of them.
// "worst_us" is the median over the events of the slowest call after each,
// "steady_us" the median over runs of as many calls as the decimation factor (the
// calls of one algorithm run) of the slowest call in the run, "ratio" their
// quotient; "max_us" is the slowest call of all.
//
// The figures measured with it as the clears, the cache warming and the selection
// were reworked, and what they showed, are in docs/engine-worst-block.md.
namespace
{
    double median (std::vector<double> v)
    {
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    }

    /** One replay of the event sequence: the time of every call, and where each event's calls start. */
    void replayEvents (float rate, bool sizeChanges, int numEvents, std::vector<double>& times, std::vector<size_t>& eventStarts)
    {
        constexpr int32_t frames = 32;
        const auto in = engineEvents::noiseInput (2 * 512);
        std::vector<float> out (2 * 512);

        auto engine = makeRunningEngine (0, rate, in, out);
        const float* inputs[2] = { in.data(), in.data() + 512 };
        float* outputs[2] = { out.data(), out.data() + 512 };

        times.clear();
        eventStarts.clear();

        for (int event = 0; event < numEvents; ++event)
        {
            engineEvents::apply (*engine, event, sizeChanges);
            eventStarts.push_back (times.size());

            for (int n = engineEvents::callsPerEvent (rate); --n >= 0;)
            {
                const auto start = std::chrono::steady_clock::now();
                engine->process (outputs, inputs, frames);
                const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
                benchmark::DoNotOptimize (out.data());
                times.push_back (elapsed.count());
            }
        }
    }

    void engineWorstBlock (benchmark::State& state)
    {
        const auto rate = (float) state.range (0);
        const bool sizeChanges = state.range (1) != 0;
        constexpr int numEvents = 28;
        std::vector<double> fastest, times;
        std::vector<size_t> eventStarts;

        for (auto _ : state)
        {
            replayEvents (rate, sizeChanges, numEvents, times, eventStarts);

            if (fastest.empty())
                fastest = times;

            for (size_t i = 0; i < times.size(); ++i)
                fastest[i] = std::min (fastest[i], times[i]);
        }

        // The worst call after each event (with Size changes, after each change only).
        std::vector<double> worst;

        for (size_t e = sizeChanges ? 1 : 0; e < eventStarts.size(); e += sizeChanges ? 2 : 1)
        {
            const size_t end = e + 1 < eventStarts.size() ? eventStarts[e + 1] : fastest.size();
            worst.push_back (*std::max_element (fastest.begin() + (long) eventStarts[e], fastest.begin() + (long) end));
        }

        std::vector<double> runs;
        const auto factor = (size_t) DecimationStage::factorForRate (rate);

        for (size_t i = 0; i + factor <= fastest.size(); i += factor)
            runs.push_back (*std::max_element (fastest.begin() + (long) i, fastest.begin() + (long) (i + factor)));

        const double steady = median (runs);
        state.counters["worst_us"] = median (worst);
        state.counters["max_us"] = *std::max_element (worst.begin(), worst.end());
        state.counters["steady_us"] = steady;
        state.counters["ratio"] = median (worst) / steady;
        state.SetLabel (sizeChanges ? "size changes" : "algorithm switches");
    }
}

BENCHMARK (engineWorstBlock)->Name ("EngineWorstBlock")->ArgNames ({ "rate", "size" })
    ->Args ({ 48000, 0 })->Args ({ 192000, 0 })->Args ({ 48000, 1 })->Args ({ 192000, 1 })
    ->Iterations (5)->Unit (benchmark::kMillisecond);
