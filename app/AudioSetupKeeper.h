#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/**
    Keeps a stored audio set-up whose device could not be opened at start (typically a
    JACK server that is not running yet): JUCE falls back to another device or to none, and
    would store that fallback at shut-down in place of the user's choice. A device that
    stops by itself while it plays (a JACK server that quits) counts as none, and its
    set-up is kept the same way.

    While the set-up is pending, the keeper looks for its device every couple of seconds
    and opens it as soon as it appears, with the set-up's connections; createStateXml gives
    the pending set-up, so the next start tries it again. Choosing a device by hand (forget)
    ends the wait. It also reports whether any audio device is open, at once and after every
    change of the device manager. Message thread only.
*/
class AudioSetupKeeper : private juce::Timer,
                         private juce::ChangeListener
{
public:
    /** Called with true while an audio device is open, false while none is. */
    using DeviceStateCallback = std::function<void (bool deviceOpen)>;

    /** To be made right after the device manager was initialised from the stored set-up
        (which may be null). */
    AudioSetupKeeper (juce::AudioDeviceManager& deviceManager,
                      std::unique_ptr<juce::XmlElement> storedSetup,
                      DeviceStateCallback onDeviceStateChange);

    ~AudioSetupKeeper() override;

    /** The set-up to store: the pending one, else the device manager's own. */
    std::unique_ptr<juce::XmlElement> createStateXml() const;

    /** True while an audio device is open, not counting one that stopped on its own. */
    bool isDeviceOpen() const noexcept;

    /** True while a stored set-up waits for its device. */
    bool isWaitingForDevice() const noexcept        { return pendingSetup != nullptr; }

    /** Drops the pending set-up: the user has chosen a device. */
    void forget();

    /** How often a missing device is looked for. */
    static constexpr int retryIntervalMs = 2000;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    bool isPendingSetupOpen() const;
    bool isPendingDeviceAvailable() const;
    void keepLostDeviceSetup();

    juce::AudioDeviceManager& manager;
    std::unique_ptr<juce::XmlElement> pendingSetup;
    DeviceStateCallback deviceStateCallback;

    // The device that was playing at the last change, and one that stopped on its own
    // (compared, never used).
    const juce::AudioIODevice* playingDevice = nullptr;
    const juce::AudioIODevice* lostDevice = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AudioSetupKeeper)
};
