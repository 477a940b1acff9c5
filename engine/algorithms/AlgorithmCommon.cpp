#include "engine/algorithms/AlgorithmCommon.h"

#include "engine/Biquad.h"
#include "engine/FirstOrderFilter.h"

#include <cmath>

void designDampingLowPass (FirstOrderFilter& filter, float cornerHz) noexcept
{
    if (cornerHz >= dampingBypassHz)
    {
        filter.setUnity();
        return;
    }

    const auto w = 6.283f * cornerHz;
    filter.design (0.0f, w, 1.0f, w);
}

float dualShelfPeakGain (float lowHz, float lowGain, float highHz, float highGain) noexcept
{
    if (std::fabs (lowGain - 1.0f) < 0.01f && std::fabs (highGain - 1.0f) < 0.01f)
        return 1.0f;    // the design is unity

    // The same zeros, poles and scale as the design:
    // H(s) = k (s + z1)(s + z2) / ((s + p1)(s + p2))
    const double w1 = 6.2831855 * (double) lowHz;
    const double w2 = 6.2831855 * (double) highHz;
    const double gLow = (double) lowGain, gHigh = (double) highGain;

    const double p1 = gLow >= 1.0 ? w1 : w1 / gLow;
    const double z1 = gLow >= 1.0 ? w1 * gLow : w1;
    const double p2 = gHigh >= 1.0 ? w2 : w2 * gHigh;
    const double z2 = gHigh >= 1.0 ? w2 / gHigh : w2;
    const double k = gLow * p1 * p2 / (z1 * z2);

    // |H(j w)|^2 = k^2 N(u) / D(u) with u = w^2 / (w1 w2), N = (u + a)(u + b), D = (u + c)(u + d);
    // the scaling keeps every term near 1.
    const double scale = w1 * w2;
    const double a = z1 * z1 / scale, b = z2 * z2 / scale, c = p1 * p1 / scale, d = p2 * p2 / scale;
    const double sumN = a + b, productN = a * b, sumD = c + d, productD = c * d;

    auto ratioAt = [&] (double u) { return (u + a) * (u + b) / ((u + c) * (u + d)); };

    double peak = std::fmax (ratioAt (0.0), 1.0);     // DC and the high-frequency limit

    // Stationary points: (sumD - sumN) u^2 + 2 (productD - productN) u + (sumN productD - productN sumD) = 0
    const double qa = sumD - sumN;
    const double qb = 2.0 * (productD - productN);
    const double qc = sumN * productD - productN * sumD;

    auto consider = [&] (double u)
    {
        if (u > 0.0 && std::isfinite (u))
            peak = std::fmax (peak, ratioAt (u));
    };

    if (qa != 0.0)
    {
        const double discriminant = qb * qb - 4.0 * qa * qc;

        if (discriminant >= 0.0)
        {
            const double root = std::sqrt (discriminant);
            consider ((-qb + root) / (2.0 * qa));
            consider ((-qb - root) / (2.0 * qa));
        }
    }
    else if (qb != 0.0)
    {
        consider (-qc / qb);
    }

    return (float) (k * std::sqrt (peak));
}

void designBoundedDualShelf (Biquad& shelf, float lowHz, float lowGain, float highHz, float highGain) noexcept
{
    shelf.designDualShelf (lowHz, lowGain, highHz, highGain);

    if (std::fabs (lowGain - 1.0f) < 0.01f && std::fabs (highGain - 1.0f) < 0.01f)
        return;     // unity

    // The shelf passes 1 between its bands; leave designs alone whose peak is one of
    // those three gains (rounding aside).
    const auto allowed = std::fmax (1.0f, std::fmax (lowGain, highGain));
    const auto peak = dualShelfPeakGain (lowHz, lowGain, highHz, highGain);

    if (peak > allowed * 1.00001f)
    {
        const auto scale = allowed / peak;
        shelf.b0 *= scale;
        shelf.b1 *= scale;
        shelf.b2 *= scale;
    }
}
