#pragma once

#include "app/AudioDeviceFolderWatch.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/**
    Keeps a stored audio set-up whose device could not be opened at start (typically a
    JACK server that is not running yet): JUCE falls back to another device or to none, and
    would store that fallback at shut-down in place of the user's choice. A device that
    stops by itself while it plays (a JACK server that quits) counts as none, and its
    set-up is kept the same way.

    While the set-up is pending, the keeper looks for its device, soon after each change and
    then every couple of seconds, and opens it as soon as it appears, with the set-up's
    connections. Looking costs: a
    JACK client opened and closed, with a thread of the library's own. So it looks only
    while the device may come without the device folders showing it: for a while after the
    wait began and after each change of the folders (AudioDeviceFolderWatch), and for a
    JACK set-up while its server's socket exists (a server that does not answer yet, or
    that holds a stale client of the program's name); at other times it waits for the
    folders to change, or looks all the time where they cannot be watched. createStateXml gives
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

    /** The first look after the wait began or the device folders changed comes this soon,
        and each further look twice as long after the last, up to retryIntervalMs: a device
        that showed is usually ready within a moment, and looking costs. */
    static constexpr int firstLookMs = 250;

    /** How long the keeper goes on looking after the wait began or the device folders
        changed: a new card's nodes and permissions come in steps, and a new JACK server
        takes a moment to answer; JACK's stale client of the program's name (10 s) is
        waited out while its server's socket exists. */
    static constexpr int lookAfterChangeMs = 10000;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    bool isPendingSetupOpen() const;
    bool isPendingDeviceAvailable() const;
    void keepLostDeviceSetup();

    /** Looks for the device from now on, soon and then every retryIntervalMs, for at least
        lookAfterChangeMs, and watches the device folders while the set-up waits. */
    void lookForDevice();
    bool shouldGoOnLooking() const;

    juce::AudioDeviceManager& manager;
    std::unique_ptr<juce::XmlElement> pendingSetup;
    DeviceStateCallback deviceStateCallback;
    std::unique_ptr<AudioDeviceFolderWatch> folderWatch;    // while a set-up waits
    juce::uint32 lookingSinceMs = 0;
    int lookIntervalMs = firstLookMs;

    // The device that was playing at the last change, and one that stopped on its own
    // (compared, never used).
    const juce::AudioIODevice* playingDevice = nullptr;
    const juce::AudioIODevice* lostDevice = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AudioSetupKeeper)
};
