// The Spaces loops recirculate through their decay filter, so the filter that runs
// (the coefficients as stored) must stay below unity gain at every frequency and
// follow its four band gains, also with crossovers crowded at the bottom of the
// range where the poles sit close to z = 1.

#include "engine/algorithms/SpacesReverb.h"

#include "engine/AudioBlock.h"
#include "engine/FirstOrderFilter.h"
#include "engine/ModuleId.h"
#include "engine/ReverbEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
    using Index = SpacesReverb::ParameterIndex;
    constexpr double twoPi = 6.283185307179586;

    struct Settings
    {
        float time = 1.0f;
        float decays[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
        float crossovers[3] = { 200.0f, 1000.0f, 4000.0f };
        float soften = 0.0f;        // user value -50..50
    };

    /** The decay filter as designed, in double precision from the settings: the
        band-gain shelf times the soften low-pass, at the analog frequency the
        bilinear transform maps to hz. */
    struct Design
    {
        double a, b, c, g[4];
        float sa, sb, sc, sd;

        Design (const Settings& s, int32_t size, float rate)
        {
            a = 6.283 * (double) s.crossovers[0];
            b = std::max (6.283 * (double) s.crossovers[1], 1.01 * a);
            c = std::max (6.283 * (double) s.crossovers[2], 1.01 * b);

            for (int32_t i = 0; i < 4; ++i)
            {
                const double seconds = std::min ((double) (s.time * (size == 0 ? 1.0f : 0.6f) * s.decays[i]), 20.0);
                g[i] = std::max (std::pow (0.001, 1600.0 / (seconds * 44100.0)), 1.0e-6);     // floor at -120 dB
            }

            const float softenHz = 3000.0f * std::pow (8.0f, 1.0f - (s.soften + 50.0f) / 100.0f);
            const float w = 6.283f * softenHz;
            matchFirstOrderAtNyquist (rate, 0.0f, w, 1.0f, w, sa, sb, sc, sd);
        }

        double largestBandGain() const { return *std::max_element (g, g + 4); }

        double gain (double hz, double rate) const
        {
            const std::complex<double> s (0.0, 2.0 * rate * std::tan (0.5 * twoPi * hz / rate));
            const auto n = g[0] * a * b * c + (g[0] * a * b + g[1] * b * c + g[2] * a * c) * s
                         + (g[1] * b + g[2] * c + g[3] * a) * s * s + g[3] * s * s * s;
            const auto d = a * b * c + (a * b + (a + b) * c) * s + (a + b + c) * s * s + s * s * s;
            const auto soften = ((double) sa * s + (double) sb) / ((double) sc * s + (double) sd);
            return std::abs (n / d * soften);
        }
    };

    void apply (SpacesReverb& reverb, const Settings& s)
    {
        reverb.setParameter (Index::timeIndex, s.time, 0);
        const int32_t decayRows[4] = { Index::loDecayIndex, Index::loMidDecayIndex, Index::hiMidDecayIndex, Index::hiDecayIndex };
        const int32_t crossoverRows[3] = { Index::loXOverIndex, Index::midXOverIndex, Index::hiXOverIndex };

        for (int32_t i = 0; i < 4; ++i)
            reverb.setParameter (decayRows[i], s.decays[i], 0);

        for (int32_t i = 0; i < 3; ++i)
            reverb.setParameter (crossoverRows[i], s.crossovers[i], 0);

        reverb.setParameter (Index::hiSoftenIndex, s.soften, 0);

        AudioBlock in[2], out[2];
        reverb.process (out, in, 0);
    }

    double realisedGain (const SpacesReverb& reverb, double hz, double rate)
    {
        return std::abs (reverb.getDecayFilterSection (0).response (hz, rate)
                       * reverb.getDecayFilterSection (1).response (hz, rate));
    }

    /** DC and a logarithmic grid from 0.5 Hz to Nyquist. */
    std::vector<double> frequencyGrid (double rate, int points)
    {
        std::vector<double> grid { 0.0 };

        for (int i = 0; i < points; ++i)
            grid.push_back (0.5 * std::pow (rate, (double) i / (points - 1)));

        return grid;
    }
}

TEST (SpacesDecayFilter, StaysBelowUnityAndFollowsItsBandsAtEverySetting)
{
    const uint32_t seed = 20261216;
    std::printf ("seed %u\n", seed);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto logUniform = [&] (float lo, float hi) { return lo * std::pow (hi / lo, unit (random)); };

    for (float rate : { 44100.0f, 48000.0f, 88200.0f })
    {
        const auto grid = frequencyGrid (rate, 1500);

        for (int32_t size : { 0, 1 })
        {
            SpacesReverb reverb (size);
            reverb.prepare (rate, 2, 2);
            reverb.reset();

            for (int trial = 0; trial < 100; ++trial)
            {
                Settings s;
                s.time = trial == 0 ? 8.0f : logUniform (0.3f, 20.0f);

                for (auto& d : s.decays)
                    d = unit (random) < 0.3f ? (unit (random) < 0.5f ? 2.5f : 0.05f) : logUniform (0.05f, 2.5f);

                // Crossovers low and crowded: down to 20 Hz, at least two equal.
                for (auto& x : s.crossovers)
                    x = unit (random) < 0.4f ? 20.0f : logUniform (20.0f, 2000.0f);

                s.crossovers[1 + (int) (unit (random) * 1.99f)] = s.crossovers[(int) (unit (random) * 2.99f)];
                std::sort (s.crossovers, s.crossovers + 3);
                s.soften = -50.0f + 100.0f * unit (random);

                if (trial == 0)     // the setting that ran away
                {
                    const Settings worst { 8.0f, { 2.5f, 1.0f, 2.5f, 1.0f }, { 20.0f, 20.0f, 30.0f }, 0.0f };
                    s = worst;
                }

                SCOPED_TRACE (testing::Message() << "rate " << rate << " size " << size << " trial " << trial
                              << ": time " << s.time << ", decays " << s.decays[0] << "/" << s.decays[1] << "/"
                              << s.decays[2] << "/" << s.decays[3] << ", crossovers " << s.crossovers[0] << "/"
                              << s.crossovers[1] << "/" << s.crossovers[2] << ", soften " << s.soften);
                apply (reverb, s);
                const Design design (s, size, rate);
                const double allowed = design.largestBandGain();

                // Where the shelf itself overshoots, the filter is scaled down to the
                // largest band gain; that scaled shelf is the design to follow.
                double designPeak = 0.0;

                for (double hz : grid)
                    designPeak = std::max (designPeak, design.gain (hz, rate));

                const double designScale = std::min (1.0, allowed / designPeak);

                for (double hz : grid)
                    ASSERT_LE (realisedGain (reverb, hz, rate), allowed) << hz << " Hz";

                // DC, the middle of each inner band, and above the top crossover.
                const double bandPoints[4] = { 0.0, std::sqrt (design.a * design.b) / twoPi,
                                               std::sqrt (design.b * design.c) / twoPi,
                                               std::min (2.0 * design.c / twoPi, 0.4 * (double) rate) };

                for (double hz : bandPoints)
                {
                    const double expected = design.gain (hz, rate) * designScale;
                    EXPECT_NEAR (realisedGain (reverb, hz, rate) / expected, 1.0, 0.01) << hz << " Hz";
                }
            }
        }
    }
}

TEST (SpacesDecayFilter, TheTailFallsWhereItUsedToRunAway)
{
    // Spaces Small at 44.1 kHz, Time 8 s, crossovers 20/20/30 Hz, band decays
    // 2.5/1/2.5/1, Hi Soften 0: a noise burst, then silence. The tail must fall.
    ReverbEngine engine;
    engine.prepare (44100.0f, 2, 2);
    engine.selectReverb (moduleIdSpacesSmall);
    const int32_t id = moduleIdSpacesSmall;
    engine.setParameter (id, Index::timeIndex, 8.0f, 0);
    engine.setParameter (id, Index::loXOverIndex, 20.0f, 0);
    engine.setParameter (id, Index::midXOverIndex, 20.0f, 0);
    engine.setParameter (id, Index::hiXOverIndex, 30.0f, 0);
    engine.setParameter (id, Index::loDecayIndex, 2.5f, 0);
    engine.setParameter (id, Index::loMidDecayIndex, 1.0f, 0);
    engine.setParameter (id, Index::hiMidDecayIndex, 2.5f, 0);
    engine.setParameter (id, Index::hiDecayIndex, 1.0f, 0);
    engine.setParameter (id, Index::hiSoftenIndex, 0.0f, 0);
    engine.setParameter (moduleIdMaster, ReverbEngine::masterInLevel, 0.0f, 0);
    engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, -40.0f, 0);
    engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLevel, 0.0f, 0);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    constexpr int32_t frames = 512;
    std::vector<float> left (frames), right (frames);
    float* outputs[2] = { left.data(), right.data() };
    const float* inputs[2] = { left.data(), right.data() };

    // Energy per second, for 21 s: one second of noise, then silence.
    std::vector<double> energyPerSecond (21, 0.0);
    int64_t frame = 0;

    while (frame < 21 * 44100)
    {
        for (int32_t i = 0; i < frames; ++i)
            left[(size_t) i] = right[(size_t) i] = frame + i < 44100 ? noise (random) : 0.0f;

        engine.process (outputs, inputs, frames);

        for (int32_t i = 0; i < frames; ++i)
        {
            const auto second = (size_t) ((frame + i) / 44100);

            if (second < energyPerSecond.size())
                energyPerSecond[second] += (double) left[(size_t) i] * (double) left[(size_t) i]
                                        + (double) right[(size_t) i] * (double) right[(size_t) i];
        }

        frame += frames;
    }

    // The longest band (20 s) loses at least 20 dB over the 10 s from second 2 to 12,
    // and keeps falling.
    EXPECT_LT (energyPerSecond[12], 0.01 * energyPerSecond[2]);
    EXPECT_LT (energyPerSecond[20], energyPerSecond[12]);
}
