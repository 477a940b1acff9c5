#pragma once

#include <cstdint>

/** One stored early reflection of a Spaces pattern. */
struct SpacesTap
{
    int32_t position;   // samples at 44100 Hz, plus kSpacesTapPositionOffset
    float gain;         // linear, signed
    int32_t tapClass;   // 1 to 3; kept with the data, unused by the algorithm
};

/** A stereo reflection pattern of the Spaces algorithm ("Early Type"). */
struct SpacesPattern
{
    const SpacesTap* leftTaps;
    int32_t numLeftTaps;
    float leftLevelDb;
    const SpacesTap* rightTaps;
    int32_t numRightTaps;
    float rightLevelDb;
    float smallTimeFactor;  // "Early Size" small; medium is always 1
    float largeTimeFactor;  // "Early Size" large
    float colourHz;         // corner of the early colour low-pass
};

/** Number of stored patterns, in "Early Type" order. */
constexpr int32_t kNumSpacesPatterns = 35;

/** Most taps any pattern has on one side. */
constexpr int32_t kMaxSpacesPatternTaps = 51;

/** Stored positions carry this offset: a stored 4434 is 24 samples after the predelay. */
constexpr int32_t kSpacesTapPositionOffset = 4410;

/** The 35 patterns, indexed by "Early Type" (0 Venue .. 34 Concert Hall). Constant data. */
extern const SpacesPattern spacesPatterns[kNumSpacesPatterns];
