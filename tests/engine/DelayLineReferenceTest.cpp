// The block operations of DelayLine and ModulatedAllpass read and write whole runs
// of the circular buffer (split at its end) and gather their interpolation points
// ahead of the arithmetic. These tests hold them, bit for bit, to a one-sample-at-
// a-time reference at every start position of the buffer, across the wrap point.

#include "engine/DelayLine.h"
#include "engine/ModulatedAllpass.h"
#include "engine/algorithms/AlgorithmCommon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
    // The circular buffer with every index masked, sample by sample.
    struct ReferenceLine
    {
        std::vector<float> buffer;
        int32_t size, mask, writeIndex, readIndex, length;

        // the state of a line that was given startWrite as its length, cleared, then given length
        ReferenceLine (int32_t capacity, int32_t startWrite, int32_t delay)
            : buffer ((size_t) capacity, 0.0f), size (capacity), mask (capacity - 1),
              writeIndex (startWrite), readIndex ((startWrite + capacity - delay) & (capacity - 1)), length (delay) {}

        float& at (int32_t index)   { return buffer[(size_t) (index & mask)]; }

        void advance()
        {
            writeIndex = (writeIndex + 32) & mask;
            readIndex = (readIndex + 32) & mask;
        }

        void writeBlock (const float* in)
        {
            for (int i = 0; i < 32; ++i)
                at (writeIndex + i) = in[i];

            advance();
        }

        int32_t blockStart (int32_t delay) const
        {
            int32_t d = delay < size - 32 ? delay : size - 32;
            return writeIndex + size - ((d < 0 ? 0 : d) + 32);
        }

        void readBlock (float* out, int32_t delay)
        {
            const int32_t r = blockStart (delay);

            for (int i = 0; i < 32; ++i)
                out[i] = at (r + i);
        }

        void readAddScaled (float* block, int32_t delay, float gain)
        {
            const int32_t r = blockStart (delay);

            for (int i = 0; i < 32; ++i)
                block[i] += at (r + i) * gain;
        }

        void readWriteBlock (float* out, const float* in)
        {
            float delayed[32];
            const int32_t r = readIndex;

            if (length >= 32)
            {
                for (int i = 0; i < 32; ++i) delayed[i] = at (r + i);
                writeBlock (in);
            }
            else
            {
                writeBlock (in);
                for (int i = 0; i < 32; ++i) delayed[i] = at (r + i);
            }

            std::memcpy (out, delayed, sizeof (delayed));
        }

        void processAllpass (float* out, const float* in, float g, bool comb, float inputGain = 1.0f)
        {
            for (int i = 0; i < 32; ++i)
            {
                const float x = inputGain == 1.0f ? in[i] : in[i] * inputGain;
                const float y = comb ? at (readIndex + i) : at (readIndex + i) - g * x;
                at (writeIndex + i) = x + g * y;
                out[i] = y;
            }

            advance();
        }

        float cubic (int32_t index, float t)
        {
            return DelayLine::interpolateCubic (at (index + 1), at (index), at (index - 1), at (index - 2), t);
        }

        // the modulated all-pass with its offset ramp given
        void processModulated (float* out, const float* in, float g, int32_t offset, int32_t step)
        {
            for (int i = 0; i < 32; ++i)
            {
                const float x = in[i];
                const float y = cubic (readIndex + i - (offset >> 16), (float) (offset & 0xffff) / 65536.0f) - g * x;
                out[i] = y;
                at (writeIndex + i) = x + y * g;
                offset += step;
            }

            advance();
        }
    };

    // A line whose write index a test places anywhere after a clear: a clear keeps
    // the write where it stands and only block writes move it, so a line used
    // normally stores whole blocks at block-aligned positions, while the block
    // operations hold for any position (short lines, every wrap of the read).
    template <typename Line>
    struct PlacedLine : Line
    {
        using Line::Line;

        void placeWriteAt (int32_t start)
        {
            this->writeIndex = start & this->mask;
            this->readIndex = (this->writeIndex - this->length) & this->mask;
        }
    };

    void randomBlock (std::mt19937& rng, float* block)
    {
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (int i = 0; i < 32; ++i) block[i] = dist (rng);
    }

    bool sameBits (const float* a, const float* b)
    {
        return std::memcmp (a, b, sizeof (float) * 32) == 0;
    }
}

TEST (DelayLineReference, BlockOperationsEqualThePerSampleFormsAtEveryStartPosition)
{
    std::mt19937 rng (11);

    // below a block, exactly a block, and larger: one or two runs per block
    for (int32_t capacity : { 16, 32, 64, 128 })
    {
        for (int32_t start = 0; start < capacity; ++start)
        {
            // delays below a block (in-block reads), at it, and up to the capacity
            const int32_t delay = (int32_t) (rng() % (unsigned) capacity);
            PlacedLine<DelayLine> line (capacity);
            line.setLength (start);
            line.clear();
            line.placeWriteAt (start);
            line.setLength (delay);
            ReferenceLine reference (capacity, start, line.getLength());
            ASSERT_EQ (line.getWriteIndex(), reference.writeIndex);
            ASSERT_EQ (line.getReadIndex(), reference.readIndex);

            for (int op = 0; op < 56; ++op)
            {
                float in[32], out[32], expected[32];
                randomBlock (rng, in);
                const float g = line.coefficient = (float) (rng() % 19) / 10.0f - 0.9f;
                const int32_t tap = (int32_t) (rng() % (unsigned) (capacity + 8)) - 4;

                switch (op % 8)
                {
                    case 0:
                        line.writeBlock (in);
                        reference.writeBlock (in);
                        line.readBlock (out, tap);
                        reference.readBlock (expected, tap);
                        break;

                    case 1:
                        std::memcpy (out, in, sizeof (in));
                        std::memcpy (expected, in, sizeof (in));
                        line.readAddScaled (out, tap, g);
                        reference.readAddScaled (expected, tap, g);
                        break;

                    case 2:
                        line.readWriteBlock (out, in);
                        reference.readWriteBlock (expected, in);
                        break;

                    case 3:
                    case 4:
                        if (op % 8 == 3) line.processAllpass (out, in);
                        else             line.processComb (out, in);

                        reference.processAllpass (expected, in, g, op % 8 == 4);
                        break;

                    case 6:
                        line.processScaledComb (out, in, 0.8f);
                        reference.processAllpass (expected, in, g, true, 0.8f);
                        break;

                    case 7:
                    {
                        // taps summed in one pass (more than one group of them), against one read each
                        OutputTap taps[19];
                        reference.readBlock (expected, tap);

                        for (auto& s : expected)
                            s *= g;

                        for (int32_t k = 0; k < 19; ++k)
                        {
                            const int32_t tapDelay = k == 0 ? tap : (int32_t) (rng() % (unsigned) (capacity + 8)) - 4;
                            const float tapGain = k == 0 ? g : (float) (k % 5) * 0.3f - 0.7f;
                            taps[k] = { &line, tapDelay, tapGain };

                            if (k > 0)
                                reference.readAddScaled (expected, tapDelay, tapGain);
                        }

                        sumOutputTaps (out, taps, 19);
                        break;
                    }

                    default:
                        // in place
                        std::memcpy (out, in, sizeof (in));
                        line.processAllpass (out, out);
                        reference.processAllpass (expected, in, g, false);
                        break;
                }

                ASSERT_TRUE (sameBits (out, expected)) << "capacity " << capacity << " start " << start
                                                       << " delay " << delay << " op " << op;
                ASSERT_EQ (line.getWriteIndex(), reference.writeIndex);
                ASSERT_EQ (line.getReadIndex(), reference.readIndex);
            }
        }
    }
}

TEST (DelayLineReference, ModulatedReadEqualsPerSampleCubicReadsAtEveryStartPosition)
{
    std::mt19937 rng (12);
    constexpr int32_t capacity = 128;

    for (int32_t start = 0; start < capacity; ++start)
    {
        PlacedLine<DelayLine> line (capacity);
        line.setLength (start);
        line.clear();
        line.placeWriteAt (start);
        std::uniform_real_distribution<float> delay (1.0f, (float) (capacity - 35));
        int32_t position = (int32_t) (delay (rng) * 65536.0f);

        for (int b = 0; b < 48; ++b)
        {
            float in[32], out[32], expected[32];
            randomBlock (rng, in);
            line.writeBlock (in);

            // steady whole-sample delays as well as fast glides
            const float target = b % 3 == 0 ? (float) (position >> 16) + 0.25f : delay (rng);
            const int32_t step = ((int32_t) (target * 65536.0f) - position) / 32;
            randomBlock (rng, out);
            std::memcpy (expected, out, sizeof (out));

            int32_t p = position;
            for (int j = 0; j < 32; ++j, p += step)
                expected[j] += 0.7f * line.readCubic (line.getWriteIndex() - 32 + j - (p >> 16),
                                                      (float) (p & 0xffff) / 65536.0f);

            position = line.readModulatedAdd (out, position, target, 0.7f);
            ASSERT_EQ (position, p);
            ASSERT_TRUE (sameBits (out, expected)) << "start " << start << " block " << b;
        }
    }
}

TEST (DelayLineReference, ModulatedAllpassEqualsThePerSampleFormAtEveryStartPosition)
{
    std::mt19937 rng (13);
    constexpr int32_t capacity = 256;

    for (int32_t start = 0; start < capacity; ++start)
    {
        // short lines (reads inside the block), long ones (reads near the oldest
        // sample) and depths from none to past the limit
        const int32_t length = (int32_t) (rng() % (unsigned) capacity);
        const int32_t depth = (int32_t) (rng() % 80);
        PlacedLine<ModulatedAllpass> allpass (capacity);
        allpass.setSampleRate (8000.0f);
        allpass.setModulation (depth, start % 2 == 0 ? 0.3f : 40.0f);
        allpass.coefficient = 0.6f;
        allpass.setLength (start);
        allpass.reset ((float) (start % 7) / 7.0f);
        allpass.placeWriteAt (start);
        allpass.setLength (length);
        ReferenceLine reference (capacity, start, length);

        for (int b = 0; b < 48; ++b)
        {
            float in[32], out[32], expected[32];
            randomBlock (rng, in);
            allpass.process (out, in);

            // the ramp the block used, from the offset it ended on
            const int32_t step = allpass.offsetIncrement;
            reference.processModulated (expected, in, 0.6f, allpass.currentOffset - 32 * step, step);
            ASSERT_TRUE (sameBits (out, expected)) << "start " << start << " length " << length
                                                   << " depth " << depth << " block " << b;
            ASSERT_EQ (allpass.getWriteIndex(), reference.writeIndex);
        }
    }
}
