#pragma once

#include <cstdint>

/** A real polynomial of order 0..7, lowest power first: coefficient i multiplies s^i.

    Coefficients at or above `count` are ignored. A plain value type that callers
    build on the stack; nothing here allocates, and every routine may run on any
    thread (filter redesigns, never per audio block).

    The coefficients are doubles: the decay-filter designs that use this type
    span gains of many decades with crossovers near 1e5 rad/s, which overflows
    single precision once a polynomial is normalised.
*/
struct Polynomial
{
    static constexpr int32_t maxCoefficients = 8;

    double coefficients[maxCoefficients] = {};
    int32_t count = 1;      // coefficients in use, 1..8; the order is count - 1

    /** The order, count - 1. */
    int32_t getOrder() const noexcept    { return count - 1; }

    /** Drops zero leading coefficients; the count never falls below 1. */
    void trimOrder() noexcept;

    /** Scales the polynomial to a leading coefficient of 1 and returns the former
        leading coefficient. Trim first, so that it is non-zero. */
    double normalise() noexcept;

    /** Writes the getOrder() roots into re and im (real and imaginary parts) from
        index 0: closed forms up to order 3, the companion matrix's eigenvalues
        above. A complex pair occupies two neighbouring entries. The polynomial is
        not changed. */
    void findRoots (double* re, double* im) const noexcept;
};

/** One second-order factor of an analog prototype:
    (numerator[0] s^2 + numerator[1] s + numerator[2]) / (denominator[0] s^2 + denominator[1] s + denominator[2]). */
struct AnalogSection
{
    double numerator[3] = { 0.0, 0.0, 1.0 };
    double denominator[3] = { 0.0, 0.0, 1.0 };
};

/** Factors (num1 x num2) / (den1 x den2) into two second-order sections: the roots
    are paired in the order findRoots gives them (a conjugate pair, or a real root
    with the next real root), the first section takes the first factor of each, and
    the overall gain goes into the second. The polynomials are normalised in place. */
void splitIntoSections (AnalogSection& first, AnalogSection& second, Polynomial& num1, Polynomial& num2,
                        Polynomial& den1, Polynomial& den2) noexcept;

/** The two roots of s^2 + a s + b: real roots larger first, or a complex pair
    with the positive imaginary part first. */
void solveQuadratic (double a, double b, double* re, double* im) noexcept;

/** The three roots of s^3 + a s^2 + b s + c: Newton's method from -30 and
    deflation, or the closed form when Newton does not settle within 10 steps. */
void solveCubic (double a, double b, double c, double* re, double* im) noexcept;

/** The three roots of s^3 + a s^2 + b s + c by the trigonometric / Cardano closed form. */
void solveCubicClosedForm (double a, double b, double c, double* re, double* im) noexcept;
