// The Hall's fused passes run several delay lines in one loop where every line works
// straight in its buffer, and decline otherwise. These tests hold each pass, bit for
// bit, to the sequence of line operations it stands for: two identical sets of lines,
// one run by the pass (and by the sequence where the pass declines, as the Hall
// does), the other by the sequence alone, through runs across the buffer's end,
// lengths below a block, taps near and far, clears after loud audio and silent blocks.

#include "engine/algorithms/HallPasses.h"

#include "engine/BlockOps.h"
#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
    enum class Pass { diffuseInput, sectionOne, sectionTwoInput, sectionEnd };

    // The blocks of one pass. Which operand each stands for depends on the pass:
    // input is `in` (diffuseInput, sectionTwoInput) or `block` (sectionOne, sectionEnd),
    // side is the tap (sectionOne) or the noise (sectionEnd), output is `out`
    // (diffuseInput) or `block` (sectionTwoInput).
    struct Blocks
    {
        float input[kBlockSize];
        float side[kBlockSize];
        float output[kBlockSize];
        float carried[kBlockSize];
    };

    // The pass's scalars for one block: the gain (diffuseInput's input gain, sectionOne's
    // tapGain, sectionTwoInput's c, sectionEnd's noise gain), sectionTwoInput's carried
    // gain and tap.
    struct Settings
    {
        float gain;
        float carriedGain;
        int32_t tapSamples;
    };

    // The sequence each pass's comment names (where the pass leaves `block` as it was,
    // the sequence works on a copy).
    void runSequence (Pass pass, DelayLine* const* lines, Blocks& b, const Settings& s)
    {
        float block[kBlockSize];
        std::memcpy (block, b.input, sizeof (block));

        switch (pass)
        {
            case Pass::diffuseInput:
                lines[0]->processScaledComb (b.output, b.input, s.gain);
                lines[1]->processAllpass (b.output, b.output);
                lines[2]->processAllpass (b.output, b.output);
                break;

            case Pass::sectionOne:
                addScaledSubtractBlock (block, b.side, s.gain, b.carried);
                lines[0]->processAllpass (block, block);
                lines[1]->readWriteBlock (b.carried, block);
                break;

            case Pass::sectionTwoInput:
                lines[0]->readWriteBlock (b.output, b.input);
                hallPasses::addInputTap (b.output, *lines[0], s.tapSamples, s.gain);
                addScaledBlock (b.output, b.carried, s.carriedGain);
                break;

            case Pass::sectionEnd:
                lines[0]->readWriteBlock (b.carried, block);
                mixBlock (b.carried, b.side, b.carried, s.gain);
                lines[1]->processAllpass (block, b.carried);
                lines[2]->readWriteBlock (b.carried, block);
                break;
        }
    }

    bool runFused (Pass pass, DelayLine* const* lines, Blocks& b, const Settings& s)
    {
        switch (pass)
        {
            case Pass::diffuseInput:
                return hallPasses::diffuseInput (*lines[0], *lines[1], *lines[2], b.output, b.input, s.gain);

            case Pass::sectionOne:
                return hallPasses::runSectionOne (*lines[0], *lines[1], b.input, b.side, s.gain, b.carried);

            case Pass::sectionTwoInput:
                return hallPasses::runSectionTwoInput (*lines[0], b.output, b.input, s.tapSamples, s.gain,
                                                       b.carried, s.carriedGain);

            case Pass::sectionEnd:
                return hallPasses::runSectionEnd (*lines[0], *lines[1], *lines[2], b.input, b.side, s.gain, b.carried);
        }

        return false;
    }

    struct PassCase
    {
        const char* name;
        Pass pass;
        std::vector<int32_t> capacities;    // one per line the pass runs, in its argument order
    };

    testing::AssertionResult sameBits (const float* a, const float* b, const char* what)
    {
        if (std::memcmp (a, b, sizeof (float) * kBlockSize) == 0)
            return testing::AssertionSuccess();

        auto failure = testing::AssertionFailure() << what << " differs:";

        for (int i = 0, shown = 0; i < kBlockSize && shown < 4; ++i)
            if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            {
                failure << " [" << i << "] " << a[i] << " vs " << b[i];
                ++shown;
            }

        return failure;
    }

    // Both lines at the same indices, and the same samples at a few delays: around
    // the length, the newest, the oldest and one at random.
    testing::AssertionResult inStep (const DelayLine& a, const DelayLine& b, int32_t randomDelay)
    {
        if (a.getWriteIndex() != b.getWriteIndex() || a.getReadIndex() != b.getReadIndex()
            || a.getLength() != b.getLength() || a.getValidSamples() != b.getValidSamples())
            return testing::AssertionFailure() << "indices differ";

        const int32_t length = a.getLength();

        for (const int32_t delay : { 0, length - kBlockSize, length, length + 7, randomDelay, a.getSize() - kBlockSize })
        {
            float x[kBlockSize], y[kBlockSize];
            a.readBlock (x, delay);
            b.readBlock (y, delay);

            if (auto same = sameBits (x, y, "a read"); ! same)
                return same << " at delay " << delay;
        }

        return testing::AssertionSuccess();
    }
}

TEST (HallPasses, EachFusedPassIsBitForBitItsSequenceOfLineOperations)
{
    const unsigned seed = 20261217;
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    std::mt19937 random (seed);

    auto between = [&] (int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t> (low, high) (random); };
    auto uniform = [&] (float low, float high) { return std::uniform_real_distribution<float> (low, high) (random); };
    auto oneIn = [&] (int32_t n) { return between (1, n) == 1; };

    // small lines wrap often and every few blocks; large ones mostly run straight and,
    // after a clear, read long stretches of what it left
    const PassCase cases[] =
    {
        { "diffuseInput, small",        Pass::diffuseInput,     { 64, 128, 64 } },
        { "diffuseInput, large",        Pass::diffuseInput,     { 4096, 2048, 1024 } },
        { "sectionOne, small",          Pass::sectionOne,       { 64, 128 } },
        { "sectionOne, large",          Pass::sectionOne,       { 2048, 4096 } },
        { "sectionTwoInput, small",     Pass::sectionTwoInput,  { 64 } },
        { "sectionTwoInput, medium",    Pass::sectionTwoInput,  { 256 } },
        { "sectionTwoInput, large",     Pass::sectionTwoInput,  { 4096 } },
        { "sectionEnd, small",          Pass::sectionEnd,       { 64, 128, 64 } },
        { "sectionEnd, large",          Pass::sectionEnd,       { 2048, 1024, 4096 } },
    };

    constexpr int numBlocks = 8000;

    for (const auto& passCase : cases)
    {
        SCOPED_TRACE (passCase.name);
        const auto numLines = passCase.capacities.size();

        // set 0 runs the fused pass, set 1 the sequence
        std::vector<std::unique_ptr<DelayLine>> sets[2];
        std::vector<DelayLine*> lines[2];

        for (int k = 0; k < 2; ++k)
        {
            for (const auto capacity : passCase.capacities)
                sets[k].push_back (std::make_unique<DelayLine> (capacity));

            for (const auto& line : sets[k])
                lines[k].push_back (line.get());
        }

        auto forBoth = [&] (size_t index, auto&& operation)
        {
            operation (*lines[0][index]);
            operation (*lines[1][index]);
        };

        // lengths below a block, near the size and anywhere between
        auto someLength = [&] (int32_t size)
        {
            if (oneIn (5))  return between (0, 40);
            if (oneIn (8))  return between (size - 40, size - 1);
            return between (kBlockSize, size - 1);
        };

        // gains of either sign, and zeros of both signs (a diffusion of 0 % gives -0)
        auto someCoefficient = [&]
        {
            if (oneIn (10)) return 0.0f;
            if (oneIn (9))  return -0.0f;
            return uniform (-0.9f, 0.9f);
        };

        auto loudAudio = [&] (size_t index, int32_t numLoudBlocks)
        {
            for (int32_t n = 0; n < numLoudBlocks; ++n)
            {
                float loud[kBlockSize];
                for (auto& x : loud) x = uniform (-40.0f, 40.0f);
                forBoth (index, [&] (DelayLine& line) { line.writeBlock (loud); });
            }
        };

        auto newLength = [&] (size_t index)
        {
            const auto length = someLength (lines[0][index]->getSize());
            forBoth (index, [&] (DelayLine& line) { line.setLength (length); });
        };

        // a history of loud audio (which also places each write index), cleared or not
        for (size_t j = 0; j < numLines; ++j)
        {
            loudAudio (j, between (0, 3 * lines[0][j]->getSize() / kBlockSize));

            if (oneIn (2))
                forBoth (j, [] (DelayLine& line) { line.clear(); });

            newLength (j);
            const auto g = someCoefficient();
            forBoth (j, [&] (DelayLine& line) { line.coefficient = g; });
        }

        int fusedBlocks = 0, fusedOnClearedBlocks = 0, declinedBlocks = 0, silentBlocksLeft = 0;

        for (int step = 0; step < numBlocks; ++step)
        {
            SCOPED_TRACE (testing::Message() << "block " << step);

            // events between blocks: a line's length or coefficient moves, loud audio and a
            // clear, or a reset of every line as the Hall's (a clear, new lengths, a clear)
            const auto j = (size_t) between (0, (int32_t) numLines - 1);

            if (oneIn (40))
                newLength (j);

            if (oneIn (60))
            {
                const auto g = someCoefficient();
                forBoth (j, [&] (DelayLine& line) { line.coefficient = g; });
            }

            if (oneIn (120))
            {
                loudAudio (j, between (1, 6));
                forBoth (j, [] (DelayLine& line) { line.clear(); });
                silentBlocksLeft = between (0, 30);
            }

            if (oneIn (150))
            {
                for (size_t i = 0; i < numLines; ++i)
                {
                    forBoth (i, [] (DelayLine& line) { line.clear(); });
                    newLength (i);
                    forBoth (i, [] (DelayLine& line) { line.clear(); });
                }

                silentBlocksLeft = between (0, 30);
            }

            // the blocks and scalars: silent blocks now and then (the sign of each zero
            // out must match too), else noise
            const bool silent = silentBlocksLeft > 0 || oneIn (6);
            silentBlocksLeft = silentBlocksLeft > 0 ? silentBlocksLeft - 1 : 0;

            Blocks blocks[2];

            for (auto* b : { blocks[0].input, blocks[0].side, blocks[0].carried })
                for (int i = 0; i < kBlockSize; ++i)
                    b[i] = silent ? 0.0f : uniform (-1.0f, 1.0f);

            for (auto& x : blocks[0].output)
                x = uniform (-1.0f, 1.0f);

            blocks[1] = blocks[0];

            Settings settings {};
            settings.gain = oneIn (8) ? 0.0f : (oneIn (7) ? 1.0f : uniform (-5.0f, 5.0f));
            settings.carriedGain = uniform (-10.0f, 10.0f);
            settings.tapSamples = oneIn (4) ? between (0, kBlockSize) : between (kBlockSize, lines[0][0]->getSize() + 8);

            // (whether a line's read this block reaches what the last clear left)
            bool readsCleared = false;

            for (const auto* line : lines[0])
                readsCleared = readsCleared || line->getLength() > line->getValidSamples();

            // the fused pass where it runs, else the sequence as the Hall runs it
            if (runFused (passCase.pass, lines[0].data(), blocks[0], settings))
            {
                ++fusedBlocks;
                fusedOnClearedBlocks += readsCleared ? 1 : 0;
            }
            else
            {
                ++declinedBlocks;
                runSequence (passCase.pass, lines[0].data(), blocks[0], settings);
            }

            runSequence (passCase.pass, lines[1].data(), blocks[1], settings);

            ASSERT_TRUE (sameBits (blocks[0].output, blocks[1].output, "the output block"));
            ASSERT_TRUE (sameBits (blocks[0].carried, blocks[1].carried, "the carried block"));

            for (size_t i = 0; i < numLines; ++i)
                ASSERT_TRUE (inStep (*lines[0][i], *lines[1][i], between (0, lines[0][i]->getSize())))
                    << "line " << i;
        }

        // both paths walked through often, the fused one also where a read meets what a clear left
        EXPECT_GT (fusedBlocks, numBlocks / 20);
        EXPECT_GT (fusedOnClearedBlocks, numBlocks / 1000);
        EXPECT_GT (declinedBlocks, numBlocks / 20);
    }
}
