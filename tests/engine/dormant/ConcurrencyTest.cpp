// A control thread changes responses, models and tensions while another thread
// processes. Meant for the ThreadSanitizer build too: any unsynchronised access in
// the hand-overs shows there. In the normal build the output must stay finite, and
// a response handed over must give only values the old and new responses allow.

#include "engine/dormant/FftConvolver.h"
#include "engine/dormant/FftConvolverStage.h"
#include "engine/dormant/ReverbChannel.h"
#include "engine/dormant/SpringReverbChannel.h"

#include "dormant/DormantTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
    /** Runs process on this thread until the control thread's work is done. */
    template <typename Process, typename Control>
    void runConcurrently (Process&& processBlock, Control&& control)
    {
        std::atomic<bool> done { false };
        std::thread controlThread ([&] { control(); done.store (true); });

        for (int blocks = 0; ! done.load() || blocks < 64; ++blocks)
            processBlock();

        controlThread.join();
    }

    /** Feeds a module stereo noise, block after block, and notes whether all it gave was finite. */
    struct NoiseFeed
    {
        std::vector<float> noise;       // 128 blocks, taken left and right in turn
        AudioBlock inputs[2], outputs[2];
        size_t block = 0;
        bool finite = true;

        explicit NoiseFeed (uint32_t seed) : noise (reverbtest::seededNoise (32 * 2 * 64, seed)) {}

        void runBlock (DspModule& module)
        {
            for (int c = 0; c < 2; ++c)
                std::copy_n (noise.data() + 32 * ((2 * block + (size_t) c) & 127), 32, inputs[c].samples);

            module.process (outputs, inputs, 0);
            ++block;

            for (const auto& o : outputs)
                for (float s : o.samples)
                    finite = finite && std::isfinite (s);
        }
    };
}

TEST (DormantConcurrency, ResponsesChangeWhileTheConvolverRuns)
{
    FftConvolver convolver;
    const int32_t factors[] = { 4, 4, 4 };
    ASSERT_TRUE (convolver.configure (32, 3, factors, 8192, 32));
    const auto first = reverbtest::seededNoise (8192, 81, 0.01f);
    convolver.setImpulse (first.data());

    const auto input = reverbtest::seededNoise (32 * 64, 82);
    float out[32];
    bool finite = true;
    size_t block = 0;

    runConcurrently ([&]
    {
        convolver.process (out, input.data() + 32 * (block++ & 63));

        for (float s : out)
            finite = finite && std::isfinite (s);
    },
    [&]
    {
        for (uint32_t seed = 0; seed < 40; ++seed)
        {
            const auto response = reverbtest::seededNoise (8192, 100 + seed, 0.01f);
            convolver.setImpulse (response.data());
        }
    });

    EXPECT_TRUE (finite);
}

TEST (DormantConcurrency, AResponseHandedOverWhileTheConvolverRunsGivesOnlyLegalValues)
{
    // The old response is a positive constant, the new one twice it. With a constant
    // input every output sample sums input times response terms, each taken from the
    // old or the new response, so it lies between the old and the new steady value,
    // and settles on the new one. A set taken before it is complete holds partitions
    // that are neither (never loaded, or still the old), and falls outside.
    constexpr int32_t length = 8192;
    const std::vector<float> oldResponse ((size_t) length, 1.0f / (float) length);
    std::vector<float> newResponse (oldResponse);

    for (auto& s : newResponse)
        s *= 2.0f;

    const int32_t factors[] = { 4, 4, 4 };
    float in[32], out[32];
    std::fill (std::begin (in), std::end (in), 1.0f);

    for (int trial = 0; trial < 20; ++trial)
    {
        SCOPED_TRACE ("trial " + std::to_string (trial));
        FftConvolver convolver;
        ASSERT_TRUE (convolver.configure (32, 3, factors, length, 32));
        convolver.setImpulse (oldResponse.data());

        for (int block = 0; block < length / 32 + 8; ++block)
            convolver.process (out, in);

        ASSERT_NEAR (out[31], 1.0f, 1.0e-3f) << "the old steady value";

        float lowest = 2.0f, highest = 1.0f;
        int blocksAfter = 0;
        std::atomic<bool> written { false };

        runConcurrently ([&]
        {
            convolver.process (out, in);

            for (float s : out)
            {
                lowest = std::min (lowest, s);
                highest = std::max (highest, s);
            }

            if (written.load())
                ++blocksAfter;
        },
        [&]
        {
            convolver.setImpulse (newResponse.data());
            written.store (true);
        });

        while (blocksAfter++ < length / 32 + 48)
            convolver.process (out, in);

        EXPECT_GE (lowest, 1.0f - 1.0e-3f);
        EXPECT_LE (highest, 2.0f + 1.0e-3f);
        EXPECT_NEAR (out[31], 2.0f, 1.0e-3f) << "the new steady value";
    }
}

TEST (DormantConcurrency, ResponsesWrittenBackToBackWhileAStageRunsAreTakenWhole)
{
    // The writes follow each other without a pause, so a write often begins while the
    // set before it still waits for process to take it. The write must claim that set
    // before filling it; otherwise process can take it half written, and the partitions
    // written after the swap land in the set process has just given back. Once the
    // products made before the last write have played out, the output must be exactly
    // the input convolved with the last response written.
    constexpr int32_t length = 2048;            // 64 partitions of one block each
    constexpr size_t inputLength = 1 << 16;     // read round and round
    const auto first = reverbtest::seededNoise ((size_t) length, 91, 0.05f);
    const auto second = reverbtest::seededNoise ((size_t) length, 92, 0.05f);
    const auto input = reverbtest::seededNoise (inputLength, 93);

    for (int trial = 0; trial < 10; ++trial)
    {
        SCOPED_TRACE ("trial " + std::to_string (trial));
        FftConvolverStage stage;
        ASSERT_TRUE (stage.configure (32, length, 32));
        stage.setImpulse (first.data());

        size_t position = 0;
        float out[32];

        const auto processBlock = [&]
        {
            stage.process (out, input.data() + (position & (inputLength - 1)));
            position += 32;
        };

        runConcurrently (processBlock, [&]
        {
            for (int write = 0; write < 40; ++write)
                stage.setImpulse (write % 2 == 0 ? second.data() : first.data());

            stage.setImpulse (second.data());
        });

        // let every product made with an earlier response play out
        for (int block = 0; block < length / 32 + 2; ++block)
            processBlock();

        double worst = 0.0;

        for (int block = 0; block < 16; ++block)
        {
            const size_t start = position;
            processBlock();

            for (size_t i = 0; i < 32; ++i)
            {
                double expected = 0.0;

                for (size_t k = 0; k < (size_t) length; ++k)
                    expected += (double) input[(start + i - k) & (inputLength - 1)] * (double) second[k];

                worst = std::max (worst, std::fabs ((double) out[i] - expected));
            }
        }

        EXPECT_LT (worst, 1.0e-4) << "the output after the writes is not the last response's";
    }
}

TEST (DormantConcurrency, ModelAndTensionChangeWhileTheSpringRuns)
{
    std::printf ("control seed 91\n");
    SpringReverbChannel channel;
    channel.prepare (44100.0f, 2, 2);
    NoiseFeed feed (83);

    runConcurrently ([&] { feed.runBlock (channel); },
    [&]
    {
        std::mt19937 generator (91);
        std::uniform_real_distribution<float> position (0.0f, 1.0f);

        for (int i = 0; i < 30; ++i)
        {
            channel.setParameterNormalised (SpringReverbChannel::modelRow, position (generator), 0);
            channel.setParameterNormalised (SpringReverbChannel::tensionRow, position (generator), 0);
            channel.setParameterNormalised (SpringReverbChannel::boingyRow, position (generator), 0);
            channel.setParameterNormalised (SpringReverbChannel::eqBand1Gain, position (generator), 0);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    EXPECT_TRUE (feed.finite);
}

TEST (DormantConcurrency, SettingsAndAlgorithmsChangeWhileTheChannelRuns)
{
    std::printf ("control seed 92\n");
    ReverbChannel channel;
    channel.prepare (96000.0f, 2, 2);
    NoiseFeed feed (84);

    runConcurrently ([&]
    {
        channel.setTempo (100.0f + (float) (feed.block % 50));
        feed.runBlock (channel);
    },
    [&]
    {
        std::mt19937 generator (92);
        std::uniform_real_distribution<float> position (0.0f, 1.0f);

        for (int i = 0; i < 400; ++i)
        {
            channel.setParameterNormalised ((int32_t) (position (generator) * 29.0f), position (generator), 0);
            channel.setParameterNormalised (122 + (int32_t) (position (generator) * 20.0f), position (generator), 0);
            channel.getMeterLevel (i & 3);

            if (i % 50 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    EXPECT_TRUE (feed.finite);
}
