#pragma once

#include "app/FinishedOutputCallback.h"

#include <juce_audio_utils/juce_audio_utils.h>

/** An audio device manager that streams its device's audio, and the MIDI of every
    enabled input, through one processor with a juce::AudioProcessorPlayer, whose output
    reaches the device only once a block is finished (FinishedOutputCallback). Its JACK
    device type is the program's own (JackDeviceType) in place of JUCE's.

    Deleting it detaches the player first, so no audio or MIDI callback reaches the
    processor afterwards. Message thread only.
*/
class AudioFilterStreamingDeviceManager : public juce::AudioDeviceManager
{
public:
    AudioFilterStreamingDeviceManager();
    ~AudioFilterStreamingDeviceManager() override;

    /** Streams through the processor (not owned), or through nothing for nullptr. */
    void setFilter (juce::AudioProcessor* filterToStream);

private:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    juce::AudioProcessorPlayer player;
    FinishedOutputCallback finishedOutput { player };
    bool isStreaming = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFilterStreamingDeviceManager)
};
