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

namespace
{
    /** Four lanes of doubles: the widened form of a Float4 (two SSE registers). */
    typedef double Double4 __attribute__ ((vector_size (32)));
}

void LoopFilterBank::filterPair (PairState& state, const DirectForm& s, const DirectForm& t,
                                 const float* a, const float* b, float* outA, float* outB) noexcept
{
    Double2 x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2, z1 = state.z1, z2 = state.z2;

    // eight samples per pass (two groups of four), which keeps the loop's own
    // bookkeeping and reloads off the recursions
    for (int32_t n = 0; n < kBlockSize; n += 8)
    {
        for (int32_t h = n; h < n + 8; h += 4)
        {
            // samples h .. h + 3 of both loops, as pairs (a, b)
            const Float4 va = FloatLanes::load (a + h), vb = FloatLanes::load (b + h);
            const Double4 early = __builtin_convertvector (FloatLanes::shuffle<0, 4, 1, 5> (va, vb), Double4);
            const Double4 late = __builtin_convertvector (FloatLanes::shuffle<2, 6, 3, 7> (va, vb), Double4);
            const Double2 in[4] = { Double2 { early[0], early[1] }, Double2 { early[2], early[3] },
                                    Double2 { late[0], late[1] }, Double2 { late[2], late[3] } };
            Double2 result[4];

            for (int32_t k = 0; k < 4; ++k)
            {
                const Double2 x = in[k];
                const Double2 y = (s.n0 * x + s.n1 * x1 + s.n2 * x2) + (s.m1 * y1 + s.m2 * y2);
                const Double2 z = (t.n0 * y + t.n1 * y1 + t.n2 * y2) + (t.m1 * z1 + t.m2 * z2);
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                z2 = z1;
                z1 = z;
                result[k] = z;
            }

            const Float4 first = __builtin_convertvector ((Double4 { result[0][0], result[0][1], result[1][0], result[1][1] }), Float4);
            const Float4 second = __builtin_convertvector ((Double4 { result[2][0], result[2][1], result[3][0], result[3][1] }), Float4);
            FloatLanes::store (outA + h, FloatLanes::shuffle<0, 2, 4, 6> (first, second));
            FloatLanes::store (outB + h, FloatLanes::shuffle<1, 3, 5, 7> (first, second));
        }
    }

    state.x1 = x1;
    state.x2 = x2;
    state.y1 = y1;
    state.y2 = y2;
    state.z1 = z1;
    state.z2 = z2;
}
