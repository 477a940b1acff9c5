#include "engine/AlgorithmMemory.h"
#include "engine/AlignedMemory.h"
#include "engine/DelayLine.h"
#include "engine/algorithms/HallReverb.h"
#include "engine/algorithms/InverseReverb.h"
#include "engine/algorithms/PlateReverb.h"
#include "engine/algorithms/RoomReverb.h"
#include "engine/algorithms/SourceReverb.h"
#include "engine/algorithms/SpacesReverb.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <random>
#include <vector>

namespace
{
    /** Lines of the given capacities and lengths, each filled with noise, and their
        memory as an algorithm's (the object a block of bytes beside them). */
    struct WrittenLines
    {
        WrittenLines (std::vector<std::pair<int32_t, int32_t>> capacitiesAndLengths)
        {
            std::mt19937 random (7);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

            for (const auto& [capacity, length] : capacitiesAndLengths)
            {
                auto& line = lines.emplace_back (std::make_unique<DelayLine> (capacity));
                line->setLength (length);
                line->clear();
                std::array<float, kBlockSize> block;

                for (int32_t b = 0; b < 2 * capacity / kBlockSize + 3; ++b)
                {
                    for (auto& x : block)
                        x = noise (random);

                    line->writeBlock (block.data());
                }

                memory.lines.push_back (line.get());
            }

            for (auto& byte : object)
                byte = (unsigned char) random();

            memory.object = object.data();
            memory.objectBytes = object.size();
        }

        /** Every line's buffer, write and read index, and the object's bytes. */
        std::vector<float> snapshot() const
        {
            std::vector<float> all (object.begin(), object.end());

            for (const auto& line : lines)
            {
                all.insert (all.end(), line->getBuffer(), line->getBuffer() + line->getSize());
                all.push_back ((float) line->getWriteIndex());
                all.push_back ((float) line->getReadIndex());
            }

            return all;
        }

        bool allZero() const
        {
            for (const auto& line : lines)
                for (int32_t i = 0; i < line->getSize(); ++i)
                    if (line->getBuffer()[i] != 0.0f)
                        return false;

            return true;
        }

        std::vector<std::unique_ptr<DelayLine>> lines;
        std::array<unsigned char, 3000> object {};
        AlgorithmMemory memory;
    };
}

//==============================================================================
// A faded-out algorithm's lines are cleared, one after another, a budget per step,
// until all of them are zero; then the clearing stops by itself.
TEST (AlgorithmMemory, ClearsEveryLineAheadWithinItsBudgetPerStep)
{
    WrittenLines written ({ { 4096, 3000 }, { 1024, 100 }, { 8192, 8000 }, { 2048, 7 } });
    const int32_t totalSamples = 4096 + 1024 + 8192 + 2048;
    constexpr int32_t budget = 2048;
    const int32_t steps = (totalSamples + budget - 1) / budget;

    EXPECT_FALSE (written.memory.isClearedAhead());
    EXPECT_FALSE (written.memory.needsClearing());

    written.memory.startClearing();

    for (int32_t step = 1; step <= steps; ++step)
    {
        ASSERT_TRUE (written.memory.needsClearing()) << "step " << step;
        EXPECT_FALSE (written.memory.isClearedAhead()) << "step " << step;
        written.memory.clearAheadStep (budget);
    }

    EXPECT_TRUE (written.memory.isClearedAhead());
    EXPECT_FALSE (written.memory.needsClearing());
    EXPECT_TRUE (written.allZero());
}

// An algorithm reset (selected again) before its clearing ends is not cleared further.
TEST (AlgorithmMemory, StopsClearingWhenReset)
{
    WrittenLines written ({ { 8192, 8000 }, { 8192, 8000 } });
    written.memory.startClearing();
    written.memory.clearAheadStep (2048);
    written.memory.stopClearing();

    EXPECT_FALSE (written.memory.needsClearing());
    EXPECT_FALSE (written.memory.isClearedAhead());
}

//==============================================================================
namespace
{
    constexpr float kFadeSeconds = 0.15f;
    constexpr float kRate = 48000.0f;
}

// Before a switch's midpoint the pass prefetches all it counted, no more than its
// share per block, starting as late as the fade allows, and changes nothing it touches.
TEST (CacheWarming, PrefetchesEverythingBeforeTheMidpointAndWritesNothing)
{
    // about 15000 cache lines: more than one block's share, less than the fade's
    WrittenLines written ({ { 65536, 60000 }, { 65536, 60000 }, { 65536, 60000 }, { 65536, 60000 }, { 1024, 7 } });
    const auto before = written.snapshot();
    ResizeFade fade;
    fade.setFadeTime (kFadeSeconds, kRate);
    CacheWarming warming;

    warming.begin (written.memory);
    fade.begin();
    const int32_t counted = warming.getRemaining();
    ASSERT_GT (counted, 60 * CacheWarming::cacheLinesPerBlock);
    int32_t blocks = 0, firstBlockPrefetching = -1;

    while (! fade.advance())
    {
        const int32_t remaining = warming.getRemaining();

        if (warming.isRunning())
            warming.step (fade, &written.memory);

        const int32_t prefetched = remaining - warming.getRemaining();
        ASSERT_GE (prefetched, 0);
        ASSERT_LE (prefetched, CacheWarming::cacheLinesPerBlock) << "block " << blocks;

        if (prefetched > 0 && firstBlockPrefetching < 0)
            firstBlockPrefetching = blocks;

        ++blocks;
    }

    EXPECT_FALSE (warming.isRunning());
    EXPECT_EQ (warming.getRemaining(), 0);
    // the blocks that prefetched could not have been fewer
    EXPECT_EQ (blocks - firstBlockPrefetching, (counted + CacheWarming::cacheLinesPerBlock - 1) / CacheWarming::cacheLinesPerBlock);
    EXPECT_EQ (written.snapshot(), before);
}

// A switch given up for another algorithm, or a fade no longer going out, ends the pass.
TEST (CacheWarming, EndsWhenTheSelectionOrTheFadeMovesOn)
{
    WrittenLines written ({ { 65536, 60000 } });
    AlgorithmMemory other;
    ResizeFade fade;
    fade.setFadeTime (kFadeSeconds, kRate);
    CacheWarming warming;

    warming.begin (written.memory);
    fade.begin();
    fade.advance();
    warming.step (fade, &written.memory);
    ASSERT_TRUE (warming.isRunning());
    warming.step (fade, &other);
    EXPECT_FALSE (warming.isRunning());

    warming.begin (written.memory);
    ResizeFade idle;
    warming.step (idle, &written.memory);
    EXPECT_FALSE (warming.isRunning());
}

//==============================================================================
namespace
{
    /** What building an algorithm asked of the aligned heap (only delay lines ask, one
        request each) against the lines it lists. */
    struct ListedLines
    {
        int64_t requests = 0;
        std::vector<const DelayLine*> lines;
        const char* object = nullptr;
        size_t objectBytes = 0;
    };

    template <typename Algorithm, typename... Args>
    ListedLines listLines (Args... args)
    {
        ListedLines listed;
        ScopedAlignedAllocationRefusal counting;
        auto algorithm = std::make_unique<Algorithm> (args...);
        listed.requests = counting.getNumRequests();
        algorithm->forEachDelayLine ([&listed] (DelayLine& line) { listed.lines.push_back (&line); });
        listed.object = reinterpret_cast<const char*> (algorithm.get());
        listed.objectBytes = sizeof (Algorithm);
        return listed;
    }
}

// Each algorithm lists every delay line it builds, once, in the order it builds them
// (its members' order, which is also their order in the object).
TEST (AlgorithmDelayLines, EachAlgorithmListsEveryLineItBuildsInOrder)
{
    const std::pair<const char*, std::function<ListedLines()>> algorithms[] =
    {
        { "Hall",    [] { return listLines<HallReverb> (0); } },
        { "Plate",   [] { return listLines<PlateReverb> (0); } },
        { "Room",    [] { return listLines<RoomReverb> (0); } },
        { "Inverse", [] { return listLines<InverseReverb> (0); } },
        { "Spaces",  [] { return listLines<SpacesReverb> (1); } },
        { "Source",  [] { return listLines<SourceReverb>(); } },
    };

    for (const auto& [name, list] : algorithms)
    {
        SCOPED_TRACE (name);
        const ListedLines listed = list();

        ASSERT_GT (listed.requests, 0);
        EXPECT_EQ ((int64_t) listed.lines.size(), listed.requests);

        for (size_t k = 0; k < listed.lines.size(); ++k)
        {
            const auto* at = reinterpret_cast<const char*> (listed.lines[k]);
            EXPECT_TRUE (at >= listed.object && at + sizeof (DelayLine) <= listed.object + listed.objectBytes) << "line " << k;

            if (k > 0)
            {
                EXPECT_LT (listed.lines[k - 1], listed.lines[k]) << "line " << k;
            }
        }
    }
}
