#include "engine/EngineStatics.h"
#include "engine/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
    // An LFO parked at a phase (no motion) to read one waveform value.
    float valueAt (int32_t type, uint32_t phase, float skew = 0.5f)
    {
        Lfo lfo;
        lfo.setup (type, 0.0f, skew);
        lfo.phase = phase;
        return lfo.next();
    }

    uint32_t phaseOf (double p) { return (uint32_t) (int32_t) (p * 2147483648.0); }
}

TEST (Lfo, IncrementAndHalfCycle)
{
    Lfo lfo;
    EXPECT_EQ (lfo.increment, 3116482);     // 1 Hz at 32 / 44100 s per call

    lfo.setPhase (0.0f);
    EXPECT_EQ (lfo.phase, 0x80008000u);
    EXPECT_NEAR (lfo.next(), 1.0f, 1.0e-4f);   // the triangle starts at its top

    float v = 0.0f;
    for (int i = 0; i < 689; ++i)
        v = lfo.next();

    EXPECT_NEAR (v, -1.0f, 0.01f);          // and reaches the bottom half a cycle later
    EXPECT_GT (lfo.next(), v);
}

TEST (Lfo, Waveforms)
{
    struct { int32_t type; double p; float value; } cases[] = {
        { Lfo::triangle, -1.0, 1.0f }, { Lfo::triangle, -0.5, 0.0f }, { Lfo::triangle, 0.0, -1.0f }, { Lfo::triangle, 0.5, 0.0f },
        { Lfo::square, -1.0, -1.0f }, { Lfo::square, -0.01, -1.0f }, { Lfo::square, 0.0, 1.0f }, { Lfo::square, 0.7, 1.0f },
        { Lfo::saw, -1.0, -1.0f }, { Lfo::saw, -0.25, -0.25f }, { Lfo::saw, 0.75, 0.75f },
        { Lfo::sine, 0.0, 0.0f }, { Lfo::sine, 0.5, std::sin (0.5f * 3.1415f) }, { Lfo::sine, -0.5, -std::sin (0.5f * 3.1415f) },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (valueAt (c.type, phaseOf (c.p)), c.value, 1.0e-5f) << "type " << c.type << " p " << c.p;

    // skewed triangle with skew 0.75: -1 at p = -1, peak 1 at p = 0.5, back to -1 at p = 1
    EXPECT_NEAR (valueAt (Lfo::skewedTriangle, phaseOf (-1.0), 0.75f), -1.0f, 1.0e-5f);
    EXPECT_NEAR (valueAt (Lfo::skewedTriangle, phaseOf (0.5), 0.75f), 1.0f, 1.0e-4f);
    EXPECT_NEAR (valueAt (Lfo::skewedTriangle, phaseOf (-0.25), 0.75f), 0.0f, 1.0e-5f);
    EXPECT_NEAR (valueAt (Lfo::skewedTriangle, 0x7fffffffu, 0.75f), -1.0f, 1.0e-4f);

    // the extreme skews stay finite
    for (float skew : { 0.0f, 1.0f })
        for (double p : { -1.0, 0.0, 0.999 })
            EXPECT_TRUE (std::isfinite (valueAt (Lfo::skewedTriangle, phaseOf (p), skew)));
}

TEST (Lfo, PhaseWrapsInUnsignedArithmetic)
{
    Lfo lfo;
    lfo.setup (Lfo::saw, 0.0f, 0.5f);
    lfo.increment = 0x20000000;
    lfo.phase = 0x70000000u;                // just below the top of the signed range

    EXPECT_NEAR (lfo.next(), 0.875f, 1.0e-6f);
    EXPECT_EQ (lfo.getSignedPhase(), (int32_t) 0x90000000u);     // wrapped to negative
    EXPECT_NEAR (lfo.next(), -0.875f, 1.0e-6f);

    // very high rates clamp the increment instead of overflowing the conversion
    lfo.setup (Lfo::triangle, 1.0e12f, 0.5f);
    EXPECT_EQ (lfo.increment, 2147483520);
    lfo.setup (Lfo::triangle, std::nanf (""), 0.5f);
    EXPECT_EQ (lfo.increment, 0);
}

TEST (Lfo, FrequencyFreeAndSynced)
{
    Lfo lfo;
    lfo.setSampleRate (48000.0f);
    lfo.setup (Lfo::square, 2.0f, 0.5f);

    // count sign changes of the square over 60 s of blocks
    int changes = 0;
    float previous = lfo.next();
    const int calls = (int) (60.0f * lfo.blockRate);

    for (int i = 0; i < calls; ++i)
    {
        const float v = lfo.next();
        changes += v != previous;
        previous = v;
    }

    EXPECT_NEAR (changes, 240, 1);          // 2 Hz: two changes per cycle

    const int32_t freeIncrement = lfo.increment;
    lfo.synced = true;
    lfo.tempo = 120.0f;
    lfo.note = 0.25f;                       // a quarter note at 120 BPM: 2 Hz
    lfo.updateIncrement();
    EXPECT_NEAR (lfo.increment, freeIncrement, 1);

    lfo.note = 0.0f;                        // no period: stands still
    lfo.updateIncrement();
    EXPECT_EQ (lfo.increment, 0);
}

TEST (Lfo, RandomDrawsOneValuePerHalfCycle)
{
    NoiseGenerator generator { 12345u };

    Lfo lfo;
    lfo.setup (Lfo::randomHold, 5.0f, 0.5f);
    lfo.setPhase (0.1f);
    lfo.noise = &generator;

    int draws = 0;
    float held = lfo.heldValue;
    uint32_t state = generator.state;
    const int calls = (int) (10.0f * lfo.blockRate);     // 10 s: 50 cycles

    for (int i = 0; i < calls; ++i)
    {
        const float v = lfo.next();

        if (generator.state != state)
        {
            ++draws;
            // the held value is the generator's next value
            const uint32_t expected = state * 1103515245u + 12345u;
            EXPECT_EQ (generator.state, expected);
            EXPECT_EQ (v, (float) (expected & 0x3fffffffu) / 536870912.0f - 1.0f);
            state = expected;
            held = v;
        }

        EXPECT_EQ (v, held);
    }

    EXPECT_NEAR (draws, 100, 1);
}
