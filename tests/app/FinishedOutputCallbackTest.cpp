// The device's outputs are written once, with finished output: while the processor works,
// they hold what the last finished block gave, never the input the player copies in.
#include "app/FinishedOutputCallback.h"
#include "app/RealtimeProcessorPlayer.h"
#include "tests/support/BareProcessor.h"

#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include <vector>

namespace
{
    // The block size StillDevice reports, so the size the players are prepared for. The second
    // test measures its longer blocks against it.
    constexpr int numFrames = 256;
    constexpr int numChannels = 2;
    // Fills the outputs before the first block. Being negative, it cannot equal an input sample or
    // a halved one, as both are above zero in these tests.
    constexpr float marker = -7.0f;

    /** A stereo device of fixed buffer size that nothing opens. */
    class StillDevice : public juce::AudioIODevice
    {
    public:
        StillDevice() : juce::AudioIODevice ("still", "test") {}

        juce::StringArray getOutputChannelNames() override     { return { "1", "2" }; }
        juce::StringArray getInputChannelNames() override      { return { "1", "2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override    { return { numFrames }; }
        int getDefaultBufferSize() override                    { return numFrames; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override                                  {}
        bool isOpen() override                                 { return true; }
        void start (juce::AudioIODeviceCallback*) override     {}
        void stop() override                                   {}
        bool isPlaying() override                              { return true; }
        juce::String getLastError() override                   { return {}; }
        // Stays at numFrames even while the second test passes longer blocks, which is how a
        // buffer size raised without a restart is imitated.
        int getCurrentBufferSizeSamples() override             { return numFrames; }
        double getCurrentSampleRate() override                 { return 48000.0; }
        int getCurrentBitDepth() override                      { return 32; }
        // Bits 0 and 1 are set, so both channels count as active.
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override  { return 3; }
        int getOutputLatencyInSamples() override               { return 0; }
        int getInputLatencyInSamples() override                { return 0; }
    };

    /** Halves its input in place; while it runs it looks at the device's own output channels. */
    class WatchingProcessor : public testsupport::BareProcessor
    {
    public:
        WatchingProcessor()
            : testsupport::BareProcessor (BusesProperties().withInput ("in", juce::AudioChannelSet::stereo())
                                                     .withOutput ("out", juce::AudioChannelSet::stereo()))
        {
        }

        // Must be set, like input, before the first block: processBlock follows both without a
        // null check.
        float* const* deviceOutputs = nullptr;
        const std::vector<float>* input = nullptr;
        // Works as a switch rather than a sample value: marker asks for marker, and anything else
        // asks for half the input at the same frame.
        float expectedBefore = marker;      // what the device's outputs must hold meanwhile
        // Neither count is reset between blocks, so a wrong sample in the first block also fails
        // the checks after the later ones.
        int inputSamplesSeen = 0, otherSamplesSeen = 0;

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numFrames; ++i)
                {
                    // Read through the device's pointers, not from buffer, because the two must be
                    // separate memory while the processor works.
                    const float s = deviceOutputs[c][i];

                    // Exact comparison is sound, since copied samples keep their bits and halving
                    // gives the same float on both sides. At frame 9 the input is 0.01: finding
                    // 0.01 counts as input, 0.005 is the last finished block, and other values
                    // count as neither.
                    if (s == (*input)[(size_t) i])
                        ++inputSamplesSeen;
                    else if (s != (expectedBefore == marker ? marker : 0.5f * (*input)[(size_t) i]))
                        ++otherSamplesSeen;
                }

            // Halving makes finished output differ from the input at each frame. It comes after
            // the scan, so the scan sees the outputs as they were before this block was done.
            buffer.applyGain (0.5f);
        }
    };
}

TEST (FinishedOutputCallback, TheDeviceOutputsHoldOnlyFinishedOutputWhileThePlayerRuns)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    WatchingProcessor processor;
    juce::AudioProcessorPlayer player;
    player.setProcessor (&processor);
    FinishedOutputCallback callback (player);
    StillDevice device;
    callback.audioDeviceAboutToStart (&device);

    std::vector<float> input ((size_t) numFrames);

    // The ramp starts at 0.001, not 0, because a zero would equal its own half and finished output
    // would pass for input.
    for (int i = 0; i < numFrames; ++i)
        input[(size_t) i] = 0.001f * (float) (i + 1);

    std::vector<float> outputs[numChannels] = { std::vector<float> ((size_t) numFrames, marker),
                                                std::vector<float> ((size_t) numFrames, marker) };
    float* outputPointers[numChannels] = { outputs[0].data(), outputs[1].data() };
    // Both channels share one input, so the watcher needs a single vector to compare with.
    const float* inputPointers[numChannels] = { input.data(), input.data() };
    processor.deviceOutputs = outputPointers;
    processor.input = &input;

    // The first block must find the marker, the next two the result before them. As the input
    // stays the same, that earlier result is again half of it.
    for (int block = 0; block < 3; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        callback.audioDeviceIOCallbackWithContext (inputPointers, numChannels, outputPointers, numChannels, numFrames, {});

        EXPECT_EQ (processor.inputSamplesSeen, 0) << "the device's outputs held the input while the processor ran";
        EXPECT_EQ (processor.otherSamplesSeen, 0) << "the device's outputs held neither their last block nor the marker";

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                ASSERT_EQ (outputs[c][(size_t) i], 0.5f * input[(size_t) i]) << "channel " << c << ", frame " << i;

        processor.expectedBefore = 0.0f;    // from now on, the last finished block
    }

    callback.audioDeviceStopped();
    player.setProcessor (nullptr);
}

namespace
{
    /** Halves its input in place; while it runs it looks for the input anywhere in the
        device's outputs, and keeps the longest block it was given. */
    class SliceWatcher : public testsupport::BareProcessor
    {
    public:
        SliceWatcher()
            : testsupport::BareProcessor (BusesProperties().withInput ("in", juce::AudioChannelSet::stereo())
                                                     .withOutput ("out", juce::AudioChannelSet::stereo()))
        {
        }

        float* const* deviceOutputs = nullptr;
        const std::vector<float>* input = nullptr;
        // The test resets inputSamplesSeen for each block size, but longestBlock keeps its maximum
        // over all sizes.
        int inputSamplesSeen = 0, longestBlock = 0;

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            longestBlock = juce::jmax (longestBlock, buffer.getNumSamples());

            // Scans the device's whole block on each call, not just the slice being played, so
            // input copied ahead for later slices is caught too. The outputs must be as long as
            // input.
            for (int c = 0; c < numChannels; ++c)
                for (size_t i = 0; i < input->size(); ++i)
                    if (deviceOutputs[c][i] == (*input)[i])
                        ++inputSamplesSeen;

            buffer.applyGain (0.5f);
        }
    };
}

// The server raised its buffer size while playing, without restarting the device: the
// longer blocks are played in slices of the prepared size, each finished before it
// reaches the device's outputs, so the input never shows there.
TEST (FinishedOutputCallback, BlocksLongerThanPreparedPlayInSlicesAndNeverShowTheInput)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    SliceWatcher processor;
    RealtimeProcessorPlayer player;
    FinishedOutputCallback callback (player);
    StillDevice device;
    callback.audioDeviceAboutToStart (&device);
    player.setProcessor (&processor);

    // With at most 256 frames a call, 257 leaves a single frame over, 512 divides evenly, 1000
    // leaves 232 after three full slices, and 4096 needs sixteen.
    for (const int blockFrames : { numFrames, numFrames + 1, 2 * numFrames, 1000, 16 * numFrames })
    {
        SCOPED_TRACE ("block of " + std::to_string (blockFrames));
        std::vector<float> input ((size_t) blockFrames);

        // The ramp runs on across slices, so a slice taken from the wrong offset shows: frame 256
        // must give 0.1285, where a repeat of the first slice would give 0.0005.
        for (int i = 0; i < blockFrames; ++i)
            input[(size_t) i] = 0.001f * (float) (i + 1);

        // Refilled with marker for each size, so a frame left unwritten fails the comparison
        // below.
        std::vector<float> outputs[numChannels] = { std::vector<float> ((size_t) blockFrames, marker),
                                                    std::vector<float> ((size_t) blockFrames, marker) };
        float* outputPointers[numChannels] = { outputs[0].data(), outputs[1].data() };
        const float* inputPointers[numChannels] = { input.data(), input.data() };
        // Set anew for each size, because the vectors and pointer arrays live for one pass of the
        // loop only.
        processor.deviceOutputs = outputPointers;
        processor.input = &input;
        processor.inputSamplesSeen = 0;

        callback.audioDeviceIOCallbackWithContext (inputPointers, numChannels, outputPointers, numChannels, blockFrames, {});

        EXPECT_EQ (processor.inputSamplesSeen, 0) << "the device's outputs held the input while the processor ran";
        EXPECT_LE (processor.longestBlock, numFrames) << "the processor got a block longer than the one it was prepared for";

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockFrames; ++i)
                ASSERT_EQ (outputs[c][(size_t) i], 0.5f * input[(size_t) i]) << "channel " << c << ", frame " << i;
    }

    player.setProcessor (nullptr);
    callback.audioDeviceStopped();
}
