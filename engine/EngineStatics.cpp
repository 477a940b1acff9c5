#include "engine/EngineStatics.h"

#include "engine/BlockOps.h"

#include <atomic>
#include <cmath>

namespace
{
    // One process-wide generator shared by AudioBlock::fill and the random LFO.
    // Only the audio thread advances it once the engine runs; the atomic keeps the
    // odd concurrent use free of data races (it is not meant to be reseeded).
    std::atomic<uint32_t> noiseState { 1u };

    AudioBlock noiseBlock;

    struct BalanceRow { float left, right; };
    BalanceRow balanceTable[kBalanceTableSize];

    // Table values are rounded to six decimals.
    float roundTo6 (double v) noexcept
    {
        return (float) (std::floor (v * 1.0e6 + 0.5) / 1.0e6);
    }

    void buildStatics() noexcept
    {
        // Anti-denormal noise: the generator's first 32 values from state 1, at -200 dB.
        noiseBlock.fill (2);
        scaleBlock (noiseBlock.data(), 1.0e-10f);

        // Balance law: right rises linearly to the centre, then left falls; the
        // other side keeps the power sum at 2. The halves are not mirror images
        // (the left column steps from 64/64 straight to 62/64 at row 65).
        for (int i = 0; i <= 64; ++i)
        {
            const double right = i / 64.0;
            balanceTable[i] = { roundTo6 (std::sqrt (2.0 - right * right)), roundTo6 (right) };
        }

        for (int i = 65; i <= 127; ++i)
        {
            const double left = (127 - i) / 64.0;
            balanceTable[i] = { roundTo6 (left), roundTo6 (std::sqrt (2.0 - left * left)) };
        }

        balanceTable[128] = balanceTable[127];
    }

    // Builds the tables when the program starts, before any engine object exists.
    const bool staticsBuiltAtStart = (initEngineStatics(), true);
}

void initEngineStatics() noexcept
{
    static const bool built = (buildStatics(), true);
    (void) built;
}

const AudioBlock& getAntiDenormalNoise() noexcept
{
    initEngineStatics();
    return noiseBlock;
}

float nextNoiseValue() noexcept
{
    const uint32_t state = noiseState.load (std::memory_order_relaxed) * 1103515245u + 12345u;
    noiseState.store (state, std::memory_order_relaxed);
    return (float) (state & 0x3fffffffu) / 536870912.0f - 1.0f;
}

uint32_t getNoiseGeneratorState() noexcept
{
    return noiseState.load (std::memory_order_relaxed);
}

void setNoiseGeneratorState (uint32_t newState) noexcept
{
    noiseState.store (newState, std::memory_order_relaxed);
}

void balanceGains (float position, float& leftGain, float& rightGain) noexcept
{
    initEngineStatics();

    // Clamp before the conversion to int (NaN lands on the left end).
    const float scaled = position > 0.0f ? (position < 1.0f ? 128.0f * position : 128.0f) : 0.0f;
    int i = (int) scaled;

    if (i > 127)
        i = 127;

    const float f = scaled - (float) i;
    leftGain  = balanceTable[i].left  * (1.0f - f) + balanceTable[i + 1].left  * f;
    rightGain = balanceTable[i].right * (1.0f - f) + balanceTable[i + 1].right * f;
}
