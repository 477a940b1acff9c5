#pragma once

// The processor the route tests play: the least a kelvjuce::ProAudioProcessor needs, with
// what a test asks of the audio road.
#include "kelvjuce/ProAudioProcessor.h"

#include <atomic>
#include <thread>
#include <vector>

/** Halves its input, queues its MIDI, and tells on which threads it was called. */
class RouteProcessor final : public kelvjuce::ProAudioProcessor
{
public:
    RouteProcessor() : ProAudioProcessor ("Route") {}

    void prepareToPlay (double, int) override        { preparedOn.push_back (std::this_thread::get_id()); }
    void releaseResources() override                 { releasedOn.push_back (std::this_thread::get_id()); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.applyGain (0.5f);
        queueMidi (midi, buffer.getNumSamples());
        blocks.fetch_add (1);
    }

    juce::AudioProcessorEditor* createEditor() override   { return nullptr; }
    bool readState (const void*, int, int) override        { return false; }
    void writeState (juce::MemoryBlock&, int) override     {}
    void handleMidiMessage (const juce::MidiMessage& m) override { received.push_back (m); }
    void setParameterOnMessageThread (int, float) override {}
    void setModified (bool) override                       {}
    bool isModified() override                             { return false; }
    void setPresetName (const juce::String&) override      {}
    juce::String getPresetName() override                  { return {}; }

    std::vector<std::thread::id> preparedOn, releasedOn;   // (the test reads them once the device stopped)
    std::vector<juce::MidiMessage> received;
    std::atomic<int> blocks { 0 };
};
