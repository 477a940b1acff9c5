/*
 * Checks the built-in early-reflection tables against frames and full copies written out here, so
 * that an accidental edit to the data makes a test fail. One group covers the Spaces patterns:
 * their counts, levels and end positions, their loudness, and three patterns tap by tap. The other
 * covers the source rooms, whose fixed-length tables end in padding when a room has fewer
 * reflections, with two rooms compared entry by entry. Expected and actual data are matched by
 * index alone, so the row order here must follow the order of the tables. The tests only read
 * constant data and can run in any order.
 */
#include "engine/algorithms/SourceRooms.h"
#include "engine/algorithms/SpacesPatterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{

// The frame every Spaces pattern must fit: counts, levels, time factors, colour
// corner and the first and last stored position of each side.
struct PatternFrame
{
    // Only labels failure messages; it is not compared with the pattern, so a row in the wrong
    // place shows up through its numbers, not its name.
    const char* label;
    int32_t leftTaps;
    float leftDb;
    int32_t rightTaps;
    float rightDb;
    // Compared with EXPECT_EQ, without tolerance: 0.66f and 0.66666f are different values here, so
    // write a factor with the same digits as in the pattern table.
    float small, large, colourHz;
    // Positions as stored, with kSpacesTapPositionOffset still included. A side with a single tap
    // has the same first and last position, as in Slap Close.
    int32_t leftFirst, leftLast, rightFirst, rightLast;
};

// Row p describes spacesPatterns[p]. Extra rows do not compile, but missing ones are filled with
// zeros and a null label, so a new pattern needs its row at the same index.
const PatternFrame patternFrames[kNumSpacesPatterns] =
{
    { "Venue",              26, 15.0f, 30, 13.0f, 0.66666f, 1.33333f, 6000.0f, 5374, 15585, 4656, 17715 },
    { "Wood Distant",       36, 48.0f, 35, 48.0f, 0.66f,    1.466f,   300.0f,  6889, 34520, 6889, 34519 },
    { "Wood Close",         31, 48.0f, 30, 48.0f, 0.66f,    1.466f,   300.0f,  6394, 34055, 6394, 34520 },
    { "Square",             17, 22.0f, 14, 22.0f, 0.66666f, 1.5f,     1000.0f, 4506, 48518, 13393, 47822 },
    { "Alley Distant",      19, 25.0f, 15, 25.0f, 0.66666f, 1.5f,     1000.0f, 4479, 25058, 5370, 24075 },
    { "Alley Close",        25, 26.0f, 25, 26.0f, 0.66666f, 1.5f,     1000.0f, 4479, 24075, 4479, 24075 },
    { "Street Distant",     16, 22.0f, 14, 22.0f, 0.66666f, 1.5f,     1000.0f, 4481, 28111, 5231, 30627 },
    { "Street Close",       16, 22.0f, 17, 22.0f, 0.66666f, 1.5f,     1000.0f, 4481, 25856, 4481, 25356 },
    { "Airport Distant",    37, 16.0f, 37, 16.0f, 0.66666f, 1.5f,     1000.0f, 4904, 19806, 4904, 19806 },
    { "Airport Close",      20, 24.0f, 21, 24.0f, 0.66666f, 1.7f,     1000.0f, 5125, 14472, 5125, 14472 },
    { "Swim Pool Distant",  46, 8.0f,  47, 18.0f, 0.66666f, 1.5f,     7000.0f, 4471, 29122, 4471, 29122 },
    { "Swim Pool Close",    31, 11.0f, 35, 19.0f, 0.66666f, 1.7f,     7000.0f, 4523, 23347, 4523, 37176 },
    { "Parking Distant",    37, 8.0f,  37, 8.0f,  0.66666f, 1.7f,     7000.0f, 4434, 18988, 4434, 18988 },
    { "Parking Close",      31, 11.0f, 31, 11.0f, 0.66666f, 1.7f,     7000.0f, 4472, 17325, 4472, 17325 },
    { "Conference Distant", 47, 11.0f, 44, 7.0f,  0.6f,     2.0f,     6000.0f, 4439, 6327, 4439, 6326 },
    { "Conference Close",   51, 13.0f, 40, 18.0f, 0.6f,     2.0f,     6000.0f, 4547, 6352, 4547, 6352 },
    { "Std Room",           28, 12.0f, 33, 15.0f, 0.6f,     2.0f,     3000.0f, 4531, 5357, 4488, 5552 },
    { "Bathroom Distant",   47, 3.0f,  46, 3.0f,  0.66666f, 1.5f,     7000.0f, 4501, 5567, 4501, 5567 },
    { "Bathroom Close",     37, 6.0f,  40, 6.0f,  0.66666f, 1.5f,     7000.0f, 4520, 5348, 4520, 5433 },
    { "Phone Booth",        13, 14.0f, 14, 14.0f, 0.66666f, 1.5f,     1000.0f, 4460, 4895, 4460, 4895 },
    { "Car Distant",        6,  22.0f, 9,  16.0f, 0.66666f, 1.5f,     2500.0f, 4478, 4711, 4478, 4736 },
    { "Car Close",          40, 7.0f,  32, 7.0f,  0.66666f, 1.5f,     2500.0f, 4475, 4920, 4475, 4920 },
    { "Slap Distant",       2,  14.0f, 2,  18.0f, 0.5f,     1.5f,     7000.0f, 8829, 9270, 8829, 9270 },
    { "Slap Close",         1,  17.0f, 1,  17.0f, 0.5f,     1.5f,     7000.0f, 8829, 8829, 8829, 8829 },
    { "Random",             16, 12.0f, 16, 12.0f, 0.66666f, 1.5f,     9000.0f, 4549, 14119, 4549, 14649 },
    { "Yard",               15, 13.0f, 14, 13.0f, 0.66666f, 1.5f,     9000.0f, 4593, 9955, 4593, 9973 },
    { "Spread",             19, 14.0f, 20, 14.0f, 0.66666f, 1.5f,     7000.0f, 4549, 14119, 4549, 14649 },
    { "Hard",               16, 11.0f, 16, 11.0f, 0.66666f, 1.5f,     9000.0f, 4551, 7418, 4551, 7425 },
    { "Near",               14, 16.0f, 14, 16.0f, 0.66666f, 1.5f,     9000.0f, 4463, 7460, 4463, 7681 },
    { "Smooth Hall",        28, 12.0f, 30, 15.0f, 0.7f,     1.5f,     5000.0f, 6000, 11590, 5889, 14196 },
    { "Studio",             31, 11.0f, 28, 17.0f, 0.5f,     1.5f,     5000.0f, 5161, 11333, 5030, 12488 },
    { "Garage",             24, 16.0f, 31, 12.0f, 0.66666f, 1.3333f,  7000.0f, 5374, 15585, 4656, 17715 },
    { "Church",             30, 14.0f, 32, 14.0f, 0.66666f, 1.6666f,  7000.0f, 4726, 18735, 4450, 18735 },
    { "Theater",            28, 13.0f, 27, 12.0f, 0.5f,     1.7f,     5000.0f, 5339, 9945, 5675, 9731 },
    { "Concert Hall",       29, 13.5f, 30, 13.0f, 0.5f,     1.7f,     5000.0f, 5085, 8173, 5458, 8209 },
};

// Extremes over both sides of the whole set: 4434 is the first tap of Parking Distant, 48518 the
// last left tap of Square. Editing either pattern may mean updating these as well.
constexpr int32_t lowestStoredPosition = 4434;
constexpr int32_t highestStoredPosition = 48518;
// The gain range is matched exactly, which also catches a changed sign or a slipped decimal point
// in the strongest taps, where the frame rows hold no gains.
constexpr float lowestGain = -0.049141f;
constexpr float highestGain = 0.14142f;
// The sum of both tap count columns above: 910 left and 907 right. Adding or removing a tap
// changes this number as well as the pattern's row.
constexpr int32_t totalTaps = 1817;

// Leaves out the tap class, since expectTaps requires class 1 for each tap it compares.
struct Tap { int32_t position; float gain; };

// Gains are compared bit-exact in value, which works because the same decimal literal gives the
// same float. A pattern using classes 2 or 3 cannot be checked with this helper as it stands.
void expectTaps (const SpacesTap* taps, int32_t count, const std::vector<Tap>& expected)
{
    // Stops the helper on a count mismatch, so the loop cannot run past the end of the shorter
    // list. It returns from the helper only; the calling test goes on with its next side.
    ASSERT_EQ (count, (int32_t) expected.size());
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ (taps[i].position, expected[(size_t) i].position) << "tap " << i;
        EXPECT_EQ (taps[i].gain, expected[(size_t) i].gain) << "tap " << i;
        EXPECT_EQ (taps[i].tapClass, 1) << "tap " << i;
    }
}

} // namespace

TEST (EarlyReflectionData, SpacesPatternsFitTheirFrames)
{
    int32_t tapCount = 0;
    // The start values are reversed, low ones high and high ones low, so that the first tap
    // replaces them. This relies on positions between 0 and 2^30 and gains between -1 and 1.
    int32_t lowest = 1 << 30, highest = 0;
    float minGain = 1.0f, maxGain = -1.0f;

    for (int32_t p = 0; p < kNumSpacesPatterns; ++p)
    {
        const auto& frame = patternFrames[p];
        const auto& pattern = spacesPatterns[p];
        SCOPED_TRACE (frame.label);

        EXPECT_EQ (pattern.numLeftTaps, frame.leftTaps);
        EXPECT_EQ (pattern.numRightTaps, frame.rightTaps);
        EXPECT_EQ (pattern.leftLevelDb, frame.leftDb);
        EXPECT_EQ (pattern.rightLevelDb, frame.rightDb);
        EXPECT_EQ (pattern.smallTimeFactor, frame.small);
        EXPECT_EQ (pattern.largeTimeFactor, frame.large);
        EXPECT_EQ (pattern.colourHz, frame.colourHz);

        // Views of the two sides, so that left and right go through the same checks; they point at
        // the pattern's taps and copy nothing.
        const struct { const SpacesTap* taps; int32_t count, first, last; } sides[] =
        {
            { pattern.leftTaps, pattern.numLeftTaps, frame.leftFirst, frame.leftLast },
            { pattern.rightTaps, pattern.numRightTaps, frame.rightFirst, frame.rightLast },
        };

        for (const auto& side : sides)
        {
            // These three are assertions because the code below dereferences the pointer and reads
            // entry count - 1. A failure ends the whole test, so later patterns and the totals at
            // the end go unchecked.
            ASSERT_NE (side.taps, nullptr);
            ASSERT_GE (side.count, 1);
            ASSERT_LE (side.count, kMaxSpacesPatternTaps);
            EXPECT_EQ (side.taps[0].position, side.first);
            EXPECT_EQ (side.taps[side.count - 1].position, side.last);

            for (int32_t i = 0; i < side.count; ++i)
            {
                const auto& tap = side.taps[i];
                if (i > 0)
                {
                    // Strictly rising, so two taps of one side cannot share a position. Together
                    // with the first and last checks this keeps the side's other taps between
                    // those two ends.
                    EXPECT_GT (tap.position, side.taps[i - 1].position) << "tap " << i;
                }

                EXPECT_NE (tap.gain, 0.0f) << "tap " << i;
                EXPECT_GE (tap.tapClass, 1);
                EXPECT_LE (tap.tapClass, 3);

                lowest = std::min (lowest, tap.position);
                highest = std::max (highest, tap.position);
                minGain = std::min (minGain, tap.gain);
                maxGain = std::max (maxGain, tap.gain);
            }

            tapCount += side.count;
        }
    }

    // Totals over the full set, valid only after both loops have finished. They catch changes that
    // fit a frame row, such as a different gain on the strongest tap.
    EXPECT_EQ (tapCount, totalTaps);
    EXPECT_EQ (lowest, lowestStoredPosition);
    EXPECT_EQ (highest, highestStoredPosition);
    EXPECT_EQ (minGain, lowestGain);
    EXPECT_EQ (maxGain, highestGain);
    // Ties the offset to the data: with 4434 as the lowest stored position, the difference is 24
    // only for an offset of 4410. Shifting the positions without the offset, or the reverse, fails
    // here.
    EXPECT_EQ (lowest - kSpacesTapPositionOffset, 24);
}

TEST (EarlyReflectionData, SpacesPatternsAreNeitherSilentNorHot)
{
    // Effective gain = stored gain x 0.7 x the side's level: the root of the
    // summed squares stays near that of the known patterns (0.26 to 0.40).
    for (int32_t p = 0; p < kNumSpacesPatterns; ++p)
    {
        const auto& pattern = spacesPatterns[p];
        SCOPED_TRACE (patternFrames[p].label);

        const struct { const SpacesTap* taps; int32_t count; float levelDb; } sides[] =
        {
            { pattern.leftTaps, pattern.numLeftTaps, pattern.leftLevelDb },
            { pattern.rightTaps, pattern.numRightTaps, pattern.rightLevelDb },
        };

        for (const auto& side : sides)
        {
            double sum = 0.0;
            for (int32_t i = 0; i < side.count; ++i)
                sum += (double) side.taps[i].gain * (double) side.taps[i].gain;

            // The level is in decibels of amplitude, hence the division by 20. Slap Close has one
            // tap of 0.075429 at 17 dB: 0.075429 x 0.7 x 7.079 gives about 0.374.
            const double norm = std::sqrt (sum) * 0.7 * std::pow (10.0, (double) side.levelDb / 20.0);
            // The limits are tight enough to notice a wrong level: 6 dB more or less would take
            // Slap Close from 0.374 to about 0.746 or 0.187, outside on either side.
            EXPECT_GT (norm, 0.2);
            EXPECT_LT (norm, 0.45);
        }
    }
}

TEST (EarlyReflectionData, KnownSpacesPatternsAreCarriedExactly)
{
    // The fixed indices 23, 22 and 20 are the rows of Slap Close, Slap Distant and Car Distant in
    // patternFrames; inserting a pattern ahead of them means renumbering here.
    const auto& slapClose = spacesPatterns[23];
    expectTaps (slapClose.leftTaps, slapClose.numLeftTaps, { { 8829, 0.075429f } });
    expectTaps (slapClose.rightTaps, slapClose.numRightTaps, { { 8829, 0.075429f } });

    const auto& slapDistant = spacesPatterns[22];
    expectTaps (slapDistant.leftTaps, slapDistant.numLeftTaps, { { 8829, 0.011916f }, { 9270, 0.10859f } });
    expectTaps (slapDistant.rightTaps, slapDistant.numRightTaps, { { 8829, 0.063513f }, { 9270, -0.033166f } });

    const auto& carDistant = spacesPatterns[20];
    expectTaps (carDistant.leftTaps, carDistant.numLeftTaps,
                { { 4478, 0.024448f }, { 4548, 0.0035621f }, { 4559, 0.007604f },
                  { 4584, 0.0037555f }, { 4622, 0.0083435f }, { 4711, 0.0147f } });
    // The sides differ in count, six taps against nine, and 4538 and 4539 show that neighbouring
    // positions one apart are allowed.
    expectTaps (carDistant.rightTaps, carDistant.numRightTaps,
                { { 4478, 0.0045888f }, { 4538, 0.024074f }, { 4539, 0.041095f },
                  { 4620, 0.003908f }, { 4625, 0.0051771f }, { 4640, 0.017318f },
                  { 4645, 0.021891f }, { 4686, 0.015845f }, { 4736, 0.012367f } });
}

namespace
{

// Last position of left early, right early, left late and right late per room.
const int32_t roomLastPositions[kNumSourceRooms][4] =
{
    { 1360, 1295, 1199, 1311 },     // Booth
    { 7400, 7320, 7822, 7969 },     // Castle
    { 9835, 9223, 11538, 9232 },    // Church
    { 4920, 4480, 5192, 5500 },     // Cinema
    { 12250, 11477, 11400, 10873 }, // Concert Hall
    { 2883, 2828, 3233, 3140 },     // Dinner Club
    { 1675, 1690, 1398, 1507 },     // Lounge
    { 12764, 12564, 18852, 18752 }, // Warehouse
    { 8451, 9419, 7739, 8193 },     // Stadium
    { 9022, 9201, 8192, 8636 },     // Venice Hall
};

// Borrows the room's arrays, so it must not outlive the room. The length travels along because
// early and late tables differ in size, 16 and 12 entries.
struct TableView { const int32_t* positions; const float* gains; int32_t length; };

// The order of which, left early, right early, left late, right late, must match the columns of
// roomLastPositions. Any value other than 0 to 2 selects the right late table.
TableView roomTable (const SourceRoom& room, int32_t which)
{
    switch (which)
    {
        case 0:  return { room.earlyPositions[0], room.earlyGains[0], kSourceEarlyTapCount };
        case 1:  return { room.earlyPositions[1], room.earlyGains[1], kSourceEarlyTapCount };
        case 2:  return { room.latePositions[0], room.lateGains[0], kSourceLateTapCount };
        default: return { room.latePositions[1], room.lateGains[1], kSourceLateTapCount };
    }
}

// Expects the full table including its padding, so a short room is written out with its repeated
// last position and zero gains.
void expectTable (const TableView& table, const std::vector<int32_t>& positions, const std::vector<float>& gains)
{
    ASSERT_EQ ((int32_t) positions.size(), table.length);
    ASSERT_EQ ((int32_t) gains.size(), table.length);
    for (int32_t i = 0; i < table.length; ++i)
    {
        EXPECT_EQ (table.positions[i], positions[(size_t) i]) << "entry " << i;
        EXPECT_EQ (table.gains[i], gains[(size_t) i]) << "entry " << i;
    }
}

} // namespace

TEST (EarlyReflectionData, SourceRoomsFitTheirFrames)
{
    for (int32_t r = 0; r < kNumSourceRooms; ++r)
    {
        for (int32_t t = 0; t < 4; ++t)
        {
            SCOPED_TRACE (testing::Message() << "room " << r << " table " << t);
            const auto table = roomTable (sourceRooms[r], t);
            const int32_t last = roomLastPositions[r][t];

            // Holds with or without padding: the final entry is either the last reflection itself
            // or a repeat of its position.
            EXPECT_EQ (table.positions[table.length - 1], last);
            EXPECT_GE (table.positions[0], 4);

            // Rising reflections, then padding: the last position repeated with gain 0.
            bool padding = false;
            int32_t reflections = 0;
            for (int32_t i = 0; i < table.length; ++i)
            {
                // The limit is inclusive, and Booth reaches it with a gain of 0.3 in its left
                // early table.
                EXPECT_LE (std::abs (table.gains[i]), 0.3f) << "entry " << i;
                // The first entry at the last position is still a real reflection; only its repeat
                // starts the padding. In Cinema's left early table, entry 10 is 4920 with gain
                // 0.05, and entries 11 to 15 are padding.
                if (i > 0 && table.positions[i] == table.positions[i - 1])
                    padding = true;

                if (padding)
                {
                    // The flag stays set to the end of the table, so a reflection placed after
                    // padding fails here. So does a repeated position in the middle, as it differs
                    // from the last one.
                    EXPECT_EQ (table.positions[i], last) << "entry " << i;
                    EXPECT_EQ (table.gains[i], 0.0f) << "entry " << i;
                }
                else
                {
                    if (i > 0)
                    {
                        // Equal positions have already gone to the padding branch, so what this
                        // catches is a position that falls.
                        EXPECT_GT (table.positions[i], table.positions[i - 1]) << "entry " << i;
                    }
                    EXPECT_NE (table.gains[i], 0.0f) << "entry " << i;
                    // Counts the entry at the last position too: Cinema's left late table gives 7,
                    // six entries ahead of 5192 and 5192 itself.
                    ++reflections;
                }
            }

            // The window keeps only entries strictly before the last position,
            // so a table needs several reflections ahead of it to sound.
            EXPECT_GE (reflections, 6);
        }
    }
}

TEST (EarlyReflectionData, KnownSourceRoomsAreCarriedExactly)
{
    // Booth fills its four tables without padding, so the full length of each carries reflections.
    const auto& booth = sourceRooms[0];
    expectTable (roomTable (booth, 0),
                 { 92, 153, 211, 245, 340, 450, 515, 601, 696, 778, 832, 960, 1010, 1060, 1257, 1360 },
                 { -0.15f, 0.25f, 0.3f, -0.15f, 0.2f, 0.28f, 0.24f, -0.13f, 0.12f, 0.19f, -0.11f, 0.19f, 0.13f, 0.09f, -0.07f, 0.06f });
    expectTable (roomTable (booth, 1),
                 { 79, 159, 208, 290, 329, 462, 497, 577, 649, 810, 893, 947, 997, 1087, 1234, 1295 },
                 { -0.17f, 0.23f, 0.25f, -0.19f, 0.14f, 0.24f, 0.22f, -0.18f, 0.16f, 0.18f, -0.14f, 0.16f, 0.11f, 0.08f, -0.11f, 0.08f });
    expectTable (roomTable (booth, 2),
                 { 201, 426, 528, 547, 611, 772, 851, 899, 976, 1037, 1117, 1199 },
                 { -0.09f, 0.13f, 0.12f, 0.09f, 0.07f, -0.04f, 0.07f, 0.05f, 0.07f, 0.06f, 0.04f, 0.04f });
    expectTable (roomTable (booth, 3),
                 { 224, 397, 489, 562, 674, 716, 774, 818, 876, 933, 1098, 1311 },
                 { -0.09f, 0.12f, 0.12f, 0.09f, 0.08f, -0.06f, 0.07f, 0.05f, 0.06f, 0.05f, 0.04f, 0.04f });

    // Cinema is the padded counterpart: its four tables end in 5, 5, 5 and 4 zero-gain entries, so
    // the exact comparison covers the padding as well.
    const auto& cinema = sourceRooms[3];
    expectTable (roomTable (cinema, 0),
                 { 1121, 1334, 1785, 2123, 2236, 2974, 3321, 3474, 4376, 4553, 4920, 4920, 4920, 4920, 4920, 4920 },
                 { 0.18f, 0.18f, 0.24f, 0.23f, 0.19f, 0.15f, 0.12f, 0.08f, 0.06f, 0.05f, 0.05f, 0, 0, 0, 0, 0 });
    expectTable (roomTable (cinema, 1),
                 { 759, 1078, 1378, 1522, 2098, 2378, 2874, 3216, 3433, 4189, 4480, 4480, 4480, 4480, 4480, 4480 },
                 { -0.06f, -0.1f, 0.26f, 0.23f, 0.09f, 0.19f, 0.14f, 0.06f, -0.05f, 0.06f, 0.05f, 0, 0, 0, 0, 0 });
    expectTable (roomTable (cinema, 2),
                 { 1533, 2484, 2678, 3240, 3889, 4328, 5192, 5192, 5192, 5192, 5192, 5192 },
                 { -0.03f, 0.06f, 0.07f, 0.05f, -0.07f, 0.04f, 0.03f, 0, 0, 0, 0, 0 });
    expectTable (roomTable (cinema, 3),
                 { 1722, 2267, 2753, 3109, 3873, 4226, 4538, 5500, 5500, 5500, 5500, 5500 },
                 { -0.04f, 0.06f, 0.08f, 0.06f, -0.03f, 0.05f, 0.04f, 0.03f, 0, 0, 0, 0 });
}
