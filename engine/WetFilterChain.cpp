#include "engine/WetFilterChain.h"

#include "engine/EqBand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // The fixed high-frequency shelf on the wet signal.
    constexpr float toneCornerHz = 2800.0f;
    constexpr float toneHighGain = 0.74f;

    // EQ Q values at (or beyond) the ends of the Q rows turn a band into a shelf or a cut.
    constexpr float shelfBelowQ = 0.20001f;
    constexpr float cutAboveQ = 19.99999f;
}

namespace
{
    bool isUnity (const Biquad& b) noexcept
    {
        return b.b0 == 1.0f && b.b1 == 0.0f && b.b2 == 0.0f && b.a1 == 0.0f && b.a2 == 0.0f;
    }

    /** The state a unity section would hold after passing this block unchanged. */
    void passThroughState (Biquad& b, const float* block) noexcept
    {
        b.x1 = b.y1 = block[kBlockSize - 1];
        b.x2 = b.y2 = block[kBlockSize - 2];
    }
}

//==============================================================================
WetFilterChain::WetFilterChain() noexcept
{
    for (auto& band : eq)
        for (auto& section : band)
        {
            section.resetState();
            section.setUnity();
        }
}

void WetFilterChain::prepare (float sampleRate) noexcept
{
    for (auto& band : eq)
        for (auto& section : band)
            section.sampleRate = sampleRate;

    tone[0].sampleRate = sampleRate;
    tone[0].designHighShelf (toneCornerHz, toneHighGain);
    tone[1].copyCoefficients (tone[0]);
}

void WetFilterChain::resetState() noexcept
{
    for (auto& band : eq)
        for (auto& section : band)
            section.resetState();

    for (auto& t : tone)
        t.resetState();
}

void WetFilterChain::designEqBand (int32_t band, bool on, float gainDb, float frequencyHz, float q) noexcept
{
    EqBandDesigner { eq, { shelfBelowQ, cutAboveQ } } (band, on, gainDb, frequencyHz, q);
}

void WetFilterChain::process (const float* const* source, float* const* destination) noexcept
{
    run<false> (source, destination, nullptr, nullptr);
}

void WetFilterChain::process (const float* const* source, float* const* destination, const float* const* input,
                              const DecimationStage::GatherPass& pass) noexcept
{
    run<true> (source, destination, input, &pass);
}

template <bool gather>
void WetFilterChain::run (const float* const* source, float* const* destination, const float* const* input,
                          const DecimationStage::GatherPass* pass) noexcept
{
    if (gather)
        Biquad::processPair (*pass->preFilters[0], pass->filtered[0], input[0],
                             *pass->preFilters[1], pass->filtered[1], input[1]);

    // Filter by filter, the two sides' recursions side by side in each; a unity EQ
    // section passes its block unchanged and only needs the state it would have had.
    FirstOrderFilter::processPair (tone[0], destination[0], source[0], tone[1], destination[1], source[1]);

    const bool band1 = ! (isUnity (eq[0][0]) && isUnity (eq[0][1]));
    const bool band2 = ! (isUnity (eq[1][0]) && isUnity (eq[1][1]));

    if (band1)
        Biquad::processPair (eq[0][0], destination[0], destination[0], eq[0][1], destination[1], destination[1]);

    if (band2)
        Biquad::processPair (eq[1][0], destination[0], destination[0], eq[1][1], destination[1], destination[1]);

    for (int band = 0; band < 2; ++band)
    {
        if (band == 0 ? ! band1 : ! band2)
        {
            passThroughState (eq[band][0], destination[0]);
            passThroughState (eq[band][1], destination[1]);
        }
    }
}
