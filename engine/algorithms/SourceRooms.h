#pragma once

#include <cstdint>

/** Number of rooms of the Source algorithm ("Space" 0 Booth .. 9 Venice Hall). */
constexpr int32_t kNumSourceRooms = 10;

/** Entries of each early group table and of each late group table. */
constexpr int32_t kSourceEarlyTapCount = 16;
constexpr int32_t kSourceLateTapCount = 12;

/** The tap tables of one room. Index 0 of each pair is the left side, 1 the right.

    Positions are samples at the internal rate and rise within a table; a table
    with fewer reflections is padded to its length by repeating its last position
    with gain 0. The last entry of a table also scales the reflection window.
*/
struct SourceRoom
{
    int32_t earlyPositions[2][kSourceEarlyTapCount];
    float earlyGains[2][kSourceEarlyTapCount];
    int32_t latePositions[2][kSourceLateTapCount];
    float lateGains[2][kSourceLateTapCount];
};

/** The ten rooms, indexed by "Space". Constant data. */
extern const SourceRoom sourceRooms[kNumSourceRooms];
