// Runs the engine for callgrind: one algorithm at one host rate in calls of a given
// size, settled first; only countedCalls() is counted (--toggle-collect=*countedCalls*), so the
// instruction count divided by the frames measured is the cost per frame. The
// script bench/callgrind-cost runs it for the table of cases it prints.
//
//   sorvane_engine_cost <type -1..6> <rate> <frames per call> <seconds measured>

#include "engine/ReverbEngine.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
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
}

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s <type -1..6> <rate> <frames per call> <seconds>\n", argv[0]);
        return 2;
    }

    const int32_t type = std::atoi (argv[1]);
    const float rate = (float) std::atof (argv[2]);
    const int32_t frames = std::atoi (argv[3]);
    const double seconds = std::atof (argv[4]);

    std::vector<float> in (2 * (size_t) frames), out (2 * (size_t) frames);
    std::mt19937 generator (1);
    std::uniform_real_distribution<float> dist (-0.25f, 0.25f);

    for (float& s : in)
        s = dist (generator);

    // Every path audible, as the benchmark runs it.
    auto engine = std::make_unique<ReverbEngine>();
    engine->prepare (rate, 2, 2);

    for (int32_t row = 0; row < ReverbEngine::numMasterParameters; ++row)
        engine->setParameter (moduleIdMaster, row, row <= ReverbEngine::masterWetLevel ? 0.0f : 0.5f, 0);

    engine->setParameter (moduleIdEq, ReverbEngine::eqSwitch, 1.0f, 0);
    engine->setParameter (moduleIdEq, ReverbEngine::eqBand1Gain, 3.0f, 0);
    engine->setParameter (moduleIdGate, ReverbEngine::gateSwitch, 1.0f, 0);
    engine->setParameter (moduleIdGate, ReverbEngine::gateThreshold, -50.0f, 0);

    if (type >= 0)
        engine->selectAlgorithm (type);

    Run run { engine.get(), { out.data(), out.data() + frames }, { in.data(), in.data() + frames }, frames };

    // past both halves of the crossfade
    runCalls (run, (int64_t) (0.4 * (double) rate) / frames + 1);

    const auto calls = (int64_t) (seconds * (double) rate) / frames + 1;
    std::printf ("frames %lld\n", (long long) (calls * frames));
    countedCalls (run, calls);
    return 0;
}
