// Runs the engine for callgrind: one algorithm at one host rate in calls of a given
// size, settled first; only countedCalls() is counted (--toggle-collect=*countedCalls*), so the
// instruction count divided by the frames measured is the cost per frame. The
// script bench/callgrind-cost runs it for the table of cases it prints.
//
//   sorvane_engine_cost <type -1..6> <rate> <frames per call> <seconds measured>
//
// With --worst it runs the event sequence of the EngineWorstBlock benchmark
// (bench/EngineEvents.h) in 32-frame calls. Without a call number it replays the
// sequence natively and prints, for each event, the call that was slowest (its
// fastest time over three replays) and the algorithm heard after it, then a steady
// call (the median); with one, only that call is counted.
//
//   sorvane_engine_cost --worst <rate> <0 switches | 1 size changes> [call]

#include "bench/EngineEvents.h"
#include "engine/ReverbEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
    struct Run
    {
        ReverbEngine* engine;
        float* outputs[2];
        const float* inputs[2];
        int32_t frames;
    };

    void runCalls (Run& run, int64_t calls)
    {
        for (int64_t i = 0; i < calls; ++i)
            run.engine->process (run.outputs, run.inputs, run.frames);
    }

    // kept apart from runCalls, so that callgrind sees one call that holds the measured work
    __attribute__ ((noinline, noipa)) void countedCalls (Run& run, int64_t calls)    { runCalls (run, calls); }

    constexpr int numWorstEvents = 28;

    /** The worst-block event sequence; the call numbered `counted` goes through
        countedCalls. Returns every call's time, where each event's calls start and
        the algorithm each event leaves heard. */
    std::vector<double> runEvents (float rate, bool sizeChanges, long counted, std::vector<size_t>& eventStarts,
                                   std::vector<int32_t>& types)
    {
        const auto in = engineEvents::noiseInput (64);
        std::vector<float> out (64);
        auto engine = engineEvents::makeAudibleEngine (rate, 0);

        Run run { engine.get(), { out.data(), out.data() + 32 }, { in.data(), in.data() + 32 }, 32 };
        runCalls (run, (int64_t) (0.4 * (double) rate) / 32 + 1);

        std::vector<double> times;
        eventStarts.clear();
        types.clear();

        for (int event = 0; event < numWorstEvents; ++event)
        {
            engineEvents::apply (*engine, event, sizeChanges);
            eventStarts.push_back (times.size());

            for (int n = engineEvents::callsPerEvent (rate); --n >= 0;)
            {
                const auto start = std::chrono::steady_clock::now();

                if ((long) times.size() == counted)
                    countedCalls (run, 1);
                else
                    runCalls (run, 1);

                times.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
            }

            types.push_back (engine->getCurrentAlgorithmType());
        }

        return times;
    }

    int findOrCountWorst (int argc, char** argv)
    {
        if (argc < 4)
        {
            std::fprintf (stderr, "usage: %s --worst <rate> <0 switches | 1 size changes> [call]\n", argv[0]);
            return 2;
        }

        const float rate = (float) std::atof (argv[2]);
        const bool sizeChanges = std::atoi (argv[3]) != 0;
        std::vector<size_t> starts;
        std::vector<int32_t> types;

        if (argc > 4)
        {
            runEvents (rate, sizeChanges, std::atol (argv[4]), starts, types);
            return 0;
        }

        auto fastest = runEvents (rate, sizeChanges, -1, starts, types);

        for (int replay = 0; replay < 2; ++replay)
        {
            const auto times = runEvents (rate, sizeChanges, -1, starts, types);

            for (size_t i = 0; i < times.size(); ++i)
                fastest[i] = std::min (fastest[i], times[i]);
        }

        for (size_t e = sizeChanges ? 1 : 0; e < starts.size(); e += sizeChanges ? 2 : 1)
        {
            const auto end = fastest.begin() + (long) (e + 1 < starts.size() ? starts[e + 1] : fastest.size());
            const auto worst = std::max_element (fastest.begin() + (long) starts[e], end);
            std::printf ("event %zu call %ld type %d\n", e, (long) (worst - fastest.begin()), (int) types[e]);
        }

        // a steady call: the one of median time
        std::vector<size_t> order (fastest.size());

        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;

        std::nth_element (order.begin(), order.begin() + (long) order.size() / 2, order.end(),
                          [&] (size_t a, size_t b) { return fastest[a] < fastest[b]; });
        std::printf ("steady call %zu\n", order[order.size() / 2]);
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], "--worst") == 0)
        return findOrCountWorst (argc, argv);

    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s <type -1..6> <rate> <frames per call> <seconds>\n", argv[0]);
        return 2;
    }

    const int32_t type = std::atoi (argv[1]);
    const float rate = (float) std::atof (argv[2]);
    const int32_t frames = std::atoi (argv[3]);
    const double seconds = std::atof (argv[4]);

    const auto in = engineEvents::noiseInput (2 * (size_t) frames);
    std::vector<float> out (2 * (size_t) frames);
    // Every path audible, as the benchmark runs it.
    auto engine = engineEvents::makeAudibleEngine (rate, type);

    Run run { engine.get(), { out.data(), out.data() + frames }, { in.data(), in.data() + frames }, frames };

    // past both halves of the crossfade
    runCalls (run, (int64_t) (0.4 * (double) rate) / frames + 1);

    const auto calls = (int64_t) (seconds * (double) rate) / frames + 1;
    std::printf ("algorithm %s\n", type >= 0 && type < kNumAlgorithms ? algorithmModules[type].reportName : "engine-alone");
    std::printf ("frames %lld\n", (long long) (calls * frames));
    countedCalls (run, calls);
    return 0;
}
