// Prints a hash of the engine's output for every algorithm at several host rates
// and call sizes, through a rate change, an algorithm switch and a size change,
// with the gate and EQ on and off; then with every row of each algorithm moved and
// the dry pans apart. Reshaping the engine without changing its sound must leave
// every line unchanged: run it before and after and compare.
//
//   sorvane_engine_hash            all cases, one line each, then the totals (the
//                                  first cases' total last)
//   sorvane_engine_hash <filter>   only the cases whose name contains <filter>

#include "engine/ModuleId.h"
#include "engine/ReverbEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    struct Hash
    {
        uint64_t value = 1469598103934665603ull;

        void add (const float* samples, int32_t count)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                uint32_t bits;
                std::memcpy (&bits, samples + i, sizeof (bits));

                for (int b = 0; b < 4; ++b)
                {
                    value ^= (bits >> (8 * b)) & 0xffu;
                    value *= 1099511628211ull;
                }
            }
        }
    };

    /** A burst of seeded noise, a sine, then silence: 1.2 s at the host rate. */
    std::vector<float> testInput (float rate, uint32_t seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> x ((size_t) (1.2f * rate), 0.0f);

        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double) i / (double) rate;

            if (t < 0.05)
                x[i] = noise (random);
            else if (t < 0.3)
                x[i] = 0.3f * (float) std::sin (6.283185307179586 * 440.0 * t);
        }

        return x;
    }

    /** Runs input through the engine in calls of callFrames (cycling through the
        sizes in `calls` when callFrames is 0) and hashes both outputs. */
    void render (ReverbEngine& engine, Hash& hash, float rate, int32_t callFrames, uint32_t seed)
    {
        const auto left = testInput (rate, seed);
        const auto right = testInput (rate, seed + 1);
        std::vector<float> outLeft (left.size()), outRight (left.size());
        const int32_t irregular[] = { 100, 7, 64, 333, 32, 1 };
        size_t done = 0;
        int32_t call = 0;

        while (done < left.size())
        {
            const int32_t frames = (int32_t) std::min<size_t> (left.size() - done,
                                                               (size_t) (callFrames > 0 ? callFrames : irregular[call++ % 6]));
            const float* inputs[2] = { left.data() + done, right.data() + done };
            float* outputs[2] = { outLeft.data() + done, outRight.data() + done };
            engine.process (outputs, inputs, frames);
            done += (size_t) frames;
        }

        hash.add (outLeft.data(), (int32_t) outLeft.size());
        hash.add (outRight.data(), (int32_t) outRight.size());
    }

    /** The row of a module named `name`, or -1. */
    int32_t findRow (const ReverbEngine& engine, int32_t moduleId, const char* name)
    {
        int32_t numRows = 0;
        const auto* table = engine.getParameterTable (moduleId, numRows);

        for (int32_t i = 0; table != nullptr && i < numRows; ++i)
            if (std::strcmp (table[i].name, name) == 0)
                return i;

        return -1;
    }

    /** Moves the row that changes the delay lengths wholesale. */
    void changeSize (ReverbEngine& engine, int32_t type)
    {
        const int32_t id = kFirstAlgorithmModuleId + type;

        if (type == 4 || type == 5)
        {
            engine.setParameter (id, 30, 2.0f, 0);      // Reverb Algorithm
            return;
        }

        for (const char* name : { "Size", "Rev Size" })
            if (const int32_t row = findRow (engine, id, name); row >= 0)
                engine.setParameterNormalised (id, row, 0.8f, 0);

        if (type == 3)
            engine.setParameterNormalised (id, findRow (engine, id, "Time"), 0.7f, 0);
    }

    void setMix (ReverbEngine& engine, bool gateAndEq)
    {
        engine.setParameter (moduleIdMaster, ReverbEngine::masterInLevel, 0.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, -6.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLevel, 0.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLeftPan, 0.2f, 0);

        if (gateAndEq)
        {
            engine.setParameter (moduleIdGate, ReverbEngine::gateSwitch, 1.0f, 0);
            engine.setParameter (moduleIdGate, ReverbEngine::gateThreshold, -30.0f, 0);
            engine.setParameter (moduleIdEq, ReverbEngine::eqSwitch, 1.0f, 0);
            engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Gain, 6.0f, 0);
            engine.setParameter (moduleIdEq, ReverbEngine::eqBand2Gain, -4.0f, 0);
        }
    }

    /** Moves every row of an algorithm off its starting value (to normalised `position`),
        the dry pans apart and the EQ bands to their far ends, so that paths the
        first cases leave at rest (the dry pans, the cut filters, the patterns) are heard. */
    void setEverything (ReverbEngine& engine, int32_t type, float position)
    {
        const int32_t id = kFirstAlgorithmModuleId + type;
        int32_t numRows = 0;
        engine.getParameterTable (id, numRows);

        for (int32_t row = 0; row < numRows; ++row)
            engine.setParameterNormalised (id, row, position, 0);

        setMix (engine, true);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLeftPan, -0.6f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterDryRightPan, 0.3f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetRightPan, -0.4f, 0);
        engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Frequency, 150.0f, 0);
        engine.setParameter (moduleIdEq, ReverbEngine::eqBand2Frequency, 9000.0f, 0);
        // the bands' far ends: shelves at the lowest Q, cuts at the highest
        const float q = position < 0.5f ? 0.2f : 20.0f;
        engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Q, q, 0);
        engine.setParameter (moduleIdEq, ReverbEngine::eqBand2Q, q, 0);
    }

    struct Case
    {
        std::string name;
        uint64_t hash;
    };
}

int main (int argc, char** argv)
{
    const std::string filter = argc > 1 ? argv[1] : "";
    const float rates[] = { 44100.0f, 48000.0f, 96000.0f, 192000.0f };
    const int32_t callSizes[] = { 32, 512, 0 };
    std::vector<Case> cases;

    auto run = [&] (const std::string& name, auto&& body)
    {
        if (name.find (filter) == std::string::npos)
            return;

        // Every case starts from a fresh engine.
        ReverbEngine engine;
        Hash hash;
        body (engine, hash);
        cases.push_back ({ name, hash.value });
    };

    for (int32_t type = 0; type < kNumAlgorithms; ++type)
    {
        for (float rate : rates)
        {
            for (int32_t callFrames : callSizes)
            {
                const std::string name = "type " + std::to_string (type) + " rate " + std::to_string ((int) rate)
                                       + " calls " + (callFrames > 0 ? std::to_string (callFrames) : std::string ("mixed"));
                run (name, [&] (ReverbEngine& engine, Hash& hash)
                {
                    engine.prepare (rate, 2, 2);
                    engine.selectAlgorithm (type);
                    setMix (engine, callFrames == 0);
                    render (engine, hash, rate, callFrames, 11);
                    changeSize (engine, type);
                    render (engine, hash, rate, callFrames, 12);
                });
            }
        }

        run ("type " + std::to_string (type) + " rate changes", [&] (ReverbEngine& engine, Hash& hash)
        {
            engine.prepare (48000.0f, 2, 2);
            engine.selectAlgorithm (type);
            setMix (engine, true);
            render (engine, hash, 48000.0f, 512, 21);
            engine.prepare (96000.0f, 2, 2);
            render (engine, hash, 96000.0f, 512, 22);
            engine.prepare (192000.0f, 2, 1);
            render (engine, hash, 192000.0f, 0, 23);
            engine.prepare (44100.0f, 1, 2);
            render (engine, hash, 44100.0f, 32, 24);
        });

        run ("type " + std::to_string (type) + " switch", [&] (ReverbEngine& engine, Hash& hash)
        {
            engine.prepare (48000.0f, 2, 2);
            engine.selectAlgorithm ((type + 3) % kNumAlgorithms);
            setMix (engine, false);
            render (engine, hash, 48000.0f, 32, 31);
            engine.selectAlgorithm (type);
            render (engine, hash, 48000.0f, 32, 32);
            engine.selectAlgorithm ((type + 3) % kNumAlgorithms);
            render (engine, hash, 48000.0f, 0, 33);
        });
    }

    // The total above stands for the cases it was first given; later cases have a total of their own.
    const auto numFirstCases = cases.size();

    for (int32_t type = 0; type < kNumAlgorithms; ++type)
    {
        for (float position : { 0.15f, 0.85f })
        {
            for (float rate : { 44100.0f, 96000.0f, 192000.0f })
            {
                run ("type " + std::to_string (type) + " every row at " + std::to_string (position).substr (0, 4)
                       + " rate " + std::to_string ((int) rate),
                     [&] (ReverbEngine& engine, Hash& hash)
                {
                    engine.prepare (rate, 2, 2);
                    engine.selectAlgorithm (type);
                    setEverything (engine, type, position);
                    render (engine, hash, rate, 0, 41);
                });
            }
        }

        run ("type " + std::to_string (type) + " switch with the dry pans apart", [&] (ReverbEngine& engine, Hash& hash)
        {
            const int32_t other = (type + 6) % kNumAlgorithms;
            engine.prepare (48000.0f, 2, 2);
            engine.selectAlgorithm (other);
            setEverything (engine, other, 0.4f);
            setEverything (engine, type, 0.6f);
            render (engine, hash, 48000.0f, 32, 51);
            engine.selectAlgorithm (type);
            render (engine, hash, 48000.0f, 0, 52);
            engine.selectAlgorithm (other);
            render (engine, hash, 48000.0f, 512, 53);
        });
    }

    auto printTotal = [&cases] (size_t first, size_t end, const char* what)
    {
        Hash total;

        for (size_t i = first; i < end; ++i)
        {
            total.value ^= cases[i].hash;
            total.value *= 1099511628211ull;
        }

        std::printf ("%016llx  total of %zu %s\n", (unsigned long long) total.value, end - first, what);
    };

    for (const auto& c : cases)
        std::printf ("%016llx  %s\n", (unsigned long long) c.hash, c.name.c_str());

    printTotal (numFirstCases, cases.size(), "cases with every row moved");
    printTotal (0, numFirstCases, "cases");
    return 0;
}
