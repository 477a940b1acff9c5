#include "engine/DelayLine.h"
#include "engine/ModulatedAllpass.h"
#include "engine/algorithms/MultiTapLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Runs a signal through f block by block and returns the whole output.
    template <typename Process>
    std::vector<float> runBlocks (const std::vector<float>& input, Process process)
    {
        std::vector<float> output (input.size());

        for (size_t start = 0; start + 32 <= input.size(); start += 32)
        {
            float in[32], out[32];
            std::copy (input.begin() + (long) start, input.begin() + (long) start + 32, in);
            process (out, in);
            std::copy (out, out + 32, output.begin() + (long) start);
        }

        return output;
    }

    std::vector<float> impulse (size_t length, size_t at = 0)
    {
        std::vector<float> v (length, 0.0f);
        v[at] = 1.0f;
        return v;
    }

    std::vector<float> noise (size_t length, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> v (length);
        for (auto& s : v) s = dist (rng);
        return v;
    }
}

TEST (DelayLine, NextPowerOfTwo)
{
    const int32_t cases[][2] = { { 0, 1 }, { 1, 1 }, { -5, 1 }, { 2, 2 }, { 3, 4 }, { 16384, 16384 }, { 16385, 32768 } };

    for (const auto& c : cases)
        EXPECT_EQ (DelayLine::nextPowerOfTwo (c[0]), c[1]) << c[0];

    DelayLine line (1000);
    EXPECT_EQ (line.getSize(), 1024);
    EXPECT_EQ (line.getLength(), 512);
    EXPECT_EQ (DelayLine().getSize(), 16384);
}

TEST (DelayLine, ReadBlockGivesExactDelays)
{
    for (int32_t delay : { 0, 1, 5, 31, 32, 100, 1024 - 32 })
    {
        DelayLine line (1024);
        line.clear();
        const auto out = runBlocks (impulse (32 * 40), [&] (float* o, const float* i) {
            line.writeBlock (i);
            line.readBlock (o, delay);
        });

        for (size_t n = 0; n < out.size(); ++n)
            EXPECT_EQ (out[n], n == (size_t) delay ? 1.0f : 0.0f) << "delay " << delay << " at " << n;
    }

    // readScaled and readAddScaled are the same tap with a gain
    DelayLine line (1024);
    line.clear();
    float in[32] = {}, scaled[32], added[32];
    in[3] = 1.0f;
    line.writeBlock (in);
    line.readScaled (scaled, 2, 0.5f);
    std::fill (added, added + 32, 1.0f);
    line.readAddScaled (added, 2, 0.5f);
    EXPECT_EQ (scaled[5], 0.5f);
    EXPECT_EQ (added[5], 1.5f);
    EXPECT_EQ (added[4], 1.0f);
}

TEST (DelayLine, ReadWriteBlockDelaysByTheLengthAlsoInPlace)
{
    for (int32_t length : { 0, 1, 17, 31, 32, 100, 1023 })
    {
        DelayLine line (1024);
        line.setLength (length);
        line.clear();
        const auto input = noise (32 * 80, 5);
        const auto out = runBlocks (input, [&] (float* o, const float* i) {
            std::copy (i, i + 32, o);
            line.readWriteBlock (o, o);
        });

        for (size_t n = 0; n < out.size(); ++n)
            EXPECT_EQ (out[n], n >= (size_t) length ? input[n - (size_t) length] : 0.0f) << "length " << length << " at " << n;
    }
}

TEST (DelayLine, LongerLengthSilencesTheUncoveredPastShorterKeepsTheNewest)
{
    DelayLine line (1024);
    line.setLength (100);
    line.clear();

    // fill the whole buffer with old audio
    std::vector<float> ones (32 * 64, 1.0f);
    runBlocks (ones, [&] (float* o, const float* i) { line.readWriteBlock (o, i); });

    line.setLength (300);
    const auto afterGrow = runBlocks (std::vector<float> (32 * 12, 0.0f), [&] (float* o, const float* i) { line.readWriteBlock (o, i); });

    for (size_t n = 0; n < afterGrow.size(); ++n)
        // the 200 uncovered samples are silent; the 100 that were audible still follow
        EXPECT_EQ (afterGrow[n], n >= 200 && n < 300 ? 1.0f : 0.0f) << n;

    // shrinking keeps the newest samples audible: a ramp, then length 300 -> 100
    line.clear();
    line.setLength (300);
    std::vector<float> ramp (32 * 20);
    for (size_t n = 0; n < ramp.size(); ++n) ramp[n] = (float) (n + 1);
    runBlocks (ramp, [&] (float* o, const float* i) { line.readWriteBlock (o, i); });
    line.setLength (100);
    float silence[32] = {}, out[32];
    line.readWriteBlock (out, silence);
    EXPECT_EQ (out[0], (float) ramp.size() - 99.0f);

    EXPECT_EQ ((line.setLength (5000), line.getLength()), 1023);
    EXPECT_EQ ((line.setLength (-3), line.getLength()), 0);
}

TEST (DelayLine, AllpassAndCombImpulseResponses)
{
    DelayLine allpass (64);
    allpass.setLength (7);
    allpass.clear();
    allpass.coefficient = 0.5f;
    const auto ap = runBlocks (impulse (64), [&] (float* o, const float* i) { allpass.processAllpass (o, i); });

    const std::pair<size_t, float> expected[] = { { 0, -0.5f }, { 7, 0.75f }, { 14, 0.375f }, { 21, 0.1875f }, { 28, 0.09375f } };
    for (const auto& e : expected)
        EXPECT_FLOAT_EQ (ap[e.first], e.second) << e.first;

    double energy = 0.0;
    for (size_t n = 0; n < ap.size(); ++n)
    {
        energy += (double) ap[n] * (double) ap[n];

        if (n % 7 != 0)
        {
            EXPECT_EQ (ap[n], 0.0f) << n;
        }
    }
    EXPECT_NEAR (energy, 1.0, 1.0e-3);      // an all-pass keeps the energy

    DelayLine alt (64);
    alt.setLength (7);
    alt.clear();
    alt.coefficient = 0.5f;
    EXPECT_EQ (runBlocks (impulse (64), [&] (float* o, const float* i) { alt.processAllpassAlt (o, i); }), ap);

    DelayLine comb (64);
    comb.setLength (10);
    comb.clear();
    comb.coefficient = 0.5f;
    const auto c = runBlocks (impulse (64), [&] (float* o, const float* i) { comb.processComb (o, i); });
    for (size_t n = 0; n < c.size(); ++n)
        EXPECT_FLOAT_EQ (c[n], n % 10 == 0 && n > 0 ? std::pow (0.5f, (float) (n / 10 - 1)) : 0.0f) << n;
}

TEST (DelayLine, ClearReallyClears)
{
    DelayLine used (512), fresh (512);
    used.setLength (77);
    fresh.setLength (77);
    used.coefficient = fresh.coefficient = 0.6f;
    used.clear();
    fresh.clear();
    runBlocks (noise (32 * 30, 9), [&] (float* o, const float* i) { used.processComb (o, i); });

    used.clear();
    const auto input = noise (32 * 30, 10);
    auto process = [] (DelayLine& l) { return [&l] (float* o, const float* i) { l.processComb (o, i); }; };
    EXPECT_EQ (runBlocks (input, process (used)), runBlocks (input, process (fresh)));
}

TEST (DelayLine, ModulatedReadInterpolatesAndNeverReadsAheadOfTheWrite)
{
    // a straight line is reproduced exactly by the cubic, so a fractional tap of a
    // ramp reads back the ramp's value at that delay
    DelayLine line (4096);
    line.clear();
    int32_t position = 100 * 65536;
    std::vector<float> taps;
    size_t frame = 0;

    for (int b = 0; b < 40; ++b)
    {
        float in[32], out[32] = {};
        for (int i = 0; i < 32; ++i) in[i] = (float) (frame + (size_t) i);
        line.writeBlock (in);

        const float target = 100.0f + 0.5f * (float) b;    // glides half a sample per block
        const int32_t start = position;
        position = line.readModulatedAdd (out, position, target, 2.0f);

        const int32_t step = ((int32_t) (target * 65536.0f) - start) / 32;
        for (int i = 0; i < 32; ++i)
        {
            const double delay = (double) (start + i * step) / 65536.0;
            if (frame + (size_t) i >= 200)
            {
                EXPECT_NEAR (out[i], 2.0 * ((double) (frame + (size_t) i) - delay), 2.0e-3) << frame + (size_t) i;
            }
        }

        frame += 32;
    }

    // delays of 0 or below are held at one sample: the tap follows the input one sample late
    DelayLine fresh (256);
    fresh.clear();
    const auto input = noise (32 * 10, 4);
    int32_t p = 0;
    const auto out = runBlocks (input, [&] (float* o, const float* i) {
        fresh.writeBlock (i);
        std::fill (o, o + 32, 0.0f);
        p = fresh.readModulatedAdd (o, p, -50.0f, 1.0f);
    });
    EXPECT_EQ (p, 65536);

    for (size_t n = 32; n < out.size(); ++n)
        EXPECT_EQ (out[n], input[n - 1]) << n;

    // delays beyond the buffer are held inside it (finite, no wrap into new samples)
    int32_t far = 0;
    float block[32] = {};
    far = fresh.readModulatedAdd (block, far, 1.0e9f, 1.0f);
    EXPECT_EQ (far >> 16, 256 - 35);
}

TEST (ModulatedAllpass, WithoutDepthItIsThePlainAllpass)
{
    ModulatedAllpass modulated (1024);
    DelayLine plain (1024);
    modulated.setLength (150);
    plain.setLength (150);
    modulated.coefficient = plain.coefficient = -0.6f;
    modulated.setModulation (0, 0.7f);
    modulated.reset (0.25f);
    plain.clear();

    const auto input = noise (32 * 40, 21);
    const auto a = runBlocks (input, [&] (float* o, const float* i) { modulated.process (o, i); });
    const auto b = runBlocks (input, [&] (float* o, const float* i) { plain.processAllpass (o, i); });

    for (size_t n = 0; n < a.size(); ++n)
        EXPECT_FLOAT_EQ (a[n], b[n]) << n;
}

TEST (ModulatedAllpass, StartsAtTheResetPhaseAndKeepsTheSweepInsideTheLine)
{
    ModulatedAllpass m (1024);
    m.setSampleRate (48000.0f);
    m.setLength (200);
    m.setModulation (12, 3.0f);
    m.reset (0.5f);                        // triangle at its bottom
    EXPECT_EQ (m.currentOffset, -12 * 65536);

    m.reset (0.0f);                        // triangle at its top
    EXPECT_NEAR (m.currentOffset, 12 * 65536, 64);

    // a depth beyond length - 2 sweeps exactly as a depth of length - 2 does
    ModulatedAllpass deep (256), limited (256);
    for (auto* a : { &deep, &limited })
    {
        a->setSampleRate (44100.0f);
        a->setLength (10);
        a->coefficient = 0.5f;
    }

    deep.setModulation (50, 40.0f);
    limited.setModulation (8, 40.0f);
    deep.reset (0.3f);
    limited.reset (0.3f);

    const auto input = noise (32 * 200, 8);
    int32_t lowest = 0, highest = 0;
    const auto a = runBlocks (input, [&] (float* o, const float* i) {
        deep.process (o, i);
        lowest = std::min (lowest, deep.currentOffset);
        highest = std::max (highest, deep.currentOffset);
    });
    const auto b = runBlocks (input, [&] (float* o, const float* i) { limited.process (o, i); });

    EXPECT_EQ (a, b);
    EXPECT_GE (lowest, -8 * 65536);
    EXPECT_LE (highest, 8 * 65536);
    EXPECT_LT (lowest, -7 * 65536);        // the sweep does use the range

    for (float s : a)
        ASSERT_TRUE (std::isfinite (s));

    // reset really clears: a used all-pass restarted matches a fresh one
    ModulatedAllpass fresh (256);
    fresh.setSampleRate (44100.0f);
    fresh.setLength (10);
    fresh.coefficient = 0.5f;
    fresh.setModulation (8, 40.0f);
    fresh.reset (0.3f);
    limited.reset (0.3f);

    const auto again = noise (32 * 20, 99);
    EXPECT_EQ (runBlocks (again, [&] (float* o, const float* i) { limited.process (o, i); }),
               runBlocks (again, [&] (float* o, const float* i) { fresh.process (o, i); }));
}

TEST (DelayLine, LinesShorterThanABlockStayInsideTheirBuffer)
{
    // Every index is masked, so a line smaller than a block (the fallback of a failed
    // allocation) wraps within itself; the sanitizer build checks the bounds.
    DelayLine tiny (4);
    tiny.setLength (3);
    tiny.clear();
    const auto input = noise (32 * 4, 6);
    const auto out = runBlocks (input, [&] (float* o, const float* i) {
        tiny.readWriteBlock (o, i);
        tiny.processAllpass (o, o);
        tiny.processComb (o, o);
    });

    for (float s : out)
        ASSERT_TRUE (std::isfinite (s));

    float block[32] = {};
    tiny.writeBlock (block);
    tiny.readBlock (block, 100);
    EXPECT_EQ (block[31], 0.0f);     // the newest samples: the zeros just written
    EXPECT_EQ (tiny.readModulatedAdd (block, 0, 50.0f, 1.0f), 65536);
}

TEST (DelayLine, ALineTheHeapRefusesSaysSoAndHoldsOneSample)
{
    std::unique_ptr<DelayLine> refused, next;
    {
        ScopedAlignedAllocationRefusal refusal (0);
        refused = std::make_unique<DelayLine> (4096);
        next = std::make_unique<DelayLine> (4096);
        EXPECT_EQ (refusal.getNumRequests(), 2);
    }

    EXPECT_FALSE (refused->isAllocated());
    EXPECT_EQ (refused->getSize(), 1);
    EXPECT_TRUE (next->isAllocated());
    EXPECT_EQ (next->getSize(), 4096);
    EXPECT_TRUE (DelayLine (4096).isAllocated());
}

TEST (DelayLine, ClearingAheadInStepsThenAnyWriteMakesTheNextClearZeroEverything)
{
    // A line cleared ahead (in steps of any size) and then cleared holds silence; a
    // write of any kind after the clearing ahead must make the clear zero the buffer
    // again, or the line would replay old audio after a reset.
    struct Write { const char* name; std::function<void (ModulatedAllpass&, float*, const float*)> run; };
    const std::vector<Write> writes =
    {
        { "none",           [] (ModulatedAllpass&, float*, const float*) {} },
        { "writeBlock",     [] (ModulatedAllpass& l, float*, const float* in) { l.writeBlock (in); } },
        { "readWriteBlock", [] (ModulatedAllpass& l, float* out, const float* in) { l.readWriteBlock (out, in); } },
        { "allpass",        [] (ModulatedAllpass& l, float* out, const float* in) { l.processAllpass (out, in); } },
        { "comb",           [] (ModulatedAllpass& l, float* out, const float* in) { l.processComb (out, in); } },
        { "modulated",      [] (ModulatedAllpass& l, float* out, const float* in) { l.process (out, in); } },
    };

    for (const auto& write : writes)
    {
        // long lines run whole blocks, lines shorter than a block sample by sample
        for (const auto& [length, step] : { std::pair<int32_t, int32_t> { 300, 1000 }, { 300, 4096 }, { 7, 100000 }, { 7, 1500 } })
        {
            SCOPED_TRACE (testing::Message() << write.name << ", length " << length << ", steps of " << step);
            ModulatedAllpass line (4096);
            line.setLength (length);
            line.clear();       // write at the length, read at 0
            std::vector<float> ones (32, 1.0f), out (32);

            // Fill the line with audio, clear it ahead, then (maybe) write once more.
            for (int b = 0; b < 200; ++b)
                line.writeBlock (ones.data());

            while (! line.isClearedAhead())
                ASSERT_GT (line.clearAhead (step), 0);

            write.run (line, out.data(), ones.data());
            EXPECT_EQ (line.isClearedAhead(), std::string (write.name) == "none");

            line.clear();
            line.clear();       // a reset may clear one line twice

            float largest = 0.0f;

            for (int b = 0; b < 200; ++b)
            {
                line.readBlock (out.data(), 32 * b);

                for (float v : out)
                    largest = std::max (largest, std::fabs (v));
            }

            EXPECT_EQ (largest, 0.0f);
        }
    }
}

TEST (DelayLine, AClearedLineBehavesAsAFreshOneThroughEveryReadAndWrite)
{
    // A clear leaves the old audio in the buffer and has the reads take it as zeros
    // until the writes cover it, so a line that held loud audio must behave, bit for
    // bit, like a freshly allocated one through any mix of operations: reads of any
    // delay (also beyond what was written since), the runs of a multi-tap sum and
    // of a fused pass, modulated reads and all-passes gliding across that border or
    // lying wholly beyond it, lines shorter than a block, longer lengths, and clears
    // again part of the way.
    const unsigned seed = 20261216;
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    std::mt19937 random (seed);

    for (const int32_t capacity : { 64, 1024, 8192 })
    {
        SCOPED_TRACE (testing::Message() << "capacity " << capacity);
        ModulatedAllpass used (capacity);
        std::unique_ptr<ModulatedAllpass> fresh;
        int32_t positions[2] = {};

        auto lengthBetween = [&] (int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t> (low, high) (random); };

        auto restart = [&]
        {
            // the fresh line: storage that has never held audio
            const int32_t length = lengthBetween (0, capacity - 1);
            const float phase = std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
            const int32_t depth = lengthBetween (0, 40);
            fresh = std::make_unique<ModulatedAllpass> (capacity);

            for (ModulatedAllpass* line : { &used, fresh.get() })
            {
                line->setLength (length);
                line->setModulation (depth, 3.0f);
                line->reset (phase);
                line->coefficient = 0.55f;
            }

            ASSERT_TRUE (fresh->getValidSamples() == fresh->getSize());
            positions[0] = positions[1] = 65536 * 40;
        };

        // fill the line with loud audio first
        for (int b = 0; b < 3 * capacity / 32; ++b)
            used.writeBlock (noise (32, (unsigned) b).data());

        restart();

        for (int step = 0; step < 3000; ++step)
        {
            // (silent blocks too: what a zero reads as decides the sign of a zero out)
            const auto in = step % 5 == 0 ? std::vector<float> (32, 0.0f) : noise (32, (unsigned) (1000 + step));
            float out[2][32] = {};
            const int operation = lengthBetween (0, 11);
            const int32_t delay = lengthBetween (0, capacity);
            const float target = std::uniform_real_distribution<float> (0.0f, (float) capacity) (random);

            if (operation == 10 && step % 7 == 0)
            {
                restart();
                continue;
            }

            if (operation == 9)
            {
                const int32_t length = lengthBetween (0, capacity - 1);
                used.setLength (length);
                fresh->setLength (length);
                continue;
            }

            ModulatedAllpass* lines[2] = { &used, fresh.get() };

            for (int k = 0; k < 2; ++k)
            {
                ModulatedAllpass& line = *lines[k];
                float* o = out[k];

                switch (operation)
                {
                    case 0:  line.writeBlock (in.data()); line.readBlock (o, delay); break;
                    case 1:  line.writeBlock (in.data()); line.readScaled (o, delay, -0.7f); break;
                    case 2:  line.writeBlock (in.data()); std::copy (in.begin(), in.end(), o); line.readAddScaled (o, delay, -0.3f); break;
                    case 3:  line.readWriteBlock (o, in.data()); break;
                    case 4:  line.processAllpass (o, in.data()); break;
                    case 5:  line.processComb (o, in.data()); break;
                    case 6:  line.process (o, in.data()); break;
                    case 7:
                    {
                        // runs of a multi-tap sum, limited by the reader and already limited
                        line.writeBlock (in.data());
                        std::copy (in.begin(), in.end(), o);
                        const DelayLine::RunReader reader (line);
                        const int32_t delays[3] = { delay, delay / 2, DelayLine::limitBlockDelay (capacity - delay, line.getSize()) };
                        MultiTap::sumRuns<MultiTap::Start::sum> (o, 3, [&] (int32_t j, float* scratch)
                        {
                            return MultiTap::Run { j < 2 ? reader.run (delays[j], scratch) : reader.runReaching (delays[j] + kBlockSize, scratch),
                                                   0.4f - 0.3f * (float) j };
                        });
                        break;
                    }
                    case 11:
                    {
                        // a fused pass's runs straight in the buffer, where the line has them
                        if (! line.hasStraightRuns())
                        {
                            line.readWriteBlock (o, in.data());
                            break;
                        }

                        const auto runs = line.takeStraightRuns();
                        std::copy (runs.read, runs.read + kBlockSize, o);
                        std::copy (in.begin(), in.end(), runs.store);
                        break;
                    }
                    case 8:
                    default: line.writeBlock (in.data()); positions[k] = line.readModulatedAdd (o, positions[k], target, 0.9f); break;
                }
            }

            ASSERT_EQ (0, std::memcmp (out[0], out[1], sizeof (out[0])))
                << "step " << step << ", operation " << operation << ", delay " << delay << ", target " << target
                << ", length " << used.getLength() << ", valid " << used.getValidSamples();
        }
    }
}

TEST (MultiTap, RunSumsAddInOrderFromEachStart)
{
    // Against the scalar sums, bit for bit: counts of one run up to well past the
    // register sums, the sum's own block among the runs, and zeros times negative
    // gains, where the three starts differ in the sign of a zero sum.
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    using MultiTap::Start;

    for (Start start : { Start::sum, Start::silence, Start::firstRun })
    {
        for (int32_t count : { 1, 2, 7, 16, 25 })
        {
            std::vector<AudioBlock> runs ((size_t) count);
            std::vector<float> gains;
            AudioBlock sum;

            for (int32_t i = 0; i < kBlockSize; ++i)
                sum[i] = i % 4 == 0 ? 0.0f : dist (rng);

            for (int32_t k = 0; k < count; ++k)
            {
                for (int32_t i = 0; i < kBlockSize; ++i)
                    runs[(size_t) k][i] = i % 4 == 0 ? 0.0f : dist (rng);

                gains.push_back (k % 3 == 0 ? -dist (rng) * dist (rng) - 0.01f : dist (rng));
            }

            // run 1 (or the only run) is the sum's block as it was before the call
            const size_t own = count > 1 ? 1 : 0;
            runs[own] = sum;

            AudioBlock expected;

            for (int32_t i = 0; i < kBlockSize; ++i)
            {
                float e = start == Start::sum ? sum[i] : 0.0f;

                for (int32_t k = 0; k < count; ++k)
                {
                    const float term = runs[(size_t) k][i] * gains[(size_t) k];
                    e = k == 0 && start == Start::firstRun ? term : e + term;
                }

                expected[i] = e;
            }

            auto runAt = [&] (int32_t k, float*) { return MultiTap::Run { (size_t) k == own ? sum.data() : runs[(size_t) k].data(), gains[(size_t) k] }; };

            switch (start)
            {
                case Start::sum:      MultiTap::sumRuns<Start::sum> (sum.data(), count, runAt); break;
                case Start::silence:  MultiTap::sumRuns<Start::silence> (sum.data(), count, runAt); break;
                case Start::firstRun: MultiTap::sumRuns<Start::firstRun> (sum.data(), count, runAt); break;
            }

            EXPECT_EQ (std::memcmp (sum.data(), expected.data(), sizeof (sum.samples)), 0)
                << "start " << (int) start << ", " << count << " runs";
        }
    }
}

TEST (MultiTapLine, TapSumsAreReadAddScaledTapByTap)
{
    // Lines shorter than a block, short and long; taps that wrap the buffer end,
    // negative and beyond the capacity (limited), at every write position of a cycle.
    const unsigned seed = 2207u;
    std::printf ("seed %u\n", seed);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    for (int32_t capacity : { 16, 64, 100, 4096 })
    {
        SCOPED_TRACE (capacity);
        MultiTapLine line (capacity);
        const int32_t size = line.getSize();
        std::vector<MultiTapLine::Tap> taps;

        for (int32_t delay : { -5, 0, 1, 31, 32, 33, size / 2, size - 33, size - 32, size - 31, size, size + 100 })
            taps.push_back ({ delay, sample (rng) });

        for (int32_t i = 0; i < 40; ++i)
            taps.push_back ({ (int32_t) (rng() % (uint32_t) size), sample (rng) });

        for (int32_t block = 0; block < 2 * size / kBlockSize + 3; ++block)
        {
            AudioBlock in, sum, expected;

            for (int32_t i = 0; i < kBlockSize; ++i)
            {
                in[i] = sample (rng);
                sum[i] = expected[i] = sample (rng);
            }

            line.writeBlock (in.data());

            for (const auto& tap : taps)
                line.readAddScaled (expected.data(), tap.delaySamples, tap.gain);

            line.addTaps (sum.data(), (int32_t) taps.size(), [&taps] (int32_t k) { return taps[(size_t) k]; });

            for (int32_t i = 0; i < kBlockSize; ++i)
                ASSERT_EQ (sum[i], expected[i]) << "block " << block << " sample " << i;

            // from silence: as a cleared block and addTaps
            AudioBlock written, fromCleared;
            written.fill (1);
            line.writeTaps (written.data(), (int32_t) taps.size(), [&taps] (int32_t k) { return taps[(size_t) k]; });

            for (const auto& tap : taps)
                line.readAddScaled (fromCleared.data(), tap.delaySamples, tap.gain);

            for (int32_t i = 0; i < kBlockSize; ++i)
                ASSERT_EQ (written[i], fromCleared[i]) << "block " << block << " sample " << i;
        }
    }
}
