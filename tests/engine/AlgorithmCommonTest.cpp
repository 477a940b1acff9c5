/*
 * Checks the building blocks that the reverb algorithms share: the resize fade, predelay time, wet
 * and dry gains, modulation law, decay filter designs, float to int conversion and parameter rows.
 * Most tests walk a table of inputs with results worked out by hand. The filter tests instead
 * measure a design's gain from its coefficients, using the digitalGain and sweptPeak helpers. Two
 * tests run whole algorithms, to show that a resize midpoint leaves nothing of the past behind and
 * that the dry path keeps left and right apart.
 */
#include "engine/algorithms/AlgorithmCommon.h"

#include "engine/Biquad.h"
#include "engine/FirstOrderFilter.h"
#include "engine/algorithms/HallReverb.h"
#include "engine/algorithms/InverseReverb.h"
#include "engine/algorithms/PlateReverb.h"
#include "engine/algorithms/RoomReverb.h"
#include "engine/algorithms/SourceReverb.h"

#include "ReverbTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Evaluates the transfer function on the unit circle, at z^-1 = e^(-j 2 pi hz / sampleRate).
    // The feedback coefficients are stored with the sign they have in the difference equation, y =
    // b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2, which is why the denominator subtracts them.
    double digitalGain (const Biquad& f, double hz)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / (double) f.sampleRate);
        const auto num = (double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z1 * z1;
        const auto den = 1.0 - (double) f.a1 * z1 - (double) f.a2 * z1 * z1;
        return std::abs (num / den);
    }

    // The same evaluation for one pole and one zero, with the same sign convention for a1.
    double digitalGain (const FirstOrderFilter& f, double hz)
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / (double) f.sampleRate);
        return std::abs (((double) f.b0 + (double) f.b1 * z1) / (1.0 - (double) f.a1 * z1));
    }

    // Largest gain over a dense logarithmic sweep up to just below Nyquist.
    double sweptPeak (const Biquad& f)
    {
        double peak = 0.0;

        for (int i = 0; i <= 4000; ++i)
        {
            // The exponent runs from 0 to 1, so the sweep goes from 1 Hz to 0.4999 of the sample
            // rate. At 44100 Hz neighbouring points lie about 0.25 % apart, close enough that a
            // peak between two of them is hardly underestimated.
            const double hz = 1.0 * std::pow ((double) f.sampleRate * 0.4999, i / 4000.0);
            peak = std::fmax (peak, digitalGain (f, hz));
        }

        return peak;
    }

    // (each block also checks that the block before the midpoint, and it alone, knows it comes next)
    int blocksUntilMidpoint (ResizeFade& fade)
    {
        // Counting starts at 1, so the result is the number of advance calls including the one
        // that reports the midpoint. The bound turns a fade that never gets there into -1 instead
        // of a hang.
        for (int block = 1; block < 100000; ++block)
        {
            // The announcement must be read before advance, which moves the fade on to the next
            // block.
            const bool announced = fade.isMidpointNext();
            const bool midpoint = fade.advance();
            EXPECT_EQ (announced, midpoint) << block;

            if (midpoint)
                return block;
        }

        return -1;
    }
}

TEST (ResizeFade, MidpointComesOnTheBlockWhereTheGainFallsBelowZero)
{
    struct Case { float seconds, rate; int midpointBlock; };

    // The gain falls by 32 / (seconds x rate) per block, so the midpoint is the first whole block
    // past the quotient. In the last case 1102.5 / 32 = 34.5 gives block 35.
    for (const auto& c : { Case { 0.1f, 44100.0f, 138 },       // 4410 / 32 = 137.8
                           Case { 0.05f, 44100.0f, 69 },        // 2205 / 32 = 68.9
                           Case { 0.1f, 48000.0f, 150 },        // 4800 / 32 = 150 exactly: strictly below 0 one later
                           Case { 0.1f, 11025.0f, 35 } })
    {
        ResizeFade fade;
        fade.setFadeTime (c.seconds, c.rate);
        EXPECT_EQ (fade.getState(), ResizeFade::idle);
        EXPECT_FALSE (fade.advance());     // nothing asked: stays idle at gain 1
        EXPECT_EQ (fade.getGain(), 1.0f);

        fade.begin();
        const int midpoint = blocksUntilMidpoint (fade);

        // Here 150 steps of 1/150 add up to 1 only within float rounding, so the gain may drop
        // below zero on block 150 or one later.
        if (c.rate == 48000.0f)
            EXPECT_TRUE (midpoint == 150 || midpoint == 151) << midpoint;
        else
            EXPECT_EQ (midpoint, c.midpointBlock) << c.seconds << " s at " << c.rate;

        // The gain is exactly 0 at the midpoint although the last step went past it, so a resize
        // done there is silent.
        EXPECT_EQ (fade.getGain(), 0.0f);
        EXPECT_EQ (fade.getState(), ResizeFade::fadingIn);

        // back up to 1 over about as many blocks, then idle
        int blocks = 0;

        while (fade.getState() != ResizeFade::idle && blocks < 100000)
        {
            // Only the midpoint makes advance return true; reaching idle again is seen from the
            // state alone.
            EXPECT_FALSE (fade.advance());
            ++blocks;
        }

        EXPECT_NEAR (blocks, midpoint, 1);
        EXPECT_EQ (fade.getGain(), 1.0f);
    }
}

TEST (ResizeFade, ARequestWhileFadingInFadesOutAgainFromThePresentGain)
{
    ResizeFade fade;
    fade.setFadeTime (0.1f, 44100.0f);
    fade.begin();
    blocksUntilMidpoint (fade);

    // 40 blocks of the 137.8 that a full fade takes bring the gain up to about 0.29.
    for (int i = 0; i < 40; ++i)
        fade.advance();

    const auto gainBefore = fade.getGain();
    EXPECT_GT (gainBefore, 0.2f);

    fade.begin();
    fade.begin();       // several requests before a block are one fade
    EXPECT_FALSE (fade.advance());
    EXPECT_EQ (fade.getState(), ResizeFade::fadingOut);
    // One step below the earlier gain shows two things: the fade did not jump back to 1 first, and
    // the second begin did not add a step.
    EXPECT_FLOAT_EQ (fade.getGain(), gainBefore - fade.getStep());

    // the second midpoint comes after the remaining 40-odd blocks, not another 138
    const int midpoint = blocksUntilMidpoint (fade);
    // One of the 40 steps climbed is already undone, and the gain has to fall below zero, not just
    // reach it, which again makes about 40 blocks.
    EXPECT_NEAR (midpoint, 40, 1);
}

// At a resize midpoint an algorithm starts again as if just built, whatever it heard
// and however long it ran: its lines, filters and modulators. One instance hears
// noise for a while, another is built just before the same resize of both; from
// the midpoint on both hear silence, then the same impulse, and answer alike
// (Source's resize restarts its loop network alone: what its input filter and
// early reflections still hold of the noise stays some 180 dB down).
// (Room and Inverse are not here: their early reflections' sweep runs on through
// every reset, so two instances built apart never answer alike.)
TEST (ResizeFade, AtTheMidpointTheAlgorithmStartsAfresh)
{
    struct Case
    {
        int32_t resizeRow;
        // Lambdas without captures convert to plain function pointers, so the table can hold a
        // factory for each algorithm.
        std::unique_ptr<DspModule> (*make)();
    };

    const Case cases[] =
    {
        { HallReverb::sizeParameter, [] () -> std::unique_ptr<DspModule> { return std::make_unique<HallReverb> (0); } },
        { PlateReverb::sizeParameter, [] () -> std::unique_ptr<DspModule> { return std::make_unique<PlateReverb> (0); } },
        { SourceReverb::revSize, [] () -> std::unique_ptr<DspModule>
        {
            auto source = std::make_unique<SourceReverb>();
            source->reset();
            return source;
        } }
    };

    for (const auto& c : cases)
    {
        auto heard = c.make();
        reverbtest::burstResponse (*heard, 300, 300, 5);
        // Built only after the other instance has heard its noise, so it serves as the reference
        // for a fresh start.
        auto late = c.make();

        for (auto* module : { heard.get(), late.get() })
        {
            // Both instances get the same new size, so each passes through a midpoint of its own
            // and ends up with equal settings.
            module->setParameterNormalised (c.resizeRow, 0.93f, 0);

            // past the midpoint and the fade back in (at most 138 blocks each way at 44100 Hz)
            reverbtest::runSilence (*module, 300);
        }

        const auto a = reverbtest::impulseResponse (*heard, 400);
        const auto b = reverbtest::impulseResponse (*late, 400);
        const float peak = reverbtest::peak (b);
        // Without a real response the comparison below would pass on silence alone. The streamed
        // pointer difference is the index of the failing case.
        ASSERT_GT (peak, 1.0e-3f) << &c - cases;
        float largestDifference = 0.0f;

        for (size_t i = 0; i < b.left.size(); ++i)
            largestDifference = std::max ({ largestDifference, std::fabs (a.left[i] - b.left[i]),
                                            std::fabs (a.right[i] - b.right[i]) });

        // The limit is relative to the reference's peak: a factor of 1e-9 is 180 dB down.
        EXPECT_LE (largestDifference, 1.0e-9f * peak) << &c - cases;
    }
}

TEST (PredelayTime, SecondsToSamplesTruncatesHalvesAndKeepsOneBlock)
{
    struct Case { float seconds, rate; int32_t limit, samples; };

    // The product is truncated, halved with truncation until it fits the limit, and raised to at
    // least 32. For 6 s that is 264600, 132300, 66150, 33075; the short limit needs one more
    // halving, to 16537. The huge time is clamped to 2147483520 and comes down to 65535 after 15
    // halvings, and the negative one ends at the 32 sample floor.
    for (const auto& c : { Case { 0.0f, 44100.0f, predelayLimitClassic, 32 },
                           Case { 0.0005f, 44100.0f, predelayLimitClassic, 32 },   // 22 samples, raised to a block
                           Case { 0.002f, 44100.0f, predelayLimitClassic, 88 },
                           Case { 0.5f, 44100.0f, predelayLimitClassic, 22050 },
                           Case { 6.0f, 44100.0f, predelayLimitClassic, 33075 },   // 264600 halved three times
                           Case { 6.0f, 44100.0f, predelayLimitShort, 16537 },
                           Case { 0.5f, 88199.0f, predelayLimitShort, 22049 },     // 44099 halved
                           Case { 1.0e9f, 48000.0f, predelayLimitClassic, 65535 }, // clamped before truncation, then halved
                           Case { -1.0f, 48000.0f, predelayLimitClassic, 32 } })
    {
        EXPECT_EQ (predelaySecondsToSamples (c.seconds, c.rate, c.limit), c.samples) << c.seconds << " s";
        EXPECT_LE (predelaySecondsToSamples (c.seconds, c.rate, c.limit), c.limit);
    }
}

TEST (PredelayTime, SyncUsesTheNoteValueAndTheTempo)
{
    // Every second entry is one and a half times the one before it, as a dotted note is. All of
    // them are exact binary fractions, so they can be compared with EXPECT_EQ.
    const float expectedBeats[numPredelayNoteValues] = { 0.125f, 0.1875f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f };

    for (int32_t i = 0; i < numPredelayNoteValues; ++i)
        EXPECT_EQ (predelayNoteValueBeats (i), expectedBeats[i]);

    // An index outside the table takes the nearest end instead of reading past it.
    EXPECT_EQ (predelayNoteValueBeats (-3), 0.125f);
    EXPECT_EQ (predelayNoteValueBeats (12), 2.0f);

    PredelayTime time;
    EXPECT_EQ (time.getNoteBeats(), 1.0f);
    EXPECT_EQ (time.getTempoBpm(), 120.0f);

    time.setSeconds (0.25f);
    EXPECT_EQ (time.getSeconds(), 0.25f);

    // Syncing takes over what getSeconds returns but leaves the 0.25 s set above in place; it is
    // back once sync is switched off at the end.
    time.setSynced (1);
    EXPECT_FLOAT_EQ (time.getSeconds(), 0.5f);     // one beat at 120 BPM

    time.setNoteIndex (8);
    // The return value says whether the tempo changed. The refused tempos leave 20 BPM standing,
    // where a beat lasts 3 s and the two beats of note index 8 make the 6 s expected below.
    EXPECT_TRUE (time.setTempo (20.0f));
    EXPECT_FALSE (time.setTempo (20.0f));           // unchanged
    EXPECT_FALSE (time.setTempo (0.0f));            // refused
    EXPECT_FALSE (time.setTempo (std::nanf ("")));
    EXPECT_FALSE (time.setTempo (-5.0f));
    EXPECT_FLOAT_EQ (time.getSeconds(), 6.0f);
    EXPECT_EQ (time.getSamples (44100.0f, predelayLimitClassic), 33075);
    EXPECT_EQ (time.getSamples (44100.0f, predelayLimitShort), 16537);

    time.setSynced (0);
    EXPECT_EQ (time.getSeconds(), 0.25f);
}

TEST (WetDryGains, TheTwoGainLawsGiveTheirTargets)
{
    struct Case { int32_t mode; float wetTarget, dryTarget; };

    // Mode 0 passes wet and dry through and ignores the offset. Mode 1 treats wet plus offset as a
    // balance and dry as the overall level: the balance is 0.5 + 0.25 = 0.75, so wet is 1 x 0.75
    // and dry is 1 x (1 - 0.75) = 0.25.
    for (const auto& c : { Case { 0, 0.5f, 1.0f }, Case { 1, 0.75f, 0.25f } })
    {
        WetDryGains gains (c.mode);
        // Before any setter is called both targets are 1 in either mode. Mode 1's law would not
        // give that pair from a wet and a dry of 1, which would come out as 1 and 0.
        EXPECT_EQ (gains.getWetTarget(), 1.0f);
        EXPECT_EQ (gains.getDryTarget(), 1.0f);

        gains.setWet (0.5f);
        gains.setDry (1.0f);
        gains.setMixOffset (0.25f);

        EXPECT_FLOAT_EQ (gains.getWetTarget(), c.wetTarget) << "mode " << c.mode;
        EXPECT_FLOAT_EQ (gains.getDryTarget(), c.dryTarget) << "mode " << c.mode;
    }

    // the balance plus offset is clamped to 0..1
    WetDryGains offsetLaw (1);
    offsetLaw.setDry (0.8f);
    offsetLaw.setWet (0.9f);
    offsetLaw.setMixOffset (0.5f);
    // The balance 0.9 + 0.5 is held at 1, so the whole level of 0.8 goes to the wet side. With the
    // offset at -1 it is held at 0 and the level goes to the dry side.
    EXPECT_FLOAT_EQ (offsetLaw.getWetTarget(), 0.8f);
    EXPECT_FLOAT_EQ (offsetLaw.getDryTarget(), 0.0f);
    offsetLaw.setMixOffset (-1.0f);
    EXPECT_FLOAT_EQ (offsetLaw.getWetTarget(), 0.0f);
    EXPECT_FLOAT_EQ (offsetLaw.getDryTarget(), 0.8f);
}

TEST (WetDryGains, GainsStartAtTheirFirstTargetsAndThenGlide)
{
    WetDryGains gains (0);
    gains.setWet (1.0f);
    gains.setDry (0.0f);

    // what was written before the first block holds from the first block on
    EXPECT_EQ (gains.nextWet(), 1.0f);
    // The dry gain also begins at its target, with no glide down from the default of 1.
    EXPECT_EQ (gains.nextDry(), 0.0f);

    // later writes glide by 8 % of the distance per block
    gains.setWet (0.0f);
    float wet = 1.0f;

    for (int i = 0; i < 3; ++i)
    {
        const auto next = gains.nextWet();
        // Each block starts from the gain before it, so the wet gain runs 0.92, 0.8464, 0.7787 and
        // nears 0 without a jump.
        EXPECT_FLOAT_EQ (next, wet + (0.0f - wet) * 0.08f);
        wet = next;
    }

    // The dry target has not moved, so there is no distance to glide and the gain stays exactly 0.
    EXPECT_EQ (gains.nextDry(), 0.0f);
}

// With the wet signal off, a stereo input leaves each algorithm that mixes through
// these gains exactly as it came in, side by side, under both mix laws.
TEST (WetDryGains, EachSideOfTheDryPathCarriesItsOwnInput)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<DspModule> (*make) (int32_t mixOffsetMode);
        int32_t wetRow, dryRow;
    };

    const Case cases[] =
    {
        { "Hall", [] (int32_t mode) -> std::unique_ptr<DspModule> { return std::make_unique<HallReverb> (mode); },
          HallReverb::wetParameter, HallReverb::dryParameter },
        { "Plate", [] (int32_t mode) -> std::unique_ptr<DspModule> { return std::make_unique<PlateReverb> (mode); },
          PlateReverb::wetParameter, PlateReverb::dryParameter },
        { "Room", [] (int32_t mode) -> std::unique_ptr<DspModule> { return std::make_unique<RoomReverb> (mode); },
          RoomReverb::wetParameter, RoomReverb::dryParameter },
        { "Inverse", [] (int32_t mode) -> std::unique_ptr<DspModule> { return std::make_unique<InverseReverb> (mode); },
          InverseReverb::wetParameter, InverseReverb::dryParameter },
    };

    // Different seeds make the two channels distinct, so a swap or a mix of left and right shows
    // up as a difference.
    const auto left = reverbtest::seededNoise (4096, 21);
    const auto right = reverbtest::seededNoise (4096, 22);

    auto firstDifference = [] (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Gives the index of the first differing sample, or the full length when there is none, so
        // a failure tells where the signals part. This form of std::mismatch reads b as far as a
        // goes, so b must not be shorter.
        return std::mismatch (a.begin(), a.end(), b.begin()).first - a.begin();
    };

    for (const auto& c : cases)
    {
        for (int32_t mode : { 0, 1 })
        {
            auto module = c.make (mode);
            // Both rows are written before the first block, so the gains start at these values and
            // do not glide into them. Under mix law 1 a wet of 0 is a balance of 0, which leaves
            // the dry side the full level, so both laws expect the same output.
            module->setParameter (c.wetRow, 0.0f, 0);
            module->setParameter (c.dryRow, 100.0f, 0);

            const auto out = reverbtest::render (*module, left, right, left.size());
            // Equality is exact, so the dry path may neither delay the input nor scale it.
            EXPECT_EQ (firstDifference (out.left, left), (long) left.size()) << c.name << ", mix law " << mode;
            EXPECT_EQ (firstDifference (out.right, right), (long) right.size()) << c.name << ", mix law " << mode;
        }
    }
}

TEST (ModulationLaw, SpinAndWanderGiveRateAndDepth)
{
    // The rate is 0.1 x 20^spin Hz, so half way lies at the geometric mean of 0.1 and 2, about
    // 0.447 Hz.
    EXPECT_FLOAT_EQ (spinToRateHz (0.0f), 0.1f);
    EXPECT_FLOAT_EQ (spinToRateHz (1.0f), 2.0f);
    EXPECT_NEAR (spinToRateHz (0.5f), 0.1f * std::sqrt (20.0f), 1.0e-6f);

    // The map is a straight line from 0.15 to 1: a Wander of 0.2 becomes 0.15 + 0.85 x 0.2 = 0.32,
    // the value used in the table below.
    EXPECT_FLOAT_EQ (mapWanderWithFloor (0.0f), 0.15f);
    EXPECT_FLOAT_EQ (mapWanderWithFloor (1.0f), 1.0f);

    struct Case { float wander, rateHz; int32_t depth; };

    // The depth is 16 x wander / rate, capped at 64 samples, so slower modulation swings further.
    // For example 16 x 1 / 2 = 8, 16 x 0.15 / 0.1 = 24, and 16 x 0.32 / 0.182 = 28.1, kept as 28.
    for (const auto& c : { Case { 1.0f, 2.0f, 8 },
                           Case { 0.32f, 0.1f * std::pow (20.0f, 0.2f), 28 },   // constructor Spin 0.2, Wander 0.2
                           Case { 0.15f, 0.1f, 24 },
                           Case { 1.0f, 0.1f, 64 },                             // 160, capped
                           Case { 0.0f, 0.5f, 0 } })
        EXPECT_EQ (modulationDepthSamples (c.wander, c.rateHz), c.depth) << c.wander << " at " << c.rateHz;
}

TEST (DecayFilterDesigns, DampingLowPassIsUnityFromItsBypassCorner)
{
    FirstOrderFilter damping;
    damping.sampleRate = 44100.0f;

    // At this corner the coefficients are exactly those of a wire, so the filter passes its input
    // through unchanged.
    designDampingLowPass (damping, 18000.0f);
    EXPECT_EQ (damping.b0, 1.0f);
    EXPECT_EQ (damping.b1, 0.0f);
    EXPECT_EQ (damping.a1, 0.0f);

    designDampingLowPass (damping, 2000.0f);
    EXPECT_NEAR (digitalGain (damping, 1.0), 1.0, 1.0e-4);
    // The corner is where the gain is down to the square root of one half, about 3 dB; the
    // tolerance leaves room for how the design places it.
    EXPECT_NEAR (digitalGain (damping, 2000.0), std::sqrt (0.5), 0.05);
    EXPECT_LT (digitalGain (damping, 15000.0), 0.3);
}

TEST (DecayFilterDesigns, DualShelfPeakMatchesTheSweptResponse)
{
    struct Case { float lowHz, lowGain, highHz, highGain; };

    for (const auto& c : { Case { 200.0f, 2.0f, 5000.0f, 0.5f },
                           Case { 200.0f, 0.5f, 5000.0f, 2.0f },
                           Case { 960.0f, 4.0f, 1100.0f, 4.0f },
                           Case { 960.0f, 80.0f, 1100.0f, 80.0f },
                           Case { 30.0f, 3.0f, 18000.0f, 3.0f },
                           Case { 500.0f, 0.3f, 2000.0f, 0.2f } })
    {
        Biquad shelf;
        shelf.sampleRate = 44100.0f;
        // The corners are prewarped first, and the design and the prediction must get the same
        // warped values, or the two would describe different curves.
        const auto lowHz = prewarpHz (c.lowHz, 44100.0f);
        const auto highHz = prewarpHz (c.highHz, 44100.0f);
        shelf.designDualShelf (lowHz, c.lowGain, highHz, c.highGain);

        // The closed form is held against the brute-force sweep, within 0.2 %. The pairs at 960
        // and 1100 Hz matter most: there the shelves overlap and their boosts multiply.
        const auto predicted = dualShelfPeakGain (lowHz, c.lowGain, highHz, c.highGain);
        EXPECT_NEAR (sweptPeak (shelf), (double) predicted, 2.0e-3 * (double) predicted) << c.lowHz << " / " << c.highHz;
    }
}

TEST (DecayFilterDesigns, BoundedDualShelfNeverExceedsItsLargestPlateau)
{
    struct Case { float lowHz, lowGain, highHz, highGain; bool changed; };

    for (const auto& c : { Case { 200.0f, 2.0f, 5000.0f, 0.5f, false },     // the usual shapes stay as designed
                           Case { 200.0f, 0.5f, 5000.0f, 0.25f, false },
                           Case { 960.0f, 4.0f, 1100.0f, 4.0f, true },      // overlapping boosts are held down
                           Case { 960.0f, 80.0f, 1100.0f, 80.0f, true },
                           Case { 960.0f, 1.5f, 1100.0f, 0.9f, false } })
    {
        for (const auto rate : { 11025.0f, 44100.0f, 88199.0f })
        {
            Biquad plain, bounded;
            plain.sampleRate = bounded.sampleRate = rate;
            const auto lowHz = prewarpHz (c.lowHz, rate);
            const auto highHz = prewarpHz (c.highHz, rate);

            plain.designDualShelf (lowHz, c.lowGain, highHz, c.highGain);
            designBoundedDualShelf (bounded, lowHz, c.lowGain, highHz, c.highGain);

            // The 1 stands for the band between the shelves, which stays near unity even when both
            // shelves cut. With gains of 0.5 and 0.25 the allowed peak is therefore 1, not 0.5.
            const double allowed = (double) std::fmax (1.0f, std::fmax (c.lowGain, c.highGain));
            EXPECT_LE (sweptPeak (bounded), allowed * 1.001) << c.lowHz << " at " << rate;
            // The feedback side must be the same as in the plain design: holding the peak down may
            // change only the numerator, so the poles stay where they were.
            EXPECT_EQ (bounded.a1, plain.a1);
            EXPECT_EQ (bounded.a2, plain.a2);
            EXPECT_EQ (bounded.b0 != plain.b0, c.changed) << c.lowHz << " at " << rate;
        }
    }

    // within 0.01 of 1 on both bands the shelf is unity and stays so
    Biquad unity;
    designBoundedDualShelf (unity, 100.0f, 1.005f, 5000.0f, 0.995f);
    EXPECT_EQ (unity.b0, 1.0f);
    EXPECT_EQ (unity.b1, 0.0f);
}

TEST (AlgorithmCommon, TruncationClampsBeforeConverting)
{
    // Truncation goes towards zero on both sides. 2147483520 is 2^31 - 128, the largest float
    // below 2^31; converting a float beyond the int range, or a NaN, is undefined in C++, so both
    // have to be caught before the cast.
    EXPECT_EQ (truncateToInt (7.9f), 7);
    EXPECT_EQ (truncateToInt (-7.9f), -7);
    EXPECT_EQ (truncateToInt (1.0e20f), 2147483520);
    EXPECT_EQ (truncateToInt (-1.0e20f), -2147483520);
    EXPECT_EQ (truncateToInt (std::nanf ("")), 0);
}

// Each form a row's field keeps: the user value a row starts at, written back,
// puts the field at the row's initial and asks for the row's updates; a row the
// algorithm takes itself is refused with nothing changed.
TEST (AlgorithmRows, TheStartingUserValueWrittenBackGivesTheInitialField)
{
    // There is one row for each form of storage, and each has its own update bit, so a mixed-up
    // row shows. An initial value is in the field's own form: 0.32 for "Wander" is a user value of
    // 20, since 0.15 + 0.85 x 0.2 = 0.32, and 10000 Hz for "Hi Soften" is a user value of about
    // -7.9.
    const AlgorithmRow rows[] =
    {
        { { taperLinear,      0.0f,   100.0f, 0, "Normalised", nullptr }, 0.3f,     RowStore::normalised,         1u << 1 },
        { { taperLogarithmic, 20.0f,  200.0f, 0, "User",       "Hz" },    40.0f,    RowStore::userValue,          1u << 2 },
        { { taperInteger,     0.0f,   6.0f,   0, "Truncated",  nullptr }, 3.0f,     RowStore::truncatedUserValue, 1u << 3 },
        { { taperLinear,      0.0f,   100.0f, 0, "Wander",     nullptr }, 0.32f,    RowStore::wanderWithFloor,    1u << 4 },
        { { taperLinear,      -50.0f, 50.0f,  0, "Hi Soften",  nullptr }, 10000.0f, RowStore::hiSoftenCorner,     1u << 5 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.descriptor.name);
        auto userValue = initialUserValue (row, RowStore::userValue);
        const auto normalised = row.descriptor.userToNormal (&userValue);

        // No row here starts at a negative value, so a field still at -1 has not been written.
        ParameterField field { -1.0f };
        PendingUpdates pending;
        ASSERT_TRUE (storeByRow (row, field, pending, userValue, normalised));
        EXPECT_NEAR (load (field), row.initial, 1.0e-4f * row.initial);
        EXPECT_EQ (pending.take(), row.updates);
    }

    // The row names an update bit of its own, so the empty pending set below shows that a refusal
    // does not ask for updates either.
    const AlgorithmRow own { { taperLinear, 0.0f, 1.0f, 0, "Own", nullptr }, 0.5f, RowStore::own, 1u << 1 };
    ParameterField field { -1.0f };
    PendingUpdates pending;
    EXPECT_FALSE (storeByRow (own, field, pending, 0.5f, 0.5f));
    EXPECT_EQ (load (field), -1.0f);
    EXPECT_TRUE (pending.isEmpty());
}

// "Hi Soften" keeps the corner of the loops' soften low-pass: 3000 x 8^(1 - n).
TEST (AlgorithmRows, HiSoftenKeepsItsCornerInHertz)
{
    const AlgorithmRow row { { taperLinear, -50.0f, 50.0f, 0, "Hi Soften", nullptr }, 10000.0f, RowStore::hiSoftenCorner, 0 };
    // The user range of -50 to 50 maps to n from 0 to 1, so the corner falls as the value rises:
    // 3000 x 8 = 24000 at the bottom, 3000 x sqrt (8) = 8485.281 in the middle and 3000 at the
    // top.
    const struct { float userValue, cornerHz; } cases[] = { { -50.0f, 24000.0f }, { 0.0f, 8485.281f }, { 50.0f, 3000.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.userValue);
        auto userValue = c.userValue;
        const auto normalised = row.descriptor.userToNormal (&userValue);

        ParameterField field { -1.0f };
        PendingUpdates pending;
        ASSERT_TRUE (storeByRow (row, field, pending, userValue, normalised));
        EXPECT_NEAR (load (field), c.cornerHz, 0.01f);
    }
}
