/*
 * Transforms n real samples in place by treating them as n/2 complex values, even samples as real
 * parts and odd ones as imaginary parts. The forward path reorders the pairs by bit reversal, runs
 * radix-4 stages, closes with a radix-4 or radix-2 stage and then separates the mixed result into
 * the spectrum of the real signal. The inverse path undoes that separation first, runs the same
 * leading stages and conjugates in its last one. The constructor fills the integer and float
 * tables in a fixed order, and the member transforms do nothing until that has succeeded.
 */
#include "engine/dormant/RealFft.h"

#include <cmath>

namespace
{
    // The lower bound also keeps out zero, which the bit test alone would accept. For 12, 12 & 11
    // leaves 8 and the size is refused; for 16, 16 & 15 leaves 0 and it passes.
    bool isPowerOfTwoFromFour (int32_t size) noexcept
    {
        return size >= 4 && (size & (size - 1)) == 0;
    }

    /** The bit-reversal offsets of a complex array of n/2 values (n floats), built as
        the published routine builds them on the fly; returns their count m. */
    int32_t buildBitReversalOffsets (int32_t n, int32_t* offsets) noexcept
    {
        offsets[0] = 0;
        // Each round halves l and doubles the table by repeating it with l added. For n = 64 the
        // offsets grow from 0 to 0, 32 and then 0, 32, 16, 48. They count floats, not complex
        // values.
        int32_t l = n, m = 1;

        while ((m << 3) < l)
        {
            l >>= 1;

            for (int32_t j = 0; j < m; ++j)
                offsets[m + j] = offsets[j] + l;

            m <<= 1;
        }

        return m;
    }

    inline void swapPair (float* a, int32_t j1, int32_t k1) noexcept
    {
        const float xr = a[j1], xi = a[j1 + 1];
        a[j1] = a[k1];
        a[j1 + 1] = a[k1 + 1];
        a[k1] = xr;
        a[k1 + 1] = xi;
    }

    /** Puts the complex pairs of a into bit-reversed order with prebuilt offsets. */
    void bitReverse (int32_t n, const int32_t* offsets, float* a) noexcept
    {
        // Runs the loop of buildBitReversalOffsets again without writing, to find the m that goes
        // with n. The offsets must have been built for this same n.
        int32_t l = n, m = 1;

        while ((m << 3) < l)
        {
            l >>= 1;
            m <<= 1;
        }

        const int32_t m2 = 2 * m;

        // The loop ends with 8m equal to l or to 2l. In the first case (n = 8, 32, 128) each index
        // pair stands for four swaps, in the second (n = 16, 64) for two. In both, j stays below k
        // so that no pair is swapped back.
        if ((m << 3) == l)
        {
            for (int32_t k = 0; k < m; ++k)
            {
                for (int32_t j = 0; j < k; ++j)
                {
                    int32_t j1 = 2 * j + offsets[k];
                    int32_t k1 = 2 * k + offsets[j];
                    swapPair (a, j1, k1);
                    j1 += m2;
                    k1 += 2 * m2;
                    swapPair (a, j1, k1);
                    j1 += m2;
                    k1 -= m2;
                    swapPair (a, j1, k1);
                    j1 += m2;
                    k1 += 2 * m2;
                    swapPair (a, j1, k1);
                }

                // One exchange remains on the diagonal j = k. For n = 8 it is the whole
                // permutation: the pairs at floats 2 and 4 change places.
                const int32_t j1 = 2 * k + m2 + offsets[k];
                swapPair (a, j1, j1 + m2);
            }
        }
        else
        {
            for (int32_t k = 1; k < m; ++k)
            {
                for (int32_t j = 0; j < k; ++j)
                {
                    // For n = 16 the offsets are 0 and 8, and the single pass swaps the pairs at
                    // floats 8 and 2, then those at 12 and 6.
                    int32_t j1 = 2 * j + offsets[k];
                    int32_t k1 = 2 * k + offsets[j];
                    swapPair (a, j1, k1);
                    j1 += m2;
                    k1 += m2;
                    swapPair (a, j1, k1);
                }
            }
        }
    }

    /** Twiddle factors for nw = n/4 (makewt); permutes them with a scratch offset table. */
    void makeTwiddles (int32_t nw, int32_t* ip, float* w) noexcept
    {
        // Both size entries are written here, so this has to run before makeCosines, which puts
        // its own size in ip[1].
        ip[0] = nw;
        ip[1] = 1;

        // Plans of size 4 and 8 arrive with nw of 1 and 2. Their transforms run no leading stage
        // and read no twiddles, so w stays unfilled.
        if (nw <= 2)
            return;

        const int32_t nwh = nw >> 1;
        const float delta = std::atan (1.0f) / (float) nwh;
        w[0] = 1.0f;
        w[1] = 0.0f;
        w[nwh] = std::cos (delta * (float) nwh);
        w[nwh + 1] = w[nwh];

        if (nwh > 2)
        {
            // One cosine and sine fill two entries, because mirroring an angle about 45 degrees
            // swaps them. For nw = 8, j = 2 puts the cosine and sine of 22.5 degrees in w[2] and
            // w[3], and the swapped pair in w[6] and w[7].
            for (int32_t j = 2; j < nwh; j += 2)
            {
                const float x = std::cos (delta * (float) j);
                const float y = std::sin (delta * (float) j);
                w[j] = x;
                w[j + 1] = y;
                w[nw - j] = y;
                w[nw - j + 1] = x;
            }

            // The stages read the twiddles in bit-reversed order, so they are permuted once here.
            // For nw = 8 this brings the 45 degree pair to w[2], where firstStage and middleStage
            // expect it. The offsets for nw borrow space that the constructor later refills for
            // the full size.
            buildBitReversalOffsets (nw, ip + 2);
            bitReverse (nw, ip + 2, w);
        }
    }

    /** Cosine table of the real post-processing for nc = n/4 (makect). */
    void makeCosines (int32_t nc, int32_t* ip, float* c) noexcept
    {
        ip[1] = nc;

        if (nc <= 1)
            return;

        const int32_t nch = nc >> 1;
        const float delta = std::atan (1.0f) / (float) nch;
        // From index 1 on, c[j] is half the cosine of j * 90 / nc degrees. c[0] breaks the pattern
        // by keeping the full cosine of 45 degrees; the processing loops do not read it, as nc -
        // kk stays at 1 or more.
        c[0] = std::cos (delta * (float) nch);
        c[nch] = 0.5f * c[0];

        for (int32_t j = 1; j < nch; ++j)
        {
            c[j] = 0.5f * std::cos (delta * (float) j);
            c[nc - j] = 0.5f * std::sin (delta * (float) j);
        }
    }

    /** The first radix-4 stage over groups of 16 floats (cft1st). */
    void firstStage (int32_t n, float* a, const float* w) noexcept
    {
        float x0r = a[0] + a[2], x0i = a[1] + a[3];
        float x1r = a[0] - a[2], x1i = a[1] - a[3];
        float x2r = a[4] + a[6], x2i = a[5] + a[7];
        float x3r = a[4] - a[6], x3i = a[5] - a[7];
        a[0] = x0r + x2r;  a[1] = x0i + x2i;
        a[4] = x0r - x2r;  a[5] = x0i - x2i;
        a[2] = x1r - x3i;  a[3] = x1i + x3r;
        a[6] = x1r + x3i;  a[7] = x1i - x3r;

        // The second group turns by 45 degrees, where cosine and sine are equal, so one
        // multiplication of a sum or difference replaces two. Its middle output turns by 90
        // degrees, which is just the swap and sign change in a[12] and a[13].
        float wk1r = w[2];
        x0r = a[8] + a[10];   x0i = a[9] + a[11];
        x1r = a[8] - a[10];   x1i = a[9] - a[11];
        x2r = a[12] + a[14];  x2i = a[13] + a[15];
        x3r = a[12] - a[14];  x3i = a[13] - a[15];
        a[8] = x0r + x2r;     a[9] = x0i + x2i;
        a[12] = x2i - x0i;    a[13] = x0r - x2r;
        x0r = x1r - x3i;      x0i = x1i + x3r;
        a[10] = wk1r * (x0r - x0i);
        a[11] = wk1r * (x0r + x0i);
        x0r = x3i + x1r;      x0i = x3r - x1i;
        a[14] = wk1r * (x0i - x0r);
        a[15] = wk1r * (x0i + x0r);

        int32_t k1 = 0;

        for (int32_t j = 16; j < n; j += 16)
        {
            // Each group of 16 floats takes one new wk2 pair and two new wk1 pairs. For j = 16
            // these are w[2..3], then w[4..5] and w[6..7]; the last group ends exactly at w[n/4 -
            // 1].
            k1 += 2;
            const int32_t k2 = 2 * k1;
            const float wk2r = w[k1], wk2i = w[k1 + 1];
            wk1r = w[k2];
            float wk1i = w[k2 + 1];
            // The third factor is derived instead of stored: cos 3t = cos t - 2 sin 2t sin t, and
            // sin 3t = 2 sin 2t cos t - sin t, with wk1 at angle t and wk2 at 2t.
            float wk3r = wk1r - 2.0f * wk2i * wk1i;
            float wk3i = 2.0f * wk2i * wk1r - wk1i;

            x0r = a[j] + a[j + 2];      x0i = a[j + 1] + a[j + 3];
            x1r = a[j] - a[j + 2];      x1i = a[j + 1] - a[j + 3];
            x2r = a[j + 4] + a[j + 6];  x2i = a[j + 5] + a[j + 7];
            x3r = a[j + 4] - a[j + 6];  x3i = a[j + 5] - a[j + 7];
            a[j] = x0r + x2r;           a[j + 1] = x0i + x2i;
            x0r -= x2r;                 x0i -= x2i;
            a[j + 4] = wk2r * x0r - wk2i * x0i;
            a[j + 5] = wk2r * x0i + wk2i * x0r;
            x0r = x1r - x3i;            x0i = x1i + x3r;
            a[j + 2] = wk1r * x0r - wk1i * x0i;
            a[j + 3] = wk1r * x0i + wk1i * x0r;
            x0r = x1r + x3i;            x0i = x1i - x3r;
            a[j + 6] = wk3r * x0r - wk3i * x0i;
            a[j + 7] = wk3r * x0i + wk3i * x0r;

            wk1r = w[k2 + 2];
            wk1i = w[k2 + 3];
            // In the second half the doubled angle lies 90 degrees beyond wk2, so its sine is
            // wk2r. That is why wk2r replaces wk2i here, and why a[j + 12] and a[j + 13] are
            // multiplied by i times wk2.
            wk3r = wk1r - 2.0f * wk2r * wk1i;
            wk3i = 2.0f * wk2r * wk1r - wk1i;

            x0r = a[j + 8] + a[j + 10];   x0i = a[j + 9] + a[j + 11];
            x1r = a[j + 8] - a[j + 10];   x1i = a[j + 9] - a[j + 11];
            x2r = a[j + 12] + a[j + 14];  x2i = a[j + 13] + a[j + 15];
            x3r = a[j + 12] - a[j + 14];  x3i = a[j + 13] - a[j + 15];
            a[j + 8] = x0r + x2r;         a[j + 9] = x0i + x2i;
            x0r -= x2r;                   x0i -= x2i;
            a[j + 12] = -wk2i * x0r - wk2r * x0i;
            a[j + 13] = -wk2i * x0i + wk2r * x0r;
            x0r = x1r - x3i;              x0i = x1i + x3r;
            a[j + 10] = wk1r * x0r - wk1i * x0i;
            a[j + 11] = wk1r * x0i + wk1i * x0r;
            x0r = x1r + x3i;              x0i = x1i - x3r;
            a[j + 14] = wk3r * x0r - wk3i * x0i;
            a[j + 15] = wk3r * x0i + wk3i * x0r;
        }
    }

    /** One radix-4 butterfly of four complex values l floats apart. */
    inline void butterfly (float* a, int32_t j, int32_t l, float& x0r, float& x0i, float& x1r, float& x1i,
                           float& x2r, float& x2i, float& x3r, float& x3i) noexcept
    {
        // Leaves a unchanged and returns the sums and differences, so the caller can apply its own
        // twiddles and then write over the four inputs.
        const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
        x0r = a[j] + a[j1];    x0i = a[j + 1] + a[j1 + 1];
        x1r = a[j] - a[j1];    x1i = a[j + 1] - a[j1 + 1];
        x2r = a[j2] + a[j3];   x2i = a[j2 + 1] + a[j3 + 1];
        x3r = a[j2] - a[j3];   x3i = a[j2 + 1] - a[j3 + 1];
    }

    /** A middle radix-4 stage at span l (cftmdl). */
    void middleStage (int32_t n, int32_t l, float* a, const float* w) noexcept
    {
        // A group spans m = 4l floats. leadingStages calls this while 4l < n with both powers of
        // two, so the two groups handled apart below are there. For l = 8 and n = 64 they are the
        // whole stage.
        const int32_t m = l << 2;
        float x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;

        for (int32_t j = 0; j < l; j += 2)
        {
            const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
            butterfly (a, j, l, x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i);
            a[j] = x0r + x2r;    a[j + 1] = x0i + x2i;
            a[j2] = x0r - x2r;   a[j2 + 1] = x0i - x2i;
            a[j1] = x1r - x3i;   a[j1 + 1] = x1i + x3r;
            a[j3] = x1r + x3i;   a[j3 + 1] = x1i - x3r;
        }

        const float wk1 = w[2];

        for (int32_t j = m; j < l + m; j += 2)
        {
            const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
            butterfly (a, j, l, x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i);
            a[j] = x0r + x2r;    a[j + 1] = x0i + x2i;
            a[j2] = x2i - x0i;   a[j2 + 1] = x0r - x2r;
            x0r = x1r - x3i;     x0i = x1i + x3r;
            a[j1] = wk1 * (x0r - x0i);
            a[j1 + 1] = wk1 * (x0r + x0i);
            x0r = x3i + x1r;     x0i = x3r - x1i;
            a[j3] = wk1 * (x0i - x0r);
            a[j3 + 1] = wk1 * (x0i + x0r);
        }

        int32_t k1 = 0;
        const int32_t m2 = 2 * m;

        // Each pass covers two groups, at k and k + m, that share wk2 and follow the twiddle order
        // of firstStage.
        for (int32_t k = m2; k < n; k += m2)
        {
            k1 += 2;
            const int32_t k2 = 2 * k1;
            const float wk2r = w[k1], wk2i = w[k1 + 1];
            float wk1r = w[k2], wk1i = w[k2 + 1];
            float wk3r = wk1r - 2.0f * wk2i * wk1i;
            float wk3i = 2.0f * wk2i * wk1r - wk1i;

            for (int32_t j = k; j < l + k; j += 2)
            {
                const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
                butterfly (a, j, l, x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i);
                a[j] = x0r + x2r;   a[j + 1] = x0i + x2i;
                x0r -= x2r;         x0i -= x2i;
                a[j2] = wk2r * x0r - wk2i * x0i;
                a[j2 + 1] = wk2r * x0i + wk2i * x0r;
                x0r = x1r - x3i;    x0i = x1i + x3r;
                a[j1] = wk1r * x0r - wk1i * x0i;
                a[j1 + 1] = wk1r * x0i + wk1i * x0r;
                x0r = x1r + x3i;    x0i = x1i - x3r;
                a[j3] = wk3r * x0r - wk3i * x0i;
                a[j3 + 1] = wk3r * x0i + wk3i * x0r;
            }

            wk1r = w[k2 + 2];
            wk1i = w[k2 + 3];
            wk3r = wk1r - 2.0f * wk2r * wk1i;
            wk3i = 2.0f * wk2r * wk1r - wk1i;

            for (int32_t j = k + m; j < l + (k + m); j += 2)
            {
                const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
                butterfly (a, j, l, x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i);
                a[j] = x0r + x2r;   a[j + 1] = x0i + x2i;
                x0r -= x2r;         x0i -= x2i;
                a[j2] = -wk2i * x0r - wk2r * x0i;
                a[j2 + 1] = -wk2i * x0i + wk2r * x0r;
                x0r = x1r - x3i;    x0i = x1i + x3r;
                a[j1] = wk1r * x0r - wk1i * x0i;
                a[j1 + 1] = wk1r * x0i + wk1i * x0r;
                x0r = x1r + x3i;    x0i = x1i - x3r;
                a[j3] = wk3r * x0r - wk3i * x0i;
                a[j3 + 1] = wk3r * x0i + wk3i * x0r;
            }
        }
    }

    /** The stages before the last: returns the span l of the last one. */
    int32_t leadingStages (int32_t n, float* a, const float* w) noexcept
    {
        // The span is 2 for sizes 4 and 8; above that it goes 8, 32, 128 until 4l reaches n. For n
        // = 64 firstStage and one middleStage run and 32 is returned.
        int32_t l = 2;

        if (n > 8)
        {
            firstStage (n, a, w);
            l = 8;

            while ((l << 2) < n)
            {
                middleStage (n, l, a, w);
                l <<= 2;
            }
        }

        return l;
    }

    /** Complex FFT of n/2 values, forward (cftfsub). */
    void complexForward (int32_t n, float* a, const float* w) noexcept
    {
        const int32_t l = leadingStages (n, a, w);

        // Four spans filling n leave a radix-4 stage (n = 32, l = 8); otherwise two spans remain
        // and a radix-2 stage finishes (n = 64, l = 32).
        if ((l << 2) == n)
        {
            float x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;

            for (int32_t j = 0; j < l; j += 2)
            {
                const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
                butterfly (a, j, l, x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i);
                a[j] = x0r + x2r;    a[j + 1] = x0i + x2i;
                a[j2] = x0r - x2r;   a[j2 + 1] = x0i - x2i;
                a[j1] = x1r - x3i;   a[j1 + 1] = x1i + x3r;
                a[j3] = x1r + x3i;   a[j3 + 1] = x1i - x3r;
            }
        }
        else
        {
            for (int32_t j = 0; j < l; j += 2)
            {
                const int32_t j1 = j + l;
                const float x0r = a[j] - a[j1], x0i = a[j + 1] - a[j1 + 1];
                a[j] += a[j1];
                a[j + 1] += a[j1 + 1];
                a[j1] = x0r;
                a[j1 + 1] = x0i;
            }
        }
    }

    /** Complex FFT of n/2 values, backward: conjugates in its last stage (cftbsub). */
    void complexBackward (int32_t n, float* a, const float* w) noexcept
    {
        const int32_t l = leadingStages (n, a, w);

        if ((l << 2) == n)
        {
            for (int32_t j = 0; j < l; j += 2)
            {
                const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
                // The negated imaginary parts make the result the conjugate of what complexForward
                // would give. With the input already conjugated by realBackwardPre, the forward
                // stages and twiddles thus yield the inverse.
                const float x0r = a[j] + a[j1], x0i = -a[j + 1] - a[j1 + 1];
                const float x1r = a[j] - a[j1], x1i = -a[j + 1] + a[j1 + 1];
                const float x2r = a[j2] + a[j3], x2i = a[j2 + 1] + a[j3 + 1];
                const float x3r = a[j2] - a[j3], x3i = a[j2 + 1] - a[j3 + 1];
                a[j] = x0r + x2r;    a[j + 1] = x0i - x2i;
                a[j2] = x0r - x2r;   a[j2 + 1] = x0i + x2i;
                a[j1] = x1r - x3i;   a[j1 + 1] = x1i - x3r;
                a[j3] = x1r + x3i;   a[j3 + 1] = x1i + x3r;
            }
        }
        else
        {
            for (int32_t j = 0; j < l; j += 2)
            {
                const int32_t j1 = j + l;
                const float x0r = a[j] - a[j1], x0i = -a[j + 1] + a[j1 + 1];
                a[j] += a[j1];
                a[j + 1] = -a[j + 1] - a[j1 + 1];
                a[j1] = x0r;
                a[j1 + 1] = x0i;
            }
        }
    }

    /** Real post-processing of the forward transform (rftfsub). */
    void realForwardPost (int32_t n, float* a, int32_t nc, const float* c) noexcept
    {
        const int32_t m = n >> 1;
        // The step through the cosine table; with a plan's own nc = n/4 it is 1.
        const int32_t ks = 2 * nc / m;
        int32_t kk = 0;

        // Each pass separates two mirrored bins from their sum and difference; for n = 8 the only
        // pass has j = 2 and k = 6. The bin at a[m] needs no correction, and realFft finishes a[0]
        // and a[1].
        for (int32_t j = 2; j < m; j += 2)
        {
            const int32_t k = n - j;
            kk += ks;
            const float wkr = 0.5f - c[nc - kk];
            const float wki = c[kk];
            const float xr = a[j] - a[k];
            const float xi = a[j + 1] + a[k + 1];
            const float yr = wkr * xr - wki * xi;
            const float yi = wkr * xi + wki * xr;
            a[j] -= yr;
            a[j + 1] -= yi;
            a[k] += yr;
            a[k + 1] -= yi;
        }
    }

    /** Real pre-processing of the inverse transform (rftbsub). */
    void realBackwardPre (int32_t n, float* a, int32_t nc, const float* c) noexcept
    {
        // The spectrum is conjugated along the way: here, in the loop and at a[m + 1]. Leaving out
        // one of the three would spoil the conjugation that complexBackward relies on.
        a[1] = -a[1];
        const int32_t m = n >> 1;
        const int32_t ks = 2 * nc / m;
        int32_t kk = 0;

        for (int32_t j = 2; j < m; j += 2)
        {
            const int32_t k = n - j;
            kk += ks;
            const float wkr = 0.5f - c[nc - kk];
            const float wki = c[kk];
            const float xr = a[j] - a[k];
            const float xi = a[j + 1] + a[k + 1];
            const float yr = wkr * xr + wki * xi;
            const float yi = wkr * xi - wki * xr;
            a[j] -= yr;
            a[j + 1] = yi - a[j + 1];
            a[k] += yr;
            a[k + 1] = yi - a[k + 1];
        }

        a[m + 1] = -a[m + 1];
    }
}

void realFft (int32_t n, int32_t direction, float* a, const int32_t* ip, const float* w) noexcept
{
    const int32_t nw = ip[0];
    const int32_t nc = ip[1];
    const float* const c = w + nw;

    if (direction >= 0)
    {
        if (n > 4)
        {
            bitReverse (n, ip + 2, a);
            complexForward (n, a, w);
            realForwardPost (n, a, nc, c);
        }
        else
        {
            complexForward (n, a, w);
        }

        // a[0] and a[1] hold the sums of the even and the odd samples; their sum is R(0) and their
        // difference R(n/2). For {1, 2, 3, 4} they are 4 and 6 and become 10 and -2.
        const float xi = a[0] - a[1];
        a[0] += a[1];
        a[1] = xi;
    }
    else
    {
        // a[1] comes first because it needs the old a[0]: 10 and -2 give 6, and then a[0] becomes
        // 10 - 6 = 4.
        a[1] = 0.5f * (a[0] - a[1]);
        a[0] -= a[1];

        if (n > 4)
        {
            realBackwardPre (n, a, nc, c);
            bitReverse (n, ip + 2, a);
            complexBackward (n, a, w);
        }
        else
        {
            // A transform of two complex values is the same in both directions, so the forward
            // routine serves. {4, 6, -2, -2} becomes {2, 4, 6, 8}, which is n/2 = 2 times {1, 2,
            // 3, 4}.
            complexForward (n, a, w);
        }
    }
}

int32_t RealFft::workTableSize (int32_t size) noexcept
{
    int32_t k = 0;

    // For size 16, k stops at 3 and the result is 4: the two sizes and the offsets 0 and 8. For
    // size 32 it is 6, two more than the offsets fill.
    while ((2 << k) <= size / 2)   // floor (log2 (n/2 + 0.5)) for n >= 2
        ++k;

    return 2 + (1 << (k / 2));
}

RealFft::RealFft (int32_t size) noexcept
    : n (size)
{
    // A refused size leaves both tables empty, though getSize still returns it.
    if (! isPowerOfTwoFromFour (size))
        return;

    inverseScale = 2.0f / (float) size;
    ip.reset (static_cast<int32_t*> (alignedMalloc (sizeof (int32_t) * (size_t) workTableSize (size), 16)));
    w.reset (static_cast<float*> (alignedMalloc (sizeof (float) * (size_t) (size / 2), 16)));

    if (ip == nullptr || w == nullptr)
        return;

    // The twiddles are permuted with a table for n/4; the table for n is built last
    // and is the one every transform reads.
    const int32_t quarter = size / 4;
    // The cosines follow the twiddles directly in w, and realFft finds them again by adding ip[0].
    makeTwiddles (quarter, ip.get(), w.get());
    makeCosines (quarter, ip.get(), w.get() + quarter);
    ip[0] = quarter;
    buildBitReversalOffsets (size, ip.get() + 2);
    valid = true;
}

RealFft::~RealFft() = default;

void RealFft::forward (float* data) const noexcept
{
    if (valid)
        realFft (n, 1, data, ip.get(), w.get());
}

void RealFft::inverse (float* data) const noexcept
{
    if (valid)
        realFft (n, -1, data, ip.get(), w.get());
}

void RealFft::inverseScaled (float* data) const noexcept
{
    if (! valid)
        return;

    realFft (n, -1, data, ip.get(), w.get());

    for (int32_t i = 0; i < n; ++i)
        data[i] *= inverseScale;
}
