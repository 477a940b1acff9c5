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

    /** The blocks of one wet-filter pass: source into destination (the same blocks or
        not) and, for a block that only gathers, the decimation's pre-filter work on input. */
    struct WetFilterJob
    {
        const float* source[2];
        float* destination[2];
        const float* input[2];
        const DecimationStage::GatherPass* pass;
    };

    /** One section's difference equation, exactly as Biquad::process computes it. */
    struct SectionState
    {
        explicit SectionState (const Biquad& b) noexcept
            : c0 (b.b0), c1 (b.b1), c2 (b.b2), d1 (b.a1), d2 (b.a2), xa (b.x1), xb (b.x2), ya (b.y1), yb (b.y2) {}

        float next (float x) noexcept
        {
            const float y = c0 * x + c1 * xa + c2 * xb + d1 * ya + d2 * yb;
            xb = xa; xa = x;
            yb = ya; ya = y;
            return y;
        }

        void store (Biquad& b) const noexcept   { b.x1 = xa; b.x2 = xb; b.y1 = ya; b.y2 = yb; }

        const float c0, c1, c2, d1, d2;
        float xa, xb, ya, yb;
    };

    /** The tone filter's difference equation, exactly as FirstOrderFilter::process computes it. */
    struct ToneState
    {
        explicit ToneState (const FirstOrderFilter& f) noexcept : c0 (f.b0), c1 (f.b1), d1 (f.a1), xa (f.x1), ya (f.y1) {}

        float next (float x) noexcept
        {
            const float y = c0 * x + c1 * xa + d1 * ya;
            xa = x;
            ya = y;
            return y;
        }

        void store (FirstOrderFilter& f) const noexcept  { f.x1 = xa; f.y1 = ya; }

        const float c0, c1, d1;
        float xa, ya;
    };

    /** Tone filter and the active EQ sections of both sides in one pass: the six
        recursions are independent chains, so running them side by side keeps the
        processor busy where one section alone waits on its own feedback. The results
        equal running the filters one after the other. */
    template <bool band1, bool band2, bool gather>
    void filterWetChain (const WetFilterJob& job, FirstOrderFilter* tone, Biquad (&eq)[2][2]) noexcept
    {
        if (gather)
            Biquad::processPair (*job.pass->preFilters[0], job.pass->filtered[0], job.input[0],
                                 *job.pass->preFilters[1], job.pass->filtered[1], job.input[1]);

        float* left = job.destination[0];
        float* right = job.destination[1];
        ToneState toneL (tone[0]), toneR (tone[1]);
        SectionState b1L (eq[0][0]), b1R (eq[0][1]), b2L (eq[1][0]), b2R (eq[1][1]);

        for (int i = 0; i < kBlockSize; ++i)
        {
            float l = toneL.next (job.source[0][i]);
            float r = toneR.next (job.source[1][i]);

            if (band1) { l = b1L.next (l); r = b1R.next (r); }
            if (band2) { l = b2L.next (l); r = b2R.next (r); }

            left[i] = l;
            right[i] = r;
        }

        toneL.store (tone[0]);
        toneR.store (tone[1]);

        if (band1) { b1L.store (eq[0][0]); b1R.store (eq[0][1]); }
        if (band2) { b2L.store (eq[1][0]); b2R.store (eq[1][1]); }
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
    const WetFilterJob job { { source[0], source[1] }, { destination[0], destination[1] },
                             { input != nullptr ? input[0] : nullptr, input != nullptr ? input[1] : nullptr }, pass };

    // A unity section passes its block unchanged; it only needs the state it would have had.
    const bool band1 = ! (isUnity (eq[0][0]) && isUnity (eq[0][1]));
    const bool band2 = ! (isUnity (eq[1][0]) && isUnity (eq[1][1]));

    if (band1 && band2)  filterWetChain<true, true, gather> (job, tone, eq);
    else if (band1)      filterWetChain<true, false, gather> (job, tone, eq);
    else if (band2)      filterWetChain<false, true, gather> (job, tone, eq);
    else                 filterWetChain<false, false, gather> (job, tone, eq);

    for (int band = 0; band < 2; ++band)
    {
        if (band == 0 ? ! band1 : ! band2)
        {
            passThroughState (eq[band][0], job.destination[0]);
            passThroughState (eq[band][1], job.destination[1]);
        }
    }
}
