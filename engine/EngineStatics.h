#pragma once

#include "engine/AudioBlock.h"

#include <cstdint>

/** Builds the process-wide engine tables (read-only once built): the anti-denormal
    noise block and the balance table. Runs by itself when the program starts; calling it again does
    nothing. Any thread; allocates nothing. */
void initEngineStatics() noexcept;

/** White noise of amplitude up to 1e-10, added to every host input block so that
    recursive filters and delay networks never decay into denormals: the first 32
    values of a new NoiseGenerator, scaled. Read-only. */
const AudioBlock& getAntiDenormalNoise() noexcept;

/** The engine's noise generator, a linear congruence: each engine owns one, so what
    one engine draws never changes another's sequence. The state starts at 1. One
    thread at a time (the owner's audio thread). */
struct NoiseGenerator
{
    uint32_t state = 1u;

    /** The next value, in [-1, 1). */
    float next() noexcept
    {
        state = state * 1103515245u + 12345u;
        return (float) (state & 0x3fffffffu) / 536870912.0f - 1.0f;
    }
};

/** Rows in the balance table: positions 0, 1/128, ... 1. */
constexpr int kBalanceTableSize = 129;

/** The balance law: left and right gains for a position 0 (left) .. 1 (right),
    interpolated between the 129 table rows: (1.414214, 0) at 0, (1, 1) at 0.5,
    (0, 1.414214) at 1. Positions outside 0..1 are clamped. Pure, any thread. */
void balanceGains (float position, float& leftGain, float& rightGain) noexcept;
