#pragma once

#include "engine/Biquad.h"
#include "engine/FirstOrderFilter.h"

#include <cstdint>

/** Coefficients of four sections side by side (lane i of each array belongs to
    section i), for running four filters in one vector pass. Lanes outside 0..3 are
    ignored. Pure; nothing allocates.
*/
struct FourLaneCoefficients
{
    float b0[4] = {}, b1[4] = {}, b2[4] = {}, a1[4] = {}, a2[4] = {};
};

/** Lane i from a first-order section: b0, b1 and a1, with b2 and a2 zero. */
inline void setLaneFromFirstOrder (FourLaneCoefficients& bank, int32_t lane, const FirstOrderFilter& f) noexcept
{
    if (lane < 0 || lane > 3)
        return;

    bank.b0[lane] = f.b0;
    bank.b1[lane] = f.b1;
    bank.b2[lane] = 0.0f;
    bank.a1[lane] = f.a1;
    bank.a2[lane] = 0.0f;
}

/** Lane i's first three coefficients (b0, b1, b2) only. */
inline void setLaneNumerator (FourLaneCoefficients& bank, int32_t lane, const Biquad& s) noexcept
{
    if (lane < 0 || lane > 3)
        return;

    bank.b0[lane] = s.b0;
    bank.b1[lane] = s.b1;
    bank.b2[lane] = s.b2;
}

/** Lane i from a second-order section: all five coefficients. */
inline void setLaneFromSecondOrder (FourLaneCoefficients& bank, int32_t lane, const Biquad& s) noexcept
{
    if (lane < 0 || lane > 3)
        return;

    setLaneNumerator (bank, lane, s);
    bank.a1[lane] = s.a1;
    bank.a2[lane] = s.a2;
}
