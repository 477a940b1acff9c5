/*
 * Drives a whole reverb channel block by block and compares its state and sound with values worked
 * out separately. Settings are written by row index and tempo, and most tests then run silent
 * blocks, because pending changes are taken over when a block is processed. Indices 0 to 28 reach
 * the channel's own rows and 122 to 141 reach the selected algorithm through a forwarding table.
 * Where another class does the work, such as the gate or a shelf, the test sets up a second
 * instance of it as the reference. The last test sweeps corner and random settings for finite,
 * decaying output.
 */
#include "engine/ReverbGate.h"
#include "engine/algorithms/HallReverb.h"
#include "engine/algorithms/PlateReverb.h"
#include "engine/dormant/ReverbChannel.h"

#include "dormant/DormantTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using reverbtest::StereoSignal;

namespace
{
    std::unique_ptr<ReverbChannel> makeChannel (float rate)
    {
        // Two inputs and two outputs; tests that need other counts prepare their own channel.
        auto channel = std::make_unique<ReverbChannel>();
        channel->prepare (rate, 2, 2);
        return channel;
    }

    /** Runs blocks of silence so that pending settings apply and glides settle. */
    void runBlocks (ReverbChannel& channel, int numBlocks)
    {
        reverbtest::runSilence (channel, numBlocks);
    }

    /** Gain of a section at DC and at Nyquist. */
    double gainAtDc (const Biquad& s)
    {
        // The response at z = 1. The feedback terms are subtracted in the denominator, so a1 and
        // a2 are stored with the sign with which they are added to the output.
        return ((double) s.b0 + (double) s.b1 + (double) s.b2) / (1.0 - (double) s.a1 - (double) s.a2);
    }

    double gainAtNyquist (const Biquad& s)
    {
        // At z = -1 the odd-delay terms b1 and a1 change sign, while b2 and a2 keep theirs.
        return ((double) s.b0 - (double) s.b1 + (double) s.b2) / (1.0 + (double) s.a1 - (double) s.a2);
    }
}

TEST (ReverbChannel, ReportsItsRowsAndForwardsToTheSelectedAlgorithm)
{
    ReverbChannel channel;
    ParameterTableInfo info;
    EXPECT_EQ (channel.getParameterTable (info), ReverbChannel::parameterTable);
    EXPECT_EQ (info.rowCount, 29);
    EXPECT_EQ (info.reservedA, 4);
    EXPECT_EQ (info.reservedB, 1);
    EXPECT_EQ (info.reservedC, 0);

    // The position in this list is the row index, so a row that is inserted or moved shifts the
    // meaning of the indices after it.
    const char* const names[29] = {
        "In Level", "Dry Level", "Wet Level", "Dry L pan", "Dry R pan", "Wet L pan", "Wet R pan",
        "Algorithm", "EQ", "Gate", "Threshold", "Atk time", "Rel time", "Hld time", "Shape", "Slope",
        "P1 Gain", "P1 Freq", "P1 Q", "P2 Gain", "P2 Freq", "P2 Q", "Rel time Sync", "Rel time BPM",
        "Hld time Sync", "Hld time BPM", "Level Opt", "Decay Opt", "EQ Opt"
    };

    for (int i = 0; i < 29; ++i)
    {
        EXPECT_STREQ (ReverbChannel::parameterTable[i].name, names[i]);
        EXPECT_EQ (ReverbChannel::parameterTable[i].unit, nullptr);
    }

    // the rows each forwarded index reaches, by name ("" forwards to "Time")
    const char* const forwarded[4][20] = {
        { "Time", "Size", "Diffusion", "Shape", "Spread", "Predelay", "FB Left", "FB Right", "Spin", "Wander",
          "Low", "Low Freq", "High", "High Freq", "Damping", "Low Cut", "Predelay Sync", "Predelay BPM", "", "" },
        { "Time", "Size", "Diffusion", "Shape", "Motion", "Low", "Low Freq", "High", "High Freq", "RtHC",
          "Predelay", "Regen", "Predelay Sync", "Predelay BPM", "", "", "", "", "", "" },
        { "Time", "Size", "Diffusion", "Decay", "Predelay", "Spin", "Wander", "Low", "High", "Damping",
          "Predelay Sync", "Predelay BPM", "", "", "", "", "", "", "", "" },
        { "Time", "Diffusion", "Predelay", "Spin", "Wander", "Low", "High", "Predelay Sync", "Predelay BPM",
          "", "", "", "", "", "", "", "", "", "", "" },
    };

    for (int a = 0; a < 4; ++a)
    {
        ParameterTableInfo algorithmInfo;
        const auto* table = channel.getAlgorithm (a)->getParameterTable (algorithmInfo);
        // Forwarded indices write to the selected algorithm, so the selection has to come before
        // the loop over the 20 slots.
        channel.selectAlgorithm (a);

        for (int k = 0; k < 20; ++k)
        {
            // One slot reaches different rows in different algorithms: slot 1 is "Size" in the
            // first three and "Diffusion" in the fourth. Slots past an algorithm's last row fall
            // back to "Time" and are not refused.
            const char* expected = forwarded[a][k][0] != 0 ? forwarded[a][k] : "Time";
            EXPECT_STREQ (table[ReverbChannel::forwardingTable[a][k]].name, expected) << a << " " << k;

            // the forwarded write is the algorithm's own conversion
            const int32_t row = ReverbChannel::forwardingTable[a][k];
            // Both calls write the same value to the same row, so it does not matter which of them
            // is evaluated first.
            EXPECT_EQ (channel.setParameterNormalised (122 + k, 0.3f, 1),
                       channel.getAlgorithm (a)->setParameterNormalised (row, 0.3f, 1));
        }
    }

    // "Time" of the plate, through index 122
    channel.selectAlgorithm (ReverbChannel::algorithmPlate);
    float expectedTime = 2.5f;
    const float plateNormalised = PlateReverb::parameterTable[0].userToNormal (&expectedTime);
    // setParameter takes the value in user units but returns the normalised one, hence the
    // comparison with the row's own conversion of 2.5.
    EXPECT_EQ (channel.setParameter (122, 2.5f, 0), plateNormalised);
    EXPECT_EQ (channel.setParameterNormalised (122, plateNormalised, 1), channel.getAlgorithm (1)->setParameterNormalised (0, plateNormalised, 1));

    // no row: -1 and no change
    for (int32_t index : { -1, 29, 60, 121, 142, 1000 })
    {
        // These sit on the edges of the valid ranges: below 0, just past row 28, within the gap,
        // and on both sides of the forwarded indices 122 to 141.
        EXPECT_EQ (channel.setParameter (index, 0.5f, 0), -1.0f) << index;
        EXPECT_EQ (channel.setParameterNormalised (index, 0.5f, 0), -1.0f) << index;
    }

    // A value that is not a number is refused like an unknown row, even though the row itself
    // exists.
    EXPECT_EQ (channel.setParameter (ReverbChannel::wetLevel, std::nanf (""), 0), -1.0f);
}

TEST (ReverbChannel, SyncedGateTimesFollowTheTempoWithinTheirRows)
{
    struct Case { float bpm; int32_t note; float releaseSeconds, holdSeconds; };
    // A beat lasts 60 / bpm seconds. Note 10 is 4 beats, note 4 half a beat and note 0 an eighth
    // of one: at 240 bpm that is 0.25 / 8 = 0.03125 s. At 6000 bpm it is 0.01 / 8 = 0.00125 s,
    // which the hold accepts while the release stops at its floor.
    const Case cases[] = {
        { 120.0f, 10, 2.0f, 1.0f },      // 4 beats: 2 s, the hold clamped to 1 s
        { 60.0f,  10, 2.0f, 1.0f },      // 4 s clamped
        { 120.0f, 4,  0.25f, 0.25f },    // 1/8 note
        { 240.0f, 0,  0.03125f, 0.03125f },
        { 6000.0f, 0, 0.01f, 0.00125f }, // release clamped at its 0.01 s floor
    };

    for (const auto& c : cases)
    {
        auto channel = makeChannel (44100.0f);
        channel->setTempo (c.bpm);
        channel->setParameter (ReverbChannel::gateReleaseSync, 1.0f, 0);
        channel->setParameter (ReverbChannel::gateReleaseNote, (float) c.note, 0);
        channel->setParameter (ReverbChannel::gateHoldSync, 1.0f, 0);
        channel->setParameter (ReverbChannel::gateHoldNote, (float) c.note, 0);
        // The tempo and the four rows reach the gate when a block is processed, so one has to run
        // before the gate is read.
        runBlocks (*channel, 1);

        // A gate given the expected seconds directly turns them into a step and a sample count by
        // the same code, so the test compares times without repeating that conversion.
        ReverbGate expected;
        expected.setSampleRate (44100.0f);
        expected.setReleaseTime (c.releaseSeconds);
        expected.setHoldTime (c.holdSeconds);
        EXPECT_FLOAT_EQ (channel->getGate().getReleaseStep(), expected.getReleaseStep()) << c.bpm;
        EXPECT_EQ (channel->getGate().getHoldLengthSamples(), expected.getHoldLengthSamples()) << c.bpm;

        // a tempo that is not finite and positive changes nothing
        for (float bad : { 0.0f, -120.0f, std::nanf (""), INFINITY })
            channel->setTempo (bad);

        // A refused tempo must still hold after another block, when a stored bad value would be
        // applied.
        runBlocks (*channel, 1);
        EXPECT_FLOAT_EQ (channel->getGate().getReleaseStep(), expected.getReleaseStep()) << c.bpm;
    }
}

TEST (ReverbChannel, OptLawsAtTheFollowerFloorAndAbove)
{
    auto channel = makeChannel (44100.0f);
    runBlocks (*channel, 50);
    // Silence leaves the follower at 1.0e-5, not at zero. The negative settings divide by a power
    // of the level, so they depend on this floor.
    EXPECT_FLOAT_EQ (channel->getFollowerLevel(), 1.0e-5f);

    struct Case { int32_t row; float value; float level; float expected; };
    // With p = value / 100, the level and decay rows follow one power law each: (level x
    // 10^0.75)^p, and (level^0.36 x 10^0.45)^p. Level Opt is held to 0.2..3.5. At 100 and level
    // 0.1 it gives 0.1 x 5.62 = 0.562; at -100 the same level gives 1 / 0.562 = 1.78. EQ Opt
    // scales the 0.74 shelf and is held at 0.2 below and 2.7 above; at 100 and level 0.2 it gives
    // 1.48.
    const Case cases[] = {
        { ReverbChannel::levelOpt, 100.0f,  1.0e-5f, 0.2f },                                   // held at the floor
        { ReverbChannel::levelOpt, 100.0f,  0.1f,    0.1f * std::pow (10.0f, 0.75f) },
        { ReverbChannel::levelOpt, 100.0f,  1.0f,    3.5f },                                   // 5.6 held at the top
        { ReverbChannel::levelOpt, -100.0f, 1.0e-5f, 3.5f },
        { ReverbChannel::levelOpt, -100.0f, 0.1f,    std::pow (10.0f, -0.75f) / 0.1f },
        { ReverbChannel::decayOpt, 100.0f,  1.0e-5f, std::pow (1.0e-5f, 0.36f) * std::pow (10.0f, 0.45f) },
        { ReverbChannel::decayOpt, -50.0f,  0.2f,    std::pow (0.2f, -0.18f) * std::pow (10.0f, -0.225f) },
        { ReverbChannel::eqOpt,    100.0f,  1.0e-5f, 0.2f },
        { ReverbChannel::eqOpt,    100.0f,  0.2f,    0.2f * 0.74f * 10.0f },
        { ReverbChannel::eqOpt,    -100.0f, 1.0e-5f, 2.7f },
        { ReverbChannel::eqOpt,    0.0f,    0.3f,    0.74f },
    };

    for (const auto& c : cases)
    {
        channel->setParameter (c.row, c.value, 0);
        // The level is passed in, so each law can be tested at a chosen level without feeding
        // audio to bring the follower there.
        const float actual = c.row == ReverbChannel::levelOpt ? channel->levelOptFactor (c.level)
                           : c.row == ReverbChannel::decayOpt ? channel->decayOptScale (c.level)
                                                              : channel->eqOptShelfGain (c.level);
        EXPECT_NEAR (actual, c.expected, 1.0e-4f * c.expected) << c.row << " " << c.value << " at " << c.level;
    }

    // with EQ Opt off the tone shelf is the fixed 0.74 shelf
    channel->setParameter (ReverbChannel::eqOpt, 0.0f, 0);
    runBlocks (*channel, 1);
    // Exact equality is expected because the reference shelf is designed with the same frequency,
    // gain and sample rate.
    FirstOrderFilter fixed;
    fixed.sampleRate = 44100.0f;
    fixed.designHighShelf (2800.0f, 0.74f);
    EXPECT_EQ (channel->getToneShelf().b0, fixed.b0);
    EXPECT_EQ (channel->getToneShelf().a1, fixed.a1);
}

TEST (ReverbChannel, TheFollowerRisesWithItsAttackAndFallsWithItsRelease)
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        auto channel = makeChannel (rate);
        // The two coefficients are stored differently: the attack is the part of the distance
        // covered per 32-sample block, the release the part that remains. At 44100 Hz that is
        // about 0.0045 covered for the attack and 0.9982 kept for the release.
        const float attack = 1.0f - std::exp (-32.0f / (0.16f * rate));
        const float release = std::exp (-32.0f / (0.4f * rate));
        EXPECT_NEAR (channel->getFollowerAttackCoefficient(), attack, 1.0e-6f);
        EXPECT_NEAR (channel->getFollowerReleaseCoefficient(), release, 1.0e-6f);
        runBlocks (*channel, 200);     // "In Level" 0 dB: the follower sees the input as it is

        // a burst that swells and dies away: each block's detector level (the gate's),
        // followed with the attack while above the follower and the release at or below
        ReverbGate detector;
        double expected = 1.0e-5;
        AudioBlock in[2], out[2];
        std::mt19937 generator (34);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int block = 0; block < 600; ++block)
        {
            // Silence for 100 blocks, a rise to about 0.6 over 150, 50 blocks held there, then 300
            // blocks of silence for the release.
            const float envelope = block < 100 ? 0.0f : block < 250 ? 0.004f * (float) (block - 100)
                                 : block < 300 ? 0.6f : 0.0f;

            for (int i = 0; i < 32; ++i)
            {
                in[0][i] = envelope * noise (generator);
                in[1][i] = 0.5f * envelope * noise (generator);
            }

            float gain = 0.0f;
            // Only the returned detector level is used; the gain written to the second argument is
            // ignored.
            const double detected = (double) detector.computeGain (in, gain);
            // The release has to be turned into a step first, 1 - release. A level equal to the
            // follower takes this branch too, where the difference is zero and the choice changes
            // nothing.
            const double coefficient = detected <= expected ? 1.0 - (double) release : (double) attack;
            // Clamping inside the recursion matters: the next block starts from the floor, not
            // from a smaller value that would delay the following rise.
            expected = std::max (expected + (detected - expected) * coefficient, 1.0e-5);

            channel->process (out, in, 0);
            ASSERT_NEAR (channel->getFollowerLevel(), expected, 1.0e-4 * expected) << "block " << block;
        }
    }
}

TEST (ReverbChannel, DecayOptScalesTheRunningDecayAndZeroRestoresIt)
{
    auto channel = makeChannel (44100.0f);
    channel->selectAlgorithm (ReverbChannel::algorithmPlate);
    runBlocks (*channel, 400);     // past the crossfade
    const auto* plate = static_cast<const PlateReverb*> (channel->getAlgorithm (ReverbChannel::algorithmPlate));
    // The selected algorithm starts running only after the old one has faded out, so this makes
    // sure that the gains read below belong to the one being processed.
    ASSERT_EQ (channel->getRunningAlgorithm(), plate);
    const float ownGain = plate->getDecayGains().crossFeedGain;

    channel->setParameter (ReverbChannel::decayOpt, 100.0f, 0);
    runBlocks (*channel, 3);
    // In silence the follower is at 1.0e-5, so a setting of 100 scales the decay by 10^(-1.8 +
    // 0.45), about 0.045.
    EXPECT_LT (plate->getDecayGains().crossFeedGain, ownGain);     // a silent input shortens the decay

    channel->setParameter (ReverbChannel::decayOpt, 0.0f, 0);
    runBlocks (*channel, 1);
    // Exact equality: at zero the gain must be the plate's own again, with nothing left over from
    // the scaled one.
    EXPECT_EQ (plate->getDecayGains().crossFeedGain, ownGain);
}

TEST (ReverbChannel, DecimationByRateAndWetLatency)
{
    struct Case { float rate; int32_t factor; int latency; };
    // The factor changes exactly at 88200 and 176400 Hz, two and four times 44100. The latency is
    // (factor - 1) blocks of 32 samples: 32 at factor 2 and 96 at factor 4.
    const Case cases[] = {
        { 44100.0f, 1, 0 }, { 88199.0f, 1, 0 }, { 88200.0f, 2, 32 }, { 96000.0f, 2, 32 },
        { 176399.0f, 2, 32 }, { 176400.0f, 4, 96 }, { 192000.0f, 4, 96 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto channel = makeChannel (c.rate);
        EXPECT_EQ (channel->getDecimationFactor(), c.factor);

        // the hall as a plain dry path: what the wet output adds is the channel's latency
        auto* hall = channel->getAlgorithm (ReverbChannel::algorithmHall);
        // Set on the hall itself, not through the channel's forwarded indices: with no wet signal,
        // its output carries no reverb delay of its own.
        hall->setParameter (HallReverb::wetParameter, 0.0f, 0);
        hall->setParameter (HallReverb::dryParameter, 100.0f, 0);
        channel->setParameter (ReverbChannel::inLevel, 0.0f, 0);
        channel->setParameter (ReverbChannel::wetLevel, 0.0f, 0);
        channel->setParameter (ReverbChannel::wetLeftPan, 0.0f, 0);
        channel->setParameter (ReverbChannel::wetRightPan, 1.0f, 0);
        // The channel's own dry level goes to the bottom of its range, because a direct impulse
        // above the threshold would be taken for the arrival of the wet one.
        channel->setParameterNormalised (ReverbChannel::dryLevel, 0.0f, 0);
        // The level changes need time to settle before the impulse, or its height would depend on
        // where a glide stands.
        reverbtest::settle (*channel, 400);

        const auto out = reverbtest::render (*channel, reverbtest::impulseAt (0), {}, 512);
        const int arrival = reverbtest::firstArrival (out.left, 1.0e-4f);
        EXPECT_GE (arrival, c.latency);
        // Less than 8 samples are allowed on top of the block latency, so at 192000 Hz the impulse
        // must arrive at samples 96 to 103.
        EXPECT_LT (arrival, c.latency + 8);
    }
}

TEST (ReverbChannel, AFactorChangeInTheMiddleOfAGatheringStartsAfresh)
{
    auto channel = makeChannel (192000.0f);
    const auto noise = reverbtest::seededNoise (32 * 2, 31);
    // At factor 4 a low-rate block needs four input blocks, so 64 samples leave the gathering half
    // full.
    reverbtest::render (*channel, noise, noise, 64);     // two of the four blocks gathered

    channel->prepare (96000.0f, 2, 2);
    // Factor 2 needs only two blocks. A gathering position of two carried over from the old rate
    // would already stand at the end of the new one.
    EXPECT_EQ (channel->getDecimationFactor(), 2);
    const auto more = reverbtest::seededNoise (32 * 300, 32);
    const auto out = reverbtest::render (*channel, more, more, more.size());
    EXPECT_TRUE (reverbtest::allFinite (out));
    // The bound is loose on purpose: it catches a blow-up after the change, not a small difference
    // in level.
    EXPECT_LT (reverbtest::peak (out), 8.0f);
}

TEST (ReverbChannel, EqBandKindFollowsQ)
{
    struct Case { float q; const char* kind; };
    // Both limits belong to the special kinds: Q 0.2 is still a shelf and 20 already a cut, while
    // 0.2001 and 19.9 are peaks.
    const Case cases[] = { { 0.2f, "shelf" }, { 0.2001f, "peak" }, { 1.0f, "peak" }, { 19.9f, "peak" }, { 20.0f, "cut" } };

    for (const auto& c : cases)
    {
        auto channel = makeChannel (44100.0f);
        channel->setParameter (ReverbChannel::eqSwitch, 1.0f, 0);

        // Both bands get the same gain, frequency and Q, so a difference between the two sections
        // comes from the band alone.
        for (auto [gain, frequency, q] : { std::array<int32_t, 3> { ReverbChannel::eqBand1Gain, ReverbChannel::eqBand1Frequency, ReverbChannel::eqBand1Q },
                                           std::array<int32_t, 3> { ReverbChannel::eqBand2Gain, ReverbChannel::eqBand2Frequency, ReverbChannel::eqBand2Q } })
        {
            channel->setParameter (gain, 12.0f, 0);
            channel->setParameter (frequency, 1000.0f, 0);
            channel->setParameter (q, c.q, 0);
        }

        runBlocks (*channel, 1);
        // The first index is the band, the second the side.
        const Biquad& low = channel->getEqSection (0, 0);
        const Biquad& high = channel->getEqSection (1, 0);
        const double g = std::pow (10.0, 12.0 / 20.0);
        SCOPED_TRACE (std::string (c.kind) + " at Q " + std::to_string (c.q));

        if (std::strcmp (c.kind, "shelf") == 0)
        {
            // 12 dB is a gain of 3.98. Band 1 shelves the low end, so it has that gain at DC and
            // unity at Nyquist; band 2 mirrors it.
            EXPECT_NEAR (gainAtDc (low), g, 1.0e-3 * g);
            EXPECT_NEAR (gainAtNyquist (low), 1.0, 1.0e-2);
            EXPECT_NEAR (gainAtNyquist (high), g, 1.0e-2 * g);
            EXPECT_NEAR (gainAtDc (high), 1.0, 1.0e-3);
        }
        else if (std::strcmp (c.kind, "peak") == 0)
        {
            // A peak centred on 1000 Hz must leave DC alone, which tells it apart from the low
            // shelf of band 1.
            EXPECT_NEAR (gainAtDc (low), 1.0, 2.0e-2);
            EXPECT_NEAR (gainAtDc (high), 1.0, 2.0e-2);
        }
        else
        {
            // A cut ignores the 12 dB of gain: a zero lies right at the end of the band that it
            // removes.
            EXPECT_NEAR (gainAtDc (low), 0.0, 1.0e-6);         // band 1 becomes a high-pass
            EXPECT_NEAR (gainAtNyquist (high), 0.0, 1.0e-6);   // band 2 a low-pass
        }

        // both sides share the design
        EXPECT_EQ (channel->getEqSection (0, 1).b0, low.b0);
        EXPECT_EQ (channel->getEqSection (1, 1).a2, high.a2);
    }

    // EQ off: unity sections
    auto channel = makeChannel (44100.0f);
    channel->setParameter (ReverbChannel::eqBand1Gain, 12.0f, 0);
    runBlocks (*channel, 1);
    // The switch stays off here, so the 12 dB written to band 1 must not reach the section.
    EXPECT_EQ (channel->getEqSection (0, 0).b0, 1.0f);
    EXPECT_EQ (channel->getEqSection (0, 0).a1, 0.0f);
}

TEST (ReverbChannel, AlgorithmSwitchFadesOutThenIn)
{
    auto channel = makeChannel (44100.0f);
    const auto* hall = channel->getAlgorithm (ReverbChannel::algorithmHall);
    const auto* room = channel->getAlgorithm (ReverbChannel::algorithmRoom);
    ASSERT_EQ (channel->getRunningAlgorithm(), hall);

    channel->setParameter (ReverbChannel::algorithmRow, 2.0f, 0);
    EXPECT_EQ (channel->getRunningAlgorithm(), hall);      // applied by the next block

    // 32 / (0.15 x 44100) per block: the room takes over on the 207th block
    int swapBlock = -1;

    for (int b = 1; b <= 500 && channel->getCrossfade().getState() != ResizeFade::idle + 10; ++b)
    {
        runBlocks (*channel, 1);

        // Only the first block with the room running is recorded, so swapBlock is the block of the
        // change itself.
        if (swapBlock < 0 && channel->getRunningAlgorithm() == room)
            swapBlock = b;
    }

    // 0.15 s is 6615 samples or 206.7 blocks, and since the swap can only happen on a whole block,
    // it falls on the 207th.
    EXPECT_EQ (swapBlock, (int) std::ceil (0.15 * 44100.0 / 32.0));
    EXPECT_EQ (channel->getCrossfade().getState(), ResizeFade::idle);
    // Back at full gain, so the room is not left partly faded after the switch.
    EXPECT_EQ (channel->getCrossfade().getGain(), 1.0f);
}

TEST (ReverbChannel, MetersAndSilentInputs)
{
    auto channel = makeChannel (44100.0f);
    channel->setParameter (ReverbChannel::inLevel, 0.0f, 0);
    runBlocks (*channel, 10);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (channel->getMeterLevel (i), -10000.0f);
        // The second read shows that reading an already cleared meter gives the silence value
        // again.
        EXPECT_EQ (channel->getMeterLevel (i), -10000.0f);
    }

    // There are four meters, 0 to 3; an index beyond them gives 0, not the -10000 that stands for
    // silence.
    EXPECT_EQ (channel->getMeterLevel (4), 0.0f);

    const auto noise = reverbtest::seededNoise (32 * 4, 33);
    reverbtest::render (*channel, noise, noise, noise.size());
    EXPECT_GT (channel->getMeterLevel (0), -12.0f);
    EXPECT_EQ (channel->getMeterLevel (0), -10000.0f);     // cleared by the read

    // no inputs: silence whatever the buffers hold
    auto deaf = std::make_unique<ReverbChannel>();
    // With no inputs the channel must not read the buffers it is handed, although they hold noise
    // here.
    deaf->prepare (44100.0f, 0, 2);
    const auto out = reverbtest::render (*deaf, noise, noise, noise.size() * 4);
    EXPECT_LT (reverbtest::peak (out), 1.0e-9f);    // the algorithms' own anti-denormal noise at most
}

TEST (ReverbChannel, WithOneOutputOnlyTheLeftIsWrittenAndMetered)
{
    ReverbChannel channel;
    channel.prepare (44100.0f, 2, 1);
    AudioBlock in[2], out[2];
    const auto noise = reverbtest::seededNoise (32 * 40, 35, 0.1f);
    float leftPeak = 0.0f;

    for (int block = 0; block < 40; ++block)
    {
        // The marker is written again before each block, so a write to the second output is caught
        // in the block where it happens.
        std::fill (std::begin (out[1].samples), std::end (out[1].samples), 0.9f);     // never written

        for (int i = 0; i < 32; ++i)
            in[0][i] = in[1][i] = noise[(size_t) (32 * block + i)];

        channel.process (out, in, 0);

        for (int i = 0; i < 32; ++i)
        {
            ASSERT_EQ (out[1][i], 0.9f) << block;
            // The peak runs over all 40 blocks because the meters are not read until the end, and
            // a read would clear them.
            leftPeak = std::max (leftPeak, std::fabs (out[0][i]));
        }
    }

    // Without a real signal the meter comparison would prove nothing, and the logarithm of a zero
    // peak would be infinite.
    ASSERT_GT (leftPeak, 1.0e-3f);
    EXPECT_NEAR (channel.getMeterLevel (2), 20.0f * std::log10 (leftPeak), 1.0e-4f);
    // Meter 3 shows the left peak too, since there is no second output to measure.
    EXPECT_NEAR (channel.getMeterLevel (3), 20.0f * std::log10 (leftPeak), 1.0e-4f);
}

TEST (ReverbChannel, FiniteAndDecayingOverCornersAndRandomSettings)
{
    std::vector<dormanttest::Settings> cases;

    for (int a = 0; a < 4; ++a)
    {
        // The row is normalised, so the four algorithms lie at 0, 1/3, 2/3 and 1. It is listed
        // ahead of the forwarded rows because their meaning depends on the algorithm selected.
        cases.push_back ({ "algorithm " + std::to_string (a) + ", forwarded rows at 1",
                           { { ReverbChannel::algorithmRow, (float) a / 3.0f } } });
        for (int k = 0; k < 20; ++k)
            cases.back().normalisedRows.emplace_back (122 + k, 1.0f);

    }

    // EQ Opt sits at the bottom of its range here, where a quiet input raises the tone shelf,
    // while the other two are at the top.
    cases.push_back ({ "every Opt at its ends, gate and EQ on",
                       { { ReverbChannel::levelOpt, 1.0f }, { ReverbChannel::decayOpt, 1.0f }, { ReverbChannel::eqOpt, 0.0f },
                         { ReverbChannel::gateSwitch, 1.0f }, { ReverbChannel::eqSwitch, 1.0f },
                         { ReverbChannel::eqBand1Gain, 1.0f }, { ReverbChannel::eqBand2Q, 1.0f } } });

    // Indices 122 to 125 have no fixed meaning here: they reach whichever algorithm is selected,
    // so 123 can be a size or a diffusion.
    const std::vector<int32_t> randomRows { ReverbChannel::algorithmRow, ReverbChannel::levelOpt, ReverbChannel::decayOpt,
                                            ReverbChannel::eqOpt, ReverbChannel::eqSwitch, ReverbChannel::eqBand1Gain,
                                            ReverbChannel::eqBand1Q, ReverbChannel::eqBand2Gain, 122, 123, 124, 125 };
    for (const auto& s : dormanttest::randomSettings (randomRows, 2, 1313))
        cases.push_back (s);

    // The return type is spelled out so that the channel is handed over as its base class; without
    // it the lambda would return a pointer to ReverbChannel.
    dormanttest::expectFiniteAndDecaying ([] (float rate) -> std::unique_ptr<DspModule> { return makeChannel (rate); },
                                          cases, 14.0, 0.8, 4.0);   // the hall corner decays over 80 s
}
