#pragma once

/** Expands the decimated wet signal back to the outer rate: a 4-tap half-band
    interpolator for factor 2, 4-point cubic Hermite for factor 4. Latency 2 input
    samples. Keeps the last three input samples of the previous call (oldest first);
    reset zeroes them. Audio thread; nothing allocates.
*/
class Upsampler
{
public:
    /** Zeroes the history. */
    void reset() noexcept   { history[0] = history[1] = history[2] = 0.0f; }

    /** numInput frames to 2 x numInput frames (the engine passes 32). */
    void upsample2x (float* out, const float* in, int numInput) noexcept;

    /** 32 input frames to 128 output frames. */
    void upsample4x (float* out, const float* in) noexcept;

    float history[3] = { 0.0f, 0.0f, 0.0f };
};
