#include "engine/EngineStatics.h"

#include "engine/BlockOps.h"

#include <cmath>

namespace
{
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
        NoiseGenerator generator;
        noiseBlock.fill (2, &generator);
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
