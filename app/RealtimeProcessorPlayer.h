#pragma once

#include "kelvjuce/MidiFifo.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <vector>

/** Plays one processor in a device's audio callback, with the MIDI of the inputs that
    feed it, taking no lock and allocating nothing there (JUCE's AudioProcessorPlayer
    takes its own lock and the processor's callback lock in every block).

    The processor the audio thread plays is an atomic pointer. Detaching it (a new
    processor, none, a device that stops or restarts) clears the pointer and then waits,
    bounded, until the audio thread has left any block that still holds the old one;
    only then is the old one released. Preparing and releasing run on the thread that
    starts the device or sets the processor, never on the audio thread, one at a time.

    The device's inputs are copied into the output channels it is given, and the
    processor works on them in place, with JUCE's player's channel layout; a block longer
    than the one prepared is not played (silence): the caller slices long blocks. MIDI
    arrives on the MIDI thread into a fixed queue that the next block takes, in order,
    every message at the block's first sample.
*/
class RealtimeProcessorPlayer : public juce::AudioIODeviceCallback,
                                public juce::MidiInputCallback
{
public:
    /** How long detaching waits for the audio thread: one block of the longest period a
        device plays (8192 frames at 8000 Hz, about a second) twice over. */
    static constexpr int detachTimeoutMs = 2000;

    /** Messages waiting between two blocks: many times what MIDI cables deliver in the
        longest period. */
    static constexpr int midiQueueEvents = 4096;

    /** Messages a block takes (the rest wait for the next block): the room reserved for
        the block's MIDI buffer. */
    static constexpr int maxMidiEventsPerBlock = 1024;

    /** Allocates the queues. */
    RealtimeProcessorPlayer();

    /** Detaches the processor. */
    ~RealtimeProcessorPlayer() override;

    /** Message thread: plays `processorToPlay` (not owned), or nothing for nullptr. A new
        processor is prepared for the running device before the audio thread sees it.
        Returns false when the audio thread did not let go of the old processor within
        detachTimeoutMs: then the old one is not released, and it must not be deleted
        before the device has stopped. */
    bool setProcessor (juce::AudioProcessor* processorToPlay);

    /** Audio thread: lock- and allocation-free. */
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    /** The thread that starts the device: prepares the processor for it (allocates). */
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;

    /** The thread that stops the device: releases the processor. */
    void audioDeviceStopped() override;

    /** MIDI thread, one call at a time (JUCE's device manager calls its MIDI callbacks
        under its MIDI lock, so the queue has one producer at a time): queues the message
        for the next block; lock- and allocation-free. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Any thread: MIDI messages dropped because the queue was full or they were too long. */
    std::uint64_t getNumDroppedMidiEvents() const noexcept     { return incomingMidi.getNumDropped(); }

private:
    /** The audio thread lets go of the processor; false when it did not within the limit. */
    bool detach();

    /** Sets up and prepares `processor` for the device, then publishes it. */
    void prepareAndPublish();

    std::mutex controlLock;                         // the control side below; never the audio thread
    juce::AudioProcessor* processor = nullptr;
    bool isPrepared = false;
    double sampleRate = 0.0;
    int blockSize = 0, deviceInputs = 0, deviceOutputs = 0;

    // set before the processor is published, read by the audio thread after
    int processorInputs = 0, processorOutputs = 0, preparedBlockSize = 0;
    juce::AudioBuffer<float> extraInputs;           // inputs beyond the output channels
    std::vector<float*> channels;

    std::atomic<juce::AudioProcessor*> target { nullptr };
    std::atomic<bool> inCallback { false };
    std::atomic<std::uint32_t> callbacksDone { 0 };

    kelvjuce::MidiFifo incomingMidi { midiQueueEvents };
    juce::MidiBuffer blockMidi;                     // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeProcessorPlayer)
};
