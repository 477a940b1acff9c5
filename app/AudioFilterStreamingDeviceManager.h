#pragma once

#include "app/FinishedOutputCallback.h"
#include "app/RealtimeProcessorPlayer.h"
#include "app/RoutedDevice.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

/** An audio device manager that streams its device's audio, and the MIDI of every
    enabled input, through one processor with a RealtimeProcessorPlayer, whose output
    reaches the device only once a block is finished (FinishedOutputCallback). Every
    device type it offers hands out RoutedDevices, so the audio callback runs that route
    directly, without the manager's own lock; its JACK device type is the program's own
    (JackDeviceType) in place of JUCE's. JACK chosen while its server was slow to answer
    opens its default devices once the answer has come, as it would have at once.

    Deleting it detaches the player first, so no audio or MIDI callback reaches the
    processor afterwards. Message thread only.
*/
class AudioFilterStreamingDeviceManager : public juce::AudioDeviceManager
{
public:
    AudioFilterStreamingDeviceManager();
    ~AudioFilterStreamingDeviceManager() override;

    /** Streams through the processor (not owned), or through nothing for nullptr. Should
        the audio thread not let go of the old processor in time, the device is closed,
        so that nothing plays it any more once this returns. */
    void setFilter (juce::AudioProcessor* filterToStream);

    /** While shown, the "Audio Settings" dialog's input level meter and "Test" tone are
        fed from the audio callback (RoutedDevice). */
    void setSettingsDialogShown (bool shown) noexcept   { feedsManager.store (shown, std::memory_order_relaxed); }

private:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    /** The type of the name was chosen while it had no devices, and now has some. */
    void completeChoiceOfType (const juce::String& typeName);

    RealtimeProcessorPlayer player;
    FinishedOutputCallback finishedOutput { player };
    std::atomic<bool> feedsManager { false };
    const RoutedDevice::Route route { finishedOutput, getAudioCallbackLock(), feedsManager };
    bool isStreaming = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFilterStreamingDeviceManager)
};
