// Measured decay times of every algorithm through the whole engine, a newly
// selected algorithm starting from silence, the engine's decimated wet path against
// the stages it fuses, the Source algorithm's own mix and the glide of the dry to and
// from it, each algorithm's decay against what its loop gains give, and the tail and
// swell figures the manual gives for a new sound.

#include "engine/ReverbEngine.h"

#include "engine/AlgorithmModules.h"
#include "engine/DecimationStage.h"
#include "engine/DspModule.h"
#include "engine/EngineStatics.h"
#include "engine/FirstOrderFilter.h"
#include "engine/algorithms/HallReverb.h"
#include "engine/algorithms/InverseReverb.h"
#include "engine/algorithms/PlateReverb.h"
#include "engine/algorithms/RoomReverb.h"
#include "engine/algorithms/SourceReverb.h"
#include "engine/algorithms/SpacesReverb.h"
#include "CatalogueDefaults.h"
#include "ReverbTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
    using reverbtest::StereoSignal;

    /** Wet alone, at 0 dB, left wet to the left output and right wet to the right. */
    void wetOnly (ReverbEngine& engine)
    {
        engine.setParameter (moduleIdMaster, ReverbEngine::masterInLevel, 0.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, -40.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLevel, 0.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLeftPan, 0.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetRightPan, 1.0f, 0);
    }

    /** Runs the engine in calls of callFrames over input (the same on both sides unless
        right is given) and returns its output. */
    StereoSignal runEngine (ReverbEngine& engine, const std::vector<float>& left, const std::vector<float>* right = nullptr,
                            int32_t callFrames = 512)
    {
        StereoSignal out;
        out.left.resize (left.size());
        out.right.resize (left.size());

        for (size_t done = 0; done < left.size(); done += (size_t) callFrames)
        {
            const float* inputs[2] = { left.data() + done, (right != nullptr ? right->data() : left.data()) + done };
            float* outputs[2] = { out.left.data() + done, out.right.data() + done };
            engine.process (outputs, inputs, (int32_t) std::min<size_t> ((size_t) callFrames, left.size() - done));
        }

        return out;
    }

    std::vector<float> silence (double seconds, float rate)
    {
        return std::vector<float> ((size_t) (seconds * (double) rate) / 512 * 512, 0.0f);
    }

    /** The decay-time row of an algorithm: Source's follows its space row, the others' come first. */
    int32_t timeRow (int32_t type)      { return type == algorithmTypeOf (moduleIdSourceReverb) ? (int32_t) SourceReverb::decayTime : 0; }
}

//==============================================================================
TEST (ReverbEngineDecay, MeasuredDecayTimesPerAlgorithmAndTime)
{
    // T60 from the Schroeder integral of the impulse response (fitted between -5 and
    // -25 dB) at 44.1 kHz, computed once from this engine's output and kept as a
    // guard against decay faults: a loop gain off by a few percent moves it by more
    // than the 5 % allowed. "Time" is a calibrated T60 in none of the algorithms:
    // Hall's decay law is a curve on the row's normalised axis, Plate scales its
    // time by the size, Room loses 40 dB (not 60) per "Time" through each late line,
    // Spaces and Source take their band gains per nominal 1600-sample loop pass while
    // their loops are shorter, and Inverse does not recirculate at all (its "Time" is
    // the length of the swell, so the figure is the fit of its cut-off envelope).
    // What each decay owes to its loop gains is tested further below.
    struct Row { int32_t type; float seconds[3]; double t60[3]; };
    const Row table[] =
    {
        { 0, { 1.0f, 3.0f, 8.0f }, { 2.281, 5.060, 11.848 } },
        { 1, { 1.0f, 3.0f, 8.0f }, { 0.757, 1.884, 5.975 } },
        { 2, { 0.5f, 1.5f, 4.0f }, { 1.049, 2.035, 5.197 } },
        { 3, { 0.2f, 0.6f, 1.4f }, { 0.070, 0.146, 0.207 } },
        { 4, { 1.0f, 3.0f, 8.0f }, { 0.729, 2.256, 5.872 } },
        { 5, { 1.0f, 3.0f, 8.0f }, { 0.918, 2.718, 7.196 } },
        { 6, { 1.0f, 3.0f, 8.0f }, { 1.373, 3.900, 10.550 } },
    };

    constexpr float rate = 44100.0f;

    for (const auto& row : table)
    {
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (testing::Message() << "type " << row.type << ", Time " << row.seconds[i]);
            ReverbEngine engine;
            wetOnly (engine);
            engine.selectAlgorithm (row.type);
            engine.setParameter (kFirstAlgorithmModuleId + row.type, timeRow (row.type), row.seconds[i], 0);
            runEngine (engine, silence (0.5, rate));

            auto impulse = silence (std::min (2.0 * (double) row.seconds[i] + 0.5, 9.0), rate);
            impulse[0] = 1.0f;
            const auto response = runEngine (engine, impulse);
            const double t60 = reverbtest::schroederDecaySeconds (response, (double) rate);
            std::printf ("type %d Time %g: T60 %.4f s\n", row.type, (double) row.seconds[i], t60);
            EXPECT_NEAR (t60, row.t60[i], 0.05 * row.t60[i]);
        }
    }
}

//==============================================================================
TEST (ReverbEngineSelection, AnAlgorithmSelectedAgainStartsFromSilence)
{
    // Each algorithm rings with noise, another takes over, then the first is selected
    // again while the input is silent: once the other has faded out, nothing of the
    // first one's old tail may be heard.
    constexpr float rate = 44100.0f;
    std::mt19937 random (17);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> loud ((size_t) (0.5f * rate) / 512 * 512);

    for (auto& x : loud)
        x = noise (random);

    for (int32_t type = 0; type < kNumAlgorithms; ++type)
    {
        SCOPED_TRACE (testing::Message() << "type " << type);
        ReverbEngine engine;
        wetOnly (engine);
        engine.selectAlgorithm (type);
        runEngine (engine, loud);
        engine.selectAlgorithm ((type + 1) % kNumAlgorithms);
        runEngine (engine, loud);
        runEngine (engine, silence (0.2, rate));
        engine.selectAlgorithm (type);

        // The other algorithm's 150 ms fade-out, then the first from its reset.
        const auto out = runEngine (engine, silence (0.6, rate));
        EXPECT_LT (reverbtest::peak (out, (size_t) (0.16f * rate)), 1.0e-6f);
    }
}

//==============================================================================
namespace
{
    /** The wet path as its stages run one by one: the input plus the anti-denormal
        noise, an algorithm through a DecimationStage, the fixed tone shelf per side. */
    struct WetPathReference
    {
        DecimationStage decimation;
        FirstOrderFilter tone[2];

        /** Prepares the stages and each of the algorithms for the host rate. */
        void prepare (float hostRate, std::initializer_list<DspModule*> algorithms)
        {
            decimation.setFactor (DecimationStage::factorForRate (hostRate));

            for (auto* algorithm : algorithms)
                algorithm->prepare (hostRate / (float) decimation.getFactor(), 2, 2);

            tone[0].sampleRate = hostRate;
            tone[0].designHighShelf (2800.0f, 0.74f);
            tone[1].copyCoefficients (tone[0]);
        }

        void process (DspModule& algorithm, const float* left, const float* right, float* outLeft, float* outRight)
        {
            AudioBlock in[2], wet[2];
            const auto& noise = getAntiDenormalNoise();

            for (int i = 0; i < kBlockSize; ++i)
            {
                in[0][i] = left[i] + noise[i];
                in[1][i] = right[i] + noise[i];
            }

            decimation.process (algorithm, wet, in);
            tone[0].process (wet[0].data());
            tone[1].process (wet[1].data());
            std::copy (wet[0].samples, wet[0].samples + kBlockSize, outLeft);
            std::copy (wet[1].samples, wet[1].samples + kBlockSize, outRight);
        }
    };

    /** A classic algorithm as the engine builds it: wet only. */
    template <typename Algorithm>
    std::unique_ptr<Algorithm> wetOnlyAlgorithm()
    {
        auto algorithm = std::make_unique<Algorithm> (0);
        reverbtest::setWetOnly (*algorithm);
        return algorithm;
    }
}

TEST (ReverbEngineDecimation, TheFusedWetPathEqualsItsStagesAtEveryFactorAndAfterARateChange)
{
    // The engine runs the decimator's pre-filter inside its wet filter pass on the
    // blocks where the algorithm does not run; at factors 1, 2 and 4, and across rate
    // changes, its wet output must be what the stages give one after the other.
    const float rates[] = { 96000.0f, 192000.0f, 48000.0f, 96000.0f };
    std::mt19937 random (23);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    ReverbEngine engine;
    engine.prepare (rates[0], 2, 2);
    wetOnly (engine);
    engine.selectAlgorithm (0);

    // The engine resets a newly selected algorithm after it was prepared.
    auto hall = wetOnlyAlgorithm<HallReverb>();
    WetPathReference reference;
    reference.prepare (rates[0], { hall.get() });
    hall->reset();
    bool switched = false;
    AudioBlock in[2], out[2], expected[2];

    for (float rate : rates)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");

        if (rate != engine.getSampleRate())
        {
            engine.prepare (rate, 2, 2);
            reference.prepare (rate, { hall.get() });
        }

        double largestError = 0.0, peak = 0.0;
        const int blocks = (int) (0.4f * rate) / kBlockSize;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i)
            {
                in[0][i] = noise (random);
                in[1][i] = noise (random);
            }

            const float* inputs[2] = { in[0].data(), in[1].data() };
            float* outputs[2] = { out[0].data(), out[1].data() };
            engine.process (outputs, inputs, kBlockSize);

            // The reference starts with the block at which the engine's Hall is first heard.
            switched = switched || engine.getCurrentAlgorithmType() == 0;

            if (! switched)
                continue;

            reference.process (*hall, in[0].data(), in[1].data(), expected[0].data(), expected[1].data());

            if (engine.getCrossfadeState() != 0)
                continue;

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < kBlockSize; ++i)
                {
                    largestError = std::max (largestError, (double) std::fabs (out[c][i] - expected[c][i]));
                    peak = std::max (peak, (double) std::fabs (expected[c][i]));
                }
            }
        }

        // The glides settle a few parts in 1e8 short of their targets, and the tone
        // filter's state from before the switch leaves its trace in the last bits.
        ASSERT_GT (peak, 1.0e-3);
        EXPECT_LT (largestError, 1.0e-5 * peak);
    }
}

//==============================================================================
TEST (ReverbEngineSourceMix, SourcePlacesTheDryItselfAndIsNeverGated)
{
    // With Source heard, the dry signal takes Source's own gains (not the dry pans)
    // and the wet is neither gated nor panned: an engine with every one of those
    // settings at an extreme differs from a plain one by exactly the dry through
    // Source's gains.
    constexpr float rate = 48000.0f;
    auto makeEngine = [] (bool extreme)
    {
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (rate, 2, 2);
        wetOnly (*engine);
        engine->setParameter (moduleIdSourceReverb, SourceReverb::sourceLeftRadial, -60.0f, 0);
        engine->setParameter (moduleIdSourceReverb, SourceReverb::sourceRightRadial, 35.0f, 0);

        if (extreme)
        {
            engine->setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, 0.0f, 0);
            engine->setParameter (moduleIdMaster, ReverbEngine::masterDryLeftPan, 1.0f, 0);
            engine->setParameter (moduleIdMaster, ReverbEngine::masterDryRightPan, 0.0f, 0);
            engine->setParameter (moduleIdMaster, ReverbEngine::masterWetLeftPan, 1.0f, 0);
            engine->setParameter (moduleIdMaster, ReverbEngine::masterWetRightPan, 0.0f, 0);
            engine->setParameter (moduleIdGate, ReverbEngine::gateSwitch, 1.0f, 0);
            engine->setParameter (moduleIdGate, ReverbEngine::gateThreshold, 12.0f, 0);
        }

        engine->selectReverb (moduleIdSourceReverb);
        runEngine (*engine, silence (0.5, rate));
        return engine;
    };

    auto plain = makeEngine (false);
    auto extreme = makeEngine (true);
    const auto* source = dynamic_cast<const SourceReverb*> (extreme->getAlgorithm (algorithmTypeOf (moduleIdSourceReverb)));
    ASSERT_NE (source, nullptr);
    const float gains[2][2] = { { source->getDryGainLeftToLeft(), source->getDryGainLeftToRight() },
                                { source->getDryGainRightToLeft(), source->getDryGainRightToRight() } };
    // the radials move both inputs off the plain pans
    EXPECT_GT (gains[0][1], 0.0f);
    EXPECT_LT (gains[1][0], 1.0f);

    const auto left = reverbtest::seededNoise ((size_t) (0.3f * rate) / 512 * 512, 5);
    const auto right = reverbtest::seededNoise (left.size(), 6);
    const auto a = runEngine (*plain, left, &right);
    const auto b = runEngine (*extreme, left, &right);
    const auto& noise = getAntiDenormalNoise();
    double largestError = 0.0;

    for (size_t i = 0; i < left.size(); ++i)
    {
        const float inLeft = left[i] + noise[(int) (i % kBlockSize)];
        const float inRight = right[i] + noise[(int) (i % kBlockSize)];
        const double dryLeft = (double) inLeft * (double) gains[0][0] + (double) inRight * (double) gains[1][0];
        const double dryRight = (double) inLeft * (double) gains[0][1] + (double) inRight * (double) gains[1][1];
        largestError = std::max (largestError, std::fabs ((double) (b.left[i] - a.left[i]) - dryLeft));
        largestError = std::max (largestError, std::fabs ((double) (b.right[i] - a.right[i]) - dryRight));
    }

    EXPECT_LT (largestError, 1.0e-6);
}

//==============================================================================
namespace
{
    /** A 440 Hz sine at -12 dBFS, seconds long (whole 512-frame calls), from phase 0. */
    std::vector<float> sine440 (double seconds, float rate)
    {
        auto x = silence (seconds, rate);

        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.25118864f * (float) std::sin (6.283185307179586 * 440.0 * (double) i / (double) rate);

        return x;
    }

    /** Largest magnitude of the second difference centred on the frames [start, end) of
        either channel (the last one reads frame end). */
    float largestSecondDifference (const StereoSignal& s, size_t start, size_t end)
    {
        float result = 0.0f;
        end = std::min (end, s.left.size() - 1);

        for (const auto* channel : { &s.left, &s.right })
            for (size_t i = std::max<size_t> (start, 1); i < end; ++i)
                result = std::max (result, std::fabs ((*channel)[i + 1] - 2.0f * (*channel)[i] + (*channel)[i - 1]));

        return result;
    }

    /** A sine in both inputs, wet and (unless dryOff) dry at 0 dB, the dry pans hard
        left and right, Source's sources in the centre, and the engine's output as it
        plays in 32-frame calls, with `change` run at the block of each of the given
        seconds (the number of the change as its argument); afterEachBlock, when
        given, is called after each block with that block's input. */
    template <typename Change>
    StereoSignal playSineWith (ReverbEngine& engine, float rate, double seconds, const std::vector<double>& at,
                               Change&& change, bool dryOff = false,
                               const std::function<void (const float* input)>& afterEachBlock = nullptr)
    {
        engine.prepare (rate, 2, 2);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterInLevel, 0.0f, 0);
        engine.setParameterNormalised (moduleIdMaster, ReverbEngine::masterDryLevel, 0.0f, 0);    // off

        if (! dryOff)
            engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, 0.0f, 0);

        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLevel, 0.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLeftPan, 0.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterDryRightPan, 1.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLeftPan, 0.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetRightPan, 1.0f, 0);
        engine.setParameter (moduleIdSourceReverb, SourceReverb::sourceLeftRadial, 0.0f, 0);
        engine.setParameter (moduleIdSourceReverb, SourceReverb::sourceRightRadial, 0.0f, 0);

        const auto input = sine440 (seconds, rate);
        StereoSignal out;
        out.left.resize (input.size());
        out.right.resize (input.size());
        size_t next = 0;

        for (size_t done = 0; done < input.size(); done += kBlockSize)
        {
            for (; next < at.size() && (double) done >= at[next] * (double) rate; ++next)
                change ((int) next);

            const float* inputs[2] = { input.data() + done, input.data() + done };
            float* outputs[2] = { out.left.data() + done, out.right.data() + done };
            engine.process (outputs, inputs, kBlockSize);

            if (afterEachBlock)
                afterEachBlock (input.data() + done);
        }

        return out;
    }
}

TEST (ReverbEngineSourceMix, SwitchingToAndFromSourceMovesTheDryWithoutAStep)
{
    // Source gives both inputs to both sides (radials 0) where the dry pans keep them
    // apart, so each switch to or from it doubles or halves the dry: a glide is
    // heard as part of the fade, a jump as a click. The output's second difference
    // stays near that of the steady sine through Hall but for the new algorithm's
    // own onset (each of its taps meets the sine already sounding): the largest,
    // Hall's after the switch back from Source, is 11.5 times the steady figure. The
    // dry alone (the output less that of an engine with the dry off) no more than
    // doubles its steady one, as its level does.
    // Each switch comes a block later in the sine's cycle than the one before, so
    // that some midpoint falls near a crest.
    constexpr float rate = 48000.0f;
    constexpr double block = kBlockSize / (double) rate;
    const std::vector<double> at = { 0.0, 1.5, 2.2 + block, 2.9 + 2 * block, 3.6 + 3 * block };
    const int32_t order[] = { 0, 6, 0, 6, 3 };    // Hall, Source, Hall, Source, Inverse
    ReverbEngine engine, wetEngine;
    const auto out = playSineWith (engine, rate, 4.5, at, [&] (int change) { engine.selectAlgorithm (order[change]); });

    // The wet path replayed without the fade: each algorithm heard from the block
    // the engine first runs it, reset there as the engine resets it at selection.
    auto hall = wetOnlyAlgorithm<HallReverb>();
    auto inverse = wetOnlyAlgorithm<InverseReverb>();
    SourceReverb source;
    source.setParameter (SourceReverb::sourceLeftRadial, 0.0f, 0);
    source.setParameter (SourceReverb::sourceRightRadial, 0.0f, 0);
    DspModule* const byType[] = { hall.get(), nullptr, nullptr, inverse.get(), nullptr, nullptr, &source };
    WetPathReference reference;
    reference.prepare (rate, { hall.get(), inverse.get(), &source });
    StereoSignal unfaded;
    std::vector<int32_t> fadeStates;
    int32_t heard = -1;

    const auto wet = playSineWith (wetEngine, rate, 4.5, at, [&] (int change) { wetEngine.selectAlgorithm (order[change]); },
                                   true, [&] (const float* input)
    {
        const size_t start = unfaded.left.size();
        unfaded.left.resize (start + kBlockSize);
        unfaded.right.resize (start + kBlockSize);
        fadeStates.push_back (wetEngine.getCrossfadeState());

        // (before the first switch the engine plays its input, not looked at here)
        if (wetEngine.getCurrentAlgorithmType() < 0)
            return;

        if (wetEngine.getCurrentAlgorithmType() != heard)
        {
            heard = wetEngine.getCurrentAlgorithmType();
            byType[heard]->reset();
        }

        reference.process (*byType[heard], input, input, unfaded.left.data() + start, unfaded.right.data() + start);
    });
    StereoSignal dry = out;

    for (size_t i = 0; i < out.left.size(); ++i)
    {
        dry.left[i] -= wet.left[i];
        dry.right[i] -= wet.right[i];
    }

    const auto steadyStart = (size_t) (1.0f * rate), switchesStart = (size_t) (1.5f * rate);
    // (the steady window's differences end a frame early: none reads the first switched frame)
    const float steady = largestSecondDifference (out, steadyStart, switchesStart - 1);
    EXPECT_GT (steady, 5.0e-4f);
    EXPECT_LT (largestSecondDifference (out, switchesStart, out.left.size()), 12.0f * steady) << "steady " << steady;

    // The wet heard is the replayed path times the fade's gain: recovered block by
    // block, the gain moves by one fade step a block (150 ms each way), and is 1 where
    // no fade runs. A jump of a few per cent in the gain is a click even where the
    // new algorithm's onset hides it in the second difference. (Blocks where the
    // replayed path is nearly silent, around the midpoints, tell no gain: the gain
    // may move by one step for each block since the last block that tells one.)
    const double fadeStep = kBlockSize / (0.15 * (double) rate);
    const double steadyBlockEnergy = reverbtest::energy (unfaded, steadyStart, switchesStart)
                                   * kBlockSize / (double) (switchesStart - steadyStart);
    double largestStepPerBlock = 0.0, largestIdleError = 0.0, previousGain = 0.0;
    size_t previousBlock = 0, toldBlocks = 0;

    for (size_t b = steadyStart / kBlockSize; (b + 1) * kBlockSize <= wet.left.size(); ++b)
    {
        double product = 0.0, replayed = 0.0;

        for (size_t i = b * kBlockSize; i < (b + 1) * kBlockSize; ++i)
        {
            product += (double) wet.left[i] * (double) unfaded.left[i] + (double) wet.right[i] * (double) unfaded.right[i];
            replayed += (double) unfaded.left[i] * (double) unfaded.left[i] + (double) unfaded.right[i] * (double) unfaded.right[i];
        }

        if (replayed < 1.0e-4 * steadyBlockEnergy)
            continue;

        const double gain = product / replayed;

        if (toldBlocks > 0)
            largestStepPerBlock = std::max (largestStepPerBlock, std::fabs (gain - previousGain) / (double) (b - previousBlock));

        if (fadeStates[b] == 0)
            largestIdleError = std::max (largestIdleError, std::fabs (gain - 1.0));

        previousGain = gain;
        previousBlock = b;
        ++toldBlocks;
    }

    EXPECT_GT (toldBlocks, (wet.left.size() - steadyStart) / kBlockSize * 9 / 10);
    EXPECT_LT (largestIdleError, 1.0e-4);
    EXPECT_LT (largestStepPerBlock, 1.01 * fadeStep) << "fade step " << fadeStep;

    const float steadyDry = largestSecondDifference (dry, steadyStart, switchesStart - 1);
    EXPECT_GT (steadyDry, 5.0e-4f);
    EXPECT_LT (largestSecondDifference (dry, switchesStart, dry.left.size()), 2.2f * steadyDry) << "steady " << steadyDry;
}

TEST (ReverbEngineSourceMix, EachSwitchGlidesOnFromTheDryGainsOfTheBlockBefore)
{
    // Steady inputs that differ from side to side and the wet off: the output is the
    // dry alone, and while the gains glide a straight line within each block. A glide
    // that started from anything but the gains of the block before its switch would
    // step by as much as the pans' and Source's gains differ (tenths); the glides
    // move the output by under 1e-4 a frame. The switches come in both directions,
    // one after the dry level has moved under Source and one while a glide still runs.
    constexpr float rate = 48000.0f;
    ReverbEngine engine;
    engine.prepare (rate, 2, 2);
    engine.setParameter (moduleIdMaster, ReverbEngine::masterInLevel, 0.0f, 0);
    engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, -6.0f, 0);
    engine.setParameterNormalised (moduleIdMaster, ReverbEngine::masterWetLevel, 0.0f, 0);    // off
    engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLeftPan, 0.2f, 0);
    engine.setParameter (moduleIdMaster, ReverbEngine::masterDryRightPan, 0.7f, 0);

    // (seconds, type or -1 for a new dry level): to Source, the level, back to Hall
    // (midpoint at 1.65 s), to Source early in the fade-in and its glide, and back
    const std::pair<double, int32_t> changes[] = { { 0.5, 6 }, { 1.0, -1 }, { 1.5, 0 }, { 1.67, 6 }, { 2.5, 0 } };
    const size_t frames = (size_t) (3.5 * (double) rate);
    const std::vector<float> inLeft (frames, 0.8f), inRight (frames, -0.3f);
    StereoSignal out;
    out.left.resize (frames);
    out.right.resize (frames);
    size_t next = 0;

    for (size_t done = 0; done < frames; done += kBlockSize)
    {
        for (; next < std::size (changes) && (double) done >= changes[next].first * (double) rate; ++next)
        {
            if (changes[next].second < 0)
                engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, -12.0f, 0);
            else
                engine.selectAlgorithm (changes[next].second);
        }

        const float* inputs[2] = { inLeft.data() + done, inRight.data() + done };
        float* outputs[2] = { out.left.data() + done, out.right.data() + done };
        engine.process (outputs, inputs, kBlockSize);
    }

    // (the level's own steps, one a block, are left out: they are not the glide's)
    const size_t settled = (size_t) (0.4 * (double) rate);
    const size_t levelMoves = (size_t) (1.0 * (double) rate), levelSettled = (size_t) (1.2 * (double) rate);
    float largestStep = 0.0f, largestMove = 0.0f;

    for (const auto* channel : { &out.left, &out.right })
    {
        for (size_t i = settled; i + 1 < frames; ++i)
        {
            if (i + 1 < levelMoves || i >= levelSettled)
                largestStep = std::max (largestStep, std::fabs ((*channel)[i + 1] - (*channel)[i]));

            largestMove = std::max (largestMove, std::fabs ((*channel)[i] - (*channel)[settled]));
        }
    }

    EXPECT_GT (largestMove, 0.1f);      // the pans' and Source's gains differ
    EXPECT_LT (largestStep, 1.0e-4f);
}

TEST (ReverbEngineSourceMix, AMovedSourceGlidesToItsNewDryGains)
{
    // With the wet off the output is the dry alone: moving both sources between the
    // centre and the far sides while Source is heard halves or doubles each output
    // without a step (each move a block later in the sine's cycle), and then gives
    // exactly the far sides' gains (each input to its own side).
    constexpr float rate = 48000.0f;
    constexpr double block = kBlockSize / (double) rate;
    ReverbEngine engine;
    const auto out = playSineWith (engine, rate, 2.6, { 0.0, 1.0, 1.5 + block, 2.0 + 2 * block },
                                   [&] (int change)
    {
        if (change == 0)
        {
            engine.setParameterNormalised (moduleIdMaster, ReverbEngine::masterWetLevel, 0.0f, 0);
            engine.selectAlgorithm (algorithmTypeOf (moduleIdSourceReverb));
            return;
        }

        const float radial = change % 2 == 1 ? 100.0f : 0.0f;
        engine.setParameter (moduleIdSourceReverb, SourceReverb::sourceLeftRadial, -radial, 0);
        engine.setParameter (moduleIdSourceReverb, SourceReverb::sourceRightRadial, radial, 0);
    });

    const float steady = largestSecondDifference (out, (size_t) (0.5f * rate), (size_t) (1.0f * rate));
    const float moving = largestSecondDifference (out, (size_t) (1.0f * rate), out.left.size());
    EXPECT_GT (steady, 5.0e-4f);
    EXPECT_LT (moving, 3.0f * steady) << "steady " << steady;

    const auto input = sine440 (2.6, rate);
    const auto& noise = getAntiDenormalNoise();
    double largestError = 0.0;

    for (size_t i = (size_t) (2.4f * rate); i < input.size(); ++i)
    {
        const double in = (double) (input[i] + noise[(int) (i % kBlockSize)]);
        largestError = std::max ({ largestError, std::fabs ((double) out.left[i] - in), std::fabs ((double) out.right[i] - in) });
    }

    EXPECT_LT (largestError, 1.0e-6);
}

//==============================================================================
namespace
{
    /** 20 log10 of the gain of the analog one-pole low-pass w / (s + w) at hz. */
    double onePoleLowPassDb (double cornerHz, double hz)
    {
        return -10.0 * std::log10 (1.0 + (hz / cornerHz) * (hz / cornerHz));
    }

    /** A recirculating loop: its plain delay in samples, its all-passes (length in
        samples, coefficient) and what it loses per pass in dB. */
    struct Loop
    {
        double plainSamples;
        std::vector<std::pair<double, double>> allpasses;
        double lossDb;
    };

    /** The T60 that the Schroeder fit (-5 to -25 dB) finds in [lowHz, highHz] on the
        impulse response of equally fed loops. Each pass of a loop returns the energy
        at each frequency times the same gain, the pass taking the loop's group delay
        there: the plain delay plus each all-pass's M (1 - a^2) / (1 + a^2 - 2 a cos wM)
        (on average M, but spread widely by a large coefficient). So every frequency
        of every loop holds the same energy and loses 60 dB in its own time, and the
        band's decay curve is the sum of those exponentials. */
    double fittedBandDecay (const std::vector<Loop>& loops, double rate, double lowHz, double highHz)
    {
        constexpr int frequencies = 400;
        std::vector<double> t60s;

        for (const auto& loop : loops)
        {
            for (int i = 0; i < frequencies; ++i)
            {
                const double w = 6.283185307179586 * (lowHz + (highHz - lowHz) * (i + 0.5) / frequencies) / rate;
                double delay = loop.plainSamples;

                for (const auto& [m, a] : loop.allpasses)
                    delay += m * (1.0 - a * a) / (1.0 + a * a - 2.0 * a * std::cos (w * m));

                t60s.push_back (60.0 / loop.lossDb * delay / rate);
            }
        }

        // equal shares of the spread of decay times, on a coarse time grid
        std::sort (t60s.begin(), t60s.end());
        constexpr int shares = 100;
        constexpr double curveRate = 2000.0;
        std::vector<double> decayRates;

        for (int j = 0; j < shares; ++j)
            decayRates.push_back (std::log (1.0e6) / t60s[(size_t) ((j + 0.5) * (double) t60s.size() / shares)]);

        std::vector<float> response ((size_t) (t60s.back() * curveRate), 0.0f), none (response.size(), 0.0f);

        for (size_t n = 0; n < response.size(); ++n)
        {
            double power = 0.0;

            for (double k : decayRates)
                power += k * std::exp (-k * (double) n / curveRate);

            response[n] = (float) std::sqrt (power / curveRate);
        }

        return reverbtest::schroederDecaySeconds (response, none, curveRate);
    }

    /** The loop lengths (delay, all-pass) at 44100 Hz of the Spaces sets 0 (left
        loops, then right), and their loop all-pass coefficient. */
    struct LoopSet
    {
        float delays[14];
        float allpasses[14];
        double coefficient;
    };

    const LoopSet spacesSmallSet0 { { 539, 555, 626, 679, 737, 789, 812, 535, 553, 624, 680, 741, 793, 806 },
                                    { 409, 427, 469, 528, 573, 673, 608, 413, 429, 471, 527, 569, 669, 614 }, 0.28 };
    const LoopSet spacesLargeSet0 { { 1098, 1127, 1268, 1381, 1501, 1612, 1642, 1097, 1128, 1267, 1381, 1502, 1610, 1644 },
                                    { 831, 871, 960, 1076, 1165, 1365, 1248, 831, 870, 961, 1076, 1475, 1280, 1022 }, 0.276 };

    /** The loops of a set, lengths scaled by `scale`, each passing a block more than
        its delay and all-pass, and losing per pass the gain of a nominal 1600-sample
        loop at 44100 Hz that decays by 60 dB in bandSeconds, plus dampingDb. */
    std::vector<Loop> setLoops (const LoopSet& set, double scale, double bandSeconds, double dampingDb, double rate)
    {
        const auto ratio = (float) scale * (float) rate / 44100.0f;
        std::vector<Loop> loops;

        for (int i = 0; i < 14; ++i)
            loops.push_back ({ (double) (int) (set.delays[i] * ratio) + kBlockSize,
                               { { (double) (int) (set.allpasses[i] * ratio), set.coefficient } },
                               60.0 * 1600.0 / (bandSeconds * 44100.0) + dampingDb });

        return loops;
    }

    /** An algorithm's decay law: settings that give every band the same loop gain
        (user values, then normalised ones), the Times to try, and the mid-band T60
        its loops give at a Time and internal rate. */
    struct DecayLaw
    {
        const char* name;
        int32_t type;
        std::vector<std::pair<int32_t, float>> settings, normalisedSettings;
        std::vector<float> times;
        std::function<double (double time, double rate)> midBandT60;
    };

    /** The engine's impulse response (wet only) with one algorithm set up. */
    StereoSignal engineImpulseResponse (int32_t type, float time, const std::vector<std::pair<int32_t, float>>& settings,
                                        const std::vector<std::pair<int32_t, float>>& normalisedSettings,
                                        double seconds, float rate)
    {
        ReverbEngine engine;
        engine.prepare (rate, 2, 2);
        wetOnly (engine);
        engine.selectAlgorithm (type);
        const auto moduleId = kFirstAlgorithmModuleId + type;
        engine.setParameter (moduleId, timeRow (type), time, 0);

        for (const auto& [index, value] : settings)
            engine.setParameter (moduleId, index, value, 0);

        for (const auto& [index, value] : normalisedSettings)
            engine.setParameterNormalised (moduleId, index, value, 0);

        runEngine (engine, silence (0.5, rate));
        auto impulse = silence (seconds, rate);
        impulse[0] = 1.0f;
        return runEngine (engine, impulse);
    }
}

TEST (ReverbEngineDecay, MidBandDecayFollowsEachAlgorithmsLoopGains)
{
    // Each algorithm's T60 at 1 kHz (its response band-passed to 700..1400 Hz, the
    // Schroeder fit from -5 to -25 dB) against what its loop gains and loop lengths
    // give, at 44100 Hz, where a loop gain off by a few percent moves the decay by
    // more than the 2.5 % allowed. Taking each all-pass at its length M, the loops
    // give:
    //   Hall: one ring of four sections, each pair passing g1 x g2 (g1 = 1.8 + 7.9
    //     n^0.4, g2 = 0.002 + 0.099 n^0.2, n the normalised Time), the ring's length
    //     its 12 elements at b = 1 + 9 Size times their reference lengths, plus the
    //     block the ring's closing carries: T60 = 60 x length / (-40 log10 (g1 g2)).
    //   Plate: the two halves in a ring, each half's cross-feed q = 0.001^(0.3 / c)
    //     with c = 0.8 Time / size factor, each cross-feed a block later than its
    //     lines: T60 = c / 0.6 x the ring's length = 0.968 x Time at the factor 0.8.
    //   Room: the two late lines in a ring of 2F + 32 samples, each line losing 40 dB
    //     per Time seconds of its F: T60 = 1.5 x Time x (1 + 16 / F), 1.502 x Time at
    //     Size 50 %, plus what the damping low-pass takes per pass.
    //   Spaces and Source: seven loops a side, each losing the gain of a nominal
    //     1600-sample loop per pass of its own length L (delay, all-pass and a
    //     block), so each decays in Time x L / 1600 (Spaces Large: 0.6 Time; Source's
    //     lengths scaled by 0.3 + 1.3 "Rev Size"), plus what the damping takes.
    // Each all-pass spreads its loop's group delay around M, so the band holds a
    // spread of decay times, and the fit finds a mixture of them: fittedBandDecay.
    // Where the loop gain differs between the bands, the settings make it flat:
    // Plate's Low and High at 1x, Room's damping at its top (always filtered),
    // Spaces' and Source's softening at its top and their early reflections off.
    constexpr float rate = 44100.0f;
    constexpr double lowBandHz = 700.0, highBandHz = 1400.0, midHz = 1000.0;
    const std::vector<DecayLaw> laws
    {
        { "Hall", 0, {}, {}, { 2.0f, 4.0f }, [=] (double time, double r)
          {
              const double n = std::log (time / 0.6) / std::log (20.0 / 0.6);
              const double g1 = 1.8 + 7.9 * std::pow (n, 0.4), g2 = 0.002 + 0.099 * std::pow (n, 0.2);
              const double b = r / 44100.0 * (1.0 + 9.0 * 0.5);
              auto at = [b] (double length) { return (double) (int) (length * b); };
              const Loop ring { at (423) + at (761) + at (581) + 2 + at (443) - 1 + at (837) + at (547) - 32 + kBlockSize,
                                { { at (428), 0.56 }, { at (129), 0.56 }, { at (228), 0.56 },
                                  { at (285), 0.56 }, { at (269), 0.56 }, { at (226), 0.56 } },
                                -40.0 * std::log10 (g1 * g2) };
              return fittedBandDecay ({ ring }, r, lowBandHz, highBandHz);
          } },
        { "Plate", 1, { { PlateReverb::lowParameter, 1.0f }, { PlateReverb::highParameter, 1.0f } }, {}, { 2.0f, 5.0f },
          [=] (double time, double r)
          {
              const double factor = 0.8, c = 0.8 * time / factor;
              auto at = [=] (double length) { return (double) (int) (length * factor * r / 29800.0); };
              const Loop ring { at (4217) + at (3163) + at (4453) + at (3720) + 2 * kBlockSize,
                                { { at (908), 0.7 }, { at (2656), 0.5 }, { at (670), 0.7 }, { at (1800), 0.5 } },
                                2.0 * 60.0 * 0.3 / c };
              return fittedBandDecay ({ ring }, r, lowBandHz, highBandHz);
          } },
        { "Room", 2, { { RoomReverb::dampingParameter, 18000.0f } }, {}, { 1.5f, 3.0f }, [=] (double time, double r)
          {
              const double x = r / 44100.0 * (4.0 + 36.0 * 0.5) / 20.0;
              const double f = (double) (int) (12000.0 * x);
              const Loop ring { 2.0 * f + kBlockSize, {}, 2.0 * 40.0 * (f / r) / time - 2.0 * onePoleLowPassDb (18000.0, midHz) };
              return fittedBandDecay ({ ring }, r, lowBandHz, highBandHz);
          } },
        { "Spaces Small", 4, { { SpacesReverb::hiSoftenIndex, -50.0f } }, { { SpacesReverb::earlyLevelIndex, 0.0f } }, { 3.0f, 6.0f },
          [=] (double time, double r)
          {
              return fittedBandDecay (setLoops (spacesSmallSet0, 1.0, time, -onePoleLowPassDb (24000.0, midHz), r), r, lowBandHz, highBandHz);
          } },
        { "Spaces Large", 5, { { SpacesReverb::hiSoftenIndex, -50.0f } }, { { SpacesReverb::earlyLevelIndex, 0.0f } }, { 1.0f, 3.0f, 6.0f },
          [=] (double time, double r)
          {
              return fittedBandDecay (setLoops (spacesLargeSet0, 1.0, 0.6 * time, -onePoleLowPassDb (24000.0, midHz), r), r, lowBandHz, highBandHz);
          } },
        { "Source", 6, { { SourceReverb::highSoften, -50.0f } }, { { SourceReverb::earlyLevel, 0.0f } }, { 1.0f, 2.0f, 4.0f },
          [=] (double time, double r)
          {
              return fittedBandDecay (setLoops (spacesLargeSet0, 0.3 + 1.3 * 0.5, time, -onePoleLowPassDb (24000.0, midHz), r), r, lowBandHz, highBandHz);
          } },
    };

    auto midBand = [=] (const std::vector<float>& x)
    {
        return reverbtest::filtered (reverbtest::filtered (x, rate, [=] (Biquad& f) { f.designHighPass ((float) lowBandHz, 1.42f); }),
                                     rate, [=] (Biquad& f) { f.designLowPass ((float) highBandHz, 1.42f); });
    };

    for (const auto& law : laws)
    {
        for (const float time : law.times)
        {
            SCOPED_TRACE (testing::Message() << law.name << ", Time " << time);
            const double expected = law.midBandT60 ((double) time, (double) rate);
            const auto response = engineImpulseResponse (law.type, time, law.settings, law.normalisedSettings,
                                                         0.9 * expected + 0.4, rate);
            const double measured = reverbtest::schroederDecaySeconds (midBand (response.left), midBand (response.right), (double) rate);
            std::printf ("%s Time %g: mid-band T60 %.4f s, from the loops %.4f s\n", law.name, (double) time, measured, expected);
            EXPECT_NEAR (measured / expected, 1.0, 0.025);
        }
    }
}

TEST (ReverbEngineDecay, InverseSwellsToItsLongestTapAndStops)
{
    // Inverse does not recirculate: an impulse reaches the output through the
    // predelay, the two all-passes, an early tap and an output tap, so the response
    // ends where the longest of those paths does, and its output taps' gains rise
    // with their delay (to 2 at the last, read twice), so it swells to the end and
    // stops. Time scales every length by x = (4 + 36 n) / 20, n the normalised
    // Time. Diffusion 0 makes the all-passes plain delays, Spin 100 % keeps the
    // sweep of the swept early taps at one sample, and the band filter is opened
    // to 720..18000 Hz so that it rings for well under a millisecond.
    constexpr float rate = 44100.0f;
    const std::vector<std::pair<int32_t, float>> settings { { InverseReverb::diffusionParameter, 0.0f },
                                                             { InverseReverb::spinParameter, 100.0f },
                                                             { InverseReverb::lowParameter, 720.0f },
                                                             { InverseReverb::highParameter, 18000.0f } };

    for (const float time : { 0.2f, 0.6f, 1.4f })
    {
        SCOPED_TRACE (testing::Message() << "Time " << time);
        const auto response = engineImpulseResponse (3, time, settings, {}, 1.2, rate);
        const auto& left = response.left;

        // Into the left output, after the 50 ms predelay: the longest path takes the
        // left input's all-passes (224, 369), its early line's tap 9 (5449) and the
        // left long line's last tap (15382); the shortest the right input's
        // all-passes (194, 304), its early line's tap 0 into the left sum (121) and
        // the right long line's first tap into the left output (2612).
        const float x = (4.0f + 36.0f * std::log (time / 0.1f) / std::log (15.0f)) / 20.0f;
        auto at = [x] (float length) { return (size_t) (int) (length * x); };
        const size_t startLeft = 2205 + at (224) + at (369), startRight = 2205 + at (194) + at (304);
        const size_t first = startRight + at (121) + at (2612), last = startLeft + at (5449) + at (15382);
        const size_t beforeLastTap = startLeft + at (5449) + at (13137);

        size_t loudest = 0, lastHeard = 0;

        for (size_t i = 0; i < left.size(); ++i)
            if (std::fabs (left[i]) > std::fabs (left[loudest]))
                loudest = i;

        for (size_t i = 0; i < left.size(); ++i)
            if (std::fabs (left[i]) > 1.0e-3f * std::fabs (left[loudest]))
                lastHeard = i;

        const auto millisecond = (size_t) (0.001f * rate);
        const StereoSignal leftOnly { left, std::vector<float> (left.size(), 0.0f) };
        const double total = reverbtest::energy (leftOnly, 0, left.size());
        const size_t middle = (first + last) / 2;
        std::printf ("Inverse Time %g: swell %zu..%zu expected, loudest at %zu, last heard at %zu\n",
                     (double) time, first, last, loudest, lastHeard);
        // (the band filter rings on for about a millisecond and a half above 1e-3)
        EXPECT_GE (lastHeard, last);
        EXPECT_LE (lastHeard, last + 2 * millisecond);
        EXPECT_GT (loudest, beforeLastTap);
        EXPECT_LE (loudest, last);
        EXPECT_LT (reverbtest::energy (leftOnly, 0, first), 1.0e-9 * total);
        EXPECT_LT (reverbtest::energy (leftOnly, last + 3 * millisecond, left.size()), 1.0e-9 * total);
        EXPECT_GT (reverbtest::energy (leftOnly, middle, last + millisecond), 10.0 * reverbtest::energy (leftOnly, first, middle));
    }
}

//==============================================================================
namespace
{
    /** An algorithm's wet impulse response at 48 kHz as a new sound sets it up: every
        row at the catalogue's default, then the given rows changed. */
    StereoSignal defaultSoundImpulseResponse (int32_t type, std::vector<std::pair<int32_t, float>> changed, double seconds)
    {
        auto settings = reverbtest::catalogueDefaults (algorithmModules[type].catalogueId);
        EXPECT_FALSE (settings.empty()) << "no catalogue entry " << algorithmModules[type].catalogueId;
        settings.insert (settings.end(), changed.begin(), changed.end());
        return engineImpulseResponse (type, reverbtest::defaultOf (settings, timeRow (type)), settings, {}, seconds, 48000.0f);
    }

    /** Energy of both outputs in consecutive 5 ms windows. */
    std::vector<double> windowEnergies (const StereoSignal& s, float rate)
    {
        const auto window = (size_t) (0.005f * rate);
        std::vector<double> energies;

        for (size_t start = 0; start + window <= s.left.size(); start += window)
            energies.push_back (reverbtest::energy (s, start, start + window));

        return energies;
    }
}

TEST (ReverbEngineManualFigures, TailTimesAsTheManualGivesThem)
{
    // The manual's table of how long each tail lasts, with the settings it names
    // beside each figure and everything else at a new sound's defaults: the RT60 of
    // the wet impulse response at 48 kHz, band-passed to the octave 700..1400 Hz and
    // taken from the Schroeder integral fitted between -5 and -25 dB. A figure 5 %
    // off no longer says what the program does.
    struct Row { const char* name; int32_t type; std::vector<std::pair<int32_t, float>> settings; double manualSeconds; };
    const Row table[] =
    {
        { "Hall, Time 2.00 s", 0, { { 0, 2.0f } }, 3.9 },
        { "Hall, Time 2.00 s, Size 0 %", 0, { { 0, 2.0f }, { HallReverb::sizeParameter, 0.0f } }, 0.8 },
        { "Hall, Time 2.00 s, Size 95 %", 0, { { 0, 2.0f }, { HallReverb::sizeParameter, 95.0f } }, 6.7 },
        { "Hall, Time 1.00 s", 0, { { 0, 1.0f } }, 2.4 },
        { "Hall, Time 4.00 s", 0, { { 0, 4.0f } }, 6.2 },
        { "Plate, Time 2.00 s, Size 0 %", 1, { { 0, 2.0f }, { PlateReverb::sizeParameter, 0.0f } }, 2.0 },
        { "Plate, Time 2.00 s", 1, { { 0, 2.0f } }, 2.0 },
        { "Plate, Time 2.00 s, Size 100 %", 1, { { 0, 2.0f }, { PlateReverb::sizeParameter, 100.0f } }, 2.0 },
        { "Room, Time 2.00 s", 2, { { 0, 2.0f } }, 2.8 },
        { "Spaces Small, Time 2.00 s", 4, { { 0, 2.0f } }, 1.6 },
        { "Spaces Large, Time 2.00 s", 5, { { 0, 2.0f } }, 2.0 },
        { "Source, Time 2.00 s", 6, { { SourceReverb::decayTime, 2.0f } }, 2.5 },
        { "Source, Time 1.00 s", 6, { { SourceReverb::decayTime, 1.0f } }, 1.4 },
    };

    constexpr float rate = 48000.0f;
    auto octave = [=] (const std::vector<float>& x)
    {
        return reverbtest::filtered (reverbtest::filtered (x, rate, [] (Biquad& f) { f.designHighPass (700.0f, 1.42f); }),
                                     rate, [] (Biquad& f) { f.designLowPass (1400.0f, 1.42f); });
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        const auto response = defaultSoundImpulseResponse (row.type, row.settings, 1.2 * row.manualSeconds + 0.5);
        const double t60 = reverbtest::schroederDecaySeconds (octave (response.left), octave (response.right), (double) rate);
        std::printf ("%s: RT60 %.3f s, the manual %.1f s\n", row.name, t60, row.manualSeconds);
        EXPECT_NEAR (t60, row.manualSeconds, 0.05 * row.manualSeconds);
    }
}

TEST (ReverbEngineManualFigures, InverseSwellEndsWhereTheManualSays)
{
    // The manual's times, after the input, at which Inverse's swell is loudest and at
    // which it is over (the last 5 ms window within 40 dB of the loudest), at a new
    // sound's defaults (predelay 10 ms) and 48 kHz; each within 30 ms.
    struct Row { float time; double peakSeconds, endSeconds; };
    const Row table[] = { { 0.5f, 0.62, 0.67 }, { 1.0f, 0.85, 0.91 }, { 1.5f, 0.98, 1.05 } };
    constexpr float rate = 48000.0f;

    for (const auto& row : table)
    {
        SCOPED_TRACE (testing::Message() << "Time " << row.time);
        const auto energies = windowEnergies (defaultSoundImpulseResponse (3, { { InverseReverb::timeParameter, row.time } }, 2.0), rate);
        const auto loudest = (size_t) (std::max_element (energies.begin(), energies.end()) - energies.begin());
        size_t last = loudest;

        for (size_t i = loudest; i < energies.size(); ++i)
            if (energies[i] > 1.0e-4 * energies[loudest])
                last = i;

        const double peakSeconds = ((double) loudest + 0.5) * 0.005, endSeconds = ((double) last + 1.0) * 0.005;
        std::printf ("Inverse Time %.2f s: loudest at %.3f s, over at %.3f s\n", (double) row.time, peakSeconds, endSeconds);
        EXPECT_NEAR (peakSeconds, row.peakSeconds, 0.03);
        EXPECT_NEAR (endSeconds, row.endSeconds, 0.03);
    }
}
