#pragma once

// What a reader of a host's output channels (an audio server collecting a late period)
// could find at any moment of a call. Needs the engine's audio path built with its block
// probe (SORVANE_ENGINE_BLOCK_PROBE), as the engine and core test binaries build it.

#include "engine/ReverbEngine.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport
{

/** While it lives, looks at the output channels it is given before every block the engine
    runs, and again whenever the test calls look() (after the call). Counts the output
    samples that are the input of their frame bit for bit (silence aside), that hold the
    marker the outputs were filled with before the call, or that are not finite. */
struct OutputWatch
{
    static constexpr int numChannels = 2;
    static constexpr uint32_t markerBits = 0x7fc5a5a5u;     // a quiet NaN that no sum gives

    OutputWatch() noexcept      { setEngineBlockProbe (&probe, this); }
    ~OutputWatch()              { setEngineBlockProbe (nullptr, nullptr); }

    OutputWatch (const OutputWatch&) = delete;
    OutputWatch& operator= (const OutputWatch&) = delete;

    static float marker() noexcept
    {
        float m;
        std::memcpy (&m, &markerBits, sizeof (m));
        return m;
    }

    /** The call's channels: outputs as the engine writes them, the call's input as it was
        before the call (a copy, where the outputs are the input channels). */
    float* outputs[numChannels] {};
    const float* inputs[numChannels] {};
    size_t numFrames = 0;

    int64_t inputSamples = 0, markers = 0, nonFinite = 0, looks = 0;

    void look() noexcept
    {
        ++looks;

        for (int c = 0; c < numChannels; ++c)
            for (size_t i = 0; i < numFrames; ++i)
            {
                const uint32_t out = bitsOf (outputs[c][i]);
                markers += out == markerBits;
                nonFinite += out != markerBits && ! std::isfinite (outputs[c][i]);
                inputSamples += inputs[c][i] != 0.0f && out == bitsOf (inputs[c][i]);
            }
    }

private:
    static uint32_t bitsOf (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    static void probe (void* watch) noexcept    { static_cast<OutputWatch*> (watch)->look(); }
};

} // namespace testsupport
