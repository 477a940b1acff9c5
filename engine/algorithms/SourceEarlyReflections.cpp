/*
 * Renders one sound source as direct sound plus early and late reflections, added to the caller's
 * output blocks. The setters store their settings and at once rebuild what depends on them:
 * buildTaps turns room tables, position and window into tap lists, and updateColour designs the
 * tone filter. The audio path then only filters the source, writes it into a shared tap line and
 * reads the prepared lists, sending the reflection groups through all-passes. A change of room
 * goes through applySpace, which renews all of it.
 */
#include "engine/algorithms/SourceEarlyReflections.h"

#include "engine/BlockOps.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/SourceRooms.h"

#include <algorithm>
#include <cmath>

namespace
{

/** Per-room constants: direct-tap spacing P0..P2 (samples), their radial and
    distance weights P3, P4, the all-pass lengths c (early), a and b (late),
    the colour corners and the levels of the four groups. */
struct RoomConstants
{
    // p3 may be negative, which brings the first tap closer as the source leaves the centre: 359
    // samples with p3 = -0.8 become 215 at half radial and distance 0.
    float p0, p1, p2, p3, p4;
    // These must fit the 2048-sample all-pass lines; the longest here is 515.
    int32_t earlyLength, lateSecondLength, lateFirstLength;     // c, b, a
    float lowCornerHz, highCornerHz;
    // Left and right level in dB, turned into gains when the taps are built.
    float earlyLevelDb[2];
    float lateLevelDb[2];
};

// Rows follow the room index, which also selects the entry in sourceRooms, so both tables must
// keep the same order.
const RoomConstants roomConstants[kNumSourceRooms] =
{
    { 138.0f,  180.0f,  190.0f,  0.2f,  0.4f,  72,  233, 119, 200.0f, 5000.0f, { -1.5f, -0.4f }, { 0.0f, 0.0f } }, // Booth
    { 150.0f,  530.0f,  516.0f,  0.0f,  0.54f, 133, 352, 219, 200.0f, 7000.0f, { 1.0f, 0.0f },   { 1.0f, 0.0f } }, // Castle
    { 91.0f,   1257.0f, 1028.0f, 0.08f, 0.4f,  158, 437, 297, 200.0f, 5000.0f, { -0.8f, -0.8f }, { 0.0f, 0.0f } }, // Church
    { 83.0f,   1045.0f, 1045.0f, 0.08f, 0.2f,  309, 464, 256, 220.0f, 2800.0f, { 0.5f, 1.8f },   { 1.0f, 0.0f } }, // Cinema
    { 75.0f,   2963.0f, 2632.0f, 0.6f,  0.15f, 353, 515, 441, 200.0f, 5000.0f, { 5.8f, 4.6f },   { 0.0f, 0.0f } }, // Concert Hall
    { 359.0f,  622.0f,  674.0f,  -0.8f, 0.54f, 229, 287, 154, 200.0f, 5000.0f, { -1.3f, -2.7f }, { 2.0f, 0.0f } }, // Dinner Club
    { 263.0f,  566.0f,  373.0f,  -0.7f, 0.7f,  120, 199, 141, 200.0f, 5000.0f, { 1.3f, -0.6f },  { 1.0f, 0.0f } }, // Lounge
    { 51.0f,   143.0f,  143.0f,  0.0f,  0.0f,  93,  342, 137, 200.0f, 5000.0f, { -2.6f, 0.0f },  { 2.0f, 0.0f } }, // Warehouse
    { 2307.0f, 2690.0f, 2690.0f, -0.3f, 0.3f,  300, 422, 233, 200.0f, 5000.0f, { -0.6f, -0.2f }, { 1.0f, 0.0f } }, // Stadium
    { 131.0f,  3208.0f, 3208.0f, 0.0f,  0.0f,  268, 402, 321, 200.0f, 5000.0f, { 1.4f, 1.2f },   { 0.0f, 0.0f } }, // Venice Hall
};

// Every tap stays at least this far back, so no tap reads a sample before it is written.
constexpr int32_t minTapSamples = 4;

// Longest tap the line serves with a whole block behind it (the farthest stored
// reflection is under 19000 samples, so this only guards odd settings).
constexpr int32_t maxTapSamples = 32768 - kBlockSize;

// A shift can move a reflection towards the present; whatever falls below 4, negative positions
// included, lands on 4.
int32_t limitTap (int32_t position) noexcept
{
    return std::min (maxTapSamples, std::max (minTapSamples, position));
}

} // namespace

SourceEarlyReflections::SourceEarlyReflections() noexcept
{
    tapLine.setLength (32700);
    prepare (44100.0f, 1);
}

void SourceEarlyReflections::prepare (float newSampleRate, int32_t newNumOutputs) noexcept
{
    sampleRate = newSampleRate;
    numOutputs = newNumOutputs;
    // The filter needs the new rate before applySpace redesigns it.
    colour.sampleRate = newSampleRate;
    applySpace();
}

void SourceEarlyReflections::setSpace (int32_t spaceIndex) noexcept
{
    // The clamped index is used unchecked in both room tables.
    space = std::max (0, std::min (kNumSourceRooms - 1, spaceIndex));
    applySpace();
}

void SourceEarlyReflections::setNumOutputs (int32_t newNumOutputs) noexcept
{
    // Only the taps depend on the output count, through the fold to the left, so the all-passes
    // and colour stay as they are.
    if (newNumOutputs != numOutputs)
    {
        numOutputs = newNumOutputs;
        buildTaps();
    }
}

void SourceEarlyReflections::setTapParameters (float newRadial, float newDistance, float start,
                                               float stop, float newDecrease) noexcept
{
    // Values are stored as given. Keep radial within -1..1: beyond that the first tap's gain on
    // the far side, keep * (1 - |a|), turns negative.
    radial = newRadial;
    distance = newDistance;
    windowStart = start;
    windowStop = stop;
    decrease = newDecrease;
    buildTaps();
}

void SourceEarlyReflections::setColour (float newLowColour, float newHighColour) noexcept
{
    lowColour = newLowColour;
    highColour = newHighColour;
    updateColour();
}

void SourceEarlyReflections::applySpace() noexcept
{
    const auto& room = roomConstants[space];
    buildTaps();

    for (int side = 0; side < 2; ++side)
    {
        // Both sides get equal all-pass lengths and coefficients; left and right differ only in
        // their taps.
        earlyAllpass[side].setLength (room.earlyLength);
        earlyAllpass[side].coefficient = -0.42f;
        lateFirstAllpass[side].setLength (room.lateFirstLength);
        lateFirstAllpass[side].coefficient = -0.42f;
        lateSecondAllpass[side].setLength (room.lateSecondLength);
        lateSecondAllpass[side].coefficient = 0.32f;
    }

    updateColour();
}

void SourceEarlyReflections::buildTaps() noexcept
{
    const auto& room = roomConstants[space];
    const auto& tables = sourceRooms[space];

    // With one output the source is folded to the left half.
    const float a = numOutputs < 2 ? -std::fabs (radial) : radial;
    const float d = distance;
    // Weakens the direct and early taps only: a decrease of 0.3 leaves 0.7, while the late group
    // keeps its level.
    const float keep = 1.0f - decrease;

    // direct taps
    const int32_t first = truncateToInt (room.p0 * (1.0f + room.p3 * std::fabs (a)) * (1.0f - 0.3f * d));
    // The sides move in opposite directions with a. In the first room, a = 0.5 and d = 0 give 144
    // on the left (from 180) and 228 on the right (from 190).
    const int32_t secondPosition[2] =
    {
        truncateToInt (room.p1 * (1.0f - room.p4 * a) * (1.0f - 0.25f * d)),
        truncateToInt (room.p2 * (1.0f + room.p4 * a) * (1.0f - 0.25f * d))
    };
    const float spacing[2] = { room.p1, room.p2 };

    // The first tap has the same delay on both sides and is panned by level alone: a = 0.5 with
    // keep 0.7 gives 0.35 left and 0.7 right. The second tap differs in both delay and level.
    directTaps[0][0] = { limitTap (first), a > 0.0f ? keep * (1.0f - a) : keep };
    directTaps[1][0] = { limitTap (first), a > 0.0f ? keep : keep * (1.0f + a) };
    directTaps[0][1] = { limitTap (secondPosition[0]), keep * 0.5f * (1.0f - 0.45f * a) * (1.0f + 0.35f * d) };
    directTaps[1][1] = { limitTap (secondPosition[1]), keep * 0.5f * (1.0f + 0.45f * a) * (1.0f + 0.35f * d) };

    const float sideWeight[2] = { 1.0f - 0.45f * a, 1.0f + 0.45f * a };
    // Uses |a|, so the late group is equally strong on both sides for a source left or right,
    // apart from the room's own levels.
    const float lateWeight = std::sqrt ((1.0f + 0.45f * std::fabs (a)) * (1.0f + 0.35f * d));

    for (int side = 0; side < 2; ++side)
    {
        // How far the second tap moved from its centred place, -36 and +38 in the example above.
        // The early group follows by the whole amount, the late group by -25 and +26.
        const float shift = (float) secondPosition[side] - spacing[side];

        // early group: the table moved with the second direct tap
        {
            const int32_t* positions = tables.earlyPositions[side];
            const float* gains = tables.earlyGains[side];
            const float last = (float) positions[kSourceEarlyTapCount - 1];
            // The window is tested on table positions before the shift, so moving the source does
            // not change which taps sound. Both bounds are exclusive: at stop 1 the table's last
            // entry is left out, and a start at or above stop empties the group.
            const int32_t lo = truncateToInt (windowStart * last);
            const int32_t hi = truncateToInt (windowStop * last);
            const float scale = keep * sideWeight[side] * (1.0f + 0.65f * d) * decibelsToGain (room.earlyLevelDb[side]);

            // Kept taps are packed to the front, so the table's tap count must not exceed
            // maxEarlyTaps.
            int32_t count = 0;
            for (int32_t i = 0; i < kSourceEarlyTapCount; ++i)
                if (lo < positions[i] && positions[i] < hi)
                    earlyTaps[side][count++] = { limitTap (truncateToInt ((float) positions[i] + (float) secondPosition[side] - spacing[side])),
                                                 gains[i] * scale };

            // Entries beyond the count may be left over from an earlier build, so readers must go
            // by the count.
            numEarlyTaps[side] = count;
        }

        // late group: the table shifted by 70 % of the second tap's move
        {
            const int32_t* positions = tables.latePositions[side];
            const float* gains = tables.lateGains[side];
            const float last = (float) positions[kSourceLateTapCount - 1];
            const int32_t lo = truncateToInt (windowStart * last);
            const int32_t hi = truncateToInt (windowStop * last);
            const int32_t offset = truncateToInt (shift * 0.7f);
            const float scale = lateWeight * 0.7f * decibelsToGain (room.lateLevelDb[side]) * 1.4f;

            int32_t count = 0;
            for (int32_t i = 0; i < kSourceLateTapCount; ++i)
                if (lo < positions[i] && positions[i] < hi)
                    lateTaps[side][count++] = { limitTap (offset + positions[i]), gains[i] * scale };

            numLateTaps[side] = count;
        }
    }
}

void SourceEarlyReflections::updateColour() noexcept
{
    const auto& room = roomConstants[space];
    const float w1 = 2.0f * 3.1415927f * room.lowCornerHz;
    const float l = std::pow (10.0f, 12.0f * lowColour / 20.0f);
    // For a boost u is 1 and the shelf is (s + l w1) / (s + w1). For a cut u = l turns it into (s
    // + w1) / (s + w1 / l), the exact inverse of the boost by 1 / l. The range is 12 dB either
    // way, l from about 0.25 to 3.98.
    const float u = std::min (l, 1.0f);
    // High colour moves the corner by up to a factor of 3: 5000 Hz reaches 15000 Hz at +1 and
    // about 1667 Hz at -1.
    const float w2 = 6.283f * room.highCornerHz * std::pow (3.0f, highColour);

    // (u s + l w1) / (u s + w1): gain l at DC, 1 above; then the low-pass w2 / (s + w2)
    colour.designFromFirstOrderPair (u, l * w1, u, w1, 0.0f, w2, 1.0f, w2);
}

void SourceEarlyReflections::reset() noexcept
{
    // Only signal memory is cleared; settings and derived taps stay valid, so no rebuild is
    // needed.
    colour.resetState();
    tapLine.clear();

    for (int side = 0; side < 2; ++side)
    {
        earlyAllpass[side].clear();
        lateFirstAllpass[side].clear();
        lateSecondAllpass[side].clear();
    }
}

void SourceEarlyReflections::addTaps (float* sum, const Tap* taps, int32_t count) const noexcept
{
    tapLine.addTaps (sum, count, [taps] (int32_t k) { return MultiTapLine::Tap { taps[k].position, taps[k].gain }; });
}

void SourceEarlyReflections::writeTaps (float* sum, const Tap* taps, int32_t count) const noexcept
{
    tapLine.writeTaps (sum, count, [taps] (int32_t k) { return MultiTapLine::Tap { taps[k].position, taps[k].gain }; });
}

void SourceEarlyReflections::process (AudioBlock* outputs, AudioBlock& source, AudioBlock& scratch) noexcept
{
    colour.processInPlace (source.data());
    processColoured (outputs, source, scratch);
}

void SourceEarlyReflections::processPair (SourceEarlyReflections& first, AudioBlock& firstSource,
                                          SourceEarlyReflections& second, AudioBlock& secondSource,
                                          AudioBlock* outputs, AudioBlock& scratch) noexcept
{
    // Each filter keeps its own state, so running them together changes nothing. The sources then
    // add to the outputs one after the other, which lets them share one scratch block.
    Biquad::processPair (first.colour, firstSource.data(), firstSource.data(),
                         second.colour, secondSource.data(), secondSource.data());
    first.processColoured (outputs, firstSource, scratch);
    second.processColoured (outputs, secondSource, scratch);
}

void SourceEarlyReflections::processColoured (AudioBlock* outputs, const AudioBlock& source, AudioBlock& scratch) noexcept
{
    // into the tap line
    tapLine.writeBlock (source.data());

    // outputs[0] is written even when the count is 0, so the caller must supply at least one block
    // or skip the call.
    const int sides = numOutputs > 1 ? 2 : 1;

    for (int side = 0; side < sides; ++side)
    {
        float* out = outputs[side].data();
        float* t = scratch.data();

        // direct sound
        addTaps (out, directTaps[side], 2);

        // early group through its all-pass
        writeTaps (t, earlyTaps[side], numEarlyTaps[side]);
        // The direct taps went straight to the output; only the reflections are smeared by the
        // all-passes.
        earlyAllpass[side].processAllpass (t, t);
        FloatLanes::addBlock (out, t);

        // late group through its two all-passes
        writeTaps (t, lateTaps[side], numLateTaps[side]);
        // The two all-passes run in series, in place on the scratch block, which writeTaps has
        // just overwritten with the late group.
        lateFirstAllpass[side].processAllpass (t, t);
        lateSecondAllpass[side].processAllpass (t, t);
        FloatLanes::addBlock (out, t);
    }
}
