#include "engine/algorithms/SourceEarlyReflections.h"
#include "engine/algorithms/SourceReverb.h"

#include "ReverbTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr float offDb = -1000.0f;

// Blocks of silence that let a level written as "off" glide all the way to 0
// (8 % per block reaches the 1e-6 snap in about 170 blocks).
constexpr int settleBlocks = 250;

// The shortest predelay: one block.
constexpr int predelaySamples = 32;

struct StereoSignal
{
    std::vector<float> left, right;
};

/** Runs the reverb over a stereo input (zero-padded to whole blocks) and returns
    numSamples of output. */
StereoSignal run (SourceReverb& reverb, int numSamples, const StereoSignal& input = {})
{
    StereoSignal out;
    out.left.resize ((size_t) numSamples);
    out.right.resize ((size_t) numSamples);

    AudioBlock inputs[2], outputs[2];

    for (int start = 0; start < numSamples; start += kBlockSize)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            const auto n = (size_t) (start + i);
            inputs[0][i] = n < input.left.size() ? input.left[n] : 0.0f;
            inputs[1][i] = n < input.right.size() ? input.right[n] : 0.0f;
        }

        reverb.process (outputs, inputs, 0);

        for (int i = 0; i < kBlockSize && start + i < numSamples; ++i)
        {
            out.left[(size_t) (start + i)] = outputs[0][i];
            out.right[(size_t) (start + i)] = outputs[1][i];
        }
    }

    return out;
}

StereoSignal impulse (float left, float right)
{
    return { { left }, { right } };
}

void settle (SourceReverb& reverb)
{
    run (reverb, settleBlocks * kBlockSize);
}

int firstNonZero (const std::vector<float>& signal)
{
    for (size_t i = 0; i < signal.size(); ++i)
        if (signal[i] != 0.0f)
            return (int) i;

    return -1;
}

/** A reverb prepared and reset, with the given (index, user value) writes applied
    and the levels settled. */
struct Rig
{
    explicit Rig (std::initializer_list<std::pair<int, float>> writes, float sampleRate = 44100.0f, int numOutputs = 2)
    {
        reverb.prepare (sampleRate, 2, numOutputs);
        reverb.reset();

        for (auto [index, value] : writes)
            reverb.setParameter (index, value, 0);

        settle (reverb);
    }

    SourceReverb reverb;
};

/** Reverberation time from the Schroeder integral of the summed channel energies:
    the -5 .. -25 dB stretch of the decay curve, extrapolated to 60 dB. */
double schroederT60 (const StereoSignal& response, double sampleRate)
{
    const auto n = response.left.size();
    std::vector<double> remaining (n + 1, 0.0);

    for (size_t i = n; i-- > 0;)
        remaining[i] = remaining[i + 1] + (double) response.left[i] * (double) response.left[i]
                                        + (double) response.right[i] * (double) response.right[i];

    size_t at5 = 0, at25 = 0;

    for (size_t i = 0; i < n; ++i)
    {
        const auto db = 10.0 * std::log10 (remaining[i] / remaining[0]);

        if (at5 == 0 && db <= -5.0)
            at5 = i;

        if (db <= -25.0)
        {
            at25 = i;
            break;
        }
    }

    if (at5 == 0 || at25 == 0)
        return -1.0;

    return 3.0 * (double) (at25 - at5) / sampleRate;
}

double energy (const std::vector<float>& signal, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < signal.size(); ++i)
        sum += (double) signal[i] * (double) signal[i];
    return sum;
}

/** Runs until a fade the writes began (the first block takes it up) is over, then
    clears and takes an impulse. */
StereoSignal responseAfterWrites (SourceReverb& reverb)
{
    run (reverb, kBlockSize);

    for (int block = 0; block < 1000 && reverb.getResizeFade().getState() != ResizeFade::idle; ++block)
        run (reverb, kBlockSize);

    EXPECT_EQ (reverb.getResizeFade().getState(), ResizeFade::idle);
    reverb.reset();
    return run (reverb, 8192, impulse (1.0f, -0.5f));
}

} // namespace

//==============================================================================
TEST (SourceReverb, ParameterRows)
{
    const reverbtest::ExpectedRow expected[] =
    {
        { "Space", nullptr, 2, 0, 9 },              { "Time", "Sec", 1, 0.1f, 20 },
        { "Predelay", "Sec", 0, 0, 0.3f },          { "Dry Level", "dB", 3, -48, 12 },
        { "Early Level", "dB", 3, -48, 0 },         { "Reverb Level", "dB", 3, -48, 0 },
        { "Source L Dist", nullptr, 2, 0, 6 },      { "Source L Radial", nullptr, 0, -100, 100 },
        { "Source L Level", "dB", 3, -48, 0 },      { "Source R Dist", nullptr, 2, 0, 6 },
        { "Source R Radial", nullptr, 0, -100, 100 }, { "Source R Level", "dB", 3, -48, 0 },
        { "Early Lo Color", nullptr, 0, -50, 50 },  { "Early Hi Color", nullptr, 0, -50, 50 },
        { "Early Start", nullptr, 0, 0, 100 },      { "Early Stop", nullptr, 0, 0, 100 },
        { "Early Decrease", nullptr, 0, 0, 100 },   { "Rev Size", "", 0, 0, 100 },
        { "Rev Diffuse", nullptr, 0, -50, 50 },     { "Lo Cut", "Hz", 1, 20, 200 },
        { "Lo Dump", "dB", 0, -18, 0 },             { "Hi Cut", "Hz", 1, 200, 20000 },
        { "Hi Soften", nullptr, 0, -50, 50 },       { "Predelay Sync", nullptr, 2, 0, 1 },
        { "Predelay BPM", nullptr, 2, 0, 8 },
    };

    reverbtest::expectParameterRows (SourceReverb::parameterTable, expected);
    reverbtest::expectTableInfo (SourceReverb(), SourceReverb::parameterTable, 17);
}

TEST (SourceReverb, ParameterWritesConvertByTheirRows)
{
    SourceReverb reverb;

    // real value in, normalised out; clamped to the row
    EXPECT_FLOAT_EQ (reverb.setParameter (SourceReverb::decayTime, 50.0f, 0), 1.0f);
    EXPECT_FLOAT_EQ (reverb.setParameter (SourceReverb::sourceLeftRadial, 0.0f, 1), 0.5f);
    EXPECT_FLOAT_EQ (reverb.setParameter (SourceReverb::earlyLevel, offDb, 0), 0.0f);

    // normalised in, user value out; integer rows round
    EXPECT_FLOAT_EQ (reverb.setParameterNormalised (SourceReverb::space, 0.5f, 1), 5.0f);
    EXPECT_FLOAT_EQ (reverb.setParameterNormalised (SourceReverb::predelay, 1.0f, 1), 0.3f);
    EXPECT_FLOAT_EQ (reverb.setParameterNormalised (SourceReverb::earlyLevel, 0.0f, 1), offDb);

    // outside the table: nothing, 0
    EXPECT_EQ (reverb.setParameter (SourceReverb::numParameterRows, 1.0f, 0), 0.0f);
    EXPECT_EQ (reverb.setParameter (-1, 1.0f, 0), 0.0f);
    EXPECT_EQ (reverb.setParameterNormalised (SourceReverb::numParameterRows, 0.5f, 0), 0.0f);
}

// Writing a row's constructor value, in user units, changes nothing: the row starts
// where a write of that value puts it, and so does every row recomputed with it.
// ("Hi Soften" starts at its corner, 10000 Hz, which no round user value gives;
// "Dry Level" changes nothing whatever is written.)
TEST (SourceReverb, WritingAConstructorValueChangesNothing)
{
    const std::pair<int, float> constructorValues[] =
    {
        { SourceReverb::space, 0 },                 { SourceReverb::decayTime, 1 },
        { SourceReverb::predelay, 0 },              { SourceReverb::earlyLevel, 0 },
        { SourceReverb::reverbLevel, 0 },           { SourceReverb::sourceLeftDistance, 3 },
        { SourceReverb::sourceLeftRadial, 0 },      { SourceReverb::sourceLeftLevel, 0 },
        { SourceReverb::sourceRightDistance, 3 },   { SourceReverb::sourceRightRadial, 0 },
        { SourceReverb::sourceRightLevel, 0 },      { SourceReverb::earlyLowColour, 0 },
        { SourceReverb::earlyHighColour, 0 },       { SourceReverb::earlyStart, 0 },
        { SourceReverb::earlyStop, 100 },           { SourceReverb::earlyDecrease, 30 },
        { SourceReverb::revSize, 50 },              { SourceReverb::revDiffuse, 0 },
        { SourceReverb::lowCut, 40 },               { SourceReverb::lowDump, 0 },
        { SourceReverb::highCut, 10000 },           { SourceReverb::predelaySync, 0 },
        { SourceReverb::predelayBpm, 6 },
    };

    SourceReverb fresh;
    const auto expected = responseAfterWrites (fresh);
    ASSERT_GT (energy (expected.left, 0, expected.left.size()), 0.0);

    for (const auto& [index, userValue] : constructorValues)
    {
        SCOPED_TRACE (SourceReverb::parameterTable[(size_t) index].name);
        SourceReverb written;
        written.setParameter (index, userValue, 0);

        const auto out = responseAfterWrites (written);
        EXPECT_EQ (out.left, expected.left);
        EXPECT_EQ (out.right, expected.right);
    }
}

// A write of any row that sounds, away from its constructor value, reaches what is
// heard: whatever the row recomputes is recomputed before the next block.
TEST (SourceReverb, EverySoundingRowsWriteIsHeard)
{
    using Writes = std::vector<std::pair<int, float>>;

    const Writes cases[] =
    {
        { { SourceReverb::space, 5 } },                 { { SourceReverb::decayTime, 5 } },
        { { SourceReverb::predelay, 0.1f } },           { { SourceReverb::earlyLevel, -12 } },
        { { SourceReverb::reverbLevel, -12 } },         { { SourceReverb::sourceLeftDistance, 0 } },
        { { SourceReverb::sourceLeftRadial, 50 } },     { { SourceReverb::sourceLeftLevel, -12 } },
        { { SourceReverb::sourceRightDistance, 6 } },   { { SourceReverb::sourceRightRadial, -50 } },
        { { SourceReverb::sourceRightLevel, -12 } },    { { SourceReverb::earlyLowColour, 40 } },
        { { SourceReverb::earlyHighColour, -40 } },     { { SourceReverb::earlyStart, 20 } },
        { { SourceReverb::earlyStop, 60 } },            { { SourceReverb::earlyDecrease, 80 } },
        { { SourceReverb::revSize, 80 } },              { { SourceReverb::revDiffuse, 40 } },
        { { SourceReverb::lowCut, 150 } },              { { SourceReverb::lowDump, -12 } },
        { { SourceReverb::highCut, 1000 } },            { { SourceReverb::highSoften, 40 } },
        { { SourceReverb::predelaySync, 1 } },
        { { SourceReverb::predelaySync, 1 }, { SourceReverb::predelayBpm, 2 } },
    };

    SourceReverb fresh;
    const auto unchanged = responseAfterWrites (fresh);

    SourceReverb synced;
    synced.setParameter (SourceReverb::predelaySync, 1, 0);
    const auto syncedAtItsStartingNote = responseAfterWrites (synced);

    for (const auto& writes : cases)
    {
        const auto& [lastIndex, lastValue] = writes.back();
        SCOPED_TRACE (testing::Message() << SourceReverb::parameterTable[(size_t) lastIndex].name << " = " << lastValue);
        SourceReverb written;

        for (const auto& [index, userValue] : writes)
            written.setParameter (index, userValue, 0);

        const auto& before = writes.size() > 1 ? syncedAtItsStartingNote : unchanged;
        const auto out = responseAfterWrites (written);
        EXPECT_TRUE (out.left != before.left || out.right != before.right);
    }
}

//==============================================================================
TEST (SourceReverb, DryGainsFollowTheRadialPositions)
{
    SourceReverb reverb;

    // until a radial is written, both pairs are 0.5
    EXPECT_EQ (reverb.getDryGainLeftToLeft(), 0.5f);
    EXPECT_EQ (reverb.getDryGainLeftToRight(), 0.5f);
    EXPECT_EQ (reverb.getDryGainRightToLeft(), 0.5f);
    EXPECT_EQ (reverb.getDryGainRightToRight(), 0.5f);

    struct Case { float radial, left, right; };
    const Case cases[] = { { -100, 1, 0 }, { -50, 1, 0.5f }, { 0, 1, 1 }, { 50, 0.5f, 1 }, { 100, 0, 1 }, { 250, 0, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.radial);
        reverb.setParameter (SourceReverb::sourceLeftRadial, c.radial, 0);
        EXPECT_FLOAT_EQ (reverb.getDryGainLeftToLeft(), c.left);
        EXPECT_FLOAT_EQ (reverb.getDryGainLeftToRight(), c.right);

        reverb.setParameter (SourceReverb::sourceRightRadial, -c.radial, 0);
        EXPECT_FLOAT_EQ (reverb.getDryGainRightToLeft(), c.right);
        EXPECT_FLOAT_EQ (reverb.getDryGainRightToRight(), c.left);
    }

    // the other pair stays where it was
    reverb.setParameter (SourceReverb::sourceLeftRadial, -100, 0);
    EXPECT_FLOAT_EQ (reverb.getDryGainRightToLeft(), 1.0f);
    EXPECT_FLOAT_EQ (reverb.getDryGainRightToRight(), 0.0f);
}

//==============================================================================
// The Booth (space 0) with the reverb network off and the reflection window
// closed: only the two direct taps per side sound, behind the 32-sample predelay.
TEST (SourceReverb, DirectTapsFollowDistanceAndRadial)
{
    struct Tap { int position; float gain; };
    struct Case
    {
        const char* what;
        float distance, radial;
        Tap left[2], right[2];      // gain 0 means no tap
    };

    // P0 = 138, P1 = 180, P2 = 190, P3 = 0.2, P4 = 0.4, decrease 0.3
    const Case cases[] =
    {
        { "centre",    3, 0,   { { 138, 0.7f }, { 180, 0.35f } },          { { 138, 0.7f }, { 190, 0.35f } } },
        // d = -1: the first tap 30 % later, the second 25 % later and weaker by 0.35
        { "near",      0, 0,   { { 179, 0.7f }, { 225, 0.2275f } },        { { 179, 0.7f }, { 237, 0.2275f } } },
        { "far",       6, 0,   { { 96, 0.7f }, { 135, 0.4725f } },         { { 96, 0.7f }, { 142, 0.4725f } } },
        // a = 1: the left first tap falls silent, the second taps move apart
        { "right",     3, 100, { { 165, 0.0f }, { 108, 0.1925f } },        { { 165, 0.7f }, { 266, 0.5075f } } },
        { "left",      3, -100, { { 165, 0.7f }, { 252, 0.5075f } },       { { 165, 0.0f }, { 114, 0.1925f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig { { SourceReverb::reverbLevel, offDb }, { SourceReverb::earlyStart, 50 }, { SourceReverb::earlyStop, 50 },
                  { SourceReverb::sourceLeftDistance, c.distance }, { SourceReverb::sourceLeftRadial, c.radial },
                  { SourceReverb::earlyHighColour, 50 } };

        const auto out = run (rig.reverb, 2048, impulse (1.0f, 0.0f));

        const struct { const std::vector<float>& signal; const Tap* taps; } sides[] = { { out.left, c.left }, { out.right, c.right } };

        for (const auto& side : sides)
        {
            // the colour filter's first sample scales every tap alike
            int reference = -1;
            float referenceGain = 0.0f;

            for (int t = 0; t < 2; ++t)
                if (side.taps[t].gain > 0.0f && (reference < 0 || side.taps[t].position < reference))
                {
                    reference = side.taps[t].position;
                    referenceGain = side.taps[t].gain;
                }

            ASSERT_GE (reference, 0);
            EXPECT_EQ (firstNonZero (side.signal), predelaySamples + reference);

            const auto unit = side.signal[(size_t) (predelaySamples + reference)] / referenceGain;
            ASSERT_GT (unit, 0.0f);

            for (int t = 0; t < 2; ++t)
                EXPECT_NEAR (side.signal[(size_t) (predelaySamples + side.taps[t].position)] / unit, side.taps[t].gain, 1.0e-4f)
                    << "tap at " << side.taps[t].position;
        }
    }
}

TEST (SourceReverb, EachInputIsItsOwnSource)
{
    // The right input alone, moved far right: its left first tap is silent.
    Rig rig { { SourceReverb::reverbLevel, offDb }, { SourceReverb::earlyStart, 50 }, { SourceReverb::earlyStop, 50 },
              { SourceReverb::sourceRightRadial, 100 }, { SourceReverb::sourceLeftRadial, -100 } };

    const auto out = run (rig.reverb, 1024, impulse (0.0f, 1.0f));
    EXPECT_EQ (firstNonZero (out.left), predelaySamples + 108);
    EXPECT_EQ (firstNonZero (out.right), predelaySamples + 165);

    // "Source R Level" off silences it
    rig.reverb.setParameter (SourceReverb::sourceRightLevel, offDb, 0);
    settle (rig.reverb);
    rig.reverb.reset();
    const auto silent = run (rig.reverb, 1024, impulse (0.0f, 1.0f));
    EXPECT_EQ (firstNonZero (silent.left), -1);
    EXPECT_EQ (firstNonZero (silent.right), -1);
}

TEST (SourceReverb, EarlyReflectionsArriveAtTheRoomsPositions)
{
    // Booth: the first early entry (left 92, right 79) comes before the direct
    // sound (138); near (d = -1) it moves with the second direct tap by 45 and 47.
    // With "Early Decrease" at 100 % only the late groups sound (left 201, right 224).
    struct Case { const char* what; float distance, decrease; int left, right; };
    const Case cases[] =
    {
        { "early, centre", 3, 30, 92, 79 },
        { "early, near", 0, 30, 92 + 45, 79 + 47 },
        { "late, centre", 3, 100, 201, 224 },
        { "late, near", 0, 100, 201 + 31, 224 + 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig { { SourceReverb::reverbLevel, offDb }, { SourceReverb::sourceLeftDistance, c.distance },
                  { SourceReverb::earlyDecrease, c.decrease } };

        const auto out = run (rig.reverb, 4096, impulse (1.0f, 0.0f));
        EXPECT_EQ (firstNonZero (out.left), predelaySamples + c.left);
        EXPECT_EQ (firstNonZero (out.right), predelaySamples + c.right);
    }
}

TEST (SourceReverb, PredelayDelaysEverything)
{
    Rig rig { { SourceReverb::reverbLevel, offDb }, { SourceReverb::predelay, 0.1f } };
    const auto out = run (rig.reverb, 8192, impulse (1.0f, 0.0f));
    EXPECT_EQ (firstNonZero (out.left), 4410 + 92);
}

//==============================================================================
TEST (SourceEarlyReflections, WindowKeepsEntriesStrictlyInside)
{
    SourceEarlyReflections source;
    source.prepare (44100.0f, 2);

    struct Case { const char* what; int space; float start, stop; int early[2], late[2]; };
    const Case cases[] =
    {
        // the last entry (at the table's end) is always left out
        { "booth, whole", 0, 0.0f, 1.0f, { 15, 15 }, { 11, 11 } },
        // Cinema's padding repeats the last position with gain 0
        { "cinema, whole", 3, 0.0f, 1.0f, { 10, 10 }, { 6, 7 } },
        // Booth left early: lo = int (0.5 x 1360) = 680 keeps 696 .. 1257
        { "booth, second half", 0, 0.5f, 1.0f, { 7, 7 }, { 7, 7 } },
        { "start at stop", 0, 0.4f, 0.4f, { 0, 0 }, { 0, 0 } },
        { "start above stop", 0, 0.8f, 0.2f, { 0, 0 }, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        source.setSpace (c.space);
        source.setTapParameters (0.0f, 0.0f, c.start, c.stop, 0.3f);

        for (int side = 0; side < 2; ++side)
        {
            EXPECT_EQ (source.getNumEarlyTaps (side), c.early[side]);
            EXPECT_EQ (source.getNumLateTaps (side), c.late[side]);
        }
    }

    // Booth, near: early taps follow the second direct tap (225 - 180), late ones 70 % of it.
    source.setSpace (0);
    source.setTapParameters (0.0f, -1.0f, 0.0f, 1.0f, 0.3f);
    EXPECT_EQ (source.getEarlyTaps (0)[0].position, 92 + 45);
    EXPECT_EQ (source.getEarlyTaps (0)[14].position, 1257 + 45);
    EXPECT_EQ (source.getLateTaps (0)[0].position, 201 + 31);
    EXPECT_EQ (source.getDirectTaps (0)[1].position, 225);
}

TEST (SourceEarlyReflections, OneOutputFoldsTheSourceLeft)
{
    SourceEarlyReflections mono, stereo;
    mono.prepare (44100.0f, 1);
    stereo.prepare (44100.0f, 2);
    mono.setTapParameters (0.8f, 0.0f, 0.0f, 1.0f, 0.3f);
    stereo.setTapParameters (-0.8f, 0.0f, 0.0f, 1.0f, 0.3f);

    for (int t = 0; t < 2; ++t)
    {
        EXPECT_EQ (mono.getDirectTaps (0)[t].position, stereo.getDirectTaps (0)[t].position);
        EXPECT_EQ (mono.getDirectTaps (0)[t].gain, stereo.getDirectTaps (0)[t].gain);
    }
}

//==============================================================================
TEST (SourceReverb, OneOutputLeavesTheRightBlockAlone)
{
    SourceReverb mono;
    mono.prepare (44100.0f, 2, 1);    // same rate as construction: only the counts change
    mono.reset();
    mono.setParameter (SourceReverb::sourceLeftRadial, 80, 0);

    SourceReverb stereo;
    stereo.reset();
    stereo.setParameter (SourceReverb::sourceLeftRadial, -80, 0);

    AudioBlock inputs[2], monoOut[2], stereoOut[2];
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int block = 0; block < 400; ++block)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            inputs[0][i] = block < 50 ? noise (random) : 0.0f;
            inputs[1][i] = 0.0f;
        }

        for (int i = 0; i < kBlockSize; ++i)
            monoOut[1][i] = 123.0f;

        mono.process (monoOut, inputs, 0);
        stereo.process (stereoOut, inputs, 0);

        for (int i = 0; i < kBlockSize; ++i)
        {
            ASSERT_EQ (monoOut[1][i], 123.0f);
            // the mono source at +80 is folded to -80, the left half
            ASSERT_EQ (monoOut[0][i], stereoOut[0][i]) << "block " << block << " sample " << i;
        }
    }
}

//==============================================================================
TEST (SourceReverb, DecayGrowsWithTime)
{
    const double times[] = { 0.5, 1.0, 2.0 };
    double measured[3] = {};

    for (int i = 0; i < 3; ++i)
    {
        Rig rig { { SourceReverb::earlyLevel, offDb }, { SourceReverb::decayTime, (float) times[i] } };
        const auto out = run (rig.reverb, (int) (44100 * 3.0 * times[i]) + 44100, impulse (1.0f, 1.0f));
        measured[i] = schroederT60 (out, 44100.0);
        SCOPED_TRACE (times[i]);
        ASSERT_GT (measured[i], 0.0);

        // Loops at "Rev Size" 50 % are about 1.2 to 1.8 times the nominal 1600 samples.
        EXPECT_GT (measured[i], 0.8 * times[i]);
        EXPECT_LT (measured[i], 2.5 * times[i]);
    }

    EXPECT_NEAR (measured[1] / measured[0], 2.0, 0.3);
    EXPECT_NEAR (measured[2] / measured[1], 2.0, 0.3);
}

TEST (SourceReverb, DecayTimeDoesNotFollowTheInternalRate)
{
    double reference = 0.0;

    for (float rate : { 44100.0f, 48000.0f, 88200.0f, 22050.0f })
    {
        SCOPED_TRACE (rate);
        Rig rig ({ { SourceReverb::earlyLevel, offDb }, { SourceReverb::decayTime, 1.0f }, { SourceReverb::highSoften, -50 } }, rate);
        const auto t60 = schroederT60 (run (rig.reverb, (int) (rate * 4), impulse (1.0f, 1.0f)), (double) rate);

        if (reference == 0.0)
            reference = t60;

        // what is left is the 32-sample block that every loop adds, a few percent
        EXPECT_NEAR (t60 / reference, 1.0, 0.06);
    }
}

//==============================================================================
TEST (SourceReverb, RevSizeWritesRunAFadeThatClearsTheNetwork)
{
    Rig rig { { SourceReverb::earlyLevel, offDb }, { SourceReverb::decayTime, 10.0f } };
    run (rig.reverb, 400 * kBlockSize, impulse (1.0f, 1.0f));

    // the same value as before still fades; the midpoint is the 138th block at 44100 Hz
    rig.reverb.setParameter (SourceReverb::revSize, 50, 0);
    const auto out = run (rig.reverb, 300 * kBlockSize);

    auto blockEnergy = [&] (int block)
    {
        const auto from = (size_t) ((block - 1) * kBlockSize);
        return energy (out.left, from, from + kBlockSize) + energy (out.right, from, from + kBlockSize);
    };

    // Up to the midpoint the tail fades; from there on only what the input
    // filter still holds reaches the cleared loops, some 200 dB down.
    const auto before = blockEnergy (1);
    ASSERT_GT (before, 1.0e-6);

    for (int block = 1; block <= 300; ++block)
    {
        if (block < 138)
            EXPECT_GT (blockEnergy (block), 1.0e-12 * before) << "block " << block;
        else
            EXPECT_LT (blockEnergy (block), 1.0e-20 * before) << "block " << block;
    }
}

TEST (SourceReverb, ResetReallyClears)
{
    const std::initializer_list<std::pair<int, float>> settings = { { SourceReverb::space, 4 }, { SourceReverb::decayTime, 3.0f },
                                                                    { SourceReverb::revSize, 80 }, { SourceReverb::sourceLeftDistance, 1 } };
    Rig used { settings };
    Rig fresh { settings };

    StereoSignal noise;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (int i = 0; i < 20000; ++i)
    {
        noise.left.push_back (uniform (random));
        noise.right.push_back (uniform (random));
    }

    // the same number of blocks for both, so the fades are over and the settings alike
    reverbtest::expectResetReallyClears (used.reverb, fresh.reverb, { noise.left, noise.right }, { { 1.0f }, { -0.5f } }, 30000);

    // "Dry Level" is accepted and changes nothing
    used.reverb.reset();
    fresh.reverb.reset();
    used.reverb.setParameter (SourceReverb::dryLevel, -20.0f, 0);
    EXPECT_EQ (run (used.reverb, 4096, impulse (1.0f, 1.0f)).left, run (fresh.reverb, 4096, impulse (1.0f, 1.0f)).left);
}

//==============================================================================
// Every corner of the settings, at the internal rates of host rates from 11025 to
// 192000 Hz: the output stays finite and dies away once the input stops.
TEST (SourceReverb, FiniteAndDecayingAtExtremeSettings)
{
    using Writes = std::vector<std::pair<int, float>>;

    const Writes corners[] =
    {
        // longest, brightest, largest, with every source setting at one end
        { { SourceReverb::decayTime, 20 }, { SourceReverb::revSize, 100 }, { SourceReverb::highSoften, -50 },
          { SourceReverb::highCut, 20000 }, { SourceReverb::lowCut, 20 }, { SourceReverb::revDiffuse, 50 },
          { SourceReverb::earlyLowColour, 50 }, { SourceReverb::earlyHighColour, 50 }, { SourceReverb::space, 7 },
          { SourceReverb::sourceLeftDistance, 0 }, { SourceReverb::sourceLeftRadial, -100 },
          { SourceReverb::sourceRightDistance, 0 }, { SourceReverb::sourceRightRadial, 100 },
          { SourceReverb::predelay, 0.3f }, { SourceReverb::earlyDecrease, 0 } },
        // shortest and smallest, darkest
        { { SourceReverb::decayTime, 0.1f }, { SourceReverb::revSize, 0 }, { SourceReverb::highSoften, 50 },
          { SourceReverb::highCut, 200 }, { SourceReverb::lowCut, 200 }, { SourceReverb::lowDump, -18 },
          { SourceReverb::revDiffuse, -50 }, { SourceReverb::earlyLowColour, -50 }, { SourceReverb::earlyHighColour, -50 },
          { SourceReverb::space, 8 }, { SourceReverb::sourceLeftDistance, 6 }, { SourceReverb::sourceRightDistance, 6 } },
        // long time with the largest room of the loops and the farthest reflections
        { { SourceReverb::decayTime, 20 }, { SourceReverb::revSize, 100 }, { SourceReverb::highSoften, 50 },
          { SourceReverb::space, 4 }, { SourceReverb::earlyLowColour, 50 }, { SourceReverb::earlyHighColour, -50 },
          { SourceReverb::predelaySync, 1 }, { SourceReverb::predelayBpm, 8 } },
    };

    std::mt19937 random (11);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    for (float hostRate : { 11025.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 176399.0f, 192000.0f })
    {
        const auto rate = reverbtest::internalRateForHostRate (hostRate);

        for (size_t c = 0; c < std::size (corners); ++c)
        {
            SCOPED_TRACE (testing::Message() << "host rate " << hostRate << ", corner " << c);
            SourceReverb reverb;
            reverb.prepare (rate, 2, 2);
            reverb.reset();

            for (auto [index, value] : corners[c])
                reverb.setParameter (index, value, 0);

            // the longest predelay is 1 s (2 beats at 120 BPM, halved where it exceeds 32767 samples)
            const auto noiseSamples = (size_t) (0.5f * rate);
            const auto totalSamples = (size_t) (4.0f * rate);

            StereoSignal noise;
            for (size_t i = 0; i < noiseSamples; ++i)
            {
                noise.left.push_back (uniform (random));
                noise.right.push_back (uniform (random));
            }

            const auto out = run (reverb, (int) totalSamples, noise);

            for (size_t i = 0; i < totalSamples; ++i)
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;

            // after the input and the predelay: a tail that loses energy window by window
            const auto window = (size_t) (0.5f * rate);
            const auto first = noiseSamples + (size_t) (1.1f * rate);
            double previous = energy (out.left, first, first + window) + energy (out.right, first, first + window);

            for (auto from = first + window; from + window <= totalSamples; from += window)
            {
                const auto e = energy (out.left, from, from + window) + energy (out.right, from, from + window);
                // (or the tail is gone, down to the last denormals)
                EXPECT_TRUE (e < previous || e < 1.0e-30) << "window from " << from << ": " << e << " after " << previous;
                previous = e;
            }
        }
    }
}
