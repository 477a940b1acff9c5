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
    constexpr int history = historyLength2x;

    // pre-filter the new frames behind the history
    preFilter2x.process (work + history, in);
    preFilter2x.process (work + history + 32, in + 32);

    // FIR at every second position, folded by symmetry
    for (int i = 0; i < 32; ++i)
    {
        const float* x = work + 2 * i;
        float sum = 0.0f;

        for (int k = 0; k < halfTaps2x; ++k)
            sum += fir2x[k] * (x[k] + x[history - k]);

        out[i] = sum;
    }

    // the newest filtered samples become the history
    std::memmove (work, work + 64, sizeof (float) * (size_t) history);
}

void Decimator::decimate4x (float* out, const float* in) noexcept
{
    constexpr int history = historyLength4x;

    for (int b = 0; b < 4; ++b)
        preFilter4x.process (work + history + 32 * b, in + 32 * b);

    for (int i = 0; i < 32; ++i)
    {
        const float* x = work + 4 * i;
        float sum = 0.0f;

        for (int k = 0; k < halfTaps4x; ++k)
            sum += fir4x[k] * (x[k] + x[history - k]);

        out[i] = sum;
    }

    std::memmove (work, work + 128, sizeof (float) * (size_t) history);
}
