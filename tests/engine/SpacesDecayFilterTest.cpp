// The Spaces loops recirculate through their decay filter, so the filter that runs
// (the coefficients as stored) must stay below unity gain at every frequency and
// follow its four band gains, also with crossovers crowded at the bottom of the
// range where the poles sit close to z = 1.

#include "engine/algorithms/SpacesReverb.h"

#include "engine/AudioBlock.h"
#include "engine/ParameterDescriptor.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/LoopFilterBank.h"
#include "engine/algorithms/LoopNetwork.h"
#include "engine/algorithms/SourceReverb.h"
#include "engine/FirstOrderFilter.h"
#include "engine/ModuleId.h"
#include "engine/ReverbEngine.h"

#include "CatalogueDefaults.h"
#include "ReverbTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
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

        std::complex<double> response (double hz, double rate) const
        {
            const std::complex<double> s (0.0, 2.0 * rate * std::tan (0.5 * twoPi * hz / rate));
            const auto n = g[0] * a * b * c + (g[0] * a * b + g[1] * b * c + g[2] * a * c) * s
                         + (g[1] * b + g[2] * c + g[3] * a) * s * s + g[3] * s * s * s;
            const auto d = a * b * c + (a * b + (a + b) * c) * s + (a + b + c) * s * s + s * s * s;
            const auto soften = ((double) sa * s + (double) sb) / ((double) sc * s + (double) sd);
            return n / d * soften;
        }

        double gain (double hz, double rate) const     { return std::abs (response (hz, rate)); }

        /** Where the shelf overshoots its band gains the filter is scaled down to the
            largest of them; the factor, over DC and a grid up to Nyquist. */
        double peakScale (double rate) const
        {
            double peak = gain (0.0, rate);

            for (int i = 0; i < 1500; ++i)
                peak = std::max (peak, gain (0.5 * std::pow (rate, i / 1499.0), rate));

            return std::min (1.0, largestBandGain() / peak);
        }

        /** The filter's gain at DC, peak scaling included. */
        double dcGain (double rate) const               { return g[0] * peakScale (rate); }

        /** Its group delay at DC, in samples. */
        double dcDelaySamples (double rate) const
        {
            constexpr double hz = 0.01;
            return -std::arg (response (hz, rate)) / (twoPi * hz / rate);
        }
    };

    /** Writes the settings' rows (user values) through write (row, value). */
    template <typename Write>
    void writeSettings (const Settings& s, Write&& write)
    {
        write (Index::timeIndex, s.time);
        const int32_t decayRows[4] = { Index::loDecayIndex, Index::loMidDecayIndex, Index::hiMidDecayIndex, Index::hiDecayIndex };
        const int32_t crossoverRows[3] = { Index::loXOverIndex, Index::midXOverIndex, Index::hiXOverIndex };

        for (int32_t i = 0; i < 4; ++i)
            write (decayRows[i], s.decays[i]);

        for (int32_t i = 0; i < 3; ++i)
            write (crossoverRows[i], s.crossovers[i]);

        write (Index::hiSoftenIndex, s.soften);
    }

    /** Writes the settings and runs one block, so the decay filter is designed from them. */
    void apply (SpacesReverb& reverb, const Settings& s)
    {
        writeSettings (s, [&reverb] (int32_t row, float value) { reverb.setParameter (row, value, 0); });

        AudioBlock in[2], out[2];
        reverb.process (out, in, 0);
    }

    double realisedGain (const SpacesReverb& reverb, double hz, double rate)
    {
        return std::abs (reverb.getDecayFilterSection (0).response (hz, rate)
                       * reverb.getDecayFilterSection (1).response (hz, rate));
    }

    /** The DC gain of the decay filter as it runs: the steady output of a loop fed
        with a constant. */
    double runningDcGain (const SpacesReverb& reverb, double rate)
    {
        LoopFilterBank bank;
        bank.setCoefficients (reverb.getDecayFilterSection (0), reverb.getDecayFilterSection (1));
        bank.resetState();
        AudioBlock loop;

        for (int block = 0; block < (int) (0.5 * rate) / kBlockSize; ++block)
        {
            for (int i = 0; i < kBlockSize; ++i)
                loop[i] = 0.5f;

            bank.process (&loop, 1);
        }

        return (double) loop[kBlockSize - 1] / 0.5;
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
        const auto grid = frequencyGrid ((double) rate, 1500);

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
                    designPeak = std::max (designPeak, design.gain (hz, (double) rate));

                const double designScale = std::min (1.0, allowed / designPeak);

                for (double hz : grid)
                    ASSERT_LE (realisedGain (reverb, hz, (double) rate), allowed) << hz << " Hz";

                // DC, the middle of each inner band, and above the top crossover.
                const double bandPoints[4] = { 0.0, std::sqrt (design.a * design.b) / twoPi,
                                               std::sqrt (design.b * design.c) / twoPi,
                                               std::min (2.0 * design.c / twoPi, 0.4 * (double) rate) };

                for (double hz : bandPoints)
                {
                    const double expected = design.gain (hz, (double) rate) * designScale;
                    EXPECT_NEAR (realisedGain (reverb, hz, (double) rate) / expected, 1.0, 0.01) << hz << " Hz";
                }

                // The DC band sets the decay of everything below the first crossover:
                // near unity a gain error of 1e-4 is already a percent of decay time,
                // so the filter as it runs must hold the design that closely.
                const double dcDesign = design.gain (0.0, (double) rate) * designScale;
                EXPECT_NEAR (std::log (runningDcGain (reverb, (double) rate)) / std::log (dcDesign), 1.0, 0.01);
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
    const Settings runaway { 8.0f, { 2.5f, 1.0f, 2.5f, 1.0f }, { 20.0f, 20.0f, 30.0f }, 0.0f };
    writeSettings (runaway, [&engine] (int32_t row, float value) { engine.setParameter (moduleIdSpacesSmall, row, value, 0); });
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

//==============================================================================
// Below the first crossover every one of the seven loops per side has the DC gain
// 1 / (1 - g) of a comb at its peak, and at DC the loops add in phase (a delay has
// no phase at DC), whereas at 1 kHz they add with unrelated phases. So the reverb's
// DC level stands well above its 1 kHz level by design; what must hold is that it
// is exactly that sum, and that the DC band decays at its setting.
namespace
{
    constexpr float testLevel = 0.01f;

    /** The steady DC gain: a constant on both inputs for `seconds`, the mean of both
        outputs over the last second. */
    double steadyDcGain (DspModule& module, double rate, double seconds)
    {
        module.reset();
        AudioBlock inputs[2], outputs[2];
        const int blocks = (int) (seconds * rate) / kBlockSize, measured = (int) rate / kBlockSize;
        double sum = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i)
                inputs[0][i] = inputs[1][i] = testLevel;

            module.process (outputs, inputs, 0);

            if (b >= blocks - measured)
                for (int i = 0; i < kBlockSize; ++i)
                    sum += 0.5 * ((double) outputs[0][i] + (double) outputs[1][i]);
        }

        return sum / ((double) measured * kBlockSize) / (double) testLevel;
    }

    /** The steady gain at a sine of hz on both inputs: the RMS of both outputs over
        the last two seconds against the input's. */
    double steadySineGain (DspModule& module, double rate, double hz, double seconds)
    {
        module.reset();
        AudioBlock inputs[2], outputs[2];
        const int blocks = (int) (seconds * rate) / kBlockSize, measured = (int) (2.0 * rate) / kBlockSize;
        double power = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i)
                inputs[0][i] = inputs[1][i] = testLevel * (float) std::sin (twoPi * hz * (b * kBlockSize + i) / rate);

            module.process (outputs, inputs, 0);

            if (b >= blocks - measured)
                for (int i = 0; i < kBlockSize; ++i)
                    power += 0.5 * ((double) outputs[0][i] * (double) outputs[0][i] + (double) outputs[1][i] * (double) outputs[1][i]);
        }

        return std::sqrt (2.0 * power / ((double) measured * kBlockSize)) / (double) testLevel;
    }

    double decibels (double gain)     { return 20.0 * std::log10 (gain); }
}

TEST (SpacesDecayFilter, DcGainAtTheCatalogueDefaultsIsTheLoopsCoherentSum)
{
    // The reverb part at DC: the input filter (its "Lo Dump" gain), the diffusers
    // (all-passes, unity), seven loops per side of 1 / (1 - g) each with g the decay
    // filter's DC gain as designed, the output scale 0.2. The early part is measured
    // on its own (reverb level off) and added.
    struct Case { const char* entry; int32_t size; };     // size 0/1 Spaces, 2 Source

    for (const Case& c : { Case { "TA_SPACES_SMALL", 0 }, Case { "TA_SPACES_LARGE", 1 }, Case { "TA_SOURCE_REV", 2 } })
    {
        const auto defaults = reverbtest::catalogueDefaults (c.entry);
        ASSERT_FALSE (defaults.empty()) << c.entry;
        const bool spaces = c.size < 2;

        for (float rate : { 44100.0f, 88200.0f })
        {
            SCOPED_TRACE (testing::Message() << c.entry << " at " << rate << " Hz");
            std::unique_ptr<DspModule> module;

            if (spaces)
                module = std::make_unique<SpacesReverb> (c.size);
            else
                module = std::make_unique<SourceReverb>();

            module->prepare (rate, 2, 2);

            for (const auto& [row, value] : defaults)
                module->setParameter (row, value, 0);

            const int32_t timeRow = spaces ? (int32_t) Index::timeIndex : (int32_t) SourceReverb::decayTime;
            const int32_t dumpRow = spaces ? (int32_t) Index::loDumpIndex : (int32_t) SourceReverb::lowDump;
            const int32_t levelRow = spaces ? (int32_t) Index::reverbLevelIndex : (int32_t) SourceReverb::reverbLevel;
            const float time = reverbtest::defaultOf (defaults, timeRow);
            double loopGain = 0.0;

            if (spaces)
            {
                Settings s;
                s.time = time;
                const int32_t decayRows[4] = { Index::loDecayIndex, Index::loMidDecayIndex, Index::hiMidDecayIndex, Index::hiDecayIndex };
                const int32_t crossoverRows[3] = { Index::loXOverIndex, Index::midXOverIndex, Index::hiXOverIndex };

                for (int i = 0; i < 4; ++i)
                    s.decays[i] = reverbtest::defaultOf (defaults, decayRows[i]);

                for (int i = 0; i < 3; ++i)
                    s.crossovers[i] = reverbtest::defaultOf (defaults, crossoverRows[i]);

                s.soften = reverbtest::defaultOf (defaults, Index::hiSoftenIndex);
                loopGain = Design (s, c.size, rate).dcGain ((double) rate);
            }
            else
            {
                // one pass of a nominal 1600-sample loop at 44.1 kHz; the soften
                // low-pass has unity gain at DC
                loopGain = std::pow (0.001, 1600.0 / ((double) time * 44100.0));
            }

            const double prediction = (double) decibelsToGain (reverbtest::defaultOf (defaults, dumpRow))
                                    * LoopNetwork::loopsPerSide * 0.2 / (1.0 - loopGain);

            reverbtest::settle (*module);
            const double total = steadyDcGain (*module, (double) rate, 14.0);
            const double oneKilohertz = rate == 44100.0f ? steadySineGain (*module, (double) rate, 1000.0, 12.0) : 0.0;

            module->setParameter (levelRow, kDecibelsOff, 0);
            reverbtest::settle (*module);
            const double early = steadyDcGain (*module, (double) rate, 2.0);
            const double reverb = total - early;

            std::printf ("%s at %.0f Hz: DC %+.2f dB (early %+.2f dB, reverb %+.2f dB, loops' coherent sum %+.2f dB)",
                         c.entry, (double) rate, decibels (total), decibels (std::fabs (early)), decibels (reverb),
                         decibels (prediction));

            if (oneKilohertz > 0.0)
                std::printf (", 1 kHz %+.2f dB: DC stands %.1f dB above", decibels (oneKilohertz), decibels (total / oneKilohertz));

            std::printf ("\n");
            EXPECT_NEAR (decibels (reverb / prediction), 0.0, 0.05);
        }
    }
}

TEST (SpacesDecayFilter, TheDcBandDecaysWithItsSetting)
{
    // A constant charges the loops, then silence: what is left below the first
    // crossover decays loop by loop at the DC band's gain per pass. A loop's pass at
    // DC is its delay, one block (the loop block carried to the next), its all-pass's
    // group delay at DC, M (1 + k) / (1 - k), and the decay filter's. The smoothed
    // output follows the sum of those fourteen decays.
    struct Case { int32_t size; float rate; Settings settings; };
    const Case cases[] =
    {
        { 0, 44100.0f, { 2.0f, { 1.0f, 1.0f, 1.0f, 1.0f }, { 100.0f, 1000.0f, 10000.0f }, 0.0f } },     // the defaults
        { 1, 44100.0f, { 2.0f, { 1.0f, 1.0f, 1.0f, 1.0f }, { 100.0f, 1000.0f, 10000.0f }, 0.0f } },
        { 0, 44100.0f, { 2.0f, { 0.5f, 1.0f, 1.0f, 1.0f }, { 100.0f, 1000.0f, 10000.0f }, 0.0f } },
        { 0, 48000.0f, { 4.0f, { 2.0f, 0.3f, 1.0f, 1.0f }, { 50.0f, 200.0f, 1000.0f }, 20.0f } },
        { 0, 44100.0f, { 8.0f, { 2.5f, 1.0f, 2.5f, 1.0f }, { 20.0f, 20.0f, 30.0f }, 0.0f } },
        { 0, 88200.0f, { 8.0f, { 2.5f, 1.0f, 2.5f, 1.0f }, { 20.0f, 20.0f, 30.0f }, 0.0f } },
        { 1, 88200.0f, { 5.0f, { 0.3f, 1.0f, 1.0f, 1.0f }, { 20.0f, 30.0f, 40.0f }, -30.0f } },
    };

    for (const auto& c : cases)
    {
        const Settings& s = c.settings;
        SCOPED_TRACE (testing::Message() << "size " << c.size << " at " << c.rate << " Hz: time " << s.time << ", decays "
                      << s.decays[0] << "/" << s.decays[1] << "/" << s.decays[2] << "/" << s.decays[3] << ", crossovers "
                      << s.crossovers[0] << "/" << s.crossovers[1] << "/" << s.crossovers[2] << ", soften " << s.soften);
        const double rate = (double) c.rate;
        SpacesReverb reverb (c.size);
        reverb.prepare (c.rate, 2, 2);
        apply (reverb, s);
        reverbtest::settle (reverb);

        // The model: per loop the decay per sample ln (g) / pass.
        const Design design (s, c.size, c.rate);
        const double loopGain = design.dcGain (rate), filterDelay = design.dcDelaySamples (rate);
        const auto& layout = SpacesReverb::loopLayouts[c.size][0];
        const float* const delays[2] = { layout.delaysLeft, layout.delaysRight };
        const float* const allpasses[2] = { layout.allpassesLeft, layout.allpassesRight };
        const double k = (double) layout.coefficient;
        const double outerRight = layout.outerRightSign == LoopNetwork::OuterRightSign::positive ? k : -k;
        std::vector<double> decayPerSample;

        for (int side = 0; side < 2; ++side)
        {
            for (int i = 0; i < LoopNetwork::loopsPerSide; ++i)
            {
                const double coefficient = side == 0 ? (i == 0 ? k : -k) : (i == 0 || i == 5 || i == 6 ? outerRight : -k);
                const double delay = (double) truncateToInt (delays[side][i] * c.rate / 44100.0f);
                const double allpass = (double) truncateToInt (allpasses[side][i] * c.rate / 44100.0f);
                const double pass = delay + kBlockSize + allpass * (1.0 + coefficient) / (1.0 - coefficient) + filterDelay;
                decayPerSample.push_back (std::log (loopGain) / pass);
            }
        }

        // Charge, then record the tail (the mean of both sides).
        const double chargeSeconds = 3.0, tailSeconds = 8.0;
        AudioBlock inputs[2], outputs[2];

        for (int b = 0; b < (int) (chargeSeconds * rate) / kBlockSize; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i)
                inputs[0][i] = inputs[1][i] = testLevel;

            reverb.process (outputs, inputs, 0);
        }

        const int chargeSamples = (int) (chargeSeconds * rate) / kBlockSize * kBlockSize;
        std::vector<double> tail, model;
        inputs[0] = inputs[1] = AudioBlock();

        for (int b = 0; b < (int) (tailSeconds * rate) / kBlockSize; ++b)
        {
            reverb.process (outputs, inputs, 0);

            for (int i = 0; i < kBlockSize; ++i)
            {
                const double n = (double) (b * kBlockSize + i);
                double expected = 0.0;

                for (double d : decayPerSample)
                    expected += (1.0 - std::exp (d * chargeSamples)) * std::exp (d * n);

                tail.push_back (0.5 * ((double) outputs[0][i] + (double) outputs[1][i]));
                model.push_back (expected);
            }
        }

        // Decay rate in dB/s of the 50 ms moving mean, fitted from -3 to -23 dB.
        auto decayRate = [rate] (const std::vector<double>& x)
        {
            const size_t width = (size_t) (rate / 20.0), hop = width / 4;
            double first = 0.0, st = 0.0, sl = 0.0, stt = 0.0, stl = 0.0;
            int count = 0;

            for (size_t start = 0; start + width <= x.size(); start += hop)
            {
                double mean = 0.0;

                for (size_t i = start; i < start + width; ++i)
                    mean += x[i];

                const double level = decibels (std::fabs (mean));

                if (start == 0)
                    first = level;

                if (level > first - 3.0)
                    continue;

                if (level < first - 23.0)
                    break;

                const double t = (double) start / rate;
                st += t; sl += level; stt += t * t; stl += t * level;
                ++count;
            }

            return count < 4 ? 0.0 : (count * stl - st * sl) / (count * stt - st * st);
        };

        const double measured = decayRate (tail), expected = decayRate (model);
        std::printf ("size %d at %.0f Hz, time %g, Lo Decay %g, Lo XOver %g Hz: DC band %.2f dB/s, designed %.2f dB/s\n",
                     c.size, rate, (double) s.time, (double) s.decays[0], (double) s.crossovers[0], measured, expected);
        ASSERT_LT (expected, 0.0);
        EXPECT_NEAR (measured / expected, 1.0, 0.02) << "measured " << measured << " dB/s, designed " << expected << " dB/s";
    }
}
