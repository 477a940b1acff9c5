/*
 * Computes the room reverb block by block: the early network fills the two outputs, those sums
 * feed two damped late lines that pass their feedback to each other, and a second tap set read
 * from these lines is added on top. Settings arrive as stored values with request bits, from which
 * tap delays, feedback gain and filter coefficients are derived. The feedback gain depends on the
 * feedback length, so a new length scale also recomputes the decay. The order of the late steps
 * matters, because carriedRight brings the right line's feedback over from the previous block.
 */
#include "engine/algorithms/RoomReverb.h"

#include "engine/BlockOps.h"

#include <algorithm>
#include <cmath>

// Initial values as the fields keep them (real or normalised): Predelay in
// seconds, Predelay BPM 1 beat. Size, Decay, the mix and the predelay rows are
// taken by their own code.
constexpr std::array<AlgorithmRow, RoomReverb::numParameterRows> RoomReverb::rows = rowsByIndex<RoomReverb::Parameter> ({
    { timeParameter,         { { taperLogarithmic, 0.2f,    4.5f,     0, "Time",          "Sec" },   1.0f,    RowStore::userValue,  updateDecayBit } },
    { sizeParameter,         { { taperLinear,      0.0f,    100.0f,   0, "Size",          "%" },     0.5f,    RowStore::own,        0 } },
    { diffusionParameter,    { { taperLinear,      0.0f,    100.0f,   0, "Diffusion",     "%" },     0.7f,    RowStore::normalised, updateDiffusionBit } },
    { decayParameter,        { { taperLinear,      0.0f,    100.0f,   0, "Decay",         "%" },     1.0f,    RowStore::own,        0 } },
    { highParameter,         { { taperLogarithmic, 720.0f,  18000.0f, 0, "High",          "Hz" },    8000.0f, RowStore::userValue,  updateFiltersBit } },
    { wetParameter,          { { taperLinear,      0.0f,    100.0f,   0, "Wet",           "%" },     1.0f,    RowStore::own,        0 } },
    { predelayParameter,     { { taperLinear,      0.0f,    0.5f,     0, "Predelay",      "Sec" },   0.05f,   RowStore::own,        0 } },
    { dampingParameter,      { { taperLogarithmic, 1500.0f, 18000.0f, 0, "Damping",       "Hz" },    4200.0f, RowStore::userValue,  updateFiltersBit } },
    { lowParameter,          { { taperLogarithmic, 30.0f,   720.0f,   0, "Low",           "Hz" },    50.0f,   RowStore::userValue,  updateFiltersBit } },
    { spinParameter,         { { taperLinear,      0.0f,    100.0f,   0, "Spin",          "%" },     0.2f,    RowStore::normalised, updateModulationBit } },
    { wanderParameter,       { { taperLinear,      0.0f,    100.0f,   0, "Wander",        "%" },     0.2f,    RowStore::normalised, updateModulationBit } },
    { dryParameter,          { { taperLinear,      0.0f,    100.0f,   0, "Dry",           "%" },     1.0f,    RowStore::own,        0 } },
    { predelaySyncParameter, { { taperInteger,     0.0f,    1.0f,     0, "Predelay Sync", nullptr }, 0.0f,    RowStore::own,        0 } },
    { predelayBpmParameter,  { { taperInteger,     0.0f,    8.0f,     0, "Predelay BPM",  nullptr }, 6.0f,    RowStore::own,        0 } },
    { mixOffsetParameter,    { { taperLinear,      -1.0f,   1.0f,     0, "Mix Offset",    nullptr }, 0.0f,    RowStore::own,        0 } },
});

// Derived from rows at compile time, so rows must be defined first; a descriptor edited there
// shows up here without a second change.
constexpr std::array<ParameterDescriptor, RoomReverb::numParameterRows> RoomReverb::parameterTable = descriptorsOf (rows);

namespace
{
    // Late taps at 44100 Hz and scale 1: left line into left, right line into left,
    // left line into right, right line into right.
    struct LateTapTable
    {
        // Only the first numTaps entries are read; the 7-tap tables leave their eighth entry zero.
        int32_t numTaps;
        float positions[8];
        float gains[8];
    };

    // The index is output side * 2 + source line, which process relies on when it picks its two
    // tables per side.
    constexpr LateTapTable lateTables[4] = {
        { 8, { 3863, 5616, 7072, 8922, 10762, 12892, 14326, 15900 },
             { 0.4444f, 0.333f, 0.26f, 0.22f, 0.18f, 0.15f, 0.11f, 0.11f } },
        { 7, { 4621, 6702, 8010, 10092, 11742, 13562, 14388 },
             { 0.4444f, 0.365f, 0.284f, 0.201f, 0.16f, 0.121f, 0.121f } },
        { 8, { 3863, 5740, 7642, 9346, 10876, 12364, 14296, 16452 },
             { 0.444f, 0.333f, 0.26f, 0.22f, 0.15f, 0.11f, 0.11f, 0.11f } },
        { 7, { 3863, 5572, 7434, 9300, 10966, 12826, 14460 },
             { 0.444f, 0.365f, 0.284f, 0.201f, 0.16f, 0.121f, 0.121f } },
    };

    const EarlyTapLayout roomEarlyTaps = {
        { 10, 2, { 62, 182, 1112, 1487, 3398, 3728, 4318, 4610, 4802, 4910 },
                 { 0.5891724f, 0.6114502f, -0.4325256f, -0.2924805f, 0.3971252f,
                   0.3187256f, -0.2392578f, 0.3187256f, -0.2392578f, 0.2390442f } },
        { 10, 1, { 457, 607, 1022, 1902, 2078, 2222, 2324, 2638, 3172, 3458 },
                 { 0.4708862f, -0.4719543f, -0.3612976f, 0.4003601f, 0.3971252f,
                   -0.2977905f, 0.3971252f, 0.2975769f, 0.2975769f, -0.1493225f } },
        { 10, 2, { 771, 801, 1296, 2156, 2444, 2540, 2818, 3254, 3520, 5390 },
                 { -0.4552612f, 0.399353f, 0.2770996f, -0.3936462f, 0.2975769f,
                   0.3971252f, -0.2232361f, -0.2977905f, 0.1491089f, 0.1491089f } },
        { 9, 1, { 1, 51, 946, 3266, 3608, 4190, 4292, 4508, 4700 },
                { 0.6471558f, -0.6377563f, 0.3327942f, -0.3947754f, 0.3187256f,
                  -0.3189392f, 0.2390442f, -0.2392578f, -0.2392578f } },
        65,     // every early tap sits 65 samples further back
    };

    // The longest "Predelay" of 0.5 s is 44100 samples at 88200 Hz, which fits.
    constexpr int32_t predelayCapacity = 65536;

    // Both lengths hold at scale 1; the feedback tap of 12000 samples is then about 0.27 s at
    // 44100 Hz.
    constexpr float lateLineReferenceLength = 16383.0f;
    constexpr float feedbackReferenceDelay = 12000.0f;

    // Decay times beyond this are held here.
    constexpr float longestDecaySeconds = 5.0f;

    constexpr float outputScale = 0.5f;
}

// The late lines get their full capacity here, so later size and rate changes move only lengths
// and taps and need no allocation.
RoomReverb::RoomReverb (int32_t mixOffsetMode) noexcept
    : EarlyNetworkReverb (mixOffsetMode, roomEarlyTaps, predelayCapacity),
      late { DelayLine (lateLineCapacity), DelayLine (lateLineCapacity) }
{
    // The initial values go in before prepare, because the decay and filter calculations read them
    // from these fields.
    storeInitialRows (values);
    prepare (44100.0f, 2, 2);
}

//==============================================================================
void RoomReverb::reset() noexcept
{
    resetNetwork();

    for (int32_t side = 0; side < 2; ++side)
    {
        late[side].clear();
        damping[side].resetState();
    }

    // This block lives outside the lines: left uncleared, it would put one block of the old tail
    // into the left line, where it would recirculate. feedbackLeft is rewritten in process before
    // it is read.
    carriedRight = AudioBlock();
    feedbackLeft = AudioBlock();
}

void RoomReverb::applyOwnParameter (int32_t index, float, float normalised) noexcept
{
    // "Decay" only weights the late taps in the output and leaves the feedback alone; the length
    // of the tail comes from "Time". The target is approached by the next() call in process.
    if (index == decayParameter)
        decayLevel.setTarget (normalised);
}

void RoomReverb::setDecayScale (float scale) noexcept
{
    // The scale is stored before the bit is raised; the other way round, the audio thread could
    // consume the request with the old scale and keep the old gain.
    store (decayScale, scale);
    pending.request (updateDecayBit);
}

//==============================================================================
void RoomReverb::applyOwnUpdates (uint32_t updates) noexcept
{
    if ((updates & updateDecayBit) != 0)
        updateDecay();
}

// Works out every late length from its value at scale 1, dropping the fraction: at x = 1.5 the tap
// at 3863 goes to 5794. The decay comes last because it needs the new feedbackDelaySamples.
void RoomReverb::updateDelayLengths (float x) noexcept
{
    for (int32_t t = 0; t < numLateTables; ++t)
        for (int32_t k = 0; k < lateTables[t].numTaps; ++k)
            lateTapDelays[t][k] = truncateToInt (lateTables[t].positions[k] * x);

    for (auto& line : late)
        line.setLength (truncateToInt (lateLineReferenceLength * x));

    feedbackDelaySamples = truncateToInt (feedbackReferenceDelay * x);
    updateDecay();
}

void RoomReverb::updateDecay() noexcept
{
    // The cap applies after scaling: a "Time" of 4.5 s with scale 2 gives 9 s and is held at 5 s.
    // With 12000 samples at 44100 Hz, t = 1 s gives a gain of about 0.29 and t = 5 s about 0.78,
    // so the loop stays below unity.
    const float t = std::min (value (timeParameter) * load (decayScale), longestDecaySeconds);

    // Each pass through one late line loses 40 dB per t seconds of its delay.
    feedbackGain = t > 0.0f ? std::pow (0.01f, ((float) feedbackDelaySamples / sampleRate) / t) : 0.0f;
}

void RoomReverb::updateFilters() noexcept
{
    updateBandPass();

    // The damping low-pass stays in the loop over the whole range (no bypass).
    damping[0].sampleRate = sampleRate;
    // The design is w / (s + w), with gain 1 at DC: low frequencies decay by the feedback gain
    // alone, while those above the corner lose more on each pass and die away sooner. Both sides
    // share the coefficients but run on their own signals.
    const float w = 6.283f * value (dampingParameter);
    damping[0].design (0.0f, w, 1.0f, w);
    damping[1].copyCoefficients (damping[0]);
}

//==============================================================================
void RoomReverb::process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept
{
    const auto signals = beginBlock (outputs, inputs);
    float* outLeft = signals.outLeft;
    float* outRight = signals.outRight;
    // One scratch block serves in turn the early network, the input of each late line and the late
    // tap sum.
    float* t1 = signals.scratch;

    // inputs: band-pass, predelay, diffusion, early lines; the early sums go to the outputs
    early.process (signals.inLeft, signals.inRight, signals.fadeGain, outLeft, outRight, t1,
                   [this] (int32_t side, float* block) { bandPass[side].processInPlace (block); });

    // late lines: the left takes the right's feedback of the previous block
    const float g = feedbackGain;
    const int32_t f = feedbackDelaySamples;

    // carriedRight must be used here before the right line's read below overwrites it. The right
    // line, in contrast, takes the left's feedback from this same block.
    sumBlocks (t1, outLeft, carriedRight.data());
    damping[0].process (t1);
    late[0].writeBlock (t1);
    late[0].readScaled (feedbackLeft.data(), f, g);

    sumBlocks (t1, outRight, feedbackLeft.data());
    damping[1].process (t1);
    late[1].writeBlock (t1);
    late[1].readScaled (carriedRight.data(), f, g);

    // late taps, weighted by Decay
    const float k = decayLevel.next();

    // The late taps are added only now, after both lines were written: added earlier, they would
    // be part of outLeft and outRight when those feed the lines, and would recirculate.
    for (int32_t side = 0; side < 2; ++side)
    {
        float* out = side == 0 ? outLeft : outRight;
        const int32_t fromLeft = side * 2, fromRight = side * 2 + 1;

        // The scratch still holds the right line's input, and the tap reads below accumulate.
        clearBlock (t1);

        for (int32_t i = 0; i < lateTables[fromLeft].numTaps; ++i)
            late[0].readAddScaled (t1, lateTapDelays[fromLeft][i], lateTables[fromLeft].gains[i]);

        for (int32_t i = 0; i < lateTables[fromRight].numTaps; ++i)
            late[1].readAddScaled (t1, lateTapDelays[fromRight][i], lateTables[fromRight].gains[i]);

        addScaledBlock (out, t1, k);
    }

    mixOutputs (signals, outputScale);
}
