/*
 * Runs one processor inside the device's audio block and lets other threads swap it through a
 * handshake over three atomics. setProcessor, audioDeviceAboutToStart and audioDeviceStopped each
 * take controlLock and clear target through detach before they release what was prepared. The
 * first two then call prepareAndPublish, which stores target again as its last act. The audio
 * block raises inCallback before it loads target and lowers it after its last use of the
 * processor. MIDI goes its own way: pushed on arrival, popped at the start of a block.
 */
#include "app/RealtimeProcessorPlayer.h"

#include <thread>

namespace
{
    struct ChannelCounts
    {
        int ins = 0, outs = 0;

        juce::AudioProcessor::BusesLayout toLayout() const
        {
            juce::AudioProcessor::BusesLayout layout;

            // A side with no channels gets no bus at all: counts of 0 and 2 make a layout with one
            // output bus and no input bus.
            if (ins > 0)
                layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));

            if (outs > 0)
                layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));

            return layout;
        }
    };

    /** JUCE's player's choice: the device's counts, or for a device of one input or none
        the processor's own inputs, then as many inputs as outputs. */
    ChannelCounts findLayout (const juce::AudioProcessor& processor, ChannelCounts device)
    {
        std::vector<ChannelCounts> layouts { device };

        // A device of 1 input and 2 outputs with a processor of 2 main inputs gives 1/2, 2/2 and
        // 2/2, tried in that order. If none is supported, the device's own 1/2 is returned all the
        // same.
        if (device.ins == 0 || device.ins == 1)
        {
            const auto current = processor.getBusesLayout();
            layouts.push_back ({ current.getNumChannels (true, 0), device.outs });
            layouts.push_back ({ device.outs, device.outs });
        }

        for (const auto& layout : layouts)
            if (processor.checkBusesLayoutSupported (layout.toLayout()))
                return layout;

        return layouts.front();
    }
}

RealtimeProcessorPlayer::RealtimeProcessorPlayer()
{
    // an event takes its position, its size and its bytes
    blockMidi.ensureSize ((size_t) maxMidiEventsPerBlock * (sizeof (int32_t) + sizeof (uint16_t) + kelvjuce::MidiFifo::maxMessageBytes));
}

RealtimeProcessorPlayer::~RealtimeProcessorPlayer()
{
    setProcessor (nullptr);
}

bool RealtimeProcessorPlayer::setProcessor (juce::AudioProcessor* processorToPlay)
{
    const std::lock_guard<std::mutex> lock (controlLock);

    if (processor == processorToPlay)
        return true;

    const bool letGo = detach();

    if (letGo && processor != nullptr && isPrepared)
        processor->releaseResources();

    processor = processorToPlay;
    isPrepared = false;
    prepareAndPublish();
    return letGo;
}

// Needs the atomics' sequentially consistent order: this side clears target and then reads
// inCallback, the audio thread sets inCallback and then loads target, so at least one of them sees
// the other's store.
bool RealtimeProcessorPlayer::detach()
{
    target.store (nullptr);

    // A block that began before the store may hold the old processor; one that begins
    // after it sees none. Wait for the first kind only.
    if (! inCallback.load())
        return true;

    const auto seen = callbacksDone.load();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) detachTimeoutMs;

    // When blocks follow each other closely, a poll may find inCallback true each time; a changed
    // count still proves that the block seen first is over.
    while (inCallback.load() && callbacksDone.load() == seen)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    return true;
}

void RealtimeProcessorPlayer::prepareAndPublish()
{
    // Without a running device the processor is just remembered; audioDeviceAboutToStart prepares
    // it later.
    if (processor == nullptr || sampleRate <= 0.0 || blockSize <= 0)
        return;

    const auto layout = findLayout (*processor, { deviceInputs, deviceOutputs });
    processor->setPlayConfigDetails (layout.ins, layout.outs, sampleRate, blockSize);
    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    processor->prepareToPlay (sampleRate, blockSize);
    isPrepared = true;

    processorInputs = layout.ins;
    processorOutputs = layout.outs;
    preparedBlockSize = blockSize;
    channels.assign ((size_t) juce::jmax (1, deviceInputs, deviceOutputs, juce::jmax (layout.ins, layout.outs)), nullptr);
    // For 4 inputs and 2 outputs this makes 2 channels, which the callback reaches as c - 2 for c
    // = 2 and 3.
    extraInputs.setSize (juce::jmax (1, layout.ins - layout.outs), blockSize);

    // Comes last, because this store is what makes the plain fields written above visible to the
    // block that loads the pointer.
    target.store (processor);
}

void RealtimeProcessorPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const std::lock_guard<std::mutex> lock (controlLock);
    detach();

    if (processor != nullptr && isPrepared)
        processor->releaseResources();

    isPrepared = false;
    sampleRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    blockSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    deviceInputs = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    deviceOutputs = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 0;
    prepareAndPublish();
}

void RealtimeProcessorPlayer::audioDeviceStopped()
{
    const std::lock_guard<std::mutex> lock (controlLock);
    detach();

    if (processor != nullptr && isPrepared)
        processor->releaseResources();

    // The processor pointer stays for the next start; the zeroed rate keeps setProcessor from
    // publishing anything until then.
    isPrepared = false;
    sampleRate = 0.0;
    blockSize = 0;
}

void RealtimeProcessorPlayer::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    incomingMidi.push (message, 0);
}

void RealtimeProcessorPlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                                float* const* outputs, int numOutputs, int numSamples,
                                                                const juce::AudioIODeviceCallbackContext&)
{
    inCallback.store (true);
    auto* const playing = target.load();

    blockMidi.clear();
    kelvjuce::MidiFifo::Event event;

    // Popped even with no processor, so that old notes do not pile up and sound once one is set.
    // With 1500 waiting, this block takes 1024 and leaves 476.
    for (int n = 0; n < maxMidiEventsPerBlock && incomingMidi.pop (event); ++n)
        blockMidi.addEvent (event.bytes, (int) event.numBytes, 0);

    // (what the control side set up is read only once a processor was seen)
    const int numChannels = playing != nullptr ? juce::jmax (processorInputs, processorOutputs) : 0;

    if (playing == nullptr || numSamples > preparedBlockSize || numOutputs < processorOutputs || numChannels > (int) channels.size())
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], numSamples);
    }
    else
    {
        // the input copied into the output channels (extra inputs into channels of their own)
        for (int c = 0; c < numChannels; ++c)
        {
            float* channel = c < processorOutputs ? outputs[c] : extraInputs.getWritePointer (c - processorOutputs);
            channels[(size_t) c] = channel;

            // A channel without an input is cleared because the processor would otherwise read
            // stale samples in it. A mono device feeds 2 processor inputs from inputs[0] both
            // times, as c % 1 is 0.
            if (c >= processorInputs || numInputs == 0)
                juce::FloatVectorOperations::clear (channel, numSamples);
            else
                juce::FloatVectorOperations::copy (channel, inputs[c % numInputs], numSamples);
        }

        juce::AudioBuffer<float> buffer (channels.data(), numChannels, numSamples);
        playing->processBlock (buffer, blockMidi);

        for (int c = processorOutputs; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], numSamples);
    }

    // Both stores follow the last use of the processor, so detach may trust whichever it sees
    // first.
    callbacksDone.fetch_add (1);
    inCallback.store (false);
}
