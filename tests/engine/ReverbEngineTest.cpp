/*
 * Drives the reverb engine from outside through its parameter, selection, prepare and process
 * calls, and compares output samples, getters and filter coefficients with values worked out
 * independently. A typical test builds an engine of its own, sets the master levels, runs blocks
 * until the gain glides have landed, then processes a known signal and checks it. Settings reach
 * the EQ and the gate while a block is processed, so tests that read coefficients or step sizes
 * run at least one block after writing, except where prepare itself must do the update. Later
 * tests refuse memory during construction or watch the output channels throughout each call. No
 * state passes from one test to another.
 */
#include "engine/ReverbEngine.h"

#include "engine/AlignedMemory.h"
#include "engine/Biquad.h"
#include "engine/EngineStatics.h"
#include "engine/algorithms/HallReverb.h"
#include "engine/algorithms/InverseReverb.h"
#include "engine/algorithms/PlateReverb.h"
#include "engine/algorithms/RoomReverb.h"
#include "engine/algorithms/SourceReverb.h"
#include "engine/algorithms/SpacesReverb.h"
#include "ReverbTestHelpers.h"
#include "tests/support/OutputWatch.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    using Complex = std::complex<double>;
    // Written out because the standard headers do not guarantee M_PI.
    constexpr double pi = 3.14159265358979323846;

    /** Stereo buffers and a wrapper that runs them through an engine. */
    struct Stereo
    {
        // Both channels get the same length, and size() reads only the left one, so code that
        // replaces a channel has to keep the two equal.
        explicit Stereo (size_t frames = 0) : left (frames, 0.0f), right (frames, 0.0f) {}

        std::vector<float> left, right;
        size_t size() const { return left.size(); }
    };

    // Input and output are addressed at the same offset, so a delay inside the engine shows up as
    // a shift of indices in the result. Both signals must hold at least offset + frames frames; a
    // zero-length call at the very end is allowed and passes end pointers that must not be read.
    void run (ReverbEngine& engine, const Stereo& in, Stereo& out, size_t offset, size_t frames)
    {
        const float* inputs[2] = { in.left.data() + offset, in.right.data() + offset };
        float* outputs[2] = { out.left.data() + offset, out.right.data() + offset };
        engine.process (outputs, inputs, (int32_t) frames);
    }

    // The last call is cut to what remains: 4096 frames in calls of 37 make 110 full calls and one
    // of 26. A callFrames of 0 would never advance the loop. Where a test needs the direct path to
    // the end, its length must leave no odd tail.
    Stereo runWhole (ReverbEngine& engine, const Stereo& in, size_t callFrames)
    {
        Stereo out (in.size());

        for (size_t offset = 0; offset < in.size(); offset += callFrames)
            run (engine, in, out, offset, std::min (callFrames, in.size() - offset));

        return out;
    }

    // A steady input turns level checks into simple arithmetic: once the glides have landed, the
    // last output sample is the input times the gains on its path.
    Stereo constantSignal (size_t frames, float left, float right)
    {
        Stereo s (frames);
        std::fill (s.left.begin(), s.left.end(), left);
        std::fill (s.right.begin(), s.right.end(), right);
        return s;
    }

    // The same seed repeats the same signal within one build, which the tests comparing two
    // engines rely on. The distribution's algorithm is left to the standard library, so no
    // expected sample value may be written into a test. Left and right draw alternately from one
    // generator and therefore differ, which lets a swap of channels show.
    Stereo seededNoise (size_t frames, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        Stereo s (frames);

        for (size_t i = 0; i < frames; ++i)
        {
            s.left[i] = dist (generator);
            s.right[i] = dist (generator);
        }

        return s;
    }

    /** Levels in user units (dB; -40 or below is off); pans hard left and right. */
    void setMaster (ReverbEngine& engine, float inDb, float dryDb, float wetDb)
    {
        // The final argument 0 makes the write take effect; 1 would only convert the value, as the
        // conversion test shows. The new levels are approached block by block, so a test that
        // needs exact levels has to settle the engine afterwards.
        engine.setParameter (moduleIdMaster, ReverbEngine::masterInLevel, inDb, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, dryDb, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLevel, wetDb, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLeftPan, 0.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterDryRightPan, 1.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLeftPan, 0.0f, 0);
        engine.setParameter (moduleIdMaster, ReverbEngine::masterWetRightPan, 1.0f, 0);
    }

    /** Enough 32-frame blocks for the 0.08 glides to land on their targets in float. */
    void settle (ReverbEngine& engine, float left = 0.0f, float right = 0.0f, int blocks = 400)
    {
        // Each block covers 8 % of the remaining distance, so 400 blocks leave 0.92^400, about
        // 3e-15 of it, far below float resolution. Tests also call this with a single block just
        // to have pending settings applied, and with a non-zero level to fill the meters or open
        // the gate.
        const Stereo in = constantSignal (kBlockSize, left, right);
        Stereo out (kBlockSize);

        for (int b = 0; b < blocks; ++b)
            run (engine, in, out, 0, kBlockSize);
    }

    // The end of a block is where its new gain has been reached, so level checks read this frame.
    // The vector must not be empty.
    float lastSample (const std::vector<float>& v)  { return v.back(); }

    /** Amplitude of the component at frequencyHz over the given range, by projection. */
    double amplitudeAt (const std::vector<float>& signal, size_t start, size_t count, double frequencyHz, double rate)
    {
        // The range should hold whole periods of the frequency, otherwise the mirrored component
        // and any offset leak into the sum. The EQ test uses 8820 frames of 1000 Hz at 44100 Hz,
        // exactly 200 periods.
        Complex sum = 0.0;

        for (size_t i = start; i < start + count; ++i)
            sum += (double) signal[i] * std::exp (Complex (0.0, -2.0 * pi * frequencyHz * (double) i / rate));

        // A real sine splits into two complex halves and the sum collects only one of them, hence
        // the factor 2.
        return 2.0 * std::abs (sum) / (double) count;
    }
}

//==============================================================================
TEST (ReverbEngineAudioPath, DirectPathHasNoLatencyAndTheFifoAddsExactly32Frames)
{
    // 512 is a multiple of the 32-frame block and can be processed in place of the call; 37 is not
    // and forces the FIFO. Settling runs in 32-frame calls, so the 37-frame case also covers
    // leaving the direct path in mid-stream.
    for (const int32_t callFrames : { 512, 37 })
    {
        ReverbEngine engine;
        // With the wet signal off and the dry at 0 dB, the output must be the impulse itself, so
        // its position gives the latency: frame 1000 directly, 1000 + 32 = 1032 through the FIFO.
        setMaster (engine, 0.0f, 0.0f, -40.0f);
        settle (engine);

        Stereo in (4096);
        in.left[1000] = 1.0f;

        const Stereo out = runWhole (engine, in, (size_t) callFrames);
        const size_t expectedAt = callFrames == 512 ? 1000 : 1032;

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out.left[i], i == expectedAt ? 1.0f : 0.0f, 1.0e-6f) << "call size " << callFrames << ", frame " << i;

        EXPECT_EQ (engine.isDirectMode(), callFrames == 512);
        EXPECT_EQ (engine.getLatencyFrames(), callFrames == 512 ? 0 : 32);
    }
}

// Sample equality is demanded, not closeness: glides, the fade to the Hall, EQ and gate all
// advance per block, so one block processed too early, late or twice would make the streams differ
// from there on.
TEST (ReverbEngineAudioPath, FifoStreamEqualsTheDirectStreamOfTheInputDelayedBy32FramesForAnySplit)
{
    // The FIFO's first processed block is the 32 frames of silence queued at reset,
    // so it must equal the direct path fed with 32 zeros ahead of the input.
    const size_t frames = 512 * 137 - 32;     // the padded direct stream is whole 512-frame calls
    // The length is 70112 frames; with 32 zeros ahead it becomes 70144, which is 137 calls of 512
    // with no tail that could push the reference engine into the FIFO.
    const Stereo input = seededNoise (frames, 7);

    Stereo padded (frames + kBlockSize);
    std::copy (input.left.begin(), input.left.end(), padded.left.begin() + kBlockSize);
    std::copy (input.right.begin(), input.right.end(), padded.right.begin() + kBlockSize);

    // Both engines run the same setup and neither is settled, so the compared stretch includes the
    // level glides and the algorithm fade from their first block.
    const auto configure = [] (ReverbEngine& engine)
    {
        setMaster (engine, 0.0f, -6.0f, 0.0f);
        engine.setParameter (moduleIdEq, ReverbEngine::eqSwitch, 1.0f, 0);
        engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Gain, 6.0f, 0);
        engine.setParameter (moduleIdGate, ReverbEngine::gateSwitch, 1.0f, 0);
        engine.setParameter (moduleIdGate, ReverbEngine::gateThreshold, -30.0f, 0);
        engine.selectReverb (moduleIdHall);
    };

    ReverbEngine direct;
    configure (direct);
    const Stereo expected = runWhole (direct, padded, 512);

    // Call sizes: random, plus zero-length calls, exact blocks and one call longer than the FIFO.
    std::mt19937 generator (11);
    std::uniform_int_distribution<int> sizes (1, 700);
    // After the first 37 the list contains 32 and 64, which alone could go direct. The expected
    // 32-frame delay holds across them, so the stream has to stay in the FIFO once it has entered
    // it.
    std::vector<size_t> splits = { 37, 0, 8, 32, 64, 1, 0, 30000, 24544 };

    // The starting total repeats the non-zero entries of the list, 54686 frames, and must be
    // changed with it. Random sizes fill the remaining 15426; the min trims the last one so that
    // the sum meets the length exactly.
    for (size_t total = 37 + 8 + 32 + 64 + 1 + 30000 + 24544; total < frames;)
    {
        const size_t n = std::min ((size_t) sizes (generator), frames - total);
        splits.push_back (n);
        total += n;
    }

    ReverbEngine fifo;
    configure (fifo);
    Stereo actual (frames);
    size_t offset = 0;

    for (const size_t n : splits)
    {
        run (fifo, input, actual, offset, n);
        offset += n;
    }

    // Guards the comparison below: if the splits did not add up, part of the output would still
    // hold its initial zeros.
    ASSERT_EQ (offset, frames);

    // Equal indices line up because both streams are 32 frames late, one by the zeros ahead of its
    // input and the other by the FIFO.
    for (size_t i = 0; i < frames; ++i)
    {
        ASSERT_EQ (actual.left[i], expected.left[i]) << "frame " << i;
        ASSERT_EQ (actual.right[i], expected.right[i]) << "frame " << i;
    }
}

TEST (ReverbEngineAudioPath, ShortCallsDrainThePendingTailWithoutProcessing)
{
    ReverbEngine engine;
    setMaster (engine, 0.0f, 0.0f, -40.0f);
    settle (engine);

    // 12 frames leave 20 of the first FIFO block pending; 8 more deliver 8 of them.
    Stereo in = seededNoise (64, 3);
    Stereo out (64);
    run (engine, in, out, 0, 12);
    run (engine, in, out, 12, 8);
    run (engine, in, out, 20, 0);
    // 12 frames are still pending, and these 44 take them plus one whole block. That block holds
    // the first 32 input frames, so output frame 32 is input frame 0.
    run (engine, in, out, 20, 44);

    // The output is the input 32 frames late, with silence before it.
    for (size_t i = 0; i < 64; ++i)
        EXPECT_NEAR (out.left[i], i < 32 ? 0.0f : in.left[i - 32], 1.0e-6f) << "frame " << i;
}

// A host may pass null channel arrays with a call of no frames. They must not be read, and the
// call must not move a new engine off the direct path.
TEST (ReverbEngineAudioPath, ZeroFramesChangeNothing)
{
    ReverbEngine engine;
    engine.process (nullptr, nullptr, 0);
    EXPECT_TRUE (engine.isDirectMode());
}

TEST (ReverbEngineAudioPath, OneInputFeedsBothSidesAndOneOutputTakesTheWholeMix)
{
    ReverbEngine engine;
    engine.prepare (44100.0f, 1, 1);
    // No algorithm has been selected, so the wet path hands on the input itself, and the wet part
    // of the sum can be predicted exactly.
    setMaster (engine, 0.0f, 0.0f, 0.0f);

    // Dry left pan hard left, dry right pan hard right: with one output only the left
    // gains count, so the left output carries dry (left pan) plus wet left (its left gain).
    const std::vector<float> mono (kBlockSize, 0.25f);
    std::vector<float> left (kBlockSize, 0.0f);
    const float* inputs[1] = { mono.data() };
    float* outputs[1] = { left.data() };

    // The blocks are run here because the settling helper hands over two channels, and this engine
    // was prepared for one.
    for (int b = 0; b < 400; ++b)
        engine.process (outputs, inputs, kBlockSize);

    // dry left 0.25 x 1, dry right 0.25 x 0, wet left 0.25 x 1, wet right 0.25 x 0
    EXPECT_NEAR (left.back(), 0.5f, 1.0e-4f);
    engine.process (outputs, inputs, kBlockSize);
    // This is the first read, so each meter holds the peak of all blocks so far. The levels rise
    // to their targets from below, which makes that peak the settled level: about -12.04 dB in and
    // -6.02 dB out. With a single channel the right meters repeat the left ones.
    const float meters[4] = { engine.getMeterLevel (0), engine.getMeterLevel (1),
                              engine.getMeterLevel (2), engine.getMeterLevel (3) };
    EXPECT_NEAR (meters[0], 20.0f * std::log10 (0.25f), 1.0e-3f);
    EXPECT_EQ (meters[1], meters[0]);
    EXPECT_NEAR (meters[2], 20.0f * std::log10 (0.5f), 1.0e-3f);
    EXPECT_EQ (meters[3], meters[2]);
}

TEST (ReverbEngineAudioPath, ChannelCountsAreClampedAndNullChannelsAreSilence)
{
    ReverbEngine engine;
    engine.prepare (48000.0f, 8, 8);
    EXPECT_EQ (engine.getNumInputs(), 2);
    EXPECT_EQ (engine.getNumOutputs(), 2);

    setMaster (engine, 0.0f, 0.0f, -40.0f);

    // The third output holds 7.0 as a marker. After clamping to two channels the engine must leave
    // it alone, although the caller asked for eight.
    std::vector<float> left (kBlockSize, 0.5f), spare (kBlockSize, 7.0f), outLeft (kBlockSize), outRight (kBlockSize);
    // The entries after the first are null. The second lies within the two channels in use and has
    // to be taken as silence, which the right output of 0 confirms.
    const float* inputs[8] = { left.data(), nullptr };
    float* outputs[8] = { outLeft.data(), outRight.data(), spare.data() };

    for (int b = 0; b < 400; ++b)
        engine.process (outputs, inputs, kBlockSize);

    EXPECT_NEAR (outLeft.back(), 0.5f, 1.0e-5f);
    EXPECT_NEAR (outRight.back(), 0.0f, 1.0e-6f);
    EXPECT_EQ (spare.back(), 7.0f);

    // A null output is not written; the other one still is.
    float* someOutputs[2] = { nullptr, outRight.data() };
    engine.process (someOutputs, inputs, kBlockSize);
}

//==============================================================================
TEST (ReverbEnginePan, PanLawEndsAndCentre)
{
    // The expected values follow min (1, 2 x (1 - pan)) for left and min (1, 2 x pan) for right.
    // Pan 0.25 gives min (1, 1.5) = 1 and 0.5; the centre keeps both sides at full level.
    struct Case { float pan, left, right; };

    for (const Case c : { Case { 0.0f, 1.0f, 0.0f }, Case { 0.25f, 1.0f, 0.5f }, Case { 0.5f, 1.0f, 1.0f },
                          Case { 0.75f, 0.5f, 1.0f }, Case { 1.0f, 0.0f, 1.0f } })
    {
        // The law cannot produce -1, so a gain that was not written fails the comparison.
        float l = -1.0f, r = -1.0f;
        ReverbEngine::panGains (c.pan, l, r);
        EXPECT_FLOAT_EQ (l, c.left) << "pan " << c.pan;
        EXPECT_FLOAT_EQ (r, c.right) << "pan " << c.pan;
    }
}

TEST (ReverbEnginePan, DryAndWetPansPlaceEachInputSide)
{
    // Each case leaves one path on and feeds one input side, so the single pan row under test
    // decides both outputs.
    struct Case { int32_t row; bool wet; bool leftInput; };

    for (const Case c : { Case { ReverbEngine::masterDryLeftPan, false, true },
                          Case { ReverbEngine::masterDryRightPan, false, false },
                          Case { ReverbEngine::masterWetLeftPan, true, true },
                          Case { ReverbEngine::masterWetRightPan, true, false } })
    {
        ReverbEngine engine;
        setMaster (engine, 0.0f, c.wet ? -40.0f : 0.0f, c.wet ? 0.0f : -40.0f);
        // This replaces the hard pan just set by the master helper; the other three pans keep
        // theirs, but their signals are silent in this case.
        engine.setParameter (moduleIdMaster, c.row, 0.25f, 0);

        const float inLeft = c.leftInput ? 0.5f : 0.0f;
        // One side gets 0.5 and the other 0.5 - 0.5 = 0. At pan 0.25 the expected outputs are 0.5
        // x 1 and 0.5 x 0.5.
        const Stereo in = constantSignal (kBlockSize, inLeft, 0.5f - inLeft);
        Stereo out (kBlockSize);

        for (int b = 0; b < 400; ++b)
            run (engine, in, out, 0, kBlockSize);

        // pan 0.25: left gain 1, right gain 0.5 (the wet path passes DC unchanged)
        EXPECT_NEAR (lastSample (out.left), 0.5f, 1.0e-4f) << "row " << c.row;
        EXPECT_NEAR (lastSample (out.right), 0.25f, 1.0e-4f) << "row " << c.row;
    }
}

//==============================================================================
namespace
{
    /** Blocks an algorithm switch spends in each half at a rate: the gain must fall strictly below 0. */
    int blocksPerHalf (double rate)
    {
        // At 44100 Hz, 6615 frames are 206.7 blocks, so 207. At 48000 Hz, 7200 frames are exactly
        // 225 blocks, after which the gain is 0 but not below it; the tiny addend makes the
        // ceiling count that as 226.
        return (int) std::ceil (0.15 * rate / 32.0 + 1.0e-9);
    }
}

TEST (ReverbEngineCrossfade, FadesOutForAndInFor150MillisecondsAtEveryRate)
{
    for (const float rate : { 44100.0f, 88200.0f, 176400.0f })
    {
        ReverbEngine engine;
        engine.prepare (rate, 2, 2);
        setMaster (engine, 0.0f, -40.0f, 0.0f);
        settle (engine, 1.0f, 1.0f);

        // Before the first switch the wet path carries the input.
        const int half = blocksPerHalf ((double) rate);
        // The fade is counted in host frames even at rates where the engine decimates, so the step
        // uses the host rate: 32 / 6615, about 0.00484 per block, at 44100 Hz.
        const float step = 32.0f / (rate * 0.15f);
        const Stereo in = constantSignal (kBlockSize, 1.0f, 1.0f);
        Stereo out (kBlockSize);

        // Selected only after settling on a constant 1.0, so the output during the fade-out is the
        // fade gain itself. Block 206 still leaves about 0.0035, and block 207 is the midpoint.
        engine.selectReverb (moduleIdHall);

        for (int block = 1; block < half; ++block)
        {
            run (engine, in, out, 0, kBlockSize);
            ASSERT_EQ (engine.getCrossfadeState(), 1) << rate << " Hz, block " << block;
            // The type stays -1, meaning no algorithm yet, until the midpoint; the selection alone
            // does not change what is heard.
            ASSERT_EQ (engine.getCurrentAlgorithmType(), -1);
            ASSERT_NEAR (lastSample (out.left), 1.0f - (float) block * step, 2.0e-4f) << rate << " Hz, block " << block;
        }

        // midpoint: the new algorithm is heard, at gain 0
        run (engine, in, out, 0, kBlockSize);
        EXPECT_EQ (engine.getCrossfadeState(), 2);
        EXPECT_EQ (engine.getCurrentAlgorithmType(), 0);
        EXPECT_EQ (engine.getCrossfadeGain(), 0.0f);
        EXPECT_EQ (lastSample (out.left), 0.0f);

        for (int block = 1; block < half; ++block)
        {
            run (engine, in, out, 0, kBlockSize);
            ASSERT_EQ (engine.getCrossfadeState(), 2) << rate << " Hz, block " << block;
            // From here on the Hall shapes the output, so the gain is read from the engine, not
            // from the samples.
            ASSERT_NEAR (engine.getCrossfadeGain(), (float) block * step, 1.0e-4f);
        }

        run (engine, in, out, 0, kBlockSize);
        EXPECT_EQ (engine.getCrossfadeState(), 0) << rate << " Hz";
        EXPECT_EQ (engine.getCrossfadeGain(), 1.0f);
    }
}

TEST (ReverbEngineCrossfade, SelectionRulesDuringAndOutsideAFade)
{
    ReverbEngine engine;
    // The engine is never prepared and so runs at its initial 44100 Hz, where one half of the fade
    // takes 207 blocks.
    const int half = blocksPerHalf (44100.0);
    const auto blocks = [&engine] (int n) { settle (engine, 0.0f, 0.0f, n); };

    // Out-of-range ids and types do nothing at all.
    engine.selectReverb (27);
    engine.selectReverb (19);
    engine.selectAlgorithm (7);
    engine.selectAlgorithm (-1);
    blocks (1);
    EXPECT_EQ (engine.getCrossfadeState(), 0);
    // The target reads 0 before anything has been selected, while the current type is still -1.
    // Choosing the Hall, type 0, as the first algorithm is therefore a real switch and must fade.
    EXPECT_EQ (engine.getTargetAlgorithmType(), 0);

    // A new selection during the fade-out keeps fading from the present gain.
    engine.selectReverb (moduleIdHall);
    blocks (100);
    const float gainBefore = engine.getCrossfadeGain();
    engine.selectReverb (moduleIdPlate);
    blocks (1);
    EXPECT_EQ (engine.getCrossfadeState(), 1);
    EXPECT_LT (engine.getCrossfadeGain(), gainBefore);
    // 100 + 1 + 106 = 207 blocks since the first selection, so the midpoint comes on time. Had the
    // second selection restarted the fade-out, the Plate would not be current yet.
    blocks (half - 101);
    EXPECT_EQ (engine.getCurrentAlgorithmType(), 1);
    blocks (half);
    EXPECT_EQ (engine.getCrossfadeState(), 0);

    // Selecting the algorithm being heard does nothing.
    engine.selectReverb (moduleIdPlate);
    blocks (1);
    EXPECT_EQ (engine.getCrossfadeState(), 0);

    // Switching back to it during the fade-out still fades it out and in again.
    engine.selectReverb (moduleIdSourceReverb);
    blocks (10);
    engine.selectReverb (moduleIdPlate);
    // 10 + 197 blocks again make one half. The midpoint is passed although the algorithm faded
    // back in is the one that was faded out.
    blocks (half - 10);
    EXPECT_EQ (engine.getCrossfadeState(), 2);
    EXPECT_EQ (engine.getCurrentAlgorithmType(), 1);
    blocks (half);
    EXPECT_EQ (engine.getCrossfadeState(), 0);

    // Every module id selects its algorithm.
    for (int32_t type = 0; type < kNumAlgorithms; ++type)
    {
        engine.selectReverb (kFirstAlgorithmModuleId + type);
        // Both halves of the fade and one block more, so each selection starts from a finished
        // fade.
        blocks (2 * half + 1);
        EXPECT_EQ (engine.getCurrentAlgorithmType(), type);
    }
}

//==============================================================================
namespace
{
    /** An algorithm as the engine is to run it: the classic ones wet alone. */
    template <typename Algorithm, int32_t size = 0>
    std::unique_ptr<DspModule> standaloneAlgorithm()
    {
        // The size argument tells the two Spaces variants apart, 0 for Small and 1 for Large; the
        // other algorithms are built with 0.
        auto algorithm = std::make_unique<Algorithm> (size);

        // Decided at compile time, so the wet-only helper is not even instantiated for Spaces,
        // which falls outside this list.
        if constexpr (std::is_same_v<Algorithm, HallReverb> || std::is_same_v<Algorithm, PlateReverb>
                      || std::is_same_v<Algorithm, RoomReverb> || std::is_same_v<Algorithm, InverseReverb>)
        {
            reverbtest::setWetOnly (*algorithm);
        }

        return algorithm;
    }

    // Built without a size argument, so the template above does not fit. The signature is the
    // same, which lets both kinds sit behind one function pointer in the case table.
    std::unique_ptr<DspModule> standaloneSource()    { return std::make_unique<SourceReverb>(); }
}

// Each module id reaches its own algorithm: the same class, table and sound as one
// built alone, and Spaces Small and Large are told apart by their sound.
TEST (ReverbEngineSlots, EachModuleIdHoldsItsOwnAlgorithm)
{
    struct Case
    {
        ModuleId moduleId;
        std::unique_ptr<DspModule> (*build)();
        const ParameterDescriptor* table;
    };

    // The order must follow the algorithm types: the responses are collected in this order and
    // later indexed by type to compare Small with Large. The static assertion checks only the
    // number of entries.
    const Case cases[] = {
        { moduleIdHall,         standaloneAlgorithm<HallReverb>,        std::data (HallReverb::parameterTable) },
        { moduleIdPlate,        standaloneAlgorithm<PlateReverb>,       std::data (PlateReverb::parameterTable) },
        { moduleIdRoom,         standaloneAlgorithm<RoomReverb>,        std::data (RoomReverb::parameterTable) },
        { moduleIdInverse,      standaloneAlgorithm<InverseReverb>,     std::data (InverseReverb::parameterTable) },
        { moduleIdSpacesSmall,  standaloneAlgorithm<SpacesReverb, 0>,   std::data (SpacesReverb::parameterTable) },
        { moduleIdSpacesLarge,  standaloneAlgorithm<SpacesReverb, 1>,   std::data (SpacesReverb::parameterTable) },
        { moduleIdSourceReverb, standaloneSource,                       std::data (SourceReverb::parameterTable) }
    };

    static_assert (std::size (cases) == (size_t) kNumAlgorithms, "one case per algorithm");

    ReverbEngine engine;
    engine.prepare (48000.0f, 2, 2);
    std::vector<reverbtest::StereoSignal> heard;

    for (const auto& c : cases)
    {
        const int32_t type = algorithmTypeOf (c.moduleId);
        DspModule* const held = engine.getAlgorithm (type);
        ASSERT_NE (held, nullptr) << algorithmModules[type].reportName;

        int32_t numRows = 0;
        // Compares addresses, not contents. Small and Large share one table, so this check cannot
        // tell them apart and the sound comparison has to.
        EXPECT_EQ (engine.getParameterTable (c.moduleId, numRows), c.table) << algorithmModules[type].reportName;

        // both as the engine prepares its own: at 44100 Hz, then at 48000 Hz; both reset
        const auto alone = c.build();
        alone->prepare (44100.0f, 2, 2);
        alone->prepare (48000.0f, 2, 2);
        alone->reset();
        held->reset();

        // Both algorithms get the same burst arguments, and exact equality is expected. Any
        // difference in size, wet setting or preparation between the slot and the one built alone
        // would show in the samples.
        const auto expected = reverbtest::burstResponse (*alone, 200, 4, 7);
        heard.push_back (reverbtest::burstResponse (*held, 200, 4, 7));
        EXPECT_EQ (heard.back().left, expected.left) << algorithmModules[type].reportName;
        EXPECT_EQ (heard.back().right, expected.right) << algorithmModules[type].reportName;
    }

    const size_t small = (size_t) algorithmTypeOf (moduleIdSpacesSmall);
    const size_t large = (size_t) algorithmTypeOf (moduleIdSpacesLarge);
    EXPECT_NE (heard[small].left, heard[large].left);
}

//==============================================================================
// An algorithm faded out has its lines cleared a few kilobytes per block while
// another plays, so that its next selection touches no memory; the one heard is not.
TEST (ReverbEngineCrossfade, AnAlgorithmFadedOutIsClearedAheadWhileAnotherPlays)
{
    ReverbEngine engine;
    engine.prepare (48000.0f, 2, 2);
    // One second, or 1500 blocks, at 48 kHz. A complete switch takes 2 x 226 blocks, so more than
    // a thousand remain for clearing.
    const auto noise = seededNoise (48000, 4);

    engine.selectAlgorithm (0);
    runWhole (engine, noise, 32);
    engine.selectAlgorithm (3);
    runWhole (engine, noise, 32);      // past the switch, and long enough to clear all of Hall

    EXPECT_TRUE (engine.isClearedAhead (0));
    EXPECT_FALSE (engine.isClearedAhead (3));

    // two faded out one soon after the other are both cleared, one after the other
    const auto briefly = seededNoise (9600, 5);     // 200 ms: past the next midpoint only
    engine.selectAlgorithm (1);
    runWhole (engine, briefly, 32);
    engine.selectAlgorithm (2);
    runWhole (engine, briefly, 32);

    for (int second = 0; second < 3; ++second)
        runWhole (engine, noise, 32);

    // Type 0 was cleared earlier and not selected since, so it must still count as cleared; 3 and
    // 1 were faded out one shortly after the other. Type 2 is being heard and must never be
    // cleared.
    for (int32_t type : { 0, 1, 3 })
        EXPECT_TRUE (engine.isClearedAhead (type)) << type;

    EXPECT_FALSE (engine.isClearedAhead (2));
}

TEST (ReverbEngineMeters, PeaksInDecibelsClearedByEachRead)
{
    ReverbEngine engine;
    setMaster (engine, 0.0f, 0.0f, -40.0f);
    // The right side is negative to show that meters take the magnitude: -0.25 reads about -12.04
    // dB. Meters 0 and 1 are the inputs, 2 and 3 the outputs.
    settle (engine, 0.5f, -0.25f);

    EXPECT_NEAR (engine.getMeterLevel (0), 20.0f * std::log10 (0.5f), 1.0e-3f);
    EXPECT_NEAR (engine.getMeterLevel (1), 20.0f * std::log10 (0.25f), 1.0e-3f);
    EXPECT_NEAR (engine.getMeterLevel (2), 20.0f * std::log10 (0.5f), 1.0e-3f);
    EXPECT_NEAR (engine.getMeterLevel (3), 20.0f * std::log10 (0.25f), 1.0e-3f);

    // No block has run since the reads above, so each meter must have been emptied by its own read
    // and report its floor.
    for (int meter = 0; meter < 4; ++meter)
        EXPECT_EQ (engine.getMeterLevel (meter), -10000.0f) << "meter " << meter;

    // An index outside 0 to 3 gives 0, not the floor value, so a caller cannot take the result as
    // a sign of silence.
    EXPECT_EQ (engine.getMeterLevel (4), 0.0f);
    EXPECT_EQ (engine.getMeterLevel (-1), 0.0f);
}

TEST (ReverbEngineMeters, InputLevelOffLeavesOnlyTheAntiDenormalNoise)
{
    ReverbEngine engine;
    EXPECT_EQ (engine.setParameterNormalised (moduleIdMaster, ReverbEngine::masterInLevel, 0.0f, 0), -1000.0f);
    // Both output levels are at their maximum so that anything left behind the closed input is
    // raised as far as the engine allows. Nothing reads the meters during the 400 blocks, so a
    // single block that let the input of 1.0 through would show.
    engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, 12.0f, 0);
    engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLevel, 12.0f, 0);
    settle (engine, 1.0f, 1.0f);

    for (int meter = 0; meter < 4; ++meter)
        EXPECT_EQ (engine.getMeterLevel (meter), -10000.0f) << "meter " << meter;
}

//==============================================================================
TEST (ReverbEngineParameters, ConversionsAndReturnValues)
{
    // The two setters convert in opposite directions: setParameter takes user units and returns
    // the normalised value, setParameterNormalised does the reverse.
    ReverbEngine engine;

    EXPECT_EQ (engine.setParameterNormalised (moduleIdMaster, ReverbEngine::masterInLevel, 0.0f, 0), -1000.0f);
    EXPECT_EQ (engine.setParameter (moduleIdMaster, ReverbEngine::masterInLevel, -40.0f, 0), 0.0f);
    // Level rows run from -40 to 12 dB, so 0 dB lies at (0 + 40) / 52, about 0.769.
    EXPECT_NEAR (engine.setParameter (moduleIdMaster, ReverbEngine::masterWetLevel, 0.0f, 0), 40.0f / 52.0f, 1.0e-6f);
    // Q is spread logarithmically from 0.2 to 20: ln (5 / 0.2) / ln (20 / 0.2) is about 0.699.
    EXPECT_NEAR (engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Q, 5.0f, 1), std::log (25.0f) / std::log (100.0f), 1.0e-5f);
    EXPECT_EQ (engine.setParameterNormalised (moduleIdEq, ReverbEngine::eqBand2Q, 1.0f, 1), 1000.0f);
    EXPECT_NEAR (engine.setParameterNormalised (moduleIdGate, ReverbEngine::gateAttackTime, 0.5f, 1), 0.0316228f, 1.0e-5f);
    EXPECT_EQ (engine.setParameterNormalised (moduleIdGate, ReverbEngine::gateReleaseNote, 0.25f, 1), 3.0f);

    // Only-convert leaves the EQ as it is.
    engine.setParameter (moduleIdEq, ReverbEngine::eqSwitch, 1.0f, 1);
    // This write does take effect, but the switch write before it only converted. With the EQ
    // still off, the band must stay at unity despite its 12 dB.
    engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Gain, 12.0f, 0);
    settle (engine, 0.0f, 0.0f, 1);
    EXPECT_EQ (engine.getEqSection (0, 0).b0, 1.0f);
}

TEST (ReverbEngineParameters, RefusedWritesChangeNothingAndReturnZero)
{
    ReverbEngine engine;
    setMaster (engine, 0.0f, -6.0f, 0.0f);
    settle (engine, 0.5f, 0.5f);

    const float nan = std::nanf ("");
    const float inf = HUGE_VALF;

    // One row per refused write; normalised chooses which of the two setters receives it.
    struct Write { int32_t moduleId, index; float value; bool normalised; };

    // The indices lie just past the end of a table or below 0; the master module, for instance,
    // has rows 0 to 6. The module ids 13, 99 and -5 match no module, and the remaining rows carry
    // values that are not finite.
    for (const Write w : { Write { moduleIdMaster, 7, 0.0f, false }, Write { moduleIdMaster, -1, 0.0f, true },
                           Write { moduleIdMaster, ReverbEngine::masterDryLevel, nan, false },
                           Write { moduleIdMaster, ReverbEngine::masterDryLevel, inf, false },
                           Write { moduleIdMaster, ReverbEngine::masterWetLevel, nan, true },
                           Write { moduleIdGate, 11, 1.0f, false }, Write { moduleIdEq, 7, 1.0f, true },
                           Write { 13, 0, 1.0f, false }, Write { 99, 0, 1.0f, true }, Write { -5, 0, 1.0f, false },
                           Write { moduleIdHall, 21, 1.0f, false }, Write { moduleIdInverse, 12, 0.5f, true },
                           Write { moduleIdSpacesLarge, 31, 1.0f, false }, Write { moduleIdHall, 0, nan, true } })
    {
        const float result = w.normalised ? engine.setParameterNormalised (w.moduleId, w.index, w.value, 0)
                                          : engine.setParameter (w.moduleId, w.index, w.value, 0);
        EXPECT_EQ (result, 0.0f) << "module " << w.moduleId << " row " << w.index;
    }

    // The engine was never prepared, so each refused rate must leave the initial 44100 Hz
    // standing.
    engine.prepare (nan, 2, 2);
    engine.prepare (0.0f, 2, 2);
    engine.prepare (-48000.0f, 2, 2);
    engine.prepare (inf, 2, 2);
    EXPECT_EQ (engine.getSampleRate(), 44100.0f);

    for (const float bpm : { 0.0f, -90.0f, nan, inf })
        engine.setTempo (bpm);

    EXPECT_EQ (engine.getTempo(), 120.0f);

    // Dry at -6 dB plus wet at 0 dB, both on the same side: as before the refused writes.
    const Stereo in = constantSignal (kBlockSize, 0.5f, 0.5f);
    Stereo out (kBlockSize);
    // Only one block is run, so the glides get no time to hide a change. The expected level is 0.5
    // x (1 + 0.501), about 0.751, and a level moving even 8 % of the way to another target would
    // miss the tolerance.
    run (engine, in, out, 0, kBlockSize);
    EXPECT_NEAR (lastSample (out.left), 0.5f * (1.0f + std::pow (10.0f, -6.0f / 20.0f)), 1.0e-4f);
}

TEST (ReverbEngineParameters, LevelsGlideToTheirTargetsAndOffIsExactlySilent)
{
    ReverbEngine engine;
    setMaster (engine, 0.0f, 12.0f, -40.0f);

    const Stereo in = constantSignal (kBlockSize, 0.1f, 0.0f);
    Stereo out (kBlockSize);
    run (engine, in, out, 0, kBlockSize);

    // first block: input and dry level each 8 % of the way to their targets
    EXPECT_NEAR (lastSample (out.left), 0.1f * 0.08f * 0.08f * std::pow (10.0f, 12.0f / 20.0f), 1.0e-7f);

    settle (engine, 0.1f, 0.0f);
    run (engine, in, out, 0, kBlockSize);
    EXPECT_NEAR (lastSample (out.left), 0.1f * std::pow (10.0f, 12.0f / 20.0f), 1.0e-5f);

    engine.setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, -40.0f, 0);
    settle (engine, 0.1f, 0.0f);
    run (engine, in, out, 0, kBlockSize);
    // Exactly 0 is required. A glide that only shrinks by 8 % per block would still leave a tiny
    // remainder after 400 blocks, so the level has to arrive at zero.
    EXPECT_EQ (lastSample (out.left), 0.0f);
}

//==============================================================================
namespace
{
    // The feedback coefficients are subtracted in the denominator, which matches a section that
    // adds a1 and a2 times its past outputs. With the opposite sign convention these two signs
    // would have to change. A unity section, b0 = 1 and the rest 0, gives 1 at every frequency.
    Complex sectionResponse (const Biquad& b, double frequencyHz, double rate)
    {
        const Complex z1 = std::exp (Complex (0.0, -2.0 * pi * frequencyHz / rate));
        return ((double) b.b0 + (double) b.b1 * z1 + (double) b.b2 * z1 * z1)
             / (1.0 - (double) b.a1 * z1 - (double) b.a2 * z1 * z1);
    }

    // The Q setting also selects the shape: at 0.2 the first band is a low shelf and the second a
    // high shelf, at 20 they are a high-pass and a low-pass, and in between both are peaks.
    enum class Shape { peak, lowShelf, highShelf, highPass, lowPass };

    /** The analog design evaluated where the bilinear transform maps frequencyHz. */
    double designedMagnitude (Shape shape, double gainDb, double cornerHz, double q, double frequencyHz, double rate)
    {
        // The bilinear transform bends the frequency axis, so the analog design is read at the
        // bent frequency. At 44100 Hz, 10000 Hz corresponds to about 12124 Hz in the analog
        // domain.
        const Complex s (0.0, 2.0 * rate * std::tan (pi * frequencyHz / rate));
        // The corner is used without that correction, so the digital peak lies slightly lower than
        // the setting: 3000 Hz at 44100 Hz lands near 2956 Hz.
        const double w = 2.0 * pi * cornerHz;
        // This is the square root of the linear gain, because the shelf formulas use it once in
        // the middle term and squared at the shelf end. For +6 dB it is about 1.413, and its
        // square 1.995 is the gain deep in the shelf.
        const double a = std::pow (10.0, gainDb / 40.0);
        // Taken from the size of the gain only: a cut is the boost curve turned upside down, so +6
        // and -6 dB on the same band cancel exactly. At the analog corner the other terms drop out
        // and the ratio is g.
        const double g = std::pow (10.0, std::fabs (gainDb) / 20.0);

        switch (shape)
        {
            case Shape::peak:
            {
                const Complex boost = s * s + g * (w / q) * s + w * w;
                const Complex plain = s * s + (w / q) * s + w * w;
                return std::abs (gainDb > 0 ? boost / plain : plain / boost);
            }
            case Shape::lowShelf:   // boosting shelves, Q 0.7 both
                return std::abs ((s * s + (a / 0.7) * w * s + a * a * w * w) / (s * s + (1.0 / 0.7) * w * s + w * w));
            case Shape::highShelf:
                return std::abs ((a * a * s * s + (a / 0.7) * w * s + w * w) / (s * s + (1.0 / 0.7) * w * s + w * w));
            // The pass filters use neither gain nor Q, so the 12 and -12 dB in their cases must
            // have no effect on the response.
            case Shape::highPass:
                return std::abs (s * s / (s * s + 1.42 * w * s + w * w));
            case Shape::lowPass:
                return std::abs (w * w / (s * s + 1.42 * w * s + w * w));
        }

        // Reached only by a value outside the enum; without it the function could end without
        // returning anything.
        return 0.0;
    }

    // The floor of 1e-12 limits the result to -240 dB and keeps the logarithm away from zero.
    double toDb (double magnitude)  { return 20.0 * std::log10 (std::max (magnitude, 1.0e-12)); }
}

TEST (ReverbEngineEq, BandsFollowTheirDesignsAtBothEndsOfQ)
{
    struct Case { int32_t band; float gainDb, frequencyHz, q; Shape shape; };

    for (const float rate : { 44100.0f, 96000.0f })
    {
        for (const Case c : { Case { 0, 9.0f, 1000.0f, 2.0f, Shape::peak }, Case { 1, -6.0f, 3000.0f, 0.7f, Shape::peak },
                              Case { 0, 6.0f, 200.0f, 0.2f, Shape::lowShelf }, Case { 1, 6.0f, 5000.0f, 0.2f, Shape::highShelf },
                              Case { 0, 12.0f, 150.0f, 20.0f, Shape::highPass }, Case { 1, -12.0f, 8000.0f, 20.0f, Shape::lowPass } })
        {
            ReverbEngine engine;
            engine.prepare (rate, 2, 2);
            // Frequency and Q are written at first + 1 and first + 2, so this depends on the rows
            // of a band standing in the order gain, frequency, Q.
            const int32_t first = c.band == 0 ? ReverbEngine::eqBand1Gain : ReverbEngine::eqBand2Gain;
            engine.setParameter (moduleIdEq, ReverbEngine::eqSwitch, 1.0f, 0);
            engine.setParameter (moduleIdEq, first, c.gainDb, 0);
            engine.setParameter (moduleIdEq, first + 1, c.frequencyHz, 0);
            engine.setParameter (moduleIdEq, first + 2, c.q, 0);
            settle (engine, 0.0f, 0.0f, 1);

            for (const double f : { 50.0, 200.0, 1000.0, 3000.0, 10000.0 })
            {
                const double expected = toDb (designedMagnitude (c.shape, (double) c.gainDb, (double) c.frequencyHz, (double) c.q, f, (double) rate));

                for (int channel = 0; channel < 2; ++channel)
                {
                    const double actual = toDb (std::abs (sectionResponse (engine.getEqSection (c.band, channel), f, (double) rate)));

                    // Deep in a stop band tiny coefficient errors move the decibel value a lot, so
                    // there the response only has to be low.
                    if (expected > -60.0)
                        EXPECT_NEAR (actual, expected, 0.1) << rate << " Hz, band " << c.band << ", Q " << c.q << ", at " << f << " Hz";
                    else
                        EXPECT_LT (actual, -55.0);
                }
            }

            // The other band stays at unity.
            const Biquad& other = engine.getEqSection (1 - c.band, 0);
            // Its gain was never written, so it has to remain a plain pass-through while its
            // neighbour is redesigned.
            EXPECT_EQ (other.b0, 1.0f);
            EXPECT_EQ (other.a1, 0.0f);
        }
    }
}

TEST (ReverbEngineEq, SwitchOffKeepsUnityAndSwitchOnDesignsFromTheStoredSettings)
{
    ReverbEngine engine;
    engine.setParameter (moduleIdEq, ReverbEngine::eqSwitch, 0.0f, 0);
    engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Gain, 12.0f, 0);
    engine.setParameter (moduleIdEq, ReverbEngine::eqBand2Gain, -12.0f, 0);
    settle (engine, 0.0f, 0.0f, 1);

    // Both gains were stored while the switch was off; each section must still pass its input
    // through, with b0 at 1 and everything else at 0.
    for (int band = 0; band < 2; ++band)
    {
        const Biquad& b = engine.getEqSection (band, 1);
        EXPECT_EQ (b.b0, 1.0f);
        EXPECT_EQ (b.b1, 0.0f);
        EXPECT_EQ (b.b2, 0.0f);
        EXPECT_EQ (b.a1, 0.0f);
        EXPECT_EQ (b.a2, 0.0f);
    }

    // Nothing but the switch is written, so the designs can only come from the gains stored above
    // and the initial frequencies and Qs.
    engine.setParameter (moduleIdEq, ReverbEngine::eqSwitch, 1.0f, 0);
    settle (engine, 0.0f, 0.0f, 1);

    // band 1 peaks +12 dB at 400 Hz (Q 1), band 2 cuts 12 dB at 4000 Hz
    EXPECT_NEAR (toDb (std::abs (sectionResponse (engine.getEqSection (0, 0), 400.0, 44100.0))),
                 toDb (designedMagnitude (Shape::peak, 12.0, 400.0, 1.0, 400.0, 44100.0)), 0.02);
    EXPECT_NEAR (toDb (std::abs (sectionResponse (engine.getEqSection (1, 1), 4000.0, 44100.0))),
                 toDb (designedMagnitude (Shape::peak, -12.0, 4000.0, 1.0, 4000.0, 44100.0)), 0.02);
}

namespace
{
    /** Switches the EQ on or off and sets band 1's gain, frequency and Q. */
    void setEqBand1 (ReverbEngine& engine, float on, float gainDb, float hz, float q)
    {
        engine.setParameter (moduleIdEq, ReverbEngine::eqSwitch, on, 0);
        engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Gain, gainDb, 0);
        engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Frequency, hz, 0);
        engine.setParameter (moduleIdEq, ReverbEngine::eqBand1Q, q, 0);
    }
}

TEST (ReverbEngineEq, ANewRateRedesignsTheBandsForTheSameCorner)
{
    ReverbEngine engine;
    setEqBand1 (engine, 1.0f, 12.0f, 1000.0f, 4.0f);
    settle (engine, 0.0f, 0.0f, 1);

    // No block runs between this call and the checks, so prepare itself has to redesign the
    // sections. Coefficients kept from 44100 Hz would put the peak about 9 % too high, near 1088
    // Hz.
    engine.prepare (48000.0f, 2, 2);

    for (const double f : { 500.0, 1000.0, 2000.0 })
        EXPECT_NEAR (toDb (std::abs (sectionResponse (engine.getEqSection (0, 1), f, 48000.0))),
                     toDb (designedMagnitude (Shape::peak, 12.0, 1000.0, 4.0, f, 48000.0)), 0.02) << f << " Hz";
}

TEST (ReverbEngineEq, TheSectionsActOnTheWetSignalOnly)
{
    const double rate = 44100.0;
    const double f = 1000.0;
    const size_t frames = 32 * 800;
    Stereo in (frames);

    for (size_t i = 0; i < frames; ++i)
        in.left[i] = in.right[i] = 0.25f * (float) std::sin (2.0 * pi * f * (double) i / rate);

    // Wet and dry are measured separately, each with the other one off, so that an effect of the
    // EQ can be assigned to one path.
    double amplitude[2][2];     // [eq off, on][wet, dry]

    for (int eqOn = 0; eqOn < 2; ++eqOn)
        for (int dry = 0; dry < 2; ++dry)
        {
            ReverbEngine engine;
            setMaster (engine, 0.0f, dry ? 0.0f : -40.0f, dry ? -40.0f : 0.0f);
            setEqBand1 (engine, (float) eqOn, 9.0f, 1000.0f, 2.0f);

            const Stereo out = runWhole (engine, in, 512);
            // The measurement starts at frame 16780, more than 500 blocks in, when the glides have
            // long finished.
            amplitude[eqOn][dry] = amplitudeAt (out.right, frames - 8820, 8820, f, rate);
        }

    // The ratio of EQ on to EQ off cancels whatever else the wet path does at this frequency and
    // leaves the band's own gain.
    EXPECT_NEAR (toDb (amplitude[1][0] / amplitude[0][0]),
                 toDb (designedMagnitude (Shape::peak, 9.0, 1000.0, 2.0, f, rate)), 0.05);
    EXPECT_NEAR (amplitude[1][1], amplitude[0][1], 1.0e-6);
}

//==============================================================================
TEST (ReverbEngineGate, SyncedTimesFollowTheTempoWithinTheirRows)
{
    ReverbEngine engine;
    engine.setParameter (moduleIdGate, ReverbEngine::gateReleaseSync, 1.0f, 0);
    engine.setParameter (moduleIdGate, ReverbEngine::gateReleaseNote, 10.0f, 0);
    engine.setParameter (moduleIdGate, ReverbEngine::gateHoldSync, 1.0f, 0);
    engine.setParameter (moduleIdGate, ReverbEngine::gateHoldNote, 4.0f, 0);

    struct Case { float bpm, releaseSeconds, holdSeconds; };

    // At 120 BPM a beat lasts 0.5 s, so release note 10 is four beats and hold note 4 half a beat.
    // At 20 BPM the release would be 12 s and is held at the row's maximum of 10 s, while the hold
    // of 1.5 s still fits.
    for (const Case c : { Case { 120.0f, 2.0f, 0.25f }, Case { 30.0f, 8.0f, 1.0f }, Case { 20.0f, 10.0f, 1.5f } })
    {
        engine.setTempo (c.bpm);
        settle (engine, 0.0f, 0.0f, 1);
        EXPECT_NEAR (engine.getGate().getReleaseStep(), 32.0f / (c.releaseSeconds * 44100.0f), 1.0e-8f) << c.bpm << " BPM";
        // The hold count includes the attack time: 0.25 + 0.002 s at 120 BPM is 11113 samples. The
        // rate test below shows the same sum with 0.2 and 0.01 s.
        EXPECT_EQ (engine.getGate().getHoldLengthSamples(), (int32_t) ((c.holdSeconds + 0.002f) * 44100.0f)) << c.bpm << " BPM";
    }

    // Unsynced, the plain time row applies again.
    engine.setParameter (moduleIdGate, ReverbEngine::gateReleaseTime, 0.5f, 0);
    engine.setParameter (moduleIdGate, ReverbEngine::gateReleaseSync, 0.0f, 0);
    settle (engine, 0.0f, 0.0f, 1);
    EXPECT_NEAR (engine.getGate().getReleaseStep(), 32.0f / (0.5f * 44100.0f), 1.0e-8f);
}

TEST (ReverbEngineGate, ANewRateKeepsTheGateTimesInSeconds)
{
    ReverbEngine engine;
    engine.setParameter (moduleIdGate, ReverbEngine::gateAttackTime, 0.01f, 0);
    engine.setParameter (moduleIdGate, ReverbEngine::gateReleaseTime, 1.0f, 0);
    engine.setParameter (moduleIdGate, ReverbEngine::gateHoldTime, 0.2f, 0);
    settle (engine, 0.0f, 0.0f, 1);

    // As with the EQ, no block follows, so prepare must convert the times to the new rate itself.
    // Keeping the old steps would make every gate time less than half as long.
    engine.prepare (96000.0f, 2, 2);
    EXPECT_NEAR (engine.getGate().getAttackStep(), 32.0f / (0.01f * 96000.0f), 1.0e-6f);
    EXPECT_NEAR (engine.getGate().getReleaseStep(), 32.0f / 96000.0f, 1.0e-8f);
    // 20160 samples, with a tolerance of one because the conversion cuts off the fraction.
    EXPECT_NEAR ((float) engine.getGate().getHoldLengthSamples(), 0.21f * 96000.0f, 1.0f);
}

TEST (ReverbEngineGate, GatesTheWetSignalAndNeverTheDry)
{
    // The dry pass runs with the same gate settings and must keep its level throughout, which
    // proves that the gate acts on the wet path alone.
    for (const bool wet : { true, false })
    {
        ReverbEngine engine;
        setMaster (engine, 0.0f, wet ? -40.0f : 0.0f, wet ? 0.0f : -40.0f);
        const struct { int32_t row; float value; } rows[] = {
            { ReverbEngine::gateSwitch, 1.0f }, { ReverbEngine::gateThreshold, -20.0f },
            { ReverbEngine::gateAttackTime, 0.002f }, { ReverbEngine::gateReleaseTime, 0.1f },
            { ReverbEngine::gateHoldTime, 0.05f }, { ReverbEngine::gateShape, 0.0f } };

        for (const auto& r : rows)
            engine.setParameter (moduleIdGate, r.row, r.value, 0);

        // The middle of the slope row gives exponent 1, and the straight-line release expected
        // below depends on it.
        engine.setParameterNormalised (moduleIdGate, ReverbEngine::gateSlope, 0.5f, 0);
        settle (engine, 0.5f, 0.5f);

        // Open: full level. Then the input falls below the close level (L = 0.05 x sqrt 32 = 0.28
        // stays open; 0.01 x sqrt 32 = 0.057 closes).
        const Stereo quiet = constantSignal (kBlockSize, 0.01f, 0.01f);
        Stereo out (kBlockSize);
        run (engine, quiet, out, 0, kBlockSize);
        EXPECT_NEAR (lastSample (out.left), 0.01f, 5.0e-5f);     // the tone filter is still settling

        // hold: (0.05 + 0.002) x 44100 = 2293 samples, 72 blocks of 32 counted before each step
        const int holdBlocks = (2293 + 31) / 32;

        // Starts at 1 because the quiet block above already counted towards the hold; 71 more
        // complete the 72 and the gate is still fully open.
        for (int block = 1; block < holdBlocks; ++block)
            run (engine, quiet, out, 0, kBlockSize);

        EXPECT_NEAR (lastSample (out.left), 0.01f, 1.0e-5f);

        // release 0.1 s: a straight line (exponent 1) down to 0 in 138 blocks
        const float releaseStep = 32.0f / (0.1f * 44100.0f);

        for (int block = 1; block <= 60; ++block)
            run (engine, quiet, out, 0, kBlockSize);

        // After 60 steps of about 0.00726 the gain has fallen by 0.435, so the wet level should be
        // near 0.00565.
        const float expected = wet ? 0.01f * (1.0f - 60.0f * releaseStep) : 0.01f;
        EXPECT_NEAR (out.left[kBlockSize - 1], expected, 2.0e-5f) << (wet ? "wet" : "dry");

        // 60 + 100 blocks exceed the 138 that the release needs, so the wet signal must be gone
        // and must not come back.
        for (int block = 1; block <= 100; ++block)
            run (engine, quiet, out, 0, kBlockSize);

        EXPECT_NEAR (lastSample (out.left), wet ? 0.0f : 0.01f, 1.0e-6f) << (wet ? "wet" : "dry");
    }
}

//==============================================================================
TEST (ReverbEngineDecimation, FactorAndInternalRateFollowTheHostRate)
{
    struct Case { float rate; int32_t factor; };

    ReverbEngine engine;

    // The factor changes exactly at 88200 and 176400 Hz, so the rates one below stay with the
    // smaller one. 192000 / 4 runs inside at 48000, and 11025 is used as it is. One engine takes
    // all rates in turn, so each prepare must replace the previous factor.
    for (const Case c : { Case { 44100.0f, 1 }, Case { 88199.0f, 1 }, Case { 88200.0f, 2 }, Case { 96000.0f, 2 },
                          Case { 176399.0f, 2 }, Case { 176400.0f, 4 }, Case { 192000.0f, 4 }, Case { 11025.0f, 1 } })
    {
        engine.prepare (c.rate, 2, 2);
        EXPECT_EQ (engine.getDecimationFactor(), c.factor) << c.rate;
        EXPECT_EQ (engine.getInternalSampleRate(), c.rate / (float) c.factor) << c.rate;
    }
}

TEST (ReverbEngineDecimation, RateChangesWhileAnAlgorithmRunsStayFinite)
{
    ReverbEngine engine;
    setMaster (engine, 0.0f, 0.0f, 0.0f);
    engine.selectReverb (moduleIdHall);
    const Stereo in = seededNoise (4096, 5);

    // Every step of this sequence changes the decimation factor (4, 2, 1, 4, 2, 4), so filters and
    // lines filled at one internal rate meet a different one each time.
    for (const float rate : { 192000.0f, 96000.0f, 44100.0f, 176400.0f, 88200.0f, 192000.0f })
    {
        engine.prepare (rate, 2, 2);
        const Stereo out = runWhole (engine, in, 96);

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << rate << " Hz, frame " << i;
    }
}

//==============================================================================
namespace
{
    /** An engine running one algorithm at a rate, dry and wet both audible. */
    std::unique_ptr<ReverbEngine> makeRunningEngine (int32_t type, float rate)
    {
        // No block has run when the engine is returned, so the fade to the algorithm takes up the
        // first 0.3 s of whatever the caller plays.
        auto engine = std::make_unique<ReverbEngine>();
        engine->prepare (rate, 2, 2);
        setMaster (*engine, 0.0f, -6.0f, 0.0f);
        engine->selectAlgorithm (type);
        return engine;
    }

    /** Mean square of a channel from a frame on. */
    double energyOf (const std::vector<float>& v, size_t from)
    {
        // The start must lie before the end of the vector, otherwise the mean divides by zero or
        // by a wrapped-around size.
        double sum = 0.0;

        for (size_t i = from; i < v.size(); ++i)
            sum += (double) v[i] * (double) v[i];

        return sum / (double) (v.size() - from);
    }

    bool allFinite (const Stereo& s, size_t from = 0)
    {
        for (size_t i = from; i < s.size(); ++i)
            if (! std::isfinite (s.left[i]) || ! std::isfinite (s.right[i]))
                return false;

        return true;
    }
}

TEST (ReverbEngineInput, ANonFiniteSampleCountsAsSilence)
{
    // NaNs and infinities in either input must give exactly the output of zeros
    // there, whichever algorithm runs, directly or decimated.
    struct Case { float rate; int32_t type; };
    std::vector<Case> cases;

    for (int32_t type = 0; type < kNumAlgorithms; ++type)
        cases.push_back ({ 48000.0f, type });

    for (int32_t type : { 0, 3, 6 })
        cases.push_back ({ 192000.0f, type });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, type " << c.type);
        // 0.4 s reaches past the fade, so an effect left behind by the bad frames can still show
        // once the algorithm is heard.
        const Stereo clean = seededNoise ((size_t) (0.4f * c.rate), 40u + (unsigned) c.type);
        Stereo withZeros = clean, in = clean;
        // Single frames on either side, and frame 5002 on both at once, cover the three kinds of
        // non-finite value.
        const struct { size_t frame; bool left; float value; } bad[] =
            { { 1000, true, NAN }, { 3001, false, INFINITY }, { 5002, true, -INFINITY }, { 5002, false, NAN } };

        for (const auto& b : bad)
        {
            (b.left ? withZeros.left : withZeros.right)[b.frame] = 0.0f;
            (b.left ? in.left : in.right)[b.frame] = b.value;
        }

        const Stereo expected = runWhole (*makeRunningEngine (c.type, c.rate), withZeros, 512);
        const Stereo out = runWhole (*makeRunningEngine (c.type, c.rate), in, 512);
        size_t i = 0;

        // Stops at the first difference, so a failure names one frame instead of thousands. A NaN
        // in either stream equals nothing and stops the scan too.
        while (i < out.size() && out.left[i] == expected.left[i] && out.right[i] == expected.right[i])
            ++i;

        EXPECT_EQ (i, out.size()) << "first differing frame";
    }
}

TEST (ReverbEngineInput, AnExtremeSampleLeavesNoStateNonFinite)
{
    // Runs of samples at the ends of the float range at 0 dB input level (at +12 dB
    // they would leave the float range and count as silence): whatever overflows
    // inside is cleared, and the engine goes on reverberating.
    struct Case { float rate; int32_t type; };
    std::vector<Case> cases;

    for (int32_t type = 0; type < kNumAlgorithms; ++type)
        cases.push_back ({ 44100.0f, type });

    for (int32_t type : { 0, 3 })
        cases.push_back ({ 96000.0f, type });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, type " << c.type);
        auto engine = makeRunningEngine (c.type, c.rate);
        Stereo in = seededNoise ((size_t) (0.6f * c.rate), 7u);
        const float extremes[] = { FLT_MAX, -FLT_MAX, 1.0e37f };

        // Three runs of 64 frames start at 2000, 6000 and 10000. The sign flips with every frame,
        // so consecutive samples differ by up to twice the float maximum and differences overflow
        // as well as sums.
        for (size_t run = 0; run < 3; ++run)
            for (size_t i = 2000 + 4000 * run; i < 2064 + 4000 * run; ++i)
                in.left[i] = in.right[i] = (i % 2 == 0) ? extremes[run] : -extremes[run];

        const Stereo out = runWhole (*engine, in, 256);

        // Only the extreme frames themselves may overflow the dry sum.
        for (size_t i = 0; i < out.size(); ++i)
        {
            // The runs repeat every 4000 frames, so the remainder finds them: frame 6010 gives
            // 2010 and is skipped, frame 6064 gives 2064 and is checked.
            if (i % 4000 >= 2064 || i % 4000 < 2000)
            {
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "frame " << i;
            }
        }

        // Still a reverb: silence the dry, feed noise, hear the wet.
        engine->setParameter (moduleIdMaster, ReverbEngine::masterDryLevel, -40.0f, 0);
        const Stereo later = runWhole (*engine, seededNoise ((size_t) (0.5f * c.rate), 8u), 256);
        ASSERT_TRUE (allFinite (later));
        // Only the second half is measured, after the dry level has had more than 300 blocks to
        // glide to silence; what remains is the wet signal.
        const size_t from = later.size() / 2;
        EXPECT_GT (std::sqrt (energyOf (later.left, from) + energyOf (later.right, from)), 1.0e-3);
    }
}

TEST (ReverbEngineInput, RatesBeyond768kHzAreRefused)
{
    ReverbEngine engine;
    setMaster (engine, 0.0f, 0.0f, 0.0f);
    engine.selectReverb (moduleIdHall);

    for (const float refused : { 768001.0f, 1.0e9f, FLT_MAX, INFINITY })
    {
        engine.prepare (refused, 2, 2);
        EXPECT_EQ (engine.getSampleRate(), 44100.0f) << refused;
    }

    // The limit itself is accepted. The refused calls before it must not have disturbed the
    // pending fade to the Hall, which goes on at the new rate.
    engine.prepare (768000.0f, 2, 2);
    EXPECT_EQ (engine.getSampleRate(), 768000.0f);
    EXPECT_TRUE (allFinite (runWhole (engine, seededNoise (8192, 9), 512)));
}

//==============================================================================
namespace
{
    /** The aligned-memory requests the construction of one engine makes. */
    int64_t memoryRequestsOfAnEngine()
    {
        // Declared before the engine so that it is already counting while the engine is
        // constructed. The result is read before either object is destroyed.
        ScopedAlignedAllocationRefusal counting;
        ReverbEngine engine;
        return counting.getNumRequests();
    }

    /** An engine at 48 kHz running the Hall, wet and dry levels in dB. */
    void playHall (ReverbEngine& engine, float dryDb, float wetDb)
    {
        engine.prepare (48000.0f, 2, 2);
        setMaster (engine, 0.0f, dryDb, wetDb);
        engine.selectReverb (moduleIdHall);
    }
}

TEST (ReverbEngineMemory, AWholeEngineSaysItHasAllItsMemory)
{
    ReverbEngine engine;
    EXPECT_TRUE (engine.hasAllMemory());
    EXPECT_TRUE (engine.prepare (48000.0f, 2, 2));
    EXPECT_TRUE (engine.prepare (48000.0f, 2, 2));     // unchanged: said again
}

TEST (ReverbEngineMemory, AnyBufferRefusedIsReportedAndOnlyTheDryIsHeard)
{
    const int64_t requests = memoryRequestsOfAnEngine();
    // The count serves to choose which request to refuse; with more than 50, the fractions used
    // below name four different ones.
    ASSERT_GT (requests, 50);
    const Stereo in = seededNoise (32 * 1200, 21);
    const size_t switched = 32 * 600;      // past the fade to the Hall (0.3 s at 48 kHz)

    for (const size_t callFrames : { (size_t) 512, (size_t) 37 })
    {
        // what the dry path alone gives: a whole engine with its wet signal off
        ReverbEngine reference;
        // Same algorithm, same calls and same dry level, so the FIFO delay of the 37-frame case is
        // in the reference too.
        playHall (reference, -6.0f, -40.0f);
        const Stereo dryOnly = runWhole (reference, in, callFrames);

        // the first request is the decimation's, the last ones the lines'
        for (const int64_t refused : { (int64_t) 0, requests / 3, requests / 2, requests - 1 })
        {
            SCOPED_TRACE ("request " + std::to_string (refused) + " of " + std::to_string (requests)
                          + " refused, calls of " + std::to_string (callFrames));
            std::unique_ptr<ReverbEngine> engine;
            {
                // The refusal covers construction only. Memory is available again afterwards, yet
                // prepare must go on reporting failure, even when called a second time with
                // nothing changed.
                ScopedAlignedAllocationRefusal refusal (refused);
                engine = std::make_unique<ReverbEngine>();
            }

            EXPECT_FALSE (engine->hasAllMemory());
            EXPECT_FALSE (engine->prepare (48000.0f, 2, 2));
            EXPECT_FALSE (engine->prepare (48000.0f, 2, 2));
            EXPECT_FALSE (engine->prepare (1.0e9f, 2, 2));      // refused rate: still said

            // The wet level is at 0 dB here, so any wet sound, including the input that a whole
            // engine hands on before its first switch, would differ from the dry-only reference.
            playHall (*engine, -6.0f, 0.0f);
            const Stereo out = runWhole (*engine, in, callFrames);

            // the Hall with its lines as they are, then the input itself before the switch
            for (const auto& [from, to] : { std::pair (switched, in.size()), std::pair ((size_t) 0, switched) })
                for (size_t i = from; i < to; ++i)
                {
                    ASSERT_NEAR (out.left[i], dryOnly.left[i], 1.0e-6f) << "frame " << i;
                    ASSERT_NEAR (out.right[i], dryOnly.right[i], 1.0e-6f) << "frame " << i;
                }
        }
    }
}

//==============================================================================
namespace
{
    using testsupport::OutputWatch;

    /** Runs the input through the engine in calls of callFrames, each call's output
        channels either the input channels themselves (as a player that copies the
        input into them hands them over) or channels of their own holding the marker;
        beforeCall (engine, call index) runs before each call. Returns the output. */
    template <typename BeforeCall>
    Stereo runWatched (ReverbEngine& engine, const Stereo& in, size_t callFrames, bool inPlace,
                       OutputWatch& watch, BeforeCall&& beforeCall)
    {
        Stereo out (in.size());
        size_t call = 0;

        for (size_t offset = 0; offset < in.size(); offset += callFrames, ++call)
        {
            const size_t frames = std::min (callFrames, in.size() - offset);
            const float* source[2] = { in.left.data() + offset, in.right.data() + offset };
            std::vector<float> host[2], own[2];

            for (int c = 0; c < 2; ++c)
            {
                // The engine works on a copy, since processing in place overwrites its input. The
                // watch keeps pointing at the untouched source and can still recognise input
                // samples in the output.
                host[c].assign (source[c], source[c] + frames);
                own[c].assign (frames, OutputWatch::marker());
                // In place, output and input are the same memory; otherwise the outputs start
                // filled with the marker, which reveals frames that were not written.
                watch.outputs[c] = inPlace ? host[c].data() : own[c].data();
                watch.inputs[c] = source[c];
            }

            const float* inputs[2] = { host[0].data(), host[1].data() };
            watch.numFrames = frames;
            // Called once the watch knows this call's channels and before processing, so a
            // parameter written here applies to this very call.
            beforeCall (engine, call);
            engine.process (watch.outputs, inputs, (int32_t) frames);
            watch.look();

            // The channel buffers live for one call only, so the result is copied out now. After
            // that the watch's pointers are stale until the next call sets them again.
            std::copy (watch.outputs[0], watch.outputs[0] + frames, out.left.begin() + (long) offset);
            std::copy (watch.outputs[1], watch.outputs[1] + frames, out.right.begin() + (long) offset);
        }

        return out;
    }

    Stereo sine (size_t frames, float amplitude, double frequencyHz, float rate)
    {
        Stereo s (frames);

        for (size_t i = 0; i < frames; ++i)
        {
            s.left[i] = amplitude * (float) std::sin (2.0 * pi * frequencyHz * (double) i / (double) rate);
            s.right[i] = amplitude * (float) std::cos (2.0 * pi * frequencyHz * (double) i / (double) rate);
        }

        return s;
    }

    /** The Hall's "Size" a little further on with every call, back and forth. */
    void moveHallSize (ReverbEngine& engine, size_t call)
    {
        // A triangle over 200 calls: call 99 gives 99, call 100 gives 100, call 101 gives 99
        // again, so the value never jumps by more than one step.
        const auto step = (float) (call % 200);
        engine.setParameter (moduleIdHall, HallReverb::sizeParameter, step < 100.0f ? step : 200.0f - step, 0);
    }

    // 10^(-12 / 20) as a linear amplitude.
    constexpr float dbfsMinus12 = 0.25118864f;
}

TEST (ReverbEngineOutput, TheOutputChannelsHoldOnlyFinishedOutputThroughoutACall)
{
    // Dry off and a -12 dBFS sine while "Size" moves with every call, through the direct
    // path, the FIFO (odd call sizes) and the decimated rates, then a switch to the Plate:
    // the output channels never show the input of their frame or what they held before.
    struct Case { float rate; size_t callFrames; };
    const Case cases[] = { { 48000.0f, 256 }, { 48000.0f, 37 }, { 48000.0f, 1024 }, { 96000.0f, 100 },
                           { 192000.0f, 512 }, { 44100.0f, 4096 } };

    for (const auto& c : cases)
        for (const bool inPlace : { true, false })
        {
            SCOPED_TRACE (testing::Message() << c.rate << " Hz, calls of " << c.callFrames
                                             << (inPlace ? ", in place" : ", own output channels"));
            ReverbEngine engine;
            engine.prepare (c.rate, 2, 2);
            setMaster (engine, 0.0f, -40.0f, 0.0f);
            engine.selectReverb (moduleIdHall);
            const Stereo in = sine ((size_t) (0.8f * c.rate), dbfsMinus12, 997.0, c.rate);
            // Halfway through the 0.8 s, so the 0.3 s fade to the Hall is over and the Plate still
            // has time to fade in. For 48000 Hz in calls of 256 this is call 75 of 150.
            const size_t switchCall = in.size() / c.callFrames / 2;
            OutputWatch watch;

            runWatched (engine, in, c.callFrames, inPlace, watch, [switchCall] (ReverbEngine& e, size_t call)
            {
                moveHallSize (e, call);

                if (call == switchCall)
                    e.selectReverb (moduleIdPlate);
            });

            // More looks than blocks means the watch also looked while calls were running. In the
            // 4096-frame case 9 calls alone would give 9 looks, against 1102 blocks.
            EXPECT_GT (watch.looks, (int64_t) (in.size() / kBlockSize));
            EXPECT_EQ (watch.inputSamples, 0);
            EXPECT_EQ (watch.markers, 0);
            EXPECT_EQ (watch.nonFinite, 0);
        }
}

TEST (ReverbEngineOutput, SizeMovedEveryBlockForTenSecondsWithTheDryOffNeverPassesTheInput)
{
    // One block per call, handed over in place, "Size" written before every one.
    constexpr float rate = 48000.0f;
    ReverbEngine engine;
    engine.prepare (rate, 2, 2);
    setMaster (engine, 0.0f, -40.0f, 0.0f);
    engine.selectReverb (moduleIdHall);
    const Stereo in = sine ((size_t) (10.0f * rate), dbfsMinus12, 440.0, rate);
    OutputWatch watch;

    runWatched (engine, in, kBlockSize, true, watch, moveHallSize);

    // 480000 frames are 15000 calls of one block, with two looks for each.
    EXPECT_EQ (watch.looks, (int64_t) (2 * in.size() / kBlockSize));
    EXPECT_EQ (watch.inputSamples, 0);
    EXPECT_EQ (watch.markers, 0);
    EXPECT_EQ (watch.nonFinite, 0);
}

TEST (ReverbEngineOutput, NonFiniteAndHugeInputsNeverGiveANonFiniteOutputSample)
{
    // Runs of a bad value in both inputs and single ones in either, dry and wet at +12 dB:
    // at 0 dB input the largest finite values overflow the dry sum, at +12 dB already the
    // input level. Afterwards the Hall still reverberates.
    const float values[] = { NAN, INFINITY, -INFINITY, 1.0e30f, -1.0e30f, FLT_MAX, -FLT_MAX };
    struct Way { size_t callFrames; bool inPlace; float inDb; };
    // The ways mix both paths, both buffer arrangements and both input levels without running
    // every combination for each value.
    const Way ways[] = { { 256, true, 0.0f }, { 37, false, 12.0f }, { 256, false, 12.0f }, { 37, true, 0.0f } };
    constexpr float rate = 48000.0f;

    for (const float value : values)
        for (const auto& way : ways)
        {
            SCOPED_TRACE (testing::Message() << "input " << value << " at " << way.inDb << " dB, calls of "
                                             << way.callFrames << (way.inPlace ? ", in place" : ", own output channels"));
            ReverbEngine engine;
            engine.prepare (rate, 2, 2);
            setMaster (engine, way.inDb, 12.0f, 12.0f);
            engine.selectReverb (moduleIdHall);
            Stereo in = sine ((size_t) (0.8f * rate), dbfsMinus12, 440.0, rate);

            // Begins at 0.33 s, just after the fade, so the Hall is fully heard when it meets the
            // bad values. 600 frames fill whole blocks of the input with them.
            for (size_t i = 16000; i < 16000 + 600; ++i)
                in.left[i] = in.right[i] = value;

            // The step is odd, so even and odd frames alternate and the single values go to left
            // and right in turn: 20000 left, 20097 right.
            for (size_t i = 20000; i < 24000; i += 97)
                (i % 2 == 0 ? in.left : in.right)[i] = value;

            OutputWatch watch;
            const Stereo out = runWatched (engine, in, way.callFrames, way.inPlace, watch, [] (ReverbEngine&, size_t) {});

            EXPECT_EQ (watch.nonFinite, 0);
            EXPECT_EQ (watch.markers, 0);
            // The last 8000 frames begin more than 6000 frames after the final bad value, so
            // energy there shows a wet and dry path that recovered, not one that stayed muted.
            EXPECT_GT (energyOf (out.left, out.size() - 8000), 1.0e-4);
        }
}

TEST (ReverbEngineOutput, WhateverMemoryIsRefusedTheOutputChannelsNeverHoldTheInput)
{
    // Dry off: an engine without some of its memory gives silence, in place or not, and
    // without its queues too.
    const int64_t requests = memoryRequestsOfAnEngine();
    constexpr float rate = 48000.0f;
    // 2400 frames end well inside the fade-out of 7200. In that time a whole engine would still
    // hand the input on through its wet path, so silence has to come from the engine knowing that
    // memory is missing.
    const Stereo in = sine ((size_t) (0.05f * rate), dbfsMinus12, 440.0, rate);

    // the first requests are the decimation's and the FIFO's queues, the last one a line's
    std::vector<int64_t> refusals { requests - 1 };

    for (int64_t refused = 0; refused < 8; ++refused)
        refusals.push_back (refused);

    for (const int64_t refused : refusals)
        for (const bool inPlace : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "request " << refused << " of " << requests << " refused"
                                             << (inPlace ? ", in place" : ", own output channels"));
            std::unique_ptr<ReverbEngine> engine;
            {
                ScopedAlignedAllocationRefusal refusal (refused);
                engine = std::make_unique<ReverbEngine>();
            }

            // Stops the test if nothing was refused, since a whole engine would make the checks
            // below meaningless.
            ASSERT_FALSE (engine->hasAllMemory());
            playHall (*engine, -40.0f, 0.0f);
            OutputWatch watch;
            runWatched (*engine, in, 256, inPlace, watch, [] (ReverbEngine&, size_t) {});

            EXPECT_EQ (watch.inputSamples, 0);
            EXPECT_EQ (watch.markers, 0);
            EXPECT_EQ (watch.nonFinite, 0);
        }
}
