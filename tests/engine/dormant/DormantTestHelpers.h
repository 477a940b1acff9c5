#pragma once

// Checks the dormant modules share: finite output that keeps decaying through a
// long tail at the host rates they meet, over parameter corners and seeded random
// settings.

#include "ReverbTestHelpers.h"

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace dormanttest
{
    using reverbtest::StereoSignal;

    /** The host rates every module is run at. */
    inline const std::vector<float>& hostRates()
    {
        static const std::vector<float> rates { 11025.0f, 44100.0f, 96000.0f, 192000.0f };
        return rates;
    }

    /** A named set of writes (normalised values by row index). */
    struct Settings
    {
        std::string name;
        std::vector<std::pair<int32_t, float>> normalisedRows;
    };

    inline void apply (DspModule& module, const Settings& settings)
    {
        for (const auto& [row, value] : settings.normalisedRows)
            module.setParameterNormalised (row, value, 0);
    }

    /** numCases settings with each listed row at a seeded random position; prints its seed. */
    inline std::vector<Settings> randomSettings (const std::vector<int32_t>& rows, int numCases, uint32_t seed)
    {
        std::printf ("random settings seed %u\n", seed);
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> position (0.0f, 1.0f);
        std::vector<Settings> cases;

        for (int c = 0; c < numCases; ++c)
        {
            Settings s { "random " + std::to_string (c) + " (seed " + std::to_string (seed) + ")", {} };

            for (auto row : rows)
                s.normalisedRows.emplace_back (row, position (generator));

            cases.push_back (s);
        }

        return cases;
    }

    /** At every host rate and setting: half a second of seeded noise, then tailSeconds
        of silence. The output must be finite and heard; from buildUpSeconds after the
        burst on (long predelays with feedback still build up before), each 2-second
        window must hold no more energy than the one before (a slowly growing tail
        shows here), and the last second less than lastFraction of the first second
        looked at (or fall below 1e-12). make (rate) returns the module prepared at the rate. */
    inline void expectFiniteAndDecaying (const std::function<std::unique_ptr<DspModule> (float)>& make,
                                         const std::vector<Settings>& cases, double tailSeconds,
                                         double lastFraction, double buildUpSeconds = 1.0, bool stereoInput = true)
    {
        for (float rate : hostRates())
        {
            for (const auto& settings : cases)
            {
                SCOPED_TRACE (settings.name + " at " + std::to_string ((int) rate) + " Hz");
                auto module = make (rate);
                apply (*module, settings);
                reverbtest::settle (*module, 200);

                const auto burstLength = (size_t) (0.5f * rate);
                const auto noise = reverbtest::seededNoise (burstLength, 77);
                const auto out = reverbtest::render (*module, noise, stereoInput ? noise : std::vector<float>(),
                                                     burstLength + (size_t) (tailSeconds * (double) rate));
                ASSERT_TRUE (reverbtest::allFinite (out));
                ASSERT_GT (reverbtest::energy (out, 0, burstLength), 0.0);

                const auto second = (size_t) rate;
                const auto total = out.left.size();
                const auto from = burstLength + (size_t) (buildUpSeconds * (double) rate);
                const double firstTailSecond = reverbtest::energy (out, from, from + second);
                double previous = -1.0;

                for (size_t start = from; start + 2 * second <= total; start += 2 * second)
                {
                    const double e = reverbtest::energy (out, start, start + 2 * second);

                    if (previous > 1.0e-12)
                    {
                        EXPECT_LE (e, previous * 1.02) << "tail window from " << (double) start / (double) rate << " s";
                    }

                    previous = e;
                }

                const double last = reverbtest::energy (out, total - second, total);
                EXPECT_TRUE (last < lastFraction * firstTailSecond || last < 1.0e-12)
                    << "first second looked at " << firstTailSecond << ", last " << last;
            }
        }
    }
}
