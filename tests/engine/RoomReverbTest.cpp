/*
 * Checks the room reverb from the outside: how parameter values convert, which delay lengths and
 * feedback gain follow from them, and what signal comes out. The length tests write a parameter,
 * run blocks of silence and read the getters, since a new value reaches the lengths only through
 * processing: the predelay within one block, Size at the midpoint of a fade. The signal tests set
 * up a wet-only room, settle and reset it, then render an impulse or noise, so that no unfinished
 * fade disturbs the comparison. Expected delays share one scale, x = rate / 44100 * (4 + 36 *
 * size) / 20 with size from 0 to 1, and each scaled length is cut to an integer on its own.
 */
#include "engine/algorithms/RoomReverb.h"

#include "engine/Biquad.h"
#include "engine/algorithms/EarlyReflectionNetwork.h"
#include "ReverbTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

using namespace reverbtest;

namespace
{
    using P = RoomReverb::Parameter;

    /** A room at `rate` delivering its wet signal only. */
    std::unique_ptr<RoomReverb> makeRoom (float rate, int32_t numInputs = 2)
    {
        return makeWetOnly<RoomReverb> (rate, numInputs);
    }

    // Evaluates the transfer function at z = exp (j 2 pi hz / rate). The denominator subtracts a1
    // and a2, because this Biquad stores its feedback coefficients with the sign they are added
    // with. The pole formula in the stability test depends on the same convention.
    std::complex<double> responseAt (const Biquad& f, double hz)
    {
        const auto z1 = std::polar (1.0, -2.0 * 3.141592653589793 * hz / (double) f.sampleRate);
        const auto z2 = z1 * z1;
        return ((double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z2)
             / (1.0 - (double) f.a1 * z1 - (double) f.a2 * z2);
    }
}

//==============================================================================
TEST (RoomReverb, ParameterRowsAreThoseOfTheRoom)
{
    // The third column selects the scale: 1 goes with the logarithmic conversion checked for Time,
    // 0 with the linear one checked for Mix Offset, and 2 with the switch and the note list. Rows
    // without a unit expect a null pointer, not an empty string.
    const ExpectedRow expected[] = {
        { "Time", "Sec", 1, 0.2f, 4.5f },        { "Size", "%", 0, 0, 100 },
        { "Diffusion", "%", 0, 0, 100 },         { "Decay", "%", 0, 0, 100 },
        { "High", "Hz", 1, 720, 18000 },         { "Wet", "%", 0, 0, 100 },
        { "Predelay", "Sec", 0, 0, 0.5f },       { "Damping", "Hz", 1, 1500, 18000 },
        { "Low", "Hz", 1, 30, 720 },             { "Spin", "%", 0, 0, 100 },
        { "Wander", "%", 0, 0, 100 },            { "Dry", "%", 0, 0, 100 },
        { "Predelay Sync", nullptr, 2, 0, 1 },   { "Predelay BPM", nullptr, 2, 0, 8 },
        { "Mix Offset", nullptr, 0, -1, 1 },
    };

    static_assert (RoomReverb::numParameterRows == 15);
    ASSERT_TRUE (expectTableInfo (RoomReverb (0), RoomReverb::parameterTable, 15));
    expectParameterRows (RoomReverb::parameterTable, expected);
}

TEST (RoomReverb, WritesConvertByTheirRowsAndRefuseUnknownIndices)
{
    RoomReverb room (0);

    // logarithmic Time: 1 s sits at ln 5 / ln 22.5, the middle is sqrt (0.2 x 4.5)
    EXPECT_NEAR (room.setParameter (P::timeParameter, 1.0f, 0), std::log (5.0) / std::log (22.5), 1e-6);
    // The two setters answer in opposite directions: setParameter takes a real value and returns
    // its normalised position, setParameterNormalised takes the position and returns the real
    // value.
    EXPECT_NEAR (room.setParameterNormalised (P::timeParameter, 0.5f, 1), std::sqrt (0.9), 1e-5);
    // Values outside a row are clamped, not refused: 10 s is held at 4.5 s and reports 1, and 100
    // Hz is held at the 720 Hz minimum and reports 0. Mix Offset is linear over -1 to 1, so 0 sits
    // at 0.5.
    EXPECT_FLOAT_EQ (room.setParameter (P::timeParameter, 10.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ (room.setParameter (P::highParameter, 100.0f, 1), 0.0f);
    EXPECT_FLOAT_EQ (room.setParameter (P::mixOffsetParameter, 0.0f, 1), 0.5f);

    // 15 is the first index past the table and -1 the one before it; both setters answer 0 for an
    // unknown index. A NaN value also gives 0, even for a valid index.
    EXPECT_EQ (room.setParameter (15, 1.0f, 0), 0.0f);
    EXPECT_EQ (room.setParameter (-1, 1.0f, 0), 0.0f);
    EXPECT_EQ (room.setParameterNormalised (15, 0.5f, 0), 0.0f);
    EXPECT_EQ (room.setParameter (P::timeParameter, std::nanf (""), 0), 0.0f);
}

TEST (RoomReverb, PredelayFollowsSecondsNotesAndTempo)
{
    RoomReverb room (0);
    // The block of silence is needed before reading, because the write itself does not have to
    // update the delay in the early network.
    auto predelayAfterOneBlock = [&room]
    {
        runSilence (room, 1);
        return room.getEarlyNetwork().getPredelaySamples();
    };

    EXPECT_EQ (predelayAfterOneBlock(), 2205);      // 0.05 s at construction

    room.setParameter (P::predelayParameter, 0.0f, 0);
    // A predelay of zero seconds still leaves 32 samples, which is one processing block.
    EXPECT_EQ (predelayAfterOneBlock(), 32);

    room.setParameter (P::predelaySyncParameter, 1.0f, 0);
    // A real value is cut to its list entry, so 7.9 selects entry 7: 1.5 beats at 0.5 s each are
    // 0.75 s, or 33075 samples. The normalised write below rounds the same 7.9 to entry 8: 2
    // beats, 1 s, 44100 samples.
    room.setParameter (P::predelayBpmParameter, 7.9f, 0);      // truncated: 1.5 beats at 120 BPM
    EXPECT_EQ (predelayAfterOneBlock(), 33075);

    room.setParameterNormalised (P::predelayBpmParameter, 7.9f / 8.0f, 0);  // rounded: 2 beats
    EXPECT_EQ (predelayAfterOneBlock(), 44100);

    // Two beats at 20 BPM last 6 s. Halving gives 3, 1.5 and then 0.75 s, the first that fits, so
    // the result is again 33075 samples.
    room.setTempo (20.0f);                                      // 6 s, halved until it fits
    EXPECT_EQ (predelayAfterOneBlock(), 33075);
}

TEST (RoomReverb, LengthsFollowSizeAtTheFadeMidpoint)
{
    auto room = makeRoom (44100.0f);
    const auto& early = room->getEarlyNetwork();

    // With Size at 50 %, x = 22 / 20 = 1.1: the all-pass of 224 becomes 246.4, cut to 246, and the
    // feedback delay 12000 * 1.1 = 13200. The gain is 0.01 ^ (delay in seconds / Time), here 0.01
    // ^ 0.2993 = 0.252 for a Time of 1 s.
    EXPECT_EQ (early.getAllpassLength (0, 0), 246);     // Size 50 %: x = 1.1
    EXPECT_EQ (room->getFeedbackDelay(), 13200);
    EXPECT_NEAR (room->getFeedbackGain(), 0.252f, 0.0005f);

    // The lengths change on the 138th block after the write (step 32 / 4410).
    room->setParameter (P::sizeParameter, 0.0f, 0);
    // The midpoint lies 4410 samples after the write, and 4410 / 32 = 137.8. After 137 blocks the
    // old lengths must therefore still be in use, and one more block switches them.
    runSilence (*room, 137);
    EXPECT_EQ (early.getAllpassLength (0, 0), 246);
    runSilence (*room, 1);
    EXPECT_EQ (early.getAllpassLength (0, 0), 44);
    EXPECT_EQ (early.getEarlyLineLength(), 1600);
    EXPECT_EQ (room->getLateLineLength(), 3276);
    EXPECT_EQ (room->getFeedbackDelay(), 2400);
    // Early taps sit at their scaled table position plus 65. At Size 0, x is 0.2, so position 62
    // gives 12 + 65 = 77; at Size 100 %, x is 2 and position 4910 gives 9820 + 65 = 9885.
    EXPECT_EQ (early.getTapDelay (0, 0), 77);

    room->setParameter (P::sizeParameter, 100.0f, 0);
    runSilence (*room, 300);
    EXPECT_EQ (early.getAllpassLength (0, 0), 448);
    EXPECT_EQ (early.getEarlyLineLength(), 16000);
    EXPECT_EQ (room->getLateLineLength(), 32766);
    EXPECT_EQ (room->getFeedbackDelay(), 24000);
    EXPECT_EQ (early.getTapDelay (0, 9), 9885);

    // At the highest internal rate the farthest late tap still lies inside its line.
    room->prepare (88199.0f, 2, 2);
    // No block is run after prepare, so the new lengths must be in force at once, without a fade.
    // x is just under 4 here and the tap lands at 65807; a whole block has to fit behind it within
    // the line's capacity.
    EXPECT_EQ (room->getLateTapDelay (2, 7), (int32_t) (16452.0f * (88199.0f / 44100.0f * 40.0f / 20.0f)));
    EXPECT_LE (room->getLateTapDelay (2, 7) + kBlockSize, RoomReverb::lateLineCapacity);
}

TEST (RoomReverb, RewritingTheSameSizeStartsNoFade)
{
    auto a = makeRoom (44100.0f);
    auto b = makeRoom (44100.0f);
    settleAndReset (*a);
    settleAndReset (*b);

    const auto input = seededNoise (44100, 7);
    // Both rooms first take in the same noise, so that their delay lines hold signal. A fade
    // started by the write to room a would then show up as a difference between the two outputs.
    render (*a, input, input, 8192);
    render (*b, input, input, 8192);

    a->setParameter (P::sizeParameter, 50.0f, 0);  // the value it already holds
    const auto outA = render (*a, input, input, 16384);
    const auto outB = render (*b, input, input, 16384);
    expectSameSignal (outA, outB);
}

TEST (RoomReverb, DecayTimeAboveFiveSecondsIsHeldAtFive)
{
    RoomReverb a (0), b (0);
    a.setParameter (P::timeParameter, 4.5f, 0);
    b.setParameter (P::timeParameter, 2.5f, 0);
    // The scale multiplies Time before the limit applies: 4.5 s becomes 9 s and is held at 5,
    // while 2.5 s becomes exactly 5. Both rooms must therefore reach the same gain, 0.01 ^ (0.2993
    // / 5), or about 0.759.
    a.setDecayScale (2.0f);
    b.setDecayScale (2.0f);
    runSilence (a, 1);
    runSilence (b, 1);
    EXPECT_EQ (a.getFeedbackGain(), b.getFeedbackGain());
    EXPECT_FLOAT_EQ (a.getFeedbackGain(), std::pow (0.01f, (13200.0f / 44100.0f) / 5.0f));
}

//==============================================================================
TEST (RoomReverb, BandPassIsUnityInThePassBandAndStableAtLowRates)
{
    Biquad filter;
    filter.sampleRate = 44100.0f;
    designRoomBandPass (filter, 50.0f, 8000.0f);
    EXPECT_NEAR (std::abs (responseAt (filter, 632.0)), 1.0, 0.01);       // sqrt (50 x 8000)
    EXPECT_NEAR (std::abs (responseAt (filter, 8000.0)), std::sqrt (0.5), 0.02);  // exact digital corner
    EXPECT_LT (std::abs (responseAt (filter, 20.0)), 0.5);

    // 8 kHz at an 11025 Hz rate lies beyond Nyquist: the corner is held at 0.45 of the rate.
    for (float rate : { 11025.0f, 16000.0f })
    {
        filter.sampleRate = rate;
        // 18000 Hz is above Nyquist at both rates, 5512.5 and 8000 Hz, so the upper corner has to
        // be pulled down before the design.
        designRoomBandPass (filter, 720.0f, 18000.0f);
        // The poles solve z * z - a1 * z - a2 = 0, and the filter is stable when both lie inside
        // the unit circle. The arithmetic is complex because the square root may be taken of a
        // negative number when the poles form a conjugate pair.
        const std::complex<double> a1 = (double) filter.a1, a2 = (double) filter.a2;
        const auto root = std::sqrt (a1 * a1 + 4.0 * a2);
        EXPECT_LT (std::abs ((a1 + root) / 2.0), 1.0) << rate;
        EXPECT_LT (std::abs ((a1 - root) / 2.0), 1.0) << rate;
    }
}

TEST (RoomReverb, EarlyReflectionsArriveAtTheTableTimes)
{
    // Diffusion 0 turns the all-passes into plain delays, Wander 0 holds the swept
    // taps on their table positions and Decay 0 mutes the late taps: what is left
    // is the band-passed input at the early tap delays.
    auto room = makeRoom (44100.0f);
    room->setParameter (P::diffusionParameter, 0.0f, 0);
    room->setParameter (P::wanderParameter, 0.0f, 0);
    room->setParameter (P::decayParameter, 0.0f, 0);
    room->setParameter (P::highParameter, 18000.0f, 0);
    room->setParameter (P::lowParameter, 30.0f, 0);

    const Tap leftToLeft[] = { { 62, 0.5891724f }, { 182, 0.6114502f }, { 1112, -0.4325256f }, { 1487, -0.2924805f },
                               { 3398, 0.3971252f }, { 3728, 0.3187256f }, { 4318, -0.2392578f }, { 4610, 0.3187256f },
                               { 4802, -0.2392578f }, { 4910, 0.2390442f } };
    const Tap leftToRight[] = { { 457, 0.4708862f }, { 607, -0.4719543f }, { 1022, -0.3612976f }, { 1902, 0.4003601f },
                                { 2078, 0.3971252f }, { 2222, -0.2977905f }, { 2324, 0.3971252f }, { 2638, 0.2975769f },
                                { 3172, 0.2975769f }, { 3458, -0.1493225f } };
    const Tap rightToLeft[] = { { 771, -0.4552612f }, { 801, 0.399353f }, { 1296, 0.2770996f }, { 2156, -0.3936462f },
                                { 2444, 0.2975769f }, { 2540, 0.3971252f }, { 2818, -0.2232361f }, { 3254, -0.2977905f },
                                { 3520, 0.1491089f }, { 5390, 0.1491089f } };
    const Tap rightToRight[] = { { 1, 0.6471558f }, { 51, -0.6377563f }, { 946, 0.3327942f }, { 3266, -0.3947754f },
                                 { 3608, 0.3187256f }, { 4190, -0.3189392f }, { 4292, 0.2390442f }, { 4508, -0.2392578f },
                                 { 4700, -0.2392578f } };

    const float x = 44100.0f / 44100.0f * (4.0f + 36.0f * 0.5f) / 20.0f;
    const int predelay = 2205;
    // Each all-pass length is cut before adding: 246 + 405 = 651, whereas cutting the sum 652.3
    // would put every arrival one sample late. The right input passes through 213 + 334 = 547
    // samples.
    const int leftAllpasses = (int) (224 * x) + (int) (369 * x);
    const int rightAllpasses = (int) (194 * x) + (int) (304 * x);
    // Long enough for the latest arrival: position 5390 from the right input lands at 2205 + 547 +
    // 5929 + 65 = 8746.
    const size_t numSamples = 9000;
    const auto h = roomBandPassResponse (44100.0f, 30.0f, 18000.0f, numSamples);

    // Builds the expected output by adding one copy of the band-pass response per tap, delayed to
    // its arrival and weighted with half the table gain. The first left tap, for example, arrives
    // at 2205 + 651 + 68 + 65 = 2989. The ASSERT leaves only this lambda, so a mismatch reports
    // one sample and the remaining channels are still checked.
    auto expectTaps = [&] (const std::vector<float>& actual, const Tap* taps, size_t numTaps, int inputDelay)
    {
        std::vector<double> expected (numSamples, 0.0);

        for (size_t k = 0; k < numTaps; ++k)
        {
            addArrival (expected, h, inputDelay + (int) (taps[k].position * x) + 65, 0.5 * (double) taps[k].gain);
        }

        for (size_t n = 0; n < numSamples; ++n)
            ASSERT_NEAR (actual[n], expected[n], 2e-6) << "sample " << n;
    };

    settleAndReset (*room);
    const auto fromLeft = render (*room, impulseAt(), {}, numSamples);
    expectTaps (fromLeft.left, leftToLeft, std::size (leftToLeft), predelay + leftAllpasses);
    expectTaps (fromLeft.right, leftToRight, std::size (leftToRight), predelay + leftAllpasses);

    settleAndReset (*room);
    const auto fromRight = render (*room, {}, impulseAt(), numSamples);
    expectTaps (fromRight.left, rightToLeft, std::size (rightToLeft), predelay + rightAllpasses);
    expectTaps (fromRight.right, rightToRight, std::size (rightToRight), predelay + rightAllpasses);

    // the first arrival from the left input, at Size 0: 77 samples after the all-passes
    room->setParameter (P::sizeParameter, 0.0f, 0);
    settleAndReset (*room);
    const auto small = render (*room, impulseAt(), {}, 4000);
    // At x = 0.2 the left all-passes shrink to 44 and 73 samples while the predelay stays at 2205,
    // so the first sound comes at 2399. The sample before it must be exactly zero, and the sample
    // itself holds only the start of the band-pass response.
    const int firstArrival = predelay + 44 + 73 + 77;
    EXPECT_EQ (small.left[(size_t) firstArrival - 1], 0.0f);
    EXPECT_NEAR (small.left[(size_t) firstArrival], 0.5f * 0.5891724f * h[0], 1e-6);
}

TEST (RoomReverb, SwingsOnlyByTheModulationDepth)
{
    // With Wander the swept taps move, the others stay: the early response differs
    // from the unswept one only around the swept taps' arrivals.
    auto still = makeRoom (44100.0f);
    auto swept = makeRoom (44100.0f);

    for (auto* room : { still.get(), swept.get() })
    {
        room->setParameter (P::diffusionParameter, 0.0f, 0);
        room->setParameter (P::decayParameter, 0.0f, 0);
        room->setParameter (P::spinParameter, 0.0f, 0);
        room->setParameter (P::wanderParameter, room == still.get() ? 0.0f : 100.0f, 0);
        settleAndReset (*room);
    }

    EXPECT_EQ (still->getEarlyNetwork().getModulationDepth(), 0);
    EXPECT_EQ (swept->getEarlyNetwork().getModulationDepth(), 64);     // 16 x 1 / 0.1 Hz, limited

    // run long enough for the LFOs (0.09 and 0.11 Hz) to leave their start values
    runSilence (*still, 5000);
    runSilence (*swept, 5000);
    still->reset();
    swept->reset();

    const auto a = render (*still, impulseAt(), {}, 6000);
    const auto b = render (*swept, impulseAt(), {}, 6000);
    const int start = 2205 + 246 + 405;
    // Position 1112 is the third entry of the left-to-left table and lands at 2856 + 1223 + 65 =
    // 4144. The tolerance is wider than in the arrival test because the band-pass tails of
    // earlier, moved taps still overlap this window.
    const int unsweptTap2 = start + (int) (1112 * 1.1f) + 65;

    // the unswept taps of the left output are unchanged ...
    for (int n = unsweptTap2 - 2; n < unsweptTap2 + 3; ++n)
        EXPECT_NEAR (a.left[(size_t) n], b.left[(size_t) n], 1e-4);

    // ... and the swept ones have moved within the depth
    const int sweptTap0 = start + (int) (62 * 1.1f) + 65;
    double moved = 0.0;
    // The window of 70 samples on either side covers the full swing of 64 with a small margin. The
    // fixed 65 in each early tap delay exceeds that swing by one, so a tap swung fully forward
    // keeps a delay of at least one sample.
    for (int n = sweptTap0 - 70; n <= sweptTap0 + 70; ++n)
        moved += std::fabs ((double) a.left[(size_t) n] - (double) b.left[(size_t) n]);
    EXPECT_GT (moved, 0.1);

    double before = 0.0;
    for (int n = 0; n < sweptTap0 - 70; ++n)
        before += std::fabs ((double) b.left[(size_t) n]);
    // Exact zero is expected: the first swept tap can come at most 64 samples early, and nothing
    // else arrives before it.
    EXPECT_EQ (before, 0.0);
}

//==============================================================================
TEST (RoomReverb, DecayGrowsWithTime)
{
    const float times[] = { 0.5f, 1.0f, 2.0f, 4.0f };
    double previous = 0.0;

    for (float t : times)
    {
        auto room = makeRoom (44100.0f);
        room->setParameter (P::timeParameter, t, 0);
        // Damping and the band-pass are opened to their limits, so that the measured decay follows
        // the feedback gain and not the loss in the filters.
        room->setParameter (P::dampingParameter, 18000.0f, 0);
        room->setParameter (P::highParameter, 18000.0f, 0);
        room->setParameter (P::lowParameter, 30.0f, 0);
        settleAndReset (*room);

        // The length exceeds the expected T60 of 1.5 t at each setting, for example 6.9 s against
        // 6 s for a Time of 4 s, so the decay is not cut off within the range being measured.
        const auto response = render (*room, impulseAt(), impulseAt(), (size_t) (44100.0f * (0.5f + 1.6f * t)));

        // 40 dB per t seconds in each late line: T60 = 1.5 t, measured on the late
        // part of the integral (the early reflections and the build-up come first)
        const auto t60 = schroederDecaySecondsBetween (response, 44100.0, -20.0, -40.0);
        EXPECT_NEAR (t60 / (1.5 * (double) t), 1.0, 0.12) << "Time " << t;
        // Each Time is twice the one before, so the decay should about double; 1.6 leaves room for
        // measurement error. The first pass compares with 0 and only has to be positive.
        EXPECT_GT (t60, previous * 1.6);
        previous = t60;
    }
}

TEST (RoomReverb, DampingShortensTheHighFrequencyDecay)
{
    double t60[2];
    const float corners[] = { 18000.0f, 1500.0f };

    for (int i = 0; i < 2; ++i)
    {
        auto room = makeRoom (44100.0f);
        room->setParameter (P::timeParameter, 2.0f, 0);
        room->setParameter (P::dampingParameter, corners[i], 0);
        room->setParameter (P::highParameter, 18000.0f, 0);
        settleAndReset (*room);
        auto response = render (*room, impulseAt(), impulseAt(), 44100 * 4);

        // keep what lies above 6 kHz
        for (auto* channel : { &response.left, &response.right })
        {
            // A new filter for each channel keeps the state left by one side out of the other.
            // Within a channel the same filter runs on from block to block, and the loop condition
            // keeps each block inside the buffer.
            Biquad highPass;
            highPass.sampleRate = 44100.0f;
            highPass.designHighPass (6000.0f, 1.42f);

            for (size_t start = 0; start + kBlockSize <= channel->size(); start += kBlockSize)
                highPass.processInPlace (channel->data() + start);
        }

        t60[i] = schroederDecaySeconds (response, 44100.0);
    }

    // The band above 6 kHz lies two octaves over the 1500 Hz corner but starts well below the
    // 18000 Hz one, so only the second room loses it quickly.
    EXPECT_LT (t60[1], 0.5 * t60[0]);
}

TEST (RoomReverb, StaysFiniteAndDecaysAtExtremeSettingsAtEveryRate)
{
    // The named corners combine row ends, 0 for the lowest and 1 for the highest setting. Spin 0
    // with full Wander is included because that pair drives the tap swing to its limit of 64
    // samples, as the modulation test shows.
    const auto corners = cornersAround (RoomReverb::numParameterRows, {
        { "long and bright", { { P::timeParameter, 1 }, { P::sizeParameter, 1 }, { P::decayParameter, 1 },
                               { P::dampingParameter, 1 }, { P::highParameter, 1 }, { P::lowParameter, 0 },
                               { P::diffusionParameter, 1 }, { P::spinParameter, 0 }, { P::wanderParameter, 1 } } },
        { "short and swept", { { P::timeParameter, 0 }, { P::sizeParameter, 0 }, { P::spinParameter, 0 },
                               { P::wanderParameter, 1 }, { P::diffusionParameter, 1 } } },
        { "narrow band", { { P::lowParameter, 1 }, { P::highParameter, 0 }, { P::dampingParameter, 0 },
                           { P::timeParameter, 1 }, { P::spinParameter, 1 }, { P::wanderParameter, 1 } } },
    });

    expectFiniteAndDecayingAtEveryRate (makeAtCornerSettled<RoomReverb>, corners, seededNoise (1 << 20, 11), 0.25f, 6.0f, 1e-3);
}

TEST (RoomReverb, ResetReallyClears)
{
    expectResetReallyClearsAtFullWander<RoomReverb> (3);
}

TEST (RoomReverb, OneInputFeedsBothSides)
{
    expectOneInputFeedsBothSidesSettled<RoomReverb> (5, 30000);
}

TEST (RoomReverb, APrepareWithinOneHertzChangesNothing)
{
    auto room = makeRoom (44100.0f);
    room->setParameter (P::sizeParameter, 100.0f, 0);
    runSilence (*room, 300);
    room->prepare (44100.5f, 2, 2);
    EXPECT_EQ (room->getFeedbackDelay(), 24000);
    room->prepare (48000.0f, 2, 2);
    // Size stays at 100 % through prepare, so x = 48000 / 44100 * 2 and the delay becomes 26122
    // samples, read without running a block.
    EXPECT_EQ (room->getFeedbackDelay(), (int32_t) (12000.0f * (48000.0f / 44100.0f * 40.0f / 20.0f)));
}
