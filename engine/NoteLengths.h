#pragma once

#include <cstdint>

/** Note lengths in beats of the tempo-synced time positions, shared by the gate's
    release and hold ("1/32" .. "1") and the algorithms' predelay (the first nine,
    "1/32" .. "1/2"). Labels: 1/32, 1/32d, 1/16, 1/16d, 1/8, 1/8d, 1/4, 1/4d, 1/2, 1/2d, 1. */
constexpr int32_t numNoteLengths = 11;
constexpr float noteLengthsBeats[numNoteLengths] = { 0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f,
                                                     1.0f, 1.5f, 2.0f, 3.0f, 4.0f };
