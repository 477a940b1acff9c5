#pragma once

#include "engine/AudioBlock.h"

#include <cstdint>

/** Builds the process-wide engine tables: the anti-denormal noise block and the
    balance table. Runs by itself when the program starts; calling it again does
    nothing. Any thread; allocates nothing. */
void initEngineStatics() noexcept;

/** White noise of amplitude up to 1e-10, added to every host input block so that
    recursive filters and delay networks never decay into denormals. Read-only. */
const AudioBlock& getAntiDenormalNoise() noexcept;

/** One step of the engine's shared noise generator: a value in [-1, 1).
    The state starts at 1 and is never reseeded; audio thread. */
float nextNoiseValue() noexcept;

/** The generator's state, for reproducible tests. */
uint32_t getNoiseGeneratorState() noexcept;
void setNoiseGeneratorState (uint32_t newState) noexcept;

/** Rows in the balance table: positions 0, 1/128, ... 1. */
constexpr int kBalanceTableSize = 129;

/** The balance law: left and right gains for a position 0 (left) .. 1 (right),
    interpolated between the 129 table rows: (1.414214, 0) at 0, (1, 1) at 0.5,
    (0, 1.414214) at 1. Positions outside 0..1 are clamped. Pure, any thread. */
void balanceGains (float position, float& leftGain, float& rightGain) noexcept;
