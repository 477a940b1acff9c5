#pragma once

#include "engine/Biquad.h"
#include "engine/ReverbEngine.h"

#include <cmath>
#include <limits>

/*  What the two complete channels (ReverbChannel, SpringReverbChannel) share: the
    meter scale, the level law of their decibel rows, the pan law and the design of
    their two equaliser bands. Pure; nothing allocates.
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

    /** A level row's gain: 0 at the row's off position (normalised 0), else 10^(dB/20). */
    inline float levelRowGain (float userDb, float normalised) noexcept
    {
        return normalised == 0.0f ? 0.0f : std::pow (10.0f, userDb / 20.0f);
    }

    /** The pan law of both channels: centre (0.5) gives (1, 1), 0 gives (1, 0), 1 gives (0, 1). */
    inline void panGains (float pan, float& leftGain, float& rightGain) noexcept
    {
        ReverbEngine::panGains (pan, leftGain, rightGain);
    }

    /** Where a band's Q turns it from a peak into a shelf (below) or a cut (above). */
    struct EqBandShape
    {
        float shelfBelowQ;
        float cutAboveQ;        // infinity: no cut
    };

    /** Designs band 0 (low shelf, peak, high-pass) or band 1 (high shelf, peak,
        low-pass) into left, or unity when the equaliser is off; the shelves use
        Q 0.7, the cuts damping 1.42. Then copies the coefficients to right. */
    inline void designEqBand (Biquad& left, Biquad& right, int band, bool on, float gainDb,
                              float frequencyHz, float q, EqBandShape shape) noexcept
    {
        constexpr float shelfQ = 0.7f, cutDamping = 1.42f;

        if (! on)
            left.setUnity();
        else if (q < shape.shelfBelowQ)
            band == 0 ? left.designLowShelf (gainDb, frequencyHz, shelfQ, shelfQ)
                      : left.designHighShelf (gainDb, frequencyHz, shelfQ, shelfQ);
        else if (q <= shape.cutAboveQ)
            left.designPeak (gainDb, frequencyHz, q);
        else
            band == 0 ? left.designHighPass (frequencyHz, cutDamping)
                      : left.designLowPass (frequencyHz, cutDamping);

        right.copyCoefficients (left);
    }

    /** A finite, positive tempo in BPM, or false. */
    inline bool isUsableTempo (float bpm) noexcept
    {
        return bpm > 0.0f && std::isfinite (bpm);
    }
}
