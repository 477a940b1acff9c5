/*
 * Computes the eigenvalues of a real square matrix in place, in three steps that must run in
 * order. Balancing first permutes the matrix so that some eigenvalues stand alone on the diagonal,
 * and scales the block that is left; elimination then brings that block to Hessenberg form, and
 * shifted QR sweeps split roots off its lower end. The block's bounds low and igh tie the steps
 * together: they travel between routines 0-based and are turned back to 1-based inside each. Each
 * step overwrites the matrix the next one reads.
 */
#include "engine/Eispack.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Column-major matrix view with the Fortran's 1-based indices, so the ported
        loops read as the published routines. */
    struct FortranMatrix
    {
        double* data;
        int32_t leadingDimension;

        double& operator() (int32_t row, int32_t column) const noexcept
        {
            // With a leading dimension of 4, element (2, 3) is data[1 + 2 * 4] = data[9].
            return data[(row - 1) + (column - 1) * leadingDimension];
        }
    };
}

double dSign (double a, double b) noexcept
{
    const double magnitude = std::fabs (a);
    // Unlike std::copysign, the comparison ignores the sign bit of -0.
    return b < 0.0 ? -magnitude : magnitude;
}

void balanc (int32_t nm, int32_t n, double* matrix, int32_t& low, int32_t& igh, double* scaleRecord) noexcept
{
    const FortranMatrix a { matrix, nm };
    auto scale = [scaleRecord] (int32_t i) -> double& { return scaleRecord[i - 1]; };

    constexpr double radix = 16.0;
    constexpr double radixSquared = radix * radix;

    int32_t k = 1;
    int32_t l = n;

    // Row and column exchange: row/column j moves to position m.
    auto exchange = [&] (int32_t j, int32_t m)
    {
        // Records the 1-based partner even when nothing moves, so that a position settled without
        // a swap is also filled in.
        scale (m) = (double) j;

        if (j == m)
            return;

        // Both swaps skip parts that hold only zeros: below row l the active columns were cleared
        // by earlier row isolations, and left of column k the active rows by earlier column
        // isolations. Together they form a similarity permutation, which keeps the eigenvalues.
        for (int32_t i = 1; i <= l; ++i)
            std::swap (a (i, j), a (i, m));

        for (int32_t i = k; i <= n; ++i)
            std::swap (a (j, i), a (m, i));
    };

    // Search for rows isolating an eigenvalue and push them down.
    for (;;)
    {
        // Each find shrinks the block by one row and column, which can isolate a row that was not
        // isolated before, so the search starts again from the new last row.
        bool found = false;

        for (int32_t jj = 1; jj <= l && ! found; ++jj)
        {
            const int32_t j = l + 1 - jj;
            bool isolated = true;

            for (int32_t i = 1; i <= l; ++i)
                if (i != j && a (j, i) != 0.0) { isolated = false; break; }

            if (isolated)
            {
                exchange (j, l);
                found = true;
            }
        }

        if (! found)
            break;

        // The whole matrix has come apart. An upper triangular one ends here: each pass isolates
        // the current last row until low and igh are both 0, and there is nothing to scale.
        if (l == 1)
        {
            low = k - 1;
            igh = l - 1;
            return;
        }

        --l;
    }

    // Search for columns isolating an eigenvalue and push them left.
    for (;;)
    {
        bool found = false;

        // Only rows k to l count here, so each column moved left can expose another one, and the
        // search restarts.
        for (int32_t j = k; j <= l && ! found; ++j)
        {
            bool isolated = true;

            for (int32_t i = k; i <= l; ++i)
                if (i != j && a (i, j) != 0.0) { isolated = false; break; }

            if (isolated)
            {
                exchange (j, k);
                found = true;
            }
        }

        if (! found)
            break;

        ++k;
    }

    // Balance the submatrix in rows k to l.
    for (int32_t i = k; i <= l; ++i)
        scale (i) = 1.0;

    // Scaling one row and column changes the sums of the others, so sweeps repeat until one passes
    // without any scaling.
    bool noConvergence = true;

    while (noConvergence)
    {
        noConvergence = false;

        for (int32_t i = k; i <= l; ++i)
        {
            double c = 0.0;
            double r = 0.0;

            for (int32_t j = k; j <= l; ++j)
            {
                // The diagonal is left out because scaling row i by 1/f and column i by f leaves
                // it unchanged.
                if (j == i)
                    continue;

                c += std::fabs (a (j, i));
                r += std::fabs (a (i, j));
            }

            // Guard against zero c or r due to underflow.
            if (c == 0.0 || r == 0.0)
                continue;

            // Finds the power of 16 that brings the column sum c and the row sum r closest
            // together. With c = 1 and r = 1024, g is 64, so one step gives f = 16 and c = 256,
            // and the second loop does nothing. As c now carries f squared, (c + r) / f = 80 is
            // the sum after scaling, against 1025 before.
            double g = r / radix;
            double f = 1.0;
            // Taken before the loops below, because they change c.
            const double s = c + r;

            while (c < g)
            {
                f *= radix;
                c *= radixSquared;
            }

            g = r * radix;

            while (c >= g)
            {
                f /= radix;
                c /= radixSquared;
            }

            // Scale only when it reduces the norm sum by more than 5 %.
            if ((c + r) / f >= 0.95 * s)
                continue;

            // The inverse factors on row and column make this a similarity transformation, and
            // powers of 16 change only the exponent of a double, so barring overflow or underflow
            // it adds no rounding error.
            g = 1.0 / f;
            scale (i) *= f;
            noConvergence = true;

            for (int32_t j = k; j <= n; ++j)
                a (i, j) *= g;

            for (int32_t j = 1; j <= l; ++j)
                a (j, i) *= f;
        }
    }

    low = k - 1;
    igh = l - 1;
}

void elmhes (int32_t nm, int32_t n, int32_t lowIndex, int32_t ighIndex, double* matrix, int32_t* intRecord) noexcept
{
    const FortranMatrix a { matrix, nm };
    const int32_t low = lowIndex + 1;
    const int32_t igh = ighIndex + 1;

    // A block of fewer than three rows is already Hessenberg, and the loop does not run.
    for (int32_t m = low + 1; m <= igh - 1; ++m)
    {
        const int32_t mm1 = m - 1;
        double x = 0.0;
        int32_t i = m;

        // Pivot: the largest element of column m - 1 at or below row m.
        for (int32_t j = m; j <= igh; ++j)
        {
            if (std::fabs (a (j, mm1)) > std::fabs (x))
            {
                x = a (j, mm1);
                i = j;
            }
        }

        // Kept 0-based, and written only for the steps this loop visits; the other entries stay as
        // the caller left them.
        intRecord[m - 1] = i - 1;

        // Swapping the same two columns after the rows keeps the matrix similar to the one before.
        if (i != m)
        {
            for (int32_t j = mm1; j <= n; ++j)
                std::swap (a (i, j), a (m, j));

            for (int32_t j = 1; j <= igh; ++j)
                std::swap (a (j, i), a (j, m));
        }

        // A zero pivot means the column is already clear below row m - 1.
        if (x == 0.0)
            continue;

        for (int32_t row = m + 1; row <= igh; ++row)
        {
            double y = a (row, mm1);

            if (y == 0.0)
                continue;

            // The pivot is the largest in its column, so no multiplier exceeds 1 in magnitude,
            // which limits the growth of rounding errors.
            y /= x;
            // The multiplier stays where a zero belongs. Everything below the sub-diagonal is
            // therefore not part of the Hessenberg matrix, and hqr must not read it as such.
            a (row, mm1) = y;

            for (int32_t j = m; j <= n; ++j)
                a (row, j) -= y * a (m, j);

            // Adding to column m undoes on the right what the row subtraction did on the left;
            // without it the eigenvalues would change.
            for (int32_t j = 1; j <= igh; ++j)
                a (j, m) += y * a (j, row);
        }
    }
}

void hqr (int32_t nm, int32_t n, int32_t lowIndex, int32_t ighIndex, double* matrix,
          double* wrArray, double* wiArray, int32_t& ierr) noexcept
{
    const FortranMatrix h { matrix, nm };
    auto wr = [wrArray] (int32_t i) -> double& { return wrArray[i - 1]; };
    auto wi = [wiArray] (int32_t i) -> double& { return wiArray[i - 1]; };
    const int32_t low = lowIndex + 1;
    const int32_t igh = ighIndex + 1;

    ierr = 0;

    // Eigenvalues that are never reached (no convergence) read as 0, not as garbage.
    for (int32_t i = 1; i <= n; ++i)
    {
        wr (i) = 0.0;
        wi (i) = 0.0;
    }

    // Store the roots isolated by balanc and compute the matrix norm.
    double norm = 0.0;
    // k trails i by one, so each row is summed from its sub-diagonal element on and the
    // multipliers left by elmhes stay out of the norm.
    int32_t k = 1;

    for (int32_t i = 1; i <= n; ++i)
    {
        for (int32_t j = k; j <= n; ++j)
            norm += std::fabs (h (i, j));

        k = i;

        if (i < low || i > igh)
        {
            wr (i) = h (i, i);
            wi (i) = 0.0;
        }
    }

    int32_t en = igh;
    // Sum of the exceptional shifts taken off the diagonal so far; every root found later gets it
    // added back.
    double t = 0.0;
    // One budget for all roots together: n = 4 allows 120 sweeps in total, however they are
    // spread.
    int32_t itn = 30 * n;

    double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, zz = 0.0;

    // Search for the next eigenvalues.
    while (en >= low)
    {
        int32_t its = 0;
        const int32_t na = en - 1;
        const int32_t enm2 = na - 1;

        for (;;)
        {
            // Look for a single small sub-diagonal element.
            int32_t l = low;

            for (int32_t ll = low; ll <= en; ++ll)
            {
                l = en + low - ll;

                // Must come before the reads below: with low at 1, row l - 1 would lie outside the
                // matrix.
                if (l == low)
                    break;

                s = std::fabs (h (l - 1, l - 1)) + std::fabs (h (l, l));

                // Two zero diagonal elements give no scale to compare with, so the norm of the
                // matrix stands in.
                if (s == 0.0)
                    s = norm;

                // An element counts as zero when adding it to its diagonal neighbours changes
                // nothing in double precision: 1 + 1e-17 is still 1. The block from l to en can
                // then be treated on its own.
                const double tst1 = s;
                const double tst2 = tst1 + std::fabs (h (l, l - 1));

                if (tst2 == tst1)
                    break;
            }

            // Form the shift.
            x = h (en, en);

            if (l == en)
            {
                // One root found.
                wr (en) = x + t;
                wi (en) = 0.0;
                en = na;
                break;
            }

            y = h (na, na);
            w = h (en, na) * h (na, en);

            if (l == na)
            {
                // Two roots found.
                p = (y - x) / 2.0;
                // Solves the trailing 2 by 2 block. With y = 4, x = 1 and w = -2, p is 1.5 and q
                // is 0.25, so zz becomes 1.5 + 0.5 = 2 and the roots are 1 + 2 = 3 and 1 + 2 / 2 =
                // 2.
                q = p * p + w;
                zz = std::sqrt (std::fabs (q));
                x += t;

                if (q >= 0.0)
                {
                    // Real pair.
                    zz = p + dSign (zz, p);
                    wr (na) = x + zz;
                    wr (en) = wr (na);

                    // Dividing avoids subtracting two nearly equal numbers. zz is 0 only when p
                    // and q both are, and then the root is double.
                    if (zz != 0.0)
                        wr (en) = x - w / zz;

                    wi (na) = 0.0;
                    wi (en) = 0.0;
                }
                else
                {
                    // Complex pair, positive imaginary part first.
                    wr (na) = x + p;
                    wr (en) = x + p;
                    wi (na) = zz;
                    wi (en) = -zz;
                }

                en = enm2;
                break;
            }

            if (itn == 0)
            {
                // All eigenvalues have not converged after 30 n iterations.
                ierr = en;
                return;
            }

            if (its == 10 || its == 20)
            {
                // Exceptional shift.
                t += x;

                // Reached at the tenth and twentieth sweep for the same root, when the usual shift
                // has not split it off; t remembers what is subtracted here.
                for (int32_t i = low; i <= en; ++i)
                    h (i, i) -= x;

                s = std::fabs (h (en, na)) + std::fabs (h (na, enm2));
                x = 0.75 * s;
                y = x;
                w = -0.4375 * s * s;
            }

            ++its;
            --itn;

            // Look for two consecutive small sub-diagonal elements.
            int32_t m = l;

            for (int32_t mm = l; mm <= enm2; ++mm)
            {
                m = enm2 + l - mm;
                zz = h (m, m);
                r = x - zz;
                s = y - zz;
                // h (m + 1, m) is not zero, because the scan above would otherwise have stopped
                // there instead of at l.
                p = (r * s - w) / h (m + 1, m) + h (m, m + 1);
                q = h (m + 1, m + 1) - zz - r - s;
                r = h (m + 2, m + 1);
                s = std::fabs (p) + std::fabs (q) + std::fabs (r);
                p /= s;
                q /= s;
                r /= s;

                if (m == l)
                    break;

                const double tst1 = std::fabs (p) * (std::fabs (h (m - 1, m - 1)) + std::fabs (zz) + std::fabs (h (m + 1, m + 1)));
                const double tst2 = tst1 + std::fabs (h (m, m - 1)) * (std::fabs (q) + std::fabs (r));

                if (tst2 == tst1)
                    break;
            }

            const int32_t mp2 = m + 2;

            // Clears elmhes's multipliers and the remains of earlier sweeps two and three places
            // below the diagonal, which the updates below would otherwise mix in.
            for (int32_t i = mp2; i <= en; ++i)
            {
                h (i, i - 2) = 0.0;

                if (i != mp2)
                    h (i, i - 3) = 0.0;
            }

            // Double QR step involving rows l to en and columns m to en.
            for (int32_t kk = m; kk <= na; ++kk)
            {
                // The last reflection spans two rows, as there is no row kk + 2 within the block.
                const bool notLast = kk != na;

                if (kk != m)
                {
                    // After the first step, the vector to reflect is the bulge the previous step
                    // left in column kk - 1.
                    p = h (kk, kk - 1);
                    q = h (kk + 1, kk - 1);
                    r = notLast ? h (kk + 2, kk - 1) : 0.0;
                    x = std::fabs (p) + std::fabs (q) + std::fabs (r);

                    if (x == 0.0)
                        continue;

                    p /= x;
                    q /= x;
                    r /= x;
                }

                s = dSign (std::sqrt (p * p + q * q + r * r), p);

                // The updates below start at column kk, so the element to its left is set by hand.
                if (kk != m)
                    h (kk, kk - 1) = -s * x;
                else if (l != m)
                    h (kk, kk - 1) = -h (kk, kk - 1);

                // s has the sign of p, so the sum cannot cancel and the divisions by p are sound.
                p += s;
                x = p / s;
                y = q / s;
                zz = r / s;
                q /= p;
                r /= p;

                // The bulge reaches at most three rows below the diagonal, so rows further down
                // hold nothing to update.
                const int32_t lastRow = std::min (en, kk + 3);

                if (notLast)
                {
                    // Row modification.
                    for (int32_t j = kk; j <= en; ++j)
                    {
                        p = h (kk, j) + q * h (kk + 1, j) + r * h (kk + 2, j);
                        h (kk, j) -= p * x;
                        h (kk + 1, j) -= p * y;
                        h (kk + 2, j) -= p * zz;
                    }

                    // Column modification.
                    for (int32_t i = l; i <= lastRow; ++i)
                    {
                        p = x * h (i, kk) + y * h (i, kk + 1) + zz * h (i, kk + 2);
                        h (i, kk) -= p;
                        h (i, kk + 1) -= p * q;
                        h (i, kk + 2) -= p * r;
                    }
                }
                else
                {
                    for (int32_t j = kk; j <= en; ++j)
                    {
                        p = h (kk, j) + q * h (kk + 1, j);
                        h (kk, j) -= p * x;
                        h (kk + 1, j) -= p * y;
                    }

                    for (int32_t i = l; i <= lastRow; ++i)
                    {
                        p = x * h (i, kk) + y * h (i, kk + 1);
                        h (i, kk) -= p;
                        h (i, kk + 1) -= p * q;
                    }
                }
            }
        }
    }
}

void rg (int32_t nm, int32_t n, double* a, double* wr, double* wi,
         int32_t* iv1, double* fv1, int32_t& ierr) noexcept
{
    if (n > nm)
    {
        ierr = 10 * n;
        return;
    }

    int32_t low = 0;
    int32_t igh = 0;
    // The records in fv1 and iv1 are not passed on to hqr: undoing scalings and swaps matters for
    // eigenvectors, not for eigenvalues.
    balanc (nm, n, a, low, igh, fv1);
    elmhes (nm, n, low, igh, a, iv1);
    hqr (nm, n, low, igh, a, wr, wi, ierr);
}
