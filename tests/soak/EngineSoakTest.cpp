// Soak of ReverbEngine alone: per algorithm, two minutes of audio at each of five host
// rates with noise bursts, sine sweeps and silence at -6 dBFS while every algorithm
// parameter and the tempo jump to random normalised values (corners included) every
// five seconds; master, gate and EQ stay at their defaults. Every output sample must be
// finite and never above +40 dBFS; after a closing minute of silence at the catalogue's
// default settings, the last second must be below -100 dBFS RMS.
//
// The seed is printed; SORVANE_SOAK_SEED replays a run.
#include "engine/ReverbEngine.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
    // At 120 s per rate and 5 s between changes, each rate hears 24 sets of random settings, the
    // first of them at frame 0.
    constexpr double secondsPerRate = 120.0;
    constexpr double secondsBetweenChanges = 5.0;
    constexpr double closingSilenceSeconds = 60.0;
    constexpr float inputPeak = 0.5f;                 // -6 dBFS
    constexpr float peakLimit = 100.0f;               // +40 dBFS
    constexpr double closingRmsLimit = 1.0e-5;        // -100 dBFS
    constexpr int blockFrames = 512;
    // The order matters at the end: the closing silence runs at whichever rate comes last here.
    const double hostRates[] = { 11025.0, 44100.0, 48000.0, 96000.0, 192000.0 };

    struct Algorithm
    {
        const char* catalogueId;
        int32_t moduleId;
    };

    // The ids serve twice: to find the module's entry in the catalogue and, shortened, to name the
    // test instances.
    const Algorithm algorithms[] = {
        { "TA_HALL", moduleIdHall }, { "TA_PLATE", moduleIdPlate }, { "TA_ROOM", moduleIdRoom },
        { "TA_INVERSE", moduleIdInverse }, { "TA_SPACES_SMALL", moduleIdSpacesSmall },
        { "TA_SPACES_LARGE", moduleIdSpacesLarge }, { "TA_SOURCE_REV", moduleIdSourceReverb }
    };

    // A seed from the environment is used as it stands for every algorithm, while the default adds
    // the module id so that each algorithm gets its own sequence. To replay one failure, run that
    // algorithm's test with the seed it printed.
    uint32_t soakSeed (int32_t moduleId)
    {
        if (const char* text = std::getenv ("SORVANE_SOAK_SEED"))
            return (uint32_t) std::strtoul (text, nullptr, 10);

        return 20261216u + (uint32_t) moduleId;
    }

    /** Writes the catalogue's defaults of a module (an algorithm, master, gate or EQ) into
        the engine, in user units, as a new sound does. */
    void applyCatalogueDefaults (ReverbEngine& engine, const Algorithm& algorithm)
    {
        // The ASSERT macros return from the enclosing function, so this helper has to stay void.
        const auto catalogue = juce::parseXML (juce::File (SORVANE_RESOURCES_DIR).getChildFile ("catalog.xml"));
        ASSERT_NE (catalogue, nullptr);

        int written = 0;

        for (auto* entry : catalogue->getChildWithTagNameIterator ("entry"))
        {
            if (entry->getStringAttribute ("id") != algorithm.catalogueId)
                continue;

            for (auto* param : entry->getChildWithTagNameIterator ("param"))
            {
                // One param element can carry several of these pairs, so a parameter with synced
                // and unsynced forms has each form and its sync switch written separately.
                for (const auto& [indexKey, valueKey] : { std::pair { "engine_index", "default" },
                                                          std::pair { "engine_unsynced", "default_unsynced" },
                                                          std::pair { "engine_synced", "default_synced" },
                                                          std::pair { "engine_sync", "default_sync" } })
                {
                    // Both attributes must be present: a missing index would read as 0 and the
                    // value would land on the wrong parameter.
                    if (param->hasAttribute (indexKey) && param->hasAttribute (valueKey))
                    {
                        engine.setParameter (algorithm.moduleId, param->getIntAttribute (indexKey),
                                             (float) param->getDoubleAttribute (valueKey), 0);
                        ++written;
                    }
                }
            }
        }

        // Catches an id that matches no catalogue entry, which would otherwise leave the module
        // untouched without a word.
        ASSERT_GT (written, 0) << algorithm.catalogueId;
    }

    /** Seeded test signal: noise bursts, exponential sine sweeps and silence, each 0.2 to 3 s. */
    class SoakInput
    {
    public:
        // The generator is held by reference and shared with the parameter changes, so one seed
        // fixes the whole run. Adding, dropping or reordering any draw changes what a given seed
        // replays.
        SoakInput (std::mt19937& g, double rate) : random (g), sampleRate (rate) {}

        // Segment state lives in the members, so a burst or sweep carries on across block
        // boundaries.
        void fill (float* left, float* right, int numFrames)
        {
            for (int i = 0; i < numFrames; ++i)
            {
                if (remaining <= 0)
                    startSegment();

                // Any kind other than 0 or 1 leaves these zeros in place, which is the silent
                // segment.
                float l = 0.0f, r = 0.0f;

                if (kind == 0)
                {
                    // Left and right are drawn separately and so differ, whereas the sweep below
                    // feeds both channels the same sample.
                    l = noise (random) * inputPeak;
                    r = noise (random) * inputPeak;
                }
                else if (kind == 1)
                {
                    l = r = inputPeak * (float) std::sin (phase);
                    // The phase is accumulated step by step, so the changing frequency never makes
                    // the sine jump.
                    phase += 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
                    frequency *= sweepFactor;
                }

                left[i] = l;
                right[i] = r;
                --remaining;
            }
        }

    private:
        void startSegment()
        {
            kind = std::uniform_int_distribution<int> (0, 2) (random);
            const double seconds = std::uniform_real_distribution<double> (0.2, 3.0) (random);
            remaining = (int) (seconds * sampleRate);
            // Keeps the sweep below half the sample rate: at 11025 Hz it ends at 4961.25 Hz, at
            // 48000 Hz the 20 kHz cap applies.
            const double top = std::min (20000.0, 0.45 * sampleRate);
            frequency = 20.0;
            // The per-sample ratio that takes 20 Hz to the top in exactly the segment's length:
            // one second at 48000 Hz gives 1000^(1/48000), about 1.000144.
            sweepFactor = std::pow (top / 20.0, 1.0 / std::max (1, remaining));
            phase = 0.0;
        }

        std::mt19937& random;
        std::uniform_real_distribution<float> noise { -1.0f, 1.0f };
        const double sampleRate;
        int kind = 2, remaining = 0;
        double frequency = 20.0, sweepFactor = 1.0, phase = 0.0;
    };

    /** A random normalised value with its two corners well represented. */
    float randomNormalised (std::mt19937& random)
    {
        // This draw only chooses the case: 15 % give 0, 15 % give 1, and the remaining 70 % take a
        // second, uniform draw.
        const float pick = std::uniform_real_distribution<float> (0.0f, 1.0f) (random);

        if (pick < 0.15f) return 0.0f;
        if (pick < 0.30f) return 1.0f;
        return std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
    }

    class EngineSoak : public ::testing::TestWithParam<Algorithm> {};
}

TEST_P (EngineSoak, StaysFiniteBoundedAndDecaysToSilence)
{
    const auto algorithm = GetParam();
    const auto seed = soakSeed (algorithm.moduleId);
    std::printf ("%s: seed %u (SORVANE_SOAK_SEED replays)\n", algorithm.catalogueId, seed);
    std::mt19937 random (seed);

    // One engine goes through all the rates, so each later prepare meets an engine that has
    // already run with random settings.
    auto engine = std::make_unique<ReverbEngine>();

    // The random changes below touch only the algorithm under test, so what is written here for
    // master, gate and EQ holds for the whole test.
    for (const auto& module : { Algorithm { "TA_MASTER", moduleIdMaster }, Algorithm { "TA_GATE", moduleIdGate },
                                Algorithm { "TA_EQ", moduleIdEq }, algorithm })
        applyCatalogueDefaults (*engine, module);

    engine->selectReverb (algorithm.moduleId);

    int32_t numRows = 0;
    ASSERT_NE (engine->getParameterTable (algorithm.moduleId, numRows), nullptr);
    ASSERT_GT (numRows, 0);

    std::vector<float> left (blockFrames), right (blockFrames);
    // Inputs and outputs point at the same two buffers, so the engine processes in place and each
    // block's input is overwritten by its output.
    float* outputs[] = { left.data(), right.data() };
    const float* inputs[] = { left.data(), right.data() };

    for (const double rate : hostRates)
    {
        engine->prepare ((float) rate, 2, 2);
        SoakInput input (random, rate);

        const auto totalFrames = (int64_t) (secondsPerRate * rate);
        const auto framesBetweenChanges = (int64_t) (secondsBetweenChanges * rate);
        int64_t nextChange = 0;
        float peak = 0.0f;

        // Runs whole blocks, so the length is rounded up: at 11025 Hz, 1323000 frames become 2584
        // blocks.
        for (int64_t done = 0; done < totalFrames; done += blockFrames)
        {
            // Changes fall on block starts. At 11025 Hz the second is due at frame 55125 and
            // happens at 55296; the next is still due at 110250, because the schedule advances
            // from the due time and lateness does not add up.
            if (done >= nextChange)
            {
                for (int32_t row = 0; row < numRows; ++row)
                    engine->setParameterNormalised (algorithm.moduleId, row, randomNormalised (random), 0);

                // Maps 0 to 1 onto a tempo of 30 to 300, with both ends hit often.
                engine->setTempo (30.0f + 270.0f * randomNormalised (random));
                nextChange += framesBetweenChanges;
            }

            input.fill (left.data(), right.data(), blockFrames);
            engine->process (outputs, inputs, blockFrames);

            for (int i = 0; i < blockFrames; ++i)
            {
                // Checked before the peak is updated, because comparisons with NaN are false and
                // std::max would pass over it.
                if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                    FAIL() << algorithm.catalogueId << " at " << rate << " Hz: non-finite output after "
                           << (double) done / rate << " s (seed " << seed << ")";

                peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
            }

            if (peak > peakLimit)
                FAIL() << algorithm.catalogueId << " at " << rate << " Hz: peak " << peak << " after "
                       << (double) done / rate << " s (seed " << seed << ")";
        }

        // The floor keeps the logarithm finite if the output was entirely silent.
        std::printf ("  %.0f Hz: peak %.2f dBFS\n", rate, 20.0 * std::log10 ((double) std::max (peak, 1.0e-30f)));
    }

    // a closing minute of silence at the default settings, at the last rate
    applyCatalogueDefaults (*engine, algorithm);
    // The tempo is not among the catalogue values written above, so the last random one has to be
    // replaced separately.
    engine->setTempo (120.0f);
    // There is no new prepare here, so whatever is still ringing from the last random settings is
    // part of what must decay.
    const double rate = engine->getSampleRate();
    const auto closingFrames = (int64_t) (closingSilenceSeconds * rate);
    const auto lastSecondStart = closingFrames - (int64_t) rate;
    double sumLeft = 0.0, sumRight = 0.0;
    int64_t counted = 0;

    for (int64_t done = 0; done < closingFrames; done += blockFrames)
    {
        // The buffers still hold the previous output; without clearing them before every block,
        // the engine would be fed its own tail.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        engine->process (outputs, inputs, blockFrames);

        for (int i = 0; i < blockFrames; ++i)
        {
            ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]));

            if (done + i >= lastSecondStart)
            {
                sumLeft += (double) left[(size_t) i] * (double) left[(size_t) i];
                sumRight += (double) right[(size_t) i] * (double) right[(size_t) i];
                // Counting the frames keeps the mean right even when the final block runs past the
                // nominal end.
                ++counted;
            }
        }
    }

    const double rmsLeft = std::sqrt (sumLeft / (double) counted), rmsRight = std::sqrt (sumRight / (double) counted);
    std::printf ("  closing second: %.1f / %.1f dBFS RMS\n", 20.0 * std::log10 (std::max (rmsLeft, 1.0e-30)),
                 20.0 * std::log10 (std::max (rmsRight, 1.0e-30)));
    // Both channels use EXPECT, so a failure on the left still lets the right one be reported.
    EXPECT_LT (rmsLeft, closingRmsLimit) << "seed " << seed;
    EXPECT_LT (rmsRight, closingRmsLimit) << "seed " << seed;
}

// GoogleTest wants instance names without underscores, so "TA_SPACES_SMALL" becomes "SPACESSMALL".
// The names must also stay unique once shortened.
INSTANTIATE_TEST_SUITE_P (EveryAlgorithm, EngineSoak, ::testing::ValuesIn (algorithms),
                          [] (const auto& test) { return juce::String (test.param.catalogueId).fromFirstOccurrenceOf ("TA_", false, false)
                                                             .removeCharacters ("_").toStdString(); });
