#pragma once

#include "engine/Biquad.h"

/** Reduces 64 or 128 frames to one 32-frame block: a pre-filter (a low-pass at
    24 kHz) followed by a symmetric FIR evaluated only at the kept positions.

    The designs are fixed for input at 88200 Hz (factor 2) and 176400 Hz (factor 4);
    at 96000 and 192000 Hz their corners scale with the rate. Latency 11.5 (factor 2)
    or 31.5 (factor 4) input frames plus the pre-filter's phase delay. reset clears
    the FIR history and the pre-filter states. Audio thread; nothing allocates.
*/
class Decimator
{
public:
    /** Designs both pre-filters and clears the history. */
    Decimator() noexcept;

    /** Zeroes the history and both pre-filter states. */
    void reset() noexcept;

    /** 64 input frames to 32 output frames. */
    void decimate2x (float* out, const float* in) noexcept;

    /** 128 input frames to 32 output frames. */
    void decimate4x (float* out, const float* in) noexcept;

    /** 32 input frames (at twice the output rate) to 16 output frames: the filters
        of decimate2x, so two calls give what one decimate2x of the 64 frames gives. */
    void decimate2xTo16 (float* out, const float* in) noexcept;

    /** decimate2x of a stereo pair: the same output as one call per channel, with the
        two channels' pre-filters run side by side. The two decimators must differ. */
    static void decimateStereo2x (Decimator& left, Decimator& right, float* leftOut, float* rightOut,
                                  const float* leftIn, const float* rightIn) noexcept;

    /** decimate4x of a stereo pair, likewise. */
    static void decimateStereo4x (Decimator& left, Decimator& right, float* leftOut, float* rightOut,
                                  const float* leftIn, const float* rightIn) noexcept;

    static constexpr int historyLength4x = 63;
    static constexpr int historyLength2x = 23;
    static constexpr int workLength = historyLength4x + 4 * 32;

    /** The FIR half of decimate2x or decimate4x, for a caller that has already run
        the new frames through the pre-filter into work (after the history), one
        32-frame block at a time; then keeps the newest samples as history. */
    void finish2x (float* out) noexcept;
    void finish4x (float* out) noexcept;

    float work[workLength] = {};    // filtered history of the previous call, then the new samples
    Biquad preFilter4x;
    Biquad preFilter2x;
};
