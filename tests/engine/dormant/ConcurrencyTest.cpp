// A control thread changes responses, models and tensions while another thread
// processes. Meant for the ThreadSanitizer build too: any unsynchronised access in
// the hand-overs shows there. In the normal build the output must stay finite, and
// a response handed over must give only values the old and new responses allow.

#include "engine/dormant/FftConvolver.h"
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

TEST (DormantConcurrency, ModelAndTensionChangeWhileTheSpringRuns)
{
    std::printf ("control seed 91\n");
    SpringReverbChannel channel;
    channel.prepare (44100.0f, 2, 2);
    const auto input = reverbtest::seededNoise (32 * 2 * 64, 83);
    AudioBlock inputs[2], outputs[2];
    bool finite = true;
    size_t block = 0;

    runConcurrently ([&]
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (input.data() + 32 * ((2 * block + (size_t) c) & 127), 32, inputs[c].samples);

        channel.process (outputs, inputs, 0);
        ++block;

        for (const auto& o : outputs)
            for (float s : o.samples)
                finite = finite && std::isfinite (s);
    },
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

    EXPECT_TRUE (finite);
}

TEST (DormantConcurrency, SettingsAndAlgorithmsChangeWhileTheChannelRuns)
{
    std::printf ("control seed 92\n");
    ReverbChannel channel;
    channel.prepare (96000.0f, 2, 2);
    const auto input = reverbtest::seededNoise (32 * 2 * 64, 84);
    AudioBlock inputs[2], outputs[2];
    bool finite = true;
    size_t block = 0;

    runConcurrently ([&]
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (input.data() + 32 * ((2 * block + (size_t) c) & 127), 32, inputs[c].samples);

        channel.process (outputs, inputs, 0);
        channel.setTempo (100.0f + (float) (block % 50));
        ++block;

        for (const auto& o : outputs)
            for (float s : o.samples)
                finite = finite && std::isfinite (s);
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

    EXPECT_TRUE (finite);
}
