#include "engine/ReverbGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    /** A block pair whose detector level (root of the block energy) is `level` on both sides. */
    struct Level
    {
        explicit Level (float level)
        {
            const float amplitude = level / std::sqrt ((float) kBlockSize);

            for (auto& block : blocks)
                for (float& s : block.samples)
                    s = amplitude;
        }

        AudioBlock blocks[2];
    };

    float step (ReverbGate& gate, const Level& level)
    {
        float gain = -1.0f;
        gate.computeGain (level.blocks, gain);
        return gain;
    }

    ReverbGate makeGate (float thresholdDb, int32_t shape = ReverbGate::shapePower, float slope = 0.5f)
    {
        ReverbGate gate;
        gate.setThreshold (thresholdDb);
        gate.updateThresholds();
        gate.setShape (shape);
        gate.setSlope (slope);
        gate.updateReleaseCurve();
        gate.reset();
        return gate;
    }
}

TEST (ReverbGate, OpensAndClosesAroundTheThresholdWithHysteresis)
{
    ReverbGate gate = makeGate (-20.0f);
    EXPECT_NEAR (gate.getOpenLevel(), std::pow (10.0f, -18.5f / 20.0f), 1.0e-6f);
    EXPECT_NEAR (gate.getCloseLevel(), std::pow (10.0f, -21.5f / 20.0f), 1.0e-6f);

    // Inside the band the state does not change, whichever it is.
    const float insideBand = 0.1f;
    step (gate, Level (insideBand));
    EXPECT_FALSE (gate.isOpen());
    step (gate, Level (0.125f));
    EXPECT_TRUE (gate.isOpen());
    step (gate, Level (insideBand));
    EXPECT_TRUE (gate.isOpen());
    step (gate, Level (0.08f));
    EXPECT_FALSE (gate.isOpen());

    // The detector is the root of the block energy averaged over both sides.
    Level mixed (0.0f);
    for (float& s : mixed.blocks[0].samples) s = 0.5f;
    float gain = 0.0f;
    EXPECT_NEAR (gate.computeGain (mixed.blocks, gain), 0.5f * std::sqrt (32.0f) / 2.0f, 1.0e-5f);
}

TEST (ReverbGate, AttackHoldAndReleaseTimeline)
{
    // 44100 Hz, attack 2 ms, hold 0.3 s, release 0.5 s, straight-line release (exponent 1).
    ReverbGate gate = makeGate (-20.0f);
    const Level loud (1.0f), silent (1.0e-9f);
    const float attackStep = 32.0f / (0.002f * 44100.0f);

    // attack: linear, 3 blocks to full
    EXPECT_NEAR (step (gate, loud), attackStep, 1.0e-6f);
    EXPECT_NEAR (step (gate, loud), 2.0f * attackStep, 1.0e-6f);
    EXPECT_EQ (step (gate, loud), 1.0f);

    // hold: (0.3 + 0.002) x 44100 = 13318 samples, 417 blocks of 32 counted before each step
    EXPECT_EQ (gate.getHoldLengthSamples(), 13318);

    for (int block = 0; block < 417; ++block)
        ASSERT_EQ (step (gate, silent), 1.0f) << "hold block " << block;

    // release: 32 / (0.5 x 44100) per block, to zero after 690 blocks
    const float releaseStep = 32.0f / (0.5f * 44100.0f);
    float expected = 1.0f;

    for (int block = 0; block < 689; ++block)
    {
        expected -= releaseStep;
        ASSERT_NEAR (step (gate, silent), expected, 1.0e-4f) << "release block " << block;
    }

    EXPECT_GT (gate.getEnvelope(), 0.0f);
    EXPECT_EQ (step (gate, silent), 0.0f);

    // Reopening resumes the attack from the present envelope.
    for (int block = 0; block < 100; ++block)
        step (gate, silent);

    EXPECT_NEAR (step (gate, loud), attackStep, 1.0e-6f);
}

TEST (ReverbGate, ReopeningDuringTheReleaseResumesFromThePresentEnvelope)
{
    ReverbGate gate = makeGate (-20.0f);
    gate.setHoldTime (0.0f);     // leaves the attack time: 88 samples, 3 blocks
    const Level loud (1.0f), silent (1.0e-9f);

    for (int block = 0; block < 3; ++block) step (gate, loud);
    for (int block = 0; block < 3; ++block) EXPECT_EQ (step (gate, silent), 1.0f);

    const float released = step (gate, silent);
    EXPECT_LT (released, 1.0f);
    EXPECT_EQ (step (gate, loud), 1.0f);    // one attack step covers what the release took
}

TEST (ReverbGate, ReleaseShapes)
{
    // At 128000 Hz a 1 ms release falls by exactly 0.25 per block: envelope 0.75, 0.5, 0.25, 0.
    const auto releaseGains = [] (int32_t shape, float slope)
    {
        ReverbGate gate = makeGate (-20.0f, shape, slope);
        gate.setSampleRate (128000.0f);
        gate.setAttackTime (0.002f);     // 0.125 per block: 8 blocks to full
        gate.setReleaseTime (0.001f);
        gate.setHoldTime (0.0f);         // the attack time: 256 samples, 8 blocks

        const Level loud (1.0f), silent (1.0e-9f);

        for (int block = 0; block < 8; ++block) step (gate, loud);
        for (int block = 0; block < 8; ++block) step (gate, silent);

        std::vector<float> gains;
        for (int block = 0; block < 4; ++block) gains.push_back (step (gate, silent));
        return gains;
    };

    const auto power6 = releaseGains (ReverbGate::shapePower, 1.0f);
    const auto powerSixth = releaseGains (ReverbGate::shapePower, 0.0f);

    for (int i = 0; i < 4; ++i)
    {
        const float envelope = 0.75f - 0.25f * (float) i;
        EXPECT_NEAR (power6[(size_t) i], std::pow (envelope, 6.0f), 1.0e-6f);
        EXPECT_NEAR (powerSixth[(size_t) i], std::pow (envelope, 1.0f / 6.0f), 1.0e-6f);
    }

    // Logistic: an S-curve through 0, 0.5 and 1 for every steepness, point-symmetric about 0.5.
    for (const float slope : { 0.0f, 1.0f })
    {
        const auto logistic = releaseGains (ReverbGate::shapeLogistic, slope);
        EXPECT_NEAR (logistic[1], 0.5f, 1.0e-6f) << "slope " << slope;
        EXPECT_NEAR (logistic[0] + logistic[2], 1.0f, 1.0e-6f) << "slope " << slope;
        EXPECT_NEAR (logistic[3], 0.0f, 1.0e-6f) << "slope " << slope;
        EXPECT_GT (logistic[0], 0.75f) << "slope " << slope;
    }

    const auto steep = releaseGains (ReverbGate::shapeLogistic, 1.0f);
    const auto gentle = releaseGains (ReverbGate::shapeLogistic, 0.0f);
    EXPECT_GT (steep[0], gentle[0]);

    const auto linear = releaseGains (2, 0.3f);
    EXPECT_EQ (linear[0], 0.75f);
}

TEST (ReverbGate, ZeroReleaseDropsInOneBlockAndANewRateKeepsTheTimes)
{
    ReverbGate gate = makeGate (-20.0f);
    gate.setReleaseTime (0.0f);
    gate.setHoldTime (0.0f);
    const Level loud (1.0f), silent (1.0e-9f);

    for (int block = 0; block < 6; ++block) step (gate, loud);
    for (int block = 0; block < 3; ++block) step (gate, silent);

    const float gain = step (gate, silent);
    EXPECT_EQ (gain, 0.0f);
    EXPECT_EQ (gate.getEnvelope(), 0.0f);

    ReverbGate timed;
    timed.setAttackTime (0.01f);
    timed.setReleaseTime (1.0f);
    timed.setHoldTime (0.1f);
    const int32_t holdSamples = timed.getHoldLengthSamples();
    EXPECT_NEAR ((float) holdSamples, 0.11f * 44100.0f, 1.0f);
    timed.setAttackTime (0.05f);         // a later attack alone leaves the hold
    EXPECT_EQ (timed.getHoldLengthSamples(), holdSamples);

    timed.setSampleRate (96000.0f);
    EXPECT_NEAR (timed.getAttackStep(), 32.0f / (0.05f * 96000.0f), 1.0e-7f);
    EXPECT_NEAR (timed.getReleaseStep(), 32.0f / 96000.0f, 1.0e-9f);
    EXPECT_NEAR ((float) timed.getHoldLengthSamples(), 0.11f * 96000.0f, 1.0f);
}

TEST (ReverbGate, ASineReadsTwelveDecibelsAboveItsLevelInDecibelsFullScale)
{
    // What the manual tells a musician about the Threshold's scale: the detector
    // reads the root of a block's summed squares, 15 dB above the block's RMS, so a
    // full-scale sine reads +12 dB and one at -12 dBFS about 0 dB; a threshold of
    // -10 dB leaves a -12 dBFS signal's gate open. A 1 kHz sine at 48 kHz, both
    // inputs alike, for half a second.
    struct Row { float sineDbfs, thresholdDb; double meanReadingDb; bool open; };
    const Row table[] = {
        { 0.0f,    10.0f, 12.0, true },
        { 0.0f,    12.0f, 12.0, false },
        { -12.0f, -10.0f,  0.0, true },
        { -12.0f,  -1.0f,  0.0, true },
        { -12.0f,   1.0f,  0.0, false },
    };
    constexpr double rate = 48000.0, hz = 1000.0;

    for (const auto& row : table)
    {
        SCOPED_TRACE (testing::Message() << "sine at " << row.sineDbfs << " dBFS, threshold " << row.thresholdDb << " dB");
        ReverbGate gate = makeGate (row.thresholdDb);
        gate.setSampleRate ((float) rate);
        const double amplitude = std::pow (10.0, (double) row.sineDbfs / 20.0);
        double readingsDb = 0.0;
        const int blocks = (int) (0.5 * rate) / kBlockSize;
        size_t n = 0;

        for (int b = 0; b < blocks; ++b)
        {
            AudioBlock inputs[2];

            for (int i = 0; i < kBlockSize; ++i, ++n)
                inputs[0][i] = inputs[1][i] = (float) (amplitude * std::sin (6.283185307179586 * hz * (double) n / rate));

            float gain = 0.0f;
            readingsDb += 20.0 * std::log10 ((double) gate.computeGain (inputs, gain));
        }

        EXPECT_NEAR (readingsDb / blocks, row.meanReadingDb, 0.1);
        EXPECT_EQ (gate.isOpen(), row.open);
    }
}
