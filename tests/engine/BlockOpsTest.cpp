/*
 * Checks the engine's small building blocks against plain scalar arithmetic or worked values:
 * block operations, noise fill, balance gains, aligned allocation, smoothing, gain ramps and the
 * peak meter. Random input comes from generators with fixed seeds created inside each test, so one
 * test's draws don't shift another's. Results are compared exactly where the block code has to
 * round as the formula does, and within a tolerance where summing order or rounded literals allow
 * a difference.
 */
#include "engine/AlignedMemory.h"
#include "engine/BlockOps.h"
#include "engine/EngineStatics.h"
#include "engine/GainRamp.h"
#include "engine/PeakMeter.h"
#include "engine/SmoothedValue.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
    AudioBlock randomBlock (std::mt19937& rng)
    {
        std::uniform_real_distribution<float> dist (-2.0f, 2.0f);
        AudioBlock b;

        for (auto& s : b.samples)
            s = dist (rng);

        return b;
    }

    // Pairs one block call with the formula it has to match on each sample. Both see the same
    // inputs, so a new operation needs only a new row in the table.
    struct BlockOpCase
    {
        const char* name;
        std::function<void (AudioBlock&, const AudioBlock&, const AudioBlock&)> run;   // dest starts as a
        std::function<float (float, float)> scalar;                                     // (a[i], b[i])
    };

    constexpr float gain = 0.37f;
}

TEST (BlockOps, EveryOperationEqualsItsScalarFormulaAlsoInPlace)
{
    // The aliasing rows depend on the destination starting as a copy of a. In mixOnB it is also
    // the second source, so the expected value is a + a * gain. The addScaledSubtract formula
    // isn't shortened to b * gain, because the rounding of the first sum is part of the expected
    // result.
    const BlockOpCase cases[] = {
        { "scale",      [] (AudioBlock& d, const AudioBlock&, const AudioBlock&)   { scaleBlock (d.data(), gain); },                   [] (float a, float)   { return a * gain; } },
        { "multiply",   [] (AudioBlock& d, const AudioBlock&, const AudioBlock& b) { multiplyBlock (d.data(), b.data()); },            [] (float a, float b) { return a * b; } },
        { "subtract",   [] (AudioBlock& d, const AudioBlock&, const AudioBlock& b) { subtractBlock (d.data(), b.data()); },            [] (float a, float b) { return a - b; } },
        { "add",        [] (AudioBlock& d, const AudioBlock&, const AudioBlock& b) { addBlock (d.data(), b.data()); },                 [] (float a, float b) { return a + b; } },
        { "addScaled",  [] (AudioBlock& d, const AudioBlock&, const AudioBlock& b) { addScaledBlock (d.data(), b.data(), gain); },     [] (float a, float b) { return a + b * gain; } },
        { "mixInPlace", [] (AudioBlock& d, const AudioBlock&, const AudioBlock& b) { mixBlock (d.data(), d.data(), b.data(), gain); }, [] (float a, float b) { return a + b * gain; } },
        { "mixOnB",     [] (AudioBlock& d, const AudioBlock& a, const AudioBlock&) { mixBlock (d.data(), a.data(), d.data(), gain); }, [] (float a, float)   { return a + a * gain; } },
        { "mix",        [] (AudioBlock& d, const AudioBlock& a, const AudioBlock& b) { mixBlock (d.data(), a.data(), b.data(), gain); }, [] (float a, float b) { return a + b * gain; } },
        { "copyScaled", [] (AudioBlock& d, const AudioBlock&, const AudioBlock& b) { copyScaledBlock (d.data(), b.data(), gain); },    [] (float, float b)   { return b * gain; } },
        { "sum",        [] (AudioBlock& d, const AudioBlock& a, const AudioBlock& b) { sumBlocks (d.data(), a.data(), b.data()); },    [] (float a, float b) { return a + b; } },
        { "sumInPlace", [] (AudioBlock& d, const AudioBlock&, const AudioBlock& b) { sumBlocks (d.data(), d.data(), b.data()); },      [] (float a, float b) { return a + b; } },
        { "addScaledSubtract", [] (AudioBlock& d, const AudioBlock& a, const AudioBlock& b) { addScaledSubtractBlock (d.data(), b.data(), gain, a.data()); },
                               [] (float a, float b) { return (a + b * gain) - a; } },
    };

    std::mt19937 rng (7);

    for (const auto& c : cases)
    {
        const AudioBlock a = randomBlock (rng);
        const AudioBlock b = randomBlock (rng);
        // A copy, so that in-place operations overwrite d while a stays intact for the formula
        // below.
        AudioBlock d = a;
        c.run (d, a, b);

        for (int i = 0; i < kBlockSize; ++i)
            EXPECT_EQ (d[i], c.scalar (a[i], b[i])) << c.name << " sample " << i;
    }
}

TEST (BlockOps, EnergyAndPeak)
{
    std::mt19937 rng (11);
    const AudioBlock a = randomBlock (rng);
    double energy = 0.0;
    float peak = 0.0f;

    for (float s : a.samples)
    {
        energy += (double) s * (double) s;
        peak = std::max (peak, std::fabs (s));
    }

    // The sum may differ slightly from the double reference, hence a tolerance relative to the
    // energy. The peak only selects a magnitude, without rounding, so it has to match exactly.
    EXPECT_NEAR (blockEnergy (a.data()), energy, 1.0e-5 * energy);
    EXPECT_EQ (blockPeak (a.data()), peak);

    // Samples run from -0.1 to -3.2, so a maximum taken without the absolute value would miss the
    // peak. 3.2f is exact here, since 0.1f * 32 only changes the exponent.
    AudioBlock negative;
    for (int i = 0; i < kBlockSize; ++i)
        negative[i] = -0.1f * (float) (i + 1);

    EXPECT_EQ (blockPeak (negative.data()), 3.2f);
    EXPECT_EQ (blockPeak (AudioBlock().data()), 0.0f);

    // The NaN replaces -0.6 ahead of the largest sample at index 31. It must neither become the
    // peak nor hide the samples after it.
    negative[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (blockPeak (negative.data()), 3.2f);
}

TEST (BlockOps, PeakAndFinitenessOfSpecialBlocks)
{
    // The vector peak and its portable twin agree bit for bit, also on NaNs,
    // infinities, signed zeros and denormals; isBlockFinite and finiteOrZero see
    // every non-finite sample.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = { 0.0f, -0.0f, nan, -nan, inf, -inf, 1.0e-40f, -1.0e-40f, 3.4e38f, -1.0f };
    std::mt19937 rng (29);
    // One range serves both the odds and the index into specials, so it has to match the array's
    // ten entries.
    std::uniform_int_distribution<int> pick (0, 9);

    for (int trial = 0; trial < 200; ++trial)
    {
        AudioBlock block = randomBlock (rng);
        bool finite = true;

        for (int i = 0; i < kBlockSize; ++i)
        {
            // Replaces about three samples in ten, and four of the ten specials are non-finite. A
            // block therefore stays finite with a chance of 0.88^32, about 1.7 %, or some three
            // blocks in 200; higher odds would leave the finite case almost untried.
            if (pick (rng) < 3)
            {
                block[i] = specials[pick (rng)];
                finite = finite && std::isfinite (block[i]);
            }

            EXPECT_EQ (finiteOrZero (block[i]), std::isfinite (block[i]) ? block[i] : 0.0f);
        }

        const float vector = blockPeak (block.data()), portable = blockPeakPortable (block.data());
        // Compares bytes because == would call a NaN unequal to itself and 0.0 equal to -0.0.
        EXPECT_EQ (std::memcmp (&vector, &portable, sizeof (float)), 0) << vector << " " << portable;
        EXPECT_EQ (isBlockFinite (block.data()), finite);
    }
}

TEST (EngineStatics, NoiseGeneratorFillAndAntiDenormalBlock)
{
    // The noise block holds the generator's first 32 values from state 1, at 1e-10.
    uint32_t state = 1;
    const AudioBlock& noise = getAntiDenormalNoise();

    for (int i = 0; i < kBlockSize; ++i)
    {
        // The state advances before it is used, and unsigned overflow wraps modulo 2^32. From
        // state 1 the low 30 bits are 29785766, which gives about -0.9445 before the 1e-10
        // scaling.
        state = state * 1103515245u + 12345u;
        const float value = (float) (state & 0x3fffffffu) / 536870912.0f - 1.0f;
        EXPECT_EQ (noise[i], value * 1.0e-10f);
        EXPECT_LE (std::fabs (noise[i]), 1.0e-10f);
    }

    EXPECT_GT (blockPeak (noise.data()), 0.0f);

    // Generators are independent: a second one repeats the first one's sequence.
    NoiseGenerator generator, other;
    AudioBlock first, second;
    first.fill (2, &generator);
    // Continues the same generator, so this block has to differ from the first.
    second.fill (2, &generator);
    EXPECT_NE (first[0], second[0]);

    AudioBlock again;
    again.fill (2, &other);

    for (int i = 0; i < kBlockSize; ++i)
    {
        EXPECT_EQ (again[i], first[i]);
        EXPECT_GE (first[i], -1.0f);
        EXPECT_LT (first[i], 1.0f);
    }

    AudioBlock ones, zeros;
    ones.fill (1);
    // Starts from ones, so the fill below has to write the zeros itself.
    zeros = ones;
    zeros.fill (7);

    for (int i = 0; i < kBlockSize; ++i)
    {
        EXPECT_EQ (ones[i], 1.0f);
        EXPECT_EQ (zeros[i], 0.0f);
    }
}

TEST (EngineStatics, BalanceLaw)
{
    // At the table points the squares of both gains add up to 2: position 0.25 gives 1.75 + 0.25.
    // Above the middle the left gain is (127 - 128 * position) / 64, so 65/128 gives 62/64 =
    // 0.96875 and 127/128 already reaches 0.
    struct { float position, left, right; } cases[] = {
        { 0.0f,          1.414214f, 0.0f },
        { 1.0f / 128.0f, 1.414127f, 0.015625f },
        { 0.25f,         1.322876f, 0.5f },
        { 0.5f,          1.0f,      1.0f },
        { 65.0f / 128.0f, 0.96875f, 1.030303f },
        { 0.75f,         0.484375f, 1.328676f },
        { 127.0f / 128.0f, 0.0f,    1.414214f },
        { 1.0f,          0.0f,      1.414214f },
        { -3.0f,         1.414214f, 0.0f },         // clamped
        { 4.0f,          0.0f,      1.414214f },
        { 0.5f + 0.5f / 128.0f, 0.5f * (1.0f + 0.96875f), 0.5f * (1.0f + 1.030303f) },  // interpolated
    };

    for (const auto& c : cases)
    {
        // -1 is no valid gain, so an output left unwritten fails.
        float left = -1.0f, right = -1.0f;
        balanceGains (c.position, left, right);
        EXPECT_NEAR (left, c.left, 1.0e-6f) << c.position;
        EXPECT_NEAR (right, c.right, 1.0e-6f) << c.position;
    }
}

TEST (AlignedMemory, AlignsEveryRequestAndRefusesBadAlignments)
{
    for (size_t alignment : { 1u, 2u, 4u, 8u, 16u, 64u, 4096u })
        for (size_t bytes : { 0u, 1u, 3u, 100u, 65536u })
        {
            auto* p = static_cast<unsigned char*> (alignedMalloc (bytes, alignment));
            // Even a request for 0 bytes has to return a pointer. The assertion stops the test
            // before the loop could write through null.
            ASSERT_NE (p, nullptr);
            EXPECT_EQ ((uintptr_t) p % alignment, 0u);

            for (size_t i = 0; i < bytes; ++i)      // the whole request is writable (ASan)
                p[i] = (unsigned char) i;

            alignedFree (p);
        }

    EXPECT_EQ (alignedMalloc (16, 24), nullptr);
    EXPECT_EQ (alignedMalloc (16, 0), nullptr);
    // Adding 16 bytes of padding to this size would wrap round to 11, so the request has to be
    // refused and not served with a tiny block.
    EXPECT_EQ (alignedMalloc (SIZE_MAX - 4, 16), nullptr);
    alignedFree (nullptr);

    const AlignedFloatArray floats = allocateZeroedFloats (1000);
    ASSERT_NE (floats, nullptr);
    EXPECT_EQ ((uintptr_t) floats.get() % 16, 0u);

    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (floats[(size_t) i], 0.0f);
}

TEST (SmoothedValue, GlidesAndSnapsToZero)
{
    SmoothedValue v (1.0f, 0.0f);
    int steps = 0;

    // Shrinking by 0.92 per step alone would still leave about 6e-37 after 1000 steps, so reaching
    // exact zero within the limit shows the snap.
    while (v.next() != 0.0f && steps < 1000)
        ++steps;

    EXPECT_LT (steps, 1000);
    EXPECT_EQ (v.current, 0.0f);

    // 8 % of the way per step
    SmoothedValue w (0.0f, 1.0f);
    EXPECT_FLOAT_EQ (w.next(), 0.08f);
    EXPECT_FLOAT_EQ (w.next(), 0.08f + 0.92f * 0.08f);

    // a target inside the snap zone is never reached
    SmoothedValue tiny (0.0f, 5.0e-7f);
    // Each step would move only 4e-8 and is snapped back to 0, so nothing builds up.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (tiny.next(), 0.0f);
}

TEST (GainRamp, RampsFromThePreviousEndValue)
{
    GainRamp ramp;
    // The block starts at the old gain and ends one step short of the target, at 31/32; the target
    // itself is the next block's first sample.
    const AudioBlock& first = ramp.rampTo (1.0f);

    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_FLOAT_EQ (first[i], (float) i / 32.0f);

    EXPECT_NEAR (ramp.currentGain, 1.0f, 1.0e-6f);

    ramp.currentGain = 0.5f;
    const AudioBlock& flat = ramp.rampTo (0.5f);

    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_EQ (flat[i], 0.5f);

    ramp.reset();
    // Had the gain stayed at 0.5, sample 31 would be 0.5 / 32, about 0.0156.
    EXPECT_EQ (ramp.rampTo (0.0f)[31], 0.0f);
}

TEST (PeakMeter, KeepsTheLargestPeakUntilRead)
{
    PeakMeter meter;
    // The largest value comes second, so keeping just the first or the last would fail.
    meter.raise (0.25f);
    meter.raise (0.5f);
    meter.raise (0.125f);
    EXPECT_EQ (meter.get(), 0.5f);
    EXPECT_EQ (meter.readAndClear(), 0.5f);
    EXPECT_EQ (meter.readAndClear(), 0.0f);
}
