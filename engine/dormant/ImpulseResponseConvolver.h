#pragma once

#include "engine/AlignedMemory.h"
#include "engine/Decimator.h"
#include "engine/Upsampler.h"
#include "engine/dormant/FftConvolver.h"

#include <cstdint>

/** Plays one channel through a response recorded at 44100 Hz: the response is
    resampled to the running rate (faster or slower by a speed factor) and scaled by
    the resampling step, so its level holds at every rate and speed, cut to a length
    with a raised-cosine fade over its last quarter, and convolved with no latency
    by an FftConvolver. Above 48000 Hz it convolves at half rate, in
    16-sample blocks between a 2:1 decimator and a 2:1 upsampler (which add their
    filter delays).

    Block size 32. Layouts: a length of 1024, 2048, 4096 or 8192 uses its own; any
    other length up to 8192 the smallest of them that holds it, zero past the
    length. reset clears the convolution history and both rate converters; the
    response stays.

    Threads: loadImpulse (control thread) may run while process runs as long as the
    length stays (the new response reaches the convolver through its pending
    spectra); a load that changes the length, prepare and reset must not overlap
    process, and they allocate. Construction allocates the stored response.
*/
class ImpulseResponseConvolver
{
public:
    /** Most response samples a load keeps (at 44100 Hz). */
    static constexpr int32_t maxStoredSamples = 16800;
    /** Longest response convolved. */
    static constexpr int32_t maxLength = 8192;
    /** Above this rate the convolution runs at half rate. */
    static constexpr float halfRateAbove = 48000.0f;
    /** Rate the stored responses are recorded at. */
    static constexpr float recordedRate = 44100.0f;

    /** 44100 Hz, speed 1, nothing loaded (silent until the first load). Allocates. */
    ImpulseResponseConvolver() noexcept;

    ImpulseResponseConvolver (const ImpulseResponseConvolver&) = delete;
    ImpulseResponseConvolver& operator= (const ImpulseResponseConvolver&) = delete;

    /** Stores up to 16800 samples behind two leading zeros, the speed and the length
        (1..8192); a new length rebuilds the fade and the layout (allocates); then
        builds and hands over the convolved response once. */
    void loadImpulse (const float* samples, int32_t sampleCount, float speed, int32_t length) noexcept;

    /** Adopts a rate (Hz): half rate above 48000 Hz, the layout for the length and
        block, then the response rebuilt for the rate. The convolution history and
        the rate converters are cleared, also at an unchanged rate. Allocates when the layout or the block
        size changes. */
    void prepare (float sampleRate) noexcept;

    /** One 32-sample block of one channel; out may be in. Audio thread. */
    void process (float* out, const float* in) noexcept;

    /** Clears the convolution history and the rate converters. */
    void reset() noexcept;

    /** Input samples per output sample for the present rate and speed. */
    float getStep() const noexcept                  { return stepFor (sampleRate, speed, halfRate); }
    bool isHalfRate() const noexcept                { return halfRate; }
    int32_t getLength() const noexcept              { return length; }
    float getSpeed() const noexcept                 { return speed; }
    const FftConvolver& getConvolver() const noexcept   { return convolver; }

    /** The response last handed to the convolver (the layout's length, zero past the length). */
    const float* getConvolvedResponse() const noexcept  { return convolved.get(); }

    /** The layout length for a response length: the smallest of 1024 .. 8192 that holds it. */
    static int32_t layoutLengthFor (int32_t length) noexcept;

private:
    static float stepFor (float rate, float speed, bool halfRate) noexcept;
    void updateImpulse() noexcept;

    float scratch[32] = {};
    FftConvolver convolver;
    AlignedFloatArray fadeWindow;           // room for maxLength / 4 entries
    AlignedFloatArray stored;               // two zeros, then maxStoredSamples
    AlignedFloatArray convolved;            // maxLength
    float speed = 1.0f;
    Upsampler upsampler;
    Decimator decimator;
    float sampleRate = recordedRate;
    int32_t length = 0;
    bool halfRate = false;
};
