/*
 * Tests polynomial root finding, the eigenvalue routine rg and the two-section filter design
 * against answers reached by a second route. Known roots are compared with what findRoots returns,
 * and rg is held to the trace and determinant of its matrix. The filter tests use the root order
 * from findRoots to predict which roots land in which section, then compare the cascade's response
 * with the original rational function. Polynomial coefficients are stored lowest power first,
 * whereas designBilinear takes them highest power first.
 */
#include "engine/Biquad.h"
#include "engine/Eispack.h"
#include "engine/Polynomial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
    // The list runs from the constant term upwards, so { 3, -2 } is 3 - 2s with its root at 1.5,
    // and count is one more than the order. The copy does not check the length, so the list must
    // fit the coefficients array.
    Polynomial makePolynomial (std::initializer_list<double> lowestFirst)
    {
        Polynomial p;
        p.count = (int32_t) lowestFirst.size();
        std::copy (lowestFirst.begin(), lowestFirst.end(), p.coefficients);
        return p;
    }

    struct Root { double re, im; };

    // findRoots writes real and imaginary parts to separate arrays; the first getOrder() entries
    // are gathered in the order found. The buffers limit callers to order 8, and a constant gives
    // an empty list.
    std::vector<Root> rootsOf (const Polynomial& p)
    {
        double re[8] = {}, im[8] = {};
        p.findRoots (re, im);
        std::vector<Root> roots;

        for (int i = 0; i < p.getOrder(); ++i)
            roots.push_back ({ re[i], im[i] });

        return roots;
    }

    // Compares index by index, so the order of the roots is tested as well as their values. The
    // size assertion leaves this helper before the loop could read past the end of actual, but the
    // calling test carries on.
    void expectRoots (const std::vector<Root>& actual, const std::vector<Root>& expected, double tolerance)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR (actual[i].re, expected[i].re, tolerance) << "root " << i;
            EXPECT_NEAR (actual[i].im, expected[i].im, tolerance) << "root " << i;
        }
    }

    // Horner's scheme, from the highest coefficient down. For { 5, 2, 1 } at s = -1 + 2i the sum
    // goes 1, then 1 + 2i, then 0, which confirms the root.
    std::complex<double> evaluate (const Polynomial& p, std::complex<double> s)
    {
        std::complex<double> sum = 0.0;

        for (int i = p.count - 1; i >= 0; --i)
            sum = sum * s + p.coefficients[i];

        return sum;
    }
}

TEST (Polynomial, TrimAndNormalise)
{
    // Trimming drops zero coefficients from the high end but must leave one, so the zero
    // polynomial ends as a constant with count 1.
    auto zeros = makePolynomial ({ 0, 0, 0 });
    zeros.trimOrder();
    EXPECT_EQ (zeros.count, 1);

    auto trailing = makePolynomial ({ 1, 2, 0, 0 });
    trailing.trimOrder();
    EXPECT_EQ (trailing.count, 2);

    auto linear = makePolynomial ({ 2, 4 });
    // normalise returns the leading coefficient it divided by. Exact comparison holds because 2 /
    // 4 and 4 / 4 are free of rounding.
    EXPECT_EQ (linear.normalise(), 4.0);
    EXPECT_EQ (linear.coefficients[0], 0.5);
    EXPECT_EQ (linear.coefficients[1], 1.0);
}

TEST (Polynomial, ClosedFormCasesGiveRootsInOrder)
{
    struct Case { const char* what; Polynomial p; std::vector<Root> roots; double tolerance; };

    // The expected order is part of each case: a quadratic gives its larger real root first and a
    // complex pair its positive imaginary part first, while the closed-form cubic with roots 1, 2
    // and 3 gives 1, 3, 2. The pairs at 1.7320508 stand for the square root of 3 cut to eight
    // digits, an error of about 8e-9 that the 1e-7 tolerance has to cover.
    const Case cases[] =
    {
        { "constant",               makePolynomial ({ 3 }),                { },                                 0.0 },
        { "linear",                 makePolynomial ({ 3, -2 }),            { { 1.5, 0 } },                      1e-15 },
        { "complex quadratic",      makePolynomial ({ 5, 2, 1 }),          { { -1, 2 }, { -1, -2 } },           1e-15 },
        { "real quadratic",         makePolynomial ({ 2, -3, 1 }),         { { 2, 0 }, { 1, 0 } },              1e-15 },
        { "repeated quadratic",     makePolynomial ({ 9, 6, 1 }),          { { -3, 0 }, { -3, 0 } },            1e-15 },
        { "Newton path",            makePolynomial ({ 60, -88, 27, 1 }),   { { -30, 0 }, { 2, 0 }, { 1, 0 } },  1e-12 },
        { "three real, closed",     makePolynomial ({ -6, 11, -6, 1 }),    { { 1, 0 }, { 3, 0 }, { 2, 0 } },    1e-8 },
        { "real and pair, closed",  makePolynomial ({ -8, 0, 0, 1 }),      { { 2, 0 }, { -1, 1.7320508 }, { -1, -1.7320508 } }, 1e-7 },
        { "scaled leading term",    makePolynomial ({ -16, 0, 0, 2 }),     { { 2, 0 }, { -1, 1.7320508 }, { -1, -1.7320508 } }, 1e-7 },
    };

    for (const auto& c : cases)
    {
        // A failure inside expectRoots reports the helper's own line, so the trace is what tells
        // the cases apart.
        SCOPED_TRACE (c.what);
        expectRoots (rootsOf (c.p), c.roots, c.tolerance);
    }
}

TEST (Polynomial, CubicWithTripleRootStaysFinite)
{
    // (s + 2)^3: the discriminant is zero up to rounding, where acos() of an
    // argument just beyond 1 would give NaN.
    for (double scale : { 1.0, 1e3, 1.2e5 })
    {
        const double r = 2.0 * scale;
        const auto roots = rootsOf (makePolynomial ({ r * r * r, 3 * r * r, 3 * r, 1 }));

        for (const auto& root : roots)
        {
            EXPECT_TRUE (std::isfinite (root.re) && std::isfinite (root.im));
            // A triple root moves by roughly the cube root of a relative coefficient error: 2e-16
            // becomes about 6e-6. The bound therefore has to be far looser than for simple roots,
            // and it scales with r because the roots do.
            EXPECT_NEAR (root.re, -r, 1e-4 * r);
            EXPECT_NEAR (root.im, 0.0, 1e-4 * r);
        }
    }
}

TEST (Polynomial, QuarticThroughCompanionMatrix)
{
    // s^4 - 1: roots 1, -1, i, -i, the pair in neighbouring entries, +i first.
    const auto roots = rootsOf (makePolynomial ({ -1, 0, 0, 0, 1 }));
    ASSERT_EQ (roots.size(), 4u);

    int pairStart = -1;
    std::vector<double> realRoots;

    for (int i = 0; i < 4; ++i)
    {
        // Entries with a clear imaginary part belong to the pair, and the first of them marks
        // where it starts. Were the two not neighbours, the entry after pairStart would be a real
        // root and fail the -1 check below.
        if (std::fabs (roots[(size_t) i].im) > 1e-9)
        {
            if (pairStart < 0)
                pairStart = i;
        }
        else
        {
            realRoots.push_back (roots[(size_t) i].re);
        }
    }

    ASSERT_GE (pairStart, 0);
    // Keeps pairStart + 1 inside the four entries before it is used as an index.
    ASSERT_LT (pairStart, 3);
    EXPECT_NEAR (roots[(size_t) pairStart].re, 0.0, 1e-12);
    EXPECT_NEAR (roots[(size_t) pairStart].im, 1.0, 1e-12);
    EXPECT_NEAR (roots[(size_t) pairStart + 1].re, 0.0, 1e-12);
    EXPECT_NEAR (roots[(size_t) pairStart + 1].im, -1.0, 1e-12);

    // Sorting removes the order of the two real roots from the test; just their values are
    // checked.
    std::sort (realRoots.begin(), realRoots.end());
    ASSERT_EQ (realRoots.size(), 2u);
    EXPECT_NEAR (realRoots[0], -1.0, 1e-12);
    EXPECT_NEAR (realRoots[1], 1.0, 1e-12);
}

TEST (Polynomial, HigherOrdersFindEveryRoot)
{
    // Products of known factors, including repeated real roots and complex pairs;
    // every computed root must be one of the known roots and every known root found.
    struct Case { const char* what; std::vector<std::complex<double>> roots; double tolerance; };

    // Rounding shifts a double root by about the square root of the coefficient error, so 1e-16
    // already becomes 1e-8 before any scaling. The cases with repeated roots therefore get wider
    // tolerances than those with distinct ones.
    const Case cases[] =
    {
        { "distinct real, order 5",   { -1.0, -2.0, -3.0, -4.0, -5.0 },                                     1e-8 },
        { "two pairs and a real",     { { -1, 2 }, { -1, -2 }, { 0.5, 3 }, { 0.5, -3 }, -7.0 },             1e-8 },
        { "double root, order 4",     { -2.0, -2.0, 3.0, 5.0 },                                              1e-5 },
        { "order 7 mixed",            { { -0.3, 0.8 }, { -0.3, -0.8 }, 1.5, -2.5, { 2, 1 }, { 2, -1 }, -4.0 }, 1e-7 },
        { "isolated zero roots",      { 0.0, 0.0, -1.0, -3.0 },                                              1e-6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Expand the product, lowest power first.
        std::vector<std::complex<double>> product { 1.0 };

        for (const auto& r : c.roots)
        {
            std::vector<std::complex<double>> next (product.size() + 1, 0.0);

            for (size_t i = 0; i < product.size(); ++i)
            {
                // Multiplies by (s - r): the shifted copy is the s term, the other the -r term.
                // Roots -1 and -2 take { 1 } to { 1, 1 } and then to { 2, 3, 1 }.
                next[i + 1] += product[i];
                next[i] -= r * product[i];
            }

            product = next;
        }

        Polynomial p;
        p.count = (int32_t) product.size();

        // Taking the real part loses nothing but rounding, because the complex roots in the table
        // come as conjugate pairs. A new case must keep to that.
        for (size_t i = 0; i < product.size(); ++i)
            p.coefficients[i] = product[i].real();

        const auto found = rootsOf (p);
        ASSERT_EQ (found.size(), c.roots.size());
        std::vector<bool> used (c.roots.size(), false);

        for (const auto& f : found)
        {
            const std::complex<double> z (f.re, f.im);
            // The allowed residual grows with the size of the highest power, as the rounding error
            // in evaluate does. Near z = -5 at order 5 it is 1e-6 x 3126, about 3e-3.
            EXPECT_LT (std::abs (evaluate (p, z)), 1e-6 * (1.0 + std::pow (std::abs (z), p.getOrder())));

            // Each computed root claims the nearest known root not yet taken. With equal counts
            // this makes the match one to one, so a double root has to be found twice and cannot
            // hide a missing one.
            size_t best = 0;
            double bestDistance = 1e300;

            for (size_t i = 0; i < c.roots.size(); ++i)
            {
                const double d = std::abs (c.roots[i] - z);

                if (! used[i] && d < bestDistance)
                {
                    bestDistance = d;
                    best = i;
                }
            }

            EXPECT_LT (bestDistance, c.tolerance);
            used[best] = true;
        }

        // Complex roots come in neighbouring conjugate pairs, positive imaginary part first.
        for (size_t i = 0; i < found.size(); ++i)
        {
            if (std::fabs (found[i].im) > 1e-9)
            {
                ASSERT_LT (i + 1, found.size());
                EXPECT_GT (found[i].im, 0.0);
                EXPECT_NEAR (found[i + 1].im, -found[i].im, 1e-9);
                EXPECT_NEAR (found[i + 1].re, found[i].re, 1e-9);
                // Steps over the partner just checked; its negative imaginary part would fail the
                // test for a pair's first entry.
                ++i;
            }
        }
    }
}

TEST (Eispack, RgRefusesTooSmallLeadingDimension)
{
    double a[4] = { 1, 0, 0, 1 };
    double wr[2] = {}, wi[2] = {};
    int32_t iv[2] = {};
    double fv[2] = {};
    int32_t ierr = 0;

    // The leading dimension 1 is smaller than the order 2, for which the error code is ten times
    // the order. ierr starts at 0, so the 20 must come from rg.
    rg (1, 2, a, wr, wi, iv, fv, ierr);
    EXPECT_EQ (ierr, 20);
}

TEST (Eispack, RandomMatricesKeepTraceAndDeterminant)
{
    // The eigenvalues' sum and product equal the trace and the determinant.
    std::mt19937 random (1234);
    std::uniform_real_distribution<double> value (-10.0, 10.0);

    for (int trial = 0; trial < 50; ++trial)
    {
        constexpr int n = 5;
        // Stored by columns: the element at (row, col) is a[row + col * n], as rg expects.
        double a[n * n];

        for (auto& x : a)
            x = value (random);

        // Determinant by Gaussian elimination with partial pivoting, on a copy.
        double lu[n * n];
        // Elimination overwrites its matrix, so it works on lu and leaves a intact for rg.
        std::copy (a, a + n * n, lu);
        double determinant = 1.0;
        double trace = 0.0;

        for (int i = 0; i < n; ++i)
            trace += a[i + i * n];

        for (int col = 0; col < n; ++col)
        {
            int pivot = col;

            for (int row = col + 1; row < n; ++row)
                if (std::fabs (lu[row + col * n]) > std::fabs (lu[pivot + col * n]))
                    pivot = row;

            if (pivot != col)
            {
                // Swapping two rows flips the determinant's sign. After the swap the product of
                // the pivots gives the rest.
                determinant = -determinant;

                for (int j = 0; j < n; ++j)
                    std::swap (lu[col + j * n], lu[pivot + j * n]);
            }

            determinant *= lu[col + col * n];

            for (int row = col + 1; row < n; ++row)
            {
                const double factor = lu[row + col * n] / lu[col + col * n];

                for (int j = col; j < n; ++j)
                    lu[row + j * n] -= factor * lu[col + j * n];
            }
        }

        double wr[n], wi[n];
        int32_t iv[n];
        double fv[n];
        // Starts at a value other than 0, so that the assertion below proves rg reported success
        // itself.
        int32_t ierr = -1;
        rg (n, n, a, wr, wi, iv, fv, ierr);
        ASSERT_EQ (ierr, 0);

        std::complex<double> sum = 0.0, product = 1.0;

        for (int i = 0; i < n; ++i)
        {
            sum += std::complex<double> (wr[i], wi[i]);
            product *= std::complex<double> (wr[i], wi[i]);
        }

        EXPECT_NEAR (sum.real(), trace, 1e-9 * 50.0);
        EXPECT_NEAR (sum.imag(), 0.0, 1e-9 * 50.0);
        // The relative part follows large determinants and the fixed 1e-6 takes over when the
        // determinant is close to zero. Imaginary parts must vanish because the eigenvalues of a
        // real matrix are real or come in conjugate pairs.
        EXPECT_NEAR (product.real(), determinant, 1e-9 * std::fabs (determinant) + 1e-6);
        EXPECT_NEAR (product.imag(), 0.0, 1e-9 * std::fabs (determinant) + 1e-6);
    }
}

TEST (Eispack, DSignTransfersTheSign)
{
    EXPECT_EQ (dSign (-3.0, 2.0), 3.0);
    EXPECT_EQ (dSign (3.0, -2.0), -3.0);
    EXPECT_EQ (dSign (-3.0, 0.0), 3.0);
    // Negative zero counts as positive here, unlike with std::copysign, which would return -3.
    EXPECT_EQ (dSign (-3.0, -0.0), 3.0);
}

namespace
{
    // The response at a point z of the z plane. The feedback terms are subtracted in the
    // denominator, so a1 and a2 are stored with the sign they have when added in the difference
    // equation. At z = 1 this is the DC gain (b0 + b1 + b2) / (1 - a1 - a2).
    std::complex<double> biquadResponse (const Biquad& f, std::complex<double> z)
    {
        const auto zi = 1.0 / z;
        return ((double) f.b0 + (double) f.b1 * zi + (double) f.b2 * zi * zi)
             / (1.0 - (double) f.a1 * zi - (double) f.a2 * zi * zi);
    }

    void expectSameCoefficients (const Biquad& actual, const Biquad& expected)
    {
        // Numerator coefficients scale with the gain and get a relative tolerance, plus a small
        // floor for those expected to be 0. The feedback coefficients do not scale with it, so a
        // fixed tolerance serves.
        EXPECT_NEAR (actual.b0, expected.b0, 1e-6f * std::fabs (expected.b0) + 1e-9f);
        EXPECT_NEAR (actual.b1, expected.b1, 1e-6f * std::fabs (expected.b1) + 1e-9f);
        EXPECT_NEAR (actual.b2, expected.b2, 1e-6f * std::fabs (expected.b2) + 1e-9f);
        EXPECT_NEAR (actual.a1, expected.a1, 1e-6f);
        EXPECT_NEAR (actual.a2, expected.a2, 1e-6f);
    }

    struct PairFixture
    {
        // (s + 500)(s^2 + 2000 s + 5e6) x (s + 800) over (s + 1000)(s + 2000)(s + 5000) x (s + 300),
        // the numerator scaled by 3 and the first denominator by 2.
        Polynomial num1 = makePolynomial ({ 3 * 2.5e9, 3 * 6.0e6, 3 * 2500.0, 3.0 });
        Polynomial num2 = makePolynomial ({ 800, 1 });
        Polynomial den1 = makePolynomial ({ 2 * 1.0e10, 2 * 1.7e7, 2 * 8000.0, 2.0 });
        Polynomial den2 = makePolynomial ({ 300, 1 });
        Biquad first, second;

        PairFixture()
        {
            first.sampleRate = second.sampleRate = 48000.0f;
        }
    };
}

TEST (BiquadPairDesign, PairsRootsInOrderAndPutsTheGainLast)
{
    PairFixture f;
    // Copied first because the design call normalises den1 in place. The factor 2 does not move
    // the roots, so the copy gives the poles to expect.
    const Polynomial den1Copy = f.den1;
    double poleRe[3], poleIm[3];
    den1Copy.findRoots (poleRe, poleIm);

    f.first.designPairFromPolynomials (f.second, f.num1, f.num2, f.den1, f.den2);

    // Section 0: the real numerator root paired with the fourth root (the pair is
    // skipped over), gain 1, and the first two denominator roots in the order found.
    Biquad expectedFirst, expectedSecond;
    expectedFirst.sampleRate = expectedSecond.sampleRate = 48000.0f;
    // (s + 500)(s + 800) is s^2 + 1300 s + 400000. The denominator is rebuilt from the pole sum
    // and product, so the test follows whatever order findRoots gives.
    expectedFirst.designBilinear (1.0, 1300.0, 500.0 * 800.0,
                                  1.0, -(poleRe[0] + poleRe[1]), poleRe[0] * poleRe[1]);

    // Section 1: the complex pair and the remaining poles, carrying the whole gain 3/2.
    expectedSecond.designBilinear (1.5, 1.5 * 2000.0, 1.5 * 5.0e6,
                                   1.0, -(poleRe[2] - 300.0), poleRe[2] * -300.0);

    expectSameCoefficients (f.first, expectedFirst);
    expectSameCoefficients (f.second, expectedSecond);

    EXPECT_EQ (f.num1.coefficients[3], 1.0);
    EXPECT_EQ (f.den1.coefficients[3], 1.0);
}

TEST (BiquadPairDesign, CascadeRealisesTheRationalFunction)
{
    PairFixture f;
    // Kept from before the design, which changes its arguments; the comparison needs the original
    // gains of 3 and 2.
    const Polynomial num1 = f.num1, num2 = f.num2, den1 = f.den1, den2 = f.den2;
    f.first.designPairFromPolynomials (f.second, f.num1, f.num2, f.den1, f.den2);

    const double k = 2.0 * 48000.0;

    for (double hz : { 0.0, 50.0, 300.0, 1000.0, 4000.0, 12000.0, 23000.0 })
    {
        const auto z = std::polar (1.0, 2.0 * 3.14159265358979 * hz / 48000.0);
        // Inverts the bilinear transform, so the analog function is evaluated at the very s that
        // each z stands for and no frequency warping enters. At 0 Hz s is 0 and the expected value
        // is 7.5e9 x 800 / (2e10 x 300) = 1. The list stops short of 24 kHz, where 1 + 1 / z
        // vanishes.
        const auto s = k * (1.0 - 1.0 / z) / (1.0 + 1.0 / z);
        const auto expected = evaluate (num1, s) * evaluate (num2, s) / (evaluate (den1, s) * evaluate (den2, s));
        const auto actual = biquadResponse (f.first, z) * biquadResponse (f.second, z);

        // Float coefficients of poles near z = 1 limit the accuracy at low frequencies.
        EXPECT_NEAR (std::abs (actual - expected), 0.0, 2e-3 * std::abs (expected)) << hz << " Hz";
    }
}

TEST (BiquadPairDesign, LowOrderNumeratorsGiveConstantAndFirstOrderSections)
{
    // A constant over a first-order numerator: section 0 gets the single root, section 1 a constant.
    Polynomial num1 = makePolynomial ({ 4 });
    Polynomial num2 = makePolynomial ({ 800, 2 });
    Polynomial den1 = makePolynomial ({ 2.0e6, 3000, 1 });
    Polynomial den2 = makePolynomial ({ 1.2e7, 7000, 1 });
    Biquad first, second, expectedFirst, expectedSecond;

    first.designPairFromPolynomials (second, num1, num2, den1, den2);
    // 800 + 2s is 2 (s + 400), so section 0 gets s + 400 and the whole gain 4 x 2 = 8 goes to
    // section 1. Each denominator stays with its own section.
    expectedFirst.designBilinear (0.0, 1.0, 400.0, 1.0, 3000.0, 2.0e6);
    expectedSecond.designBilinear (0.0, 0.0, 8.0, 1.0, 7000.0, 1.2e7);

    expectSameCoefficients (first, expectedFirst);
    expectSameCoefficients (second, expectedSecond);
}
