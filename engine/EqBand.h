#pragma once

#include "engine/Biquad.h"

#include <cstdint>

/** Where an equaliser band's Q turns it from a peak into a shelf (below) or a cut (above). */
struct EqBandShape
{
    float shelfBelowQ;
    float cutAboveQ;        // infinity: no cut
};

/** Designs equaliser band 0 (low shelf, peak, high-pass) or band 1 (high shelf, peak,
    low-pass) into left, or unity when the equaliser is off; the shelves use Q 0.7, the
    cuts damping 1.42. Then copies the coefficients to right. The engine's wet filters
    and the dormant channels design their bands with it. */
inline void designEqBandSections (Biquad& left, Biquad& right, int32_t band, bool on, float gainDb,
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

/** Designs the bands of a two-band equaliser held as sections[band][left, right]:
    the band designer EqControls calls. */
struct EqBandDesigner
{
    Biquad (&sections)[2][2];
    EqBandShape shape;

    void operator() (int32_t band, bool on, float gainDb, float frequencyHz, float q) const noexcept
    {
        designEqBandSections (sections[band][0], sections[band][1], band, on, gainDb, frequencyHz, q, shape);
    }
};
