#pragma once

#include <cstdint>

/** Eigenvalues of a real general matrix by the EISPACK path RG: BALANC, ELMHES, HQR.

    Ported from the published Fortran (HQR in its 1983 revision); the arguments keep
    EISPACK's meanings, with the matrices stored column-major with leading dimension
    nm and indices 0-based in C++. Only the eigenvalue path is carried (EISPACK's
    matz = 0): the eigenvector routines are not needed here. Nothing allocates; any
    thread.
*/

/** |a| with the sign of b; positive when b is 0 or -0 (EISPACK's DSIGN). */
double dSign (double a, double b) noexcept;

/** Balances rows and columns of a by powers of 16 and isolates eigenvalues by
    permutation. Outputs low and igh (0-based, inclusive) and the scaling record. */
void balanc (int32_t nm, int32_t n, double* a, int32_t& low, int32_t& igh, double* scale) noexcept;

/** Reduces rows and columns low..igh of a to upper Hessenberg form by stabilised
    elementary similarity transformations; records the interchanges in intRecord. */
void elmhes (int32_t nm, int32_t n, int32_t low, int32_t igh, double* a, int32_t* intRecord) noexcept;

/** Eigenvalues of the upper Hessenberg matrix h by the Francis double-shift QR
    method. wr and wi are zeroed first; ierr is 0 on success, otherwise the 1-based
    index of the eigenvalue that did not converge within 30 n iterations (the
    eigenvalues above it are correct, the others stay 0). h is destroyed. */
void hqr (int32_t nm, int32_t n, int32_t low, int32_t igh, double* h,
          double* wr, double* wi, int32_t& ierr) noexcept;

/** The RG driver (eigenvalues only): balances, reduces and runs HQR on a (destroyed).
    iv1 and fv1 are work arrays of n entries. When nm < n, sets ierr to 10 n and
    does nothing else. */
void rg (int32_t nm, int32_t n, double* a, double* wr, double* wi,
         int32_t* iv1, double* fv1, int32_t& ierr) noexcept;
