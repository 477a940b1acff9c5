#pragma once

#include <cstdint>

/** Number of stored spring models. */
constexpr int32_t numSpringModels = 3;

/** Samples of each stored spring response, at 44100 Hz (0.279 s). */
constexpr int32_t springResponseLength = 12288;

/** The three spring responses, model m from sample m x 12288 on (written by
    scripts/generate-spring-responses.py). Read-only. */
extern const float springResponses[numSpringModels * springResponseLength];

/** The response of a model 0..2 (others are clamped). */
inline const float* springResponse (int32_t model) noexcept
{
    return springResponses + (model < 0 ? 0 : model > numSpringModels - 1 ? numSpringModels - 1 : model) * springResponseLength;
}
