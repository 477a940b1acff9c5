#include "engine/WetFilterChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    // The fixed high-frequency shelf on the wet signal.
    constexpr float toneCornerHz = 2800.0f;
    constexpr float toneHighGain = 0.74f;

    // EQ Q values at (or beyond) the ends of the Q rows turn a band into a shelf or a cut.
    constexpr float shelfBelowQ = 0.20001f;
    constexpr float cutAboveQ = 19.99999f;
    constexpr float shelfQ = 0.7f;
    constexpr float cutDamping = 1.42f;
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

   #if defined (__SSE2__)
    // The left and right chains run in the two low lanes of one vector: each lane
    // computes the scalar difference equation with the same operations in the same
    // order, so the results are those of the filters run one by one. The upper two
    // lanes carry zeros.
    inline __m128 lanePair (float left, float right) noexcept   { return _mm_setr_ps (left, right, 0.0f, 0.0f); }
    inline float laneOf (__m128 v, int lane) noexcept           { float f[4]; _mm_storeu_ps (f, v); return f[lane]; }

    /** One section's difference equation for both sides, as Biquad::process computes it. */
    struct SectionPair
    {
        SectionPair (const Biquad& l, const Biquad& r) noexcept
            : c0 (lanePair (l.b0, r.b0)), c1 (lanePair (l.b1, r.b1)), c2 (lanePair (l.b2, r.b2)),
              d1 (lanePair (l.a1, r.a1)), d2 (lanePair (l.a2, r.a2)),
              xa (lanePair (l.x1, r.x1)), xb (lanePair (l.x2, r.x2)),
              ya (lanePair (l.y1, r.y1)), yb (lanePair (l.y2, r.y2)) {}

        __m128 next (__m128 x) noexcept
        {
            const __m128 y = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (c0, x), _mm_mul_ps (c1, xa)),
                                                                 _mm_mul_ps (c2, xb)),
                                                     _mm_mul_ps (d1, ya)),
                                         _mm_mul_ps (d2, yb));
            xb = xa; xa = x;
            yb = ya; ya = y;
            return y;
        }

        void store (Biquad& l, Biquad& r) const noexcept
        {
            l.x1 = laneOf (xa, 0); l.x2 = laneOf (xb, 0); l.y1 = laneOf (ya, 0); l.y2 = laneOf (yb, 0);
            r.x1 = laneOf (xa, 1); r.x2 = laneOf (xb, 1); r.y1 = laneOf (ya, 1); r.y2 = laneOf (yb, 1);
        }

        const __m128 c0, c1, c2, d1, d2;
        __m128 xa, xb, ya, yb;
    };

    inline __m128 pairAt (const float* pairs) noexcept
    {
        return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (pairs));
    }

    inline void storePair (float* pairs, __m128 v) noexcept
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (pairs), v);
    }

    /** Two 32-sample blocks as 32 (left, right) pairs. */
    inline void interleave (float* pairs, const float* left, const float* right) noexcept
    {
        for (int i = 0; i < kBlockSize; i += 4)
        {
            const __m128 l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
            _mm_storeu_ps (pairs + 2 * i, _mm_unpacklo_ps (l, r));
            _mm_storeu_ps (pairs + 2 * i + 4, _mm_unpackhi_ps (l, r));
        }
    }

    inline void deinterleave (float* left, float* right, const float* pairs) noexcept
    {
        for (int i = 0; i < kBlockSize; i += 4)
        {
            const __m128 a = _mm_loadu_ps (pairs + 2 * i), b = _mm_loadu_ps (pairs + 2 * i + 4);
            _mm_storeu_ps (left + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (right + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        }
    }

    /** A coefficient of the left and the right filter, repeated for two pairs. */
    inline __m128 twoPairs (float left, float right) noexcept   { return _mm_setr_ps (left, right, left, right); }

    /** The input terms of a section over 32 interleaved pairs, 4-wide: u = b0 x + b1 x1 + b2 x2,
        where x holds the two older pairs (x2, then x1) before the block's pairs. */
    inline void sectionInputTerms (float* u, const float* x, const Biquad& l, const Biquad& r) noexcept
    {
        const __m128 c0 = twoPairs (l.b0, r.b0), c1 = twoPairs (l.b1, r.b1), c2 = twoPairs (l.b2, r.b2);

        for (int k = 0; k < 2 * kBlockSize; k += 4)
            _mm_storeu_ps (u + k, _mm_add_ps (_mm_add_ps (_mm_mul_ps (c0, _mm_loadu_ps (x + 4 + k)),
                                                          _mm_mul_ps (c1, _mm_loadu_ps (x + 2 + k))),
                                              _mm_mul_ps (c2, _mm_loadu_ps (x + k))));
    }

    /** The tone filter's input terms likewise: u = b0 x + b1 x1, x1 being the pair before the block's. */
    inline void toneInputTerms (float* u, const float* x, const FirstOrderFilter& l, const FirstOrderFilter& r) noexcept
    {
        const __m128 c0 = twoPairs (l.b0, r.b0), c1 = twoPairs (l.b1, r.b1);

        for (int k = 0; k < 2 * kBlockSize; k += 4)
            _mm_storeu_ps (u + k, _mm_add_ps (_mm_mul_ps (c0, _mm_loadu_ps (x + 2 + k)),
                                              _mm_mul_ps (c1, _mm_loadu_ps (x + k))));
    }

    /** Tone filter and the active EQ sections of both sides in one pass; the three
        recursions of a side are independent chains across samples, so they overlap.
        With gather, the decimation's pre-filters run on the input in the same loop.
        The input terms of the first filter of each chain are formed beforehand for
        the whole block; every output is still summed in the scalar order
        b0 x + b1 x1 (+ b2 x2) + a1 y1 (+ a2 y2). */
    template <bool band1, bool band2, bool gather>
    void filterWetChain (const WetFilterJob& job, FirstOrderFilter* tone, Biquad (&eq)[2][2]) noexcept
    {
        const DecimationStage::GatherPass* const pass = job.pass;

        // tone: input pairs after the last input pair, then the input terms
        alignas (16) float toneIn[2 + 2 * kBlockSize];
        alignas (16) float toneTerms[2 * kBlockSize];
        alignas (16) float out[2 * kBlockSize];
        toneIn[0] = tone[0].x1;
        toneIn[1] = tone[1].x1;
        interleave (toneIn + 2, job.source[0], job.source[1]);
        toneInputTerms (toneTerms, toneIn, tone[0], tone[1]);

        // pre-filter: the two older input pairs, the block, then the input terms
        alignas (16) float preIn[4 + 2 * kBlockSize];
        alignas (16) float preTerms[2 * kBlockSize];
        alignas (16) float preOut[2 * kBlockSize];
        Biquad& preL = gather ? *pass->preFilters[0] : eq[0][0];
        Biquad& preR = gather ? *pass->preFilters[1] : eq[0][1];

        if (gather)
        {
            preIn[0] = preL.x2; preIn[1] = preR.x2;
            preIn[2] = preL.x1; preIn[3] = preR.x1;
            interleave (preIn + 4, job.input[0], job.input[1]);
            sectionInputTerms (preTerms, preIn, preL, preR);
        }

        const __m128 toneD1 = lanePair (tone[0].a1, tone[1].a1);
        __m128 toneY = lanePair (tone[0].y1, tone[1].y1);
        const __m128 preD1 = lanePair (preL.a1, preR.a1), preD2 = lanePair (preL.a2, preR.a2);
        __m128 preYa = lanePair (preL.y1, preR.y1), preYb = lanePair (preL.y2, preR.y2);
        SectionPair s1 (eq[0][0], eq[0][1]), s2 (eq[1][0], eq[1][1]);

        for (int i = 0; i < kBlockSize; ++i)
        {
            if (gather)
            {
                const __m128 x = _mm_add_ps (_mm_add_ps (pairAt (preTerms + 2 * i), _mm_mul_ps (preD1, preYa)),
                                             _mm_mul_ps (preD2, preYb));
                preYb = preYa;
                preYa = x;
                storePair (preOut + 2 * i, x);
            }

            toneY = _mm_add_ps (pairAt (toneTerms + 2 * i), _mm_mul_ps (toneD1, toneY));
            __m128 y = toneY;

            if (band1) y = s1.next (y);
            if (band2) y = s2.next (y);

            storePair (out + 2 * i, y);
        }

        deinterleave (job.destination[0], job.destination[1], out);

        constexpr int last = 2 * kBlockSize;
        tone[0].x1 = toneIn[last];
        tone[1].x1 = toneIn[last + 1];
        tone[0].y1 = laneOf (toneY, 0);
        tone[1].y1 = laneOf (toneY, 1);

        if (band1) s1.store (eq[0][0], eq[0][1]);
        if (band2) s2.store (eq[1][0], eq[1][1]);

        if (gather)
        {
            deinterleave (pass->filtered[0], pass->filtered[1], preOut);
            preL.x1 = preIn[last + 2]; preR.x1 = preIn[last + 3];
            preL.x2 = preIn[last];     preR.x2 = preIn[last + 1];
            preL.y1 = laneOf (preYa, 0); preR.y1 = laneOf (preYa, 1);
            preL.y2 = laneOf (preYb, 0); preR.y2 = laneOf (preYb, 1);
        }
    }
   #else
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
   #endif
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
    Biquad& left = eq[band][0];

    if (! on)
        left.setUnity();
    else if (q < shelfBelowQ)
        band == 0 ? left.designLowShelf (gainDb, frequencyHz, shelfQ, shelfQ)
                  : left.designHighShelf (gainDb, frequencyHz, shelfQ, shelfQ);
    else if (q <= cutAboveQ)
        left.designPeak (gainDb, frequencyHz, q);
    else
        band == 0 ? left.designHighPass (frequencyHz, cutDamping)
                  : left.designLowPass (frequencyHz, cutDamping);

    eq[band][1].copyCoefficients (left);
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
