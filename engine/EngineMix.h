#pragma once

#include "engine/AudioBlock.h"
#include "engine/BlockOps.h"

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

    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = finiteOrZero ((finiteOrZero (host[i + j]) + noise[i + j]) * gain);
        for (int j = 0; j < 4; ++j) destination[i + j] = r[j];
    }
}

/** The gains of the final mix. Pan mix: out = ((wetL a + wetR b) + inL c) + inR d
    per side. Source mix: out = wet + inL c (+ inR d). */
struct MixGains
{
    float wetLeft[2], wetRight[2];      // [to left, to right]
    float dry[4];                       // input L to left, L to right, R to left, R to right
};

/** Wet gain (per sample), then the mix of both outputs in one pass, summed in
    the order of the separate scale and add-scaled passes. With dryGlides the dry
    gains move along the block in a straight line from dryStart (the gains at the
    end of the block before) to g's, reached at its last frame. */
template <bool sourceMix, bool rightDry, bool dryGlides = false>
inline void mixOutputs (float* outLeft, float* outRight, const float* wetLeft, const float* wetRight,
                        const float* inLeft, const float* inRight, const float* wetGain, const MixGains& g,
                        const float* dryStart = nullptr) noexcept
{
    float dryStep[4] {};

    if (dryGlides)
        for (int k = 0; k < 4; ++k)
            dryStep[k] = (g.dry[k] - dryStart[k]) / (float) kBlockSize;

    for (int i = 0; i < kBlockSize; i += 4)
    {
        float l[4], r[4];

        for (int j = 0; j < 4; ++j)
        {
            float dry[4];

            for (int k = 0; k < 4; ++k)
                dry[k] = dryGlides ? dryStart[k] + dryStep[k] * (float) (i + j + 1) : g.dry[k];

            const float wl = wetLeft[i + j] * wetGain[i + j];
            const float wr = wetRight[i + j] * wetGain[i + j];

            if (sourceMix)
            {
                l[j] = wl + inLeft[i + j] * dry[0];
                r[j] = wr + inLeft[i + j] * dry[1];
            }
            else
            {
                l[j] = (wl * g.wetLeft[0] + wr * g.wetRight[0]) + inLeft[i + j] * dry[0];
                r[j] = (wl * g.wetLeft[1] + wr * g.wetRight[1]) + inLeft[i + j] * dry[1];
            }

            if (rightDry)
            {
                l[j] = l[j] + inRight[i + j] * dry[2];
                r[j] = r[j] + inRight[i + j] * dry[3];
            }
        }

        // an input near the float range can still overflow the sum: silence, never an infinity
        for (int j = 0; j < 4; ++j) outLeft[i + j] = finiteOrZero (l[j]);
        for (int j = 0; j < 4; ++j) outRight[i + j] = finiteOrZero (r[j]);
    }
}
