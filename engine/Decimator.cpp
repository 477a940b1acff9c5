#include "engine/Decimator.h"

#include <cstring>

namespace
{
    // Half of each symmetric anti-alias FIR, outermost tap first: coefficient k
    // multiplies taps k and N - 1 - k. Both pass to about 18 kHz and are about
    // -31 dB at 24 kHz at their design rates.
    constexpr int halfTaps2x = 12;   // N = 24
    constexpr float fir2x[halfTaps2x] = {
        -0.0187299997f, -0.0031490149f, 0.0174518004f, 0.0144873299f, -0.0321813785f, -0.0165504906f,
        0.0404154882f, 0.0360760018f, -0.0702800006f, -0.0729678124f, 0.158350706f, 0.435319394f
    };

    constexpr int halfTaps4x = 32;   // N = 64
    constexpr float fir4x[halfTaps4x] = {
        -0.00107292319f, 0.0282201841f, -0.096933648f, 0.155695826f, -0.175795376f, 0.172210187f,
        -0.142937198f, 0.118501328f, -0.0993257463f, 0.0705786869f, -0.0651437119f, 0.0500169247f,
        -0.0343113467f, 0.0423484966f, -0.0205603261f, 0.0225820895f, -0.0286872853f, 0.00244127144f,
        -0.0267601684f, 0.0122266682f, 0.00261362782f, 0.0332330093f, 0.0130276131f, 0.0110717444f,
        -0.0276119336f, -0.0384209156f, -0.0481393225f, -0.0122966208f, 0.0415396467f, 0.120765358f,
        0.188838288f, 0.231995195f
    };

    // The pre-filters sit at 24 kHz at their design rates; the factor-4 FIR lets
    // through energy far above that (gain above 1 near 80 kHz), which they remove first.
    constexpr float preFilterCornerHz = 24000.0f;

    /** The symmetric FIR of one decimation, evaluated at every factor-th position of
        work: out[i] = sum over k of fir[k] x (work[f i + k] + work[f i + history - k]),
        summed from k = 0 up as the scalar form does. work is first split into its f
        phases, so each term is a contiguous run across i and the loop over the
        outputs vectorises. */
    template <int factor, int halfTaps, int history>
    void foldedFir (float* out, const float* work, const float (&fir)[halfTaps]) noexcept
    {
        constexpr int used = factor * 31 + history + 1;     // work[0 .. used - 1] is read
        static_assert (used % factor == 0, "the phases split the samples read evenly");
        constexpr int phaseLength = used / factor;
        float phases[factor][phaseLength];

        for (int j = 0; j < phaseLength; ++j)
            for (int p = 0; p < factor; ++p)
                phases[p][j] = work[factor * j + p];

        // sixteen outputs at a time: their sums stay in four vector registers. k runs
        // as q x factor + p, so each phase's run starts at a constant offset.
        static_assert (halfTaps % factor == 0, "whole groups of taps");

        // where each phase's two runs start, for q = 0
        const float* newerStart[factor];
        const float* olderStart[factor];

        for (int p = 0; p < factor; ++p)
        {
            newerStart[p] = phases[p];
            olderStart[p] = phases[(history - p) % factor] + (history - p) / factor;
        }

        for (int i = 0; i < 32; i += 16)
        {
            float sum[16] = {};

            for (int q = 0; q < halfTaps / factor; ++q)
            {
                for (int p = 0; p < factor; ++p)
                {
                    const float c = fir[q * factor + p];
                    const float* newer = newerStart[p] + q + i;
                    const float* older = olderStart[p] - q + i;

                    for (int j = 0; j < 16; ++j)
                        sum[j] += c * (newer[j] + older[j]);
                }
            }

            std::memcpy (out + i, sum, sizeof (sum));
        }
    }

    /** The pre-filters of a stereo pair side by side over factor x 32 new frames,
        into each channel's work behind its history. */
    template <int factor, int history>
    void preFilterStereo (Biquad& leftFilter, Biquad& rightFilter, float* leftWork, float* rightWork,
                          const float* leftIn, const float* rightIn) noexcept
    {
        for (int b = 0; b < factor; ++b)
            Biquad::processPair (leftFilter, leftWork + history + 32 * b, leftIn + 32 * b,
                                 rightFilter, rightWork + history + 32 * b, rightIn + 32 * b);
    }
}

Decimator::Decimator() noexcept
{
    preFilter4x.sampleRate = 176400.0f;
    preFilter4x.designLowPass (prewarpHz (preFilterCornerHz, 176400.0f), 1.42f);

    preFilter2x.sampleRate = 88200.0f;
    preFilter2x.designLowPass (prewarpHz (preFilterCornerHz, 88200.0f), 1.2f);

    reset();
}

void Decimator::reset() noexcept
{
    std::memset (work, 0, sizeof (work));
    preFilter4x.resetState();
    preFilter2x.resetState();
}

void Decimator::decimate2x (float* out, const float* in) noexcept
{
    // pre-filter the new frames behind the history
    for (int b = 0; b < 2; ++b)
        preFilter2x.process (work + historyLength2x + 32 * b, in + 32 * b);

    finish2x (out);
}

void Decimator::decimate2xTo16 (float* out, const float* in) noexcept
{
    preFilter2x.process (work + historyLength2x, in);

    // the folded FIR at positions 0, 2, .. 30, taps summed in the order of decimate2x
    for (int i = 0; i < 16; ++i)
    {
        float sum = 0.0f;

        for (int k = 0; k < halfTaps2x; ++k)
            sum += fir2x[k] * (work[2 * i + k] + work[2 * i + historyLength2x - k]);

        out[i] = sum;
    }

    std::memmove (work, work + 32, sizeof (float) * (size_t) historyLength2x);
}

void Decimator::decimate4x (float* out, const float* in) noexcept
{
    for (int b = 0; b < 4; ++b)
        preFilter4x.process (work + historyLength4x + 32 * b, in + 32 * b);

    finish4x (out);
}

void Decimator::decimateStereo2x (Decimator& left, Decimator& right, float* leftOut, float* rightOut,
                                  const float* leftIn, const float* rightIn) noexcept
{
    preFilterStereo<2, historyLength2x> (left.preFilter2x, right.preFilter2x, left.work, right.work, leftIn, rightIn);
    left.finish2x (leftOut);
    right.finish2x (rightOut);
}

void Decimator::decimateStereo4x (Decimator& left, Decimator& right, float* leftOut, float* rightOut,
                                  const float* leftIn, const float* rightIn) noexcept
{
    preFilterStereo<4, historyLength4x> (left.preFilter4x, right.preFilter4x, left.work, right.work, leftIn, rightIn);
    left.finish4x (leftOut);
    right.finish4x (rightOut);
}

void Decimator::finish2x (float* out) noexcept
{
    // FIR at every second position, folded by symmetry
    foldedFir<2, halfTaps2x, historyLength2x> (out, work, fir2x);

    // the newest filtered samples become the history
    std::memmove (work, work + 64, sizeof (float) * (size_t) historyLength2x);
}

void Decimator::finish4x (float* out) noexcept
{
    foldedFir<4, halfTaps4x, historyLength4x> (out, work, fir4x);
    std::memmove (work, work + 128, sizeof (float) * (size_t) historyLength4x);
}
