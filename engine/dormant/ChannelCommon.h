#pragma once

#include "engine/ReverbEngine.h"

#include <cmath>

/*  What the two complete channels (ReverbChannel, SpringReverbChannel) share besides
    the engine's level law, equaliser settings and band design (EngineControls.h,
    EqBand.h): the meter scale and the pan law. Pure; nothing allocates.
*/
namespace channel
{
    /** Peaks below this read as silence on the meters. */
    constexpr float meterFloor = 1.0e-4f;
    /** What a meter reads for silence, in dB. */
    constexpr float meterSilenceDb = -10000.0f;

    /** A meter peak in dB: 20 log10 (peak), or -10000 below 1e-4. */
    inline float peakToMeterDb (float peak) noexcept
    {
        return peak < meterFloor ? meterSilenceDb : 20.0f * std::log10 (peak);
    }

    /** The pan law of both channels: centre (0.5) gives (1, 1), 0 gives (1, 0), 1 gives (0, 1). */
    inline void panGains (float pan, float& leftGain, float& rightGain) noexcept
    {
        ReverbEngine::panGains (pan, leftGain, rightGain);
    }
}
