#pragma once

// What the engine benchmarks and the callgrind driver (bench/cost) run: the
// input, the settings that make every path audible, and the event sequence of the
// worst-block measurements.

#include "engine/ModuleId.h"
#include "engine/ReverbEngine.h"

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace engineEvents
{
    /** Every path audible: levels at 0 dB, pans centred, EQ and gate on. */
    inline void makeAudible (ReverbEngine& engine)
    {
        for (int32_t row = 0; row < ReverbEngine::numMasterParameters; ++row)
            engine.setParameter (moduleIdMaster, row, row <= ReverbEngine::masterWetLevel ? 0.0f : 0.5f, 0);

        engine.setParameter (moduleIdEq, ReverbEngine::eqSwitch, 1.0f, 0);
        engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Gain, 3.0f, 0);
        engine.setParameter (moduleIdGate, ReverbEngine::gateSwitch, 1.0f, 0);
        engine.setParameter (moduleIdGate, ReverbEngine::gateThreshold, -50.0f, 0);
    }

    /** The measured input: count samples of noise within +-0.25, the same every run. */
    inline std::vector<float> noiseInput (size_t count)
    {
        std::vector<float> samples (count);
        std::mt19937 generator (1);
        std::uniform_real_distribution<float> dist (-0.25f, 0.25f);

        for (float& s : samples)
            s = dist (generator);

        return samples;
    }

    /** An engine prepared for two channels at rate, every path audible (makeAudible),
        with algorithm `type` selected (none for -1). */
    inline std::unique_ptr<ReverbEngine> makeAudibleEngine (float rate, int32_t type)
    {
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (rate, 2, 2);
        makeAudible (*engine);

        if (type >= 0)
            engine->selectAlgorithm (type);

        return engine;
    }

    /** The 32-frame calls after each event: 0.35 s, past the 0.3 s of a switch. */
    inline int callsPerEvent (float rate)
    {
        return (int) (0.35f * rate) / 32;
    }

    /** Event number `event` of a sequence that starts with Hall heard: with
        sizeChanges false, a switch to the next algorithm; otherwise, for Hall,
        Plate, Room, Inverse and Source in turn, an even event selects the algorithm
        and the odd one after it moves the row that resizes it (to 0.8, the next
        time round to 0.3). */
    inline void apply (ReverbEngine& engine, int event, bool sizeChanges)
    {
        if (! sizeChanges)
        {
            engine.selectAlgorithm ((event + 1) % kNumAlgorithms);
            return;
        }

        const int32_t types[] = { 0, 1, 2, 3, 6 };
        const char* const rows[] = { "Size", "Size", "Size", "Time", "Rev Size" };
        const int k = (event / 2) % 5;
        const int32_t id = kFirstAlgorithmModuleId + types[k];

        if (event % 2 == 0)
        {
            engine.selectAlgorithm (types[k]);
            return;
        }

        int32_t numRows = 0;
        const auto* table = engine.getParameterTable (id, numRows);

        for (int32_t row = 0; row < numRows; ++row)
            if (std::strcmp (table[row].name, rows[k]) == 0)
                engine.setParameterNormalised (id, row, (event / 10) % 2 == 0 ? 0.8f : 0.3f, 0);
    }
}
