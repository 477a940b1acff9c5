#pragma once

#include "engine/AudioBlock.h"
#include "engine/BlockOps.h"

#include <cstring>

/*  The engine's per-block kernels at both ends of the audio path: the levelled
    input and the final mix. Written in groups (or whole-block passes) that the
    compiler vectorises, each summed in the order of the separate block operations
    it replaces. Audio thread; nothing allocates.
*/

/** Host channel plus the anti-denormal noise, times the input level: the same
    sums and products as adding the noise into a block and scaling it. A null
    channel is silence (0 + noise). A non-finite host sample counts as 0, and a
    level that carries a sample beyond the float range makes it 0, so nothing
    past this point ever sees a non-finite input. */
inline void levelInput (float* destination, const float* host, const float* noise, float gain) noexcept
{
    if (host == nullptr)
    {
        for (int i = 0; i < kBlockSize; i += 4)
        {
            float r[4];
            for (int j = 0; j < 4; ++j) r[j] = (0.0f + noise[i + j]) * gain;
            for (int j = 0; j < 4; ++j) destination[i + j] = r[j];
        }

        return;
    }

    alignas (16) float x[kBlockSize];

    for (int i = 0; i < kBlockSize; ++i)
        x[i] = finiteOrZero (host[i]);

    for (int i = 0; i < kBlockSize; ++i)
        x[i] = finiteOrZero ((x[i] + noise[i]) * gain);

    std::memcpy (destination, x, sizeof (x));
}

/** The gains of the final mix. Pan mix: out = ((wetL a + wetR b) + inL c) + inR d
    per side. Source mix: out = wet + inL c (+ inR d). */
struct MixGains
{
    float wetLeft[2], wetRight[2], dryLeft[2], dryRight[2];    // [to left, to right]
};

/** Wet gain (per sample), then the mix of both outputs in one pass, summed in
    the order of the separate scale and add-scaled passes. */
template <bool sourceMix, bool rightDry>
inline void mixOutputs (float* outLeft, float* outRight, const float* wetLeft, const float* wetRight,
                 const float* inLeft, const float* inRight, const float* wetGain, const MixGains& g) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float l[4], r[4];

        for (int j = 0; j < 4; ++j)
        {
            const float wl = wetLeft[i + j] * wetGain[i + j];
            const float wr = wetRight[i + j] * wetGain[i + j];

            if (sourceMix)
            {
                l[j] = wl + inLeft[i + j] * g.dryLeft[0];
                r[j] = wr + inLeft[i + j] * g.dryLeft[1];
            }
            else
            {
                l[j] = (wl * g.wetLeft[0] + wr * g.wetRight[0]) + inLeft[i + j] * g.dryLeft[0];
                r[j] = (wl * g.wetLeft[1] + wr * g.wetRight[1]) + inLeft[i + j] * g.dryLeft[1];
            }

            if (rightDry)
            {
                l[j] = l[j] + inRight[i + j] * g.dryRight[0];
                r[j] = r[j] + inRight[i + j] * g.dryRight[1];
            }
        }

        // an input near the float range can still overflow the sum: silence, never an infinity
        for (int j = 0; j < 4; ++j) outLeft[i + j] = finiteOrZero (l[j]);
        for (int j = 0; j < 4; ++j) outRight[i + j] = finiteOrZero (r[j]);
    }
}
