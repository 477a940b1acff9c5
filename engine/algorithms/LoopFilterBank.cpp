#include "engine/algorithms/LoopFilterBank.h"

#include "engine/Polynomial.h"

#include <cmath>

void DcSection::design (const AnalogSection& analog, double sampleRate) noexcept
{
    // The bilinear image of (a s^2 + b s + c) / (d s^2 + e s + f) with K = 2 x rate,
    // collected about z = 1: no coefficient is a difference of near-equal terms.
    const double k = 2.0 * sampleRate;
    const double a = analog.numerator[0], b = analog.numerator[1], c = analog.numerator[2];
    const double d = analog.denominator[0], e = analog.denominator[1], f = analog.denominator[2];
    const double g = 1.0 / (k * k * d + k * e + f);

    b0 = (float) ((k * k * a + k * b + c) * g);
    p = (float) (4.0 * c * g);
    q = (float) (2.0 * k * b * g);
    pp = (float) (-4.0 * f * g);
    qq = (float) (-2.0 * k * e * g);
}

void DcSection::scale (double gain) noexcept
{
    b0 = (float) ((double) b0 * gain);
    p = (float) ((double) p * gain);
    q = (float) ((double) q * gain);
}

std::complex<double> DcSection::response (double hz, double sampleRate) const noexcept
{
    // u = 1 - z^-1 from the half angle, which keeps its precision near DC
    const double w = 6.283185307179586 * hz / sampleRate;
    const double half = std::sin (0.5 * w);
    const std::complex<double> inverseZ (std::cos (w), -std::sin (w));
    const std::complex<double> u (2.0 * half * half, std::sin (w));
    const auto numerator = (double) b0 * u * u + (double) p * inverseZ + (double) q * inverseZ * u;
    const auto denominator = u * u - (double) pp * inverseZ - (double) qq * inverseZ * u;
    return numerator / denominator;
}
