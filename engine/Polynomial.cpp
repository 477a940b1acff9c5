/*
 * Factors polynomials in s into roots and regroups those roots into two sections of at most second
 * order, from which a pair of Biquads is designed. designPairFromPolynomials hands four
 * polynomials to splitIntoSections, which makes them monic, gathers zeros and poles in two
 * RootLists and draws one factor of each per section. The roots come from findRoots, by formula up
 * to order 3 and by eigenvalues above, and are then polished. Coefficients are stored in ascending
 * powers, and the highest one must not be 0, because normalise and findRoots divide by it.
 */
#include "engine/Polynomial.h"

#include "engine/Biquad.h"
#include "engine/Eispack.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

// Drops highest coefficients that are exactly 0: {3, 2, 0, 0} becomes {3, 2}, or 2s + 3. One
// coefficient always remains, so a zero polynomial ends as the constant 0.
void Polynomial::trimOrder() noexcept
{
    count = std::clamp (count, (int32_t) 1, maxCoefficients);

    while (count > 1 && coefficients[count - 1] == 0.0)
        --count;
}

// Makes the polynomial monic in place and returns the factor taken out, which the caller must keep
// as gain: {6, 4, 2} becomes {3, 2, 1} and returns 2.
double Polynomial::normalise() noexcept
{
    const double leading = coefficients[count - 1];
    const double reciprocal = 1.0 / leading;

    coefficients[count - 1] = 1.0;

    for (int32_t i = 0; i < count - 1; ++i)
        coefficients[i] *= reciprocal;

    return leading;
}

void Polynomial::findRoots (double* re, double* im) const noexcept
{
    const int32_t order = getOrder();

    // A constant has no roots, so re and im are left untouched.
    if (order < 1 || order >= maxCoefficients)
        return;

    const double* c = coefficients;
    const double reciprocal = 1.0 / c[order];

    if (order == 1)
    {
        re[0] = -c[0] * reciprocal;
        im[0] = 0.0;
        return;
    }

    if (order == 2)
    {
        solveQuadratic (c[1] * reciprocal, c[0] * reciprocal, re, im);
        return;
    }

    if (order == 3)
    {
        solveCubic (c[2] * reciprocal, c[1] * reciprocal, c[0] * reciprocal, re, im);
        return;
    }

    // Orders 4..7: the eigenvalues of the companion matrix (ones on the
    // subdiagonal, the negated normalised coefficients in the last column).
    constexpr int32_t nm = maxCoefficients;
    // Stored by columns, as EISPACK expects: row i of column j is at i + j * nm. The matrix's
    // characteristic polynomial is this polynomial made monic, so its eigenvalues are the roots.
    double companion[nm * nm] = {};

    for (int32_t i = 0; i + 1 < order; ++i)
        companion[(i + 1) + i * nm] = 1.0;

    for (int32_t i = 0; i < order; ++i)
        companion[i + (order - 1) * nm] = -c[i] * reciprocal;

    int32_t intWork[nm] = {};
    double doubleWork[nm] = {};
    int32_t ierr = 0;

    // A non-converged HQR leaves the unreached roots at 0; callers get no error.
    rg (nm, order, companion, re, im, intWork, doubleWork, ierr);
}

// Roots of s^2 + a s + b. Conjugates are written side by side, which takeFactor relies on: a = 2,
// b = 5 gives -1 + 2i, then -1 - 2i.
void solveQuadratic (double a, double b, double* re, double* im) noexcept
{
    const double discriminant = a * a - 4.0 * b;

    if (discriminant >= 0.0)
    {
        const double root = std::sqrt (discriminant);
        re[0] = (-a + root) * 0.5;
        re[1] = (-a - root) * 0.5;
        im[0] = 0.0;
        im[1] = 0.0;
    }
    else
    {
        const double root = std::sqrt (-discriminant);
        re[0] = re[1] = -a * 0.5;
        im[0] = root * 0.5;
        im[1] = -root * 0.5;
    }
}

// Roots of s^3 + a s^2 + b s + c: one real root by Newton's method, the other two from the
// quadratic left over. If Newton does not settle within its steps, the closed form takes over.
void solveCubic (double a, double b, double c, double* re, double* im) noexcept
{
    // Newton's method from -30; the step in which |f| <= 0.01 is noted is still taken.
    constexpr int32_t maxSteps = 10;
    constexpr double settledValue = 0.01;

    double x = -30.0;
    bool settled = false;

    for (int32_t step = 0; step < maxSteps && ! settled; ++step)
    {
        // Horner's scheme shares e between the value and the derivative; slope works out as 3x^2 +
        // 2ax + b.
        const double e = b + (x + a) * x;
        const double f = c + e * x;
        const double slope = e + (2.0 * x + a) * x;

        settled = std::fabs (f) <= settledValue;

        // A flat spot would throw x to infinity: keep the settled value, or give up.
        if (slope == 0.0)
            break;

        x -= f / slope;
    }

    if (settled && std::isfinite (x))
    {
        re[0] = x;
        im[0] = 0.0;

        // Deflate by synthetic division: s^3 + a s^2 + b s + c = (s - x)(s^2 + p s + q).
        const double p = a + x;
        // For s^3 + 33 s^2 + 92 s + 60 the start value -30 is already a root: p = 3 and q = 92 -
        // 90 = 2, leaving -1 and -2.
        solveQuadratic (p, b + p * x, re + 1, im + 1);
        return;
    }

    solveCubicClosedForm (a, b, c, re, im);
}

// Shifting s by a / 3 removes the squared term, and the sign of r^2 - q^3 then tells the cases
// apart. For a = -6, b = 11, c = -6, r is 0 and q is 1/3, so the cosine branch gives 1, 3 and 2.
void solveCubicClosedForm (double a, double b, double c, double* re, double* im) noexcept
{
    constexpr double twoPi = 6.2831853;
    constexpr double halfRootThree = 0.8660254;

    const double r = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) / 54.0;
    const double q = (a * a - 3.0 * b) / 9.0;
    const double discriminant = r * r - q * q * q;
    const double shift = a / 3.0;

    if (discriminant >= 0.0)
    {
        // One real root and a complex pair.
        double bigA = std::pow (std::fabs (r) + std::sqrt (discriminant), 0.3333333333333333);

        // The cube root was taken of a magnitude, as pow gives NaN for a negative base with a
        // fractional exponent; the sign goes back on here.
        if (r > 0.0)
            bigA = -bigA;

        // At a triple root r and q are both 0; this avoids 0 / 0 and puts all three roots at -a /
        // 3.
        const double bigB = std::fabs (bigA) > 1e-9 ? q / bigA : 0.0;

        re[0] = bigA + bigB - shift;
        im[0] = 0.0;
        re[1] = re[2] = -0.5 * (bigA + bigB) - shift;
        im[1] = halfRootThree * (bigA - bigB);
        im[2] = -im[1];
        return;
    }

    // Three real roots; rounding can carry the cosine argument just outside [-1, 1].
    const double rootQ = std::sqrt (q);
    // A negative discriminant means q^3 > r^2, so q is positive and the division is defined.
    const double theta = std::acos (std::clamp (r / (rootQ * rootQ * rootQ), -1.0, 1.0));

    re[0] = -2.0 * rootQ * std::cos (theta / 3.0) - shift;
    re[1] = -2.0 * rootQ * std::cos ((theta + twoPi) / 3.0) - shift;
    re[2] = -2.0 * rootQ * std::cos ((theta - twoPi) / 3.0) - shift;
    im[0] = im[1] = im[2] = 0.0;
}

namespace
{
    /** Roots waiting to be paired into quadratic factors, consumed from the front. */
    struct RootList
    {
        // Room for all the roots of two polynomials of the highest order.
        static constexpr int32_t capacity = 2 * (Polynomial::maxCoefficients - 1);

        double re[capacity] = {};
        double im[capacity] = {};
        int32_t count = 0;

        // Adds p's roots behind those already held, clamping the count to the free space, and
        // polishes each against p itself.
        void append (const Polynomial& p) noexcept
        {
            const int32_t order = std::clamp (p.getOrder(), (int32_t) 0, capacity - count);
            p.findRoots (re + count, im + count);

            for (int32_t i = count; i < count + order; ++i)
                polish (p, re[i], im[i]);

            count += order;
        }

        /** A few Newton steps on p itself, each kept only if it brings p closer to
            zero: the closed forms lose digits when the roots span decades. */
        static void polish (const Polynomial& p, double& rootRe, double& rootIm) noexcept
        {
            std::complex<double> x (rootRe, rootIm);
            double residual = std::abs (evaluate (p, x).first);

            for (int32_t step = 0; step < 4 && residual > 0.0; ++step)
            {
                const auto [value, slope] = evaluate (p, x);

                if (slope == 0.0)
                    break;

                const auto next = x - value / slope;
                const double nextResidual = std::abs (evaluate (p, next).first);

                // Written as a negation so that a NaN residual also ends the loop and the last
                // good root is kept.
                if (! (nextResidual < residual))
                    break;

                x = next;
                residual = nextResidual;
            }

            rootRe = x.real();
            // A root that arrived real stays exactly real.
            rootIm = rootIm == 0.0 ? 0.0 : x.imag();
        }

        /** p and its derivative at x (Horner). */
        static std::pair<std::complex<double>, std::complex<double>> evaluate (const Polynomial& p, std::complex<double> x) noexcept
        {
            std::complex<double> value = p.coefficients[p.count - 1], slope = 0.0;

            for (int32_t i = p.count - 2; i >= 0; --i)
            {
                // The slope must be updated first, since it needs the value from before this step.
                slope = slope * x + value;
                value = value * x + p.coefficients[i];
            }

            return { value, slope };
        }

        // Closes the gap without reordering, so conjugates stay neighbours.
        void remove (int32_t index) noexcept
        {
            for (int32_t i = index; i + 1 < count; ++i)
            {
                re[i] = re[i + 1];
                im[i] = im[i + 1];
            }

            --count;
        }

        // Tiny imaginary parts, such as rounding leaves on a double real root, count as real.
        static bool isComplex (double imaginary) noexcept   { return std::fabs (imaginary) > 1.0e-6; }

        /** Takes the next factor from the front: a conjugate pair, or a real root with
            the next real root. Writes the monic factor s^order + linear s + constant
            and returns its order (0 when no roots are left). */
        int32_t takeFactor (double& linear, double& constant) noexcept
        {
            linear = 0.0;
            constant = 0.0;

            if (count == 0)
                return 0;

            if (isComplex (im[0]) && count > 1)
            {
                // -1 + 2i and its conjugate give s^2 + 2s + 5. The higher index is removed first
                // so that index 0 still names the front root.
                linear = -2.0 * re[0];
                constant = re[0] * re[0] + im[0] * im[0];
                remove (1);
                remove (0);
                return 2;
            }

            // Skips over complex pairs: from -1, -2 + i, -2 - i, -3 it joins -1 with -3 into s^2 +
            // 4s + 3 and leaves the pair whole.
            for (int32_t partner = 1; partner < count; ++partner)
            {
                if (! isComplex (im[partner]))
                {
                    linear = -(re[0] + re[partner]);
                    constant = re[0] * re[partner];
                    remove (partner);
                    remove (0);
                    return 2;
                }
            }

            // A lone real root.
            linear = -re[0];
            // Complex pairs may still wait behind this root; they come with the next call.
            remove (0);
            return 1;
        }
    };
}

// Rewrites (num1 / den1)(num2 / den2) as the product of two sections. Two factors are drawn from
// each list, so the numerators together, and likewise the denominators, may have at most four
// roots. The polynomials are left monic.
void splitIntoSections (AnalogSection& first, AnalogSection& second, Polynomial& num1, Polynomial& num2,
                        Polynomial& den1, Polynomial& den2) noexcept
{
    const double totalGain = (num1.normalise() / den1.normalise()) * (num2.normalise() / den2.normalise());

    RootList zeros, poles;
    zeros.append (num1);
    zeros.append (num2);
    poles.append (den1);
    poles.append (den2);

    AnalogSection* const sections[2] = { &first, &second };
    // The whole gain sits in the second section, so only the product of both has the right level.
    const double sectionGains[2] = { 1.0, totalGain };

    for (int32_t i = 0; i < 2; ++i)
    {
        const double k = sectionGains[i];
        double linear = 0.0, constant = 0.0;
        double* const numerator = sections[i]->numerator;      // s^2, s, 1
        // With no zeros left the numerator is the constant k; a single zero fills only the s and
        // constant places.
        numerator[0] = 0.0; numerator[1] = 0.0; numerator[2] = k;

        switch (zeros.takeFactor (linear, constant))
        {
            case 2:  numerator[0] = k; numerator[1] = k * linear; numerator[2] = k * constant; break;
            case 1:  numerator[1] = k; numerator[2] = k * linear; break;
            default: break;
        }

        double* const denominator = sections[i]->denominator;
        denominator[0] = 0.0; denominator[1] = 0.0; denominator[2] = 1.0;

        switch (poles.takeFactor (linear, constant))
        {
            case 2:  denominator[0] = 1.0; denominator[1] = linear; denominator[2] = constant; break;
            case 1:  denominator[1] = 1.0; denominator[2] = linear; break;
            default: break;
        }
    }
}

// This filter takes the first section and second the other; they must run in series to give the
// full response.
void Biquad::designPairFromPolynomials (Biquad& second, Polynomial& num1, Polynomial& num2,
                                        Polynomial& den1, Polynomial& den2) noexcept
{
    AnalogSection sections[2];
    splitIntoSections (sections[0], sections[1], num1, num2, den1, den2);

    Biquad* const targets[2] = { this, &second };

    for (int32_t i = 0; i < 2; ++i)
    {
        const auto& n = sections[i].numerator;
        const auto& d = sections[i].denominator;
        targets[i]->designBilinear (n[0], n[1], n[2], d[0], d[1], d[2]);
    }
}
