#include "app/AudioSetupKeeper.h"

namespace
{
    // The device names of JUCE's stored set-up ("audioDeviceName" names both, in older files).
    juce::String storedOutputName (const juce::XmlElement& setup)
    {
        const auto both = setup.getStringAttribute ("audioDeviceName");
        return both.isNotEmpty() ? both : setup.getStringAttribute ("audioOutputDeviceName");
    }

    juce::String storedInputName (const juce::XmlElement& setup)
    {
        const auto both = setup.getStringAttribute ("audioDeviceName");
        return both.isNotEmpty() ? both : setup.getStringAttribute ("audioInputDeviceName");
    }

    constexpr int numChannelsNeeded = 2;
}

AudioSetupKeeper::AudioSetupKeeper (juce::AudioDeviceManager& deviceManager,
                                    std::unique_ptr<juce::XmlElement> storedSetup,
                                    DeviceStateCallback onDeviceStateChange)
    : manager (deviceManager),
      pendingSetup (std::move (storedSetup)),
      deviceStateCallback (std::move (onDeviceStateChange))
{
    // A set-up that names no device leaves the choice to JUCE: nothing to wait for.
    if (pendingSetup != nullptr
         && (! pendingSetup->hasTagName ("DEVICESETUP")
              || (storedOutputName (*pendingSetup).isEmpty() && storedInputName (*pendingSetup).isEmpty())
              || isPendingSetupOpen()))
        pendingSetup = nullptr;

    lookForDevice();

    manager.addChangeListener (this);
    changeListenerCallback (&manager);
}

AudioSetupKeeper::~AudioSetupKeeper()
{
    manager.removeChangeListener (this);
}

std::unique_ptr<juce::XmlElement> AudioSetupKeeper::createStateXml() const
{
    if (pendingSetup != nullptr)
        return std::make_unique<juce::XmlElement> (*pendingSetup);

    return manager.createStateXml();
}

bool AudioSetupKeeper::isDeviceOpen() const noexcept
{
    const auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device != lostDevice;
}

void AudioSetupKeeper::forget()
{
    stopTimer();
    pendingSetup = nullptr;
    folderWatch = nullptr;
}

bool AudioSetupKeeper::isPendingSetupOpen() const
{
    const auto* device = manager.getCurrentAudioDevice();

    if (pendingSetup == nullptr || device == nullptr || device == lostDevice
         || device->getTypeName() != pendingSetup->getStringAttribute ("deviceType"))
        return false;

    const auto current = manager.getAudioDeviceSetup();
    const auto output = storedOutputName (*pendingSetup);
    const auto input = storedInputName (*pendingSetup);

    return (output.isEmpty() || output == current.outputDeviceName)
        && (input.isEmpty() || input == current.inputDeviceName);
}

bool AudioSetupKeeper::isPendingDeviceAvailable() const
{
    const auto typeName = pendingSetup->getStringAttribute ("deviceType");

    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != typeName)
            continue;

        // JUCE opens only devices its last scan found.
        type->scanForDevices();
        const auto output = storedOutputName (*pendingSetup);
        const auto input = storedInputName (*pendingSetup);

        return (output.isEmpty() || type->getDeviceNames (false).contains (output))
            && (input.isEmpty() || type->getDeviceNames (true).contains (input));
    }

    return false;
}

void AudioSetupKeeper::lookForDevice()
{
    if (pendingSetup == nullptr)
        return;

    if (folderWatch == nullptr)
        folderWatch = std::make_unique<AudioDeviceFolderWatch> (AudioDeviceFolderWatch::audioDeviceFolders(),
                                                                [this] { lookForDevice(); });

    lookingSinceMs = juce::Time::getMillisecondCounter();
    lookIntervalMs = firstLookMs;
    startTimer (lookIntervalMs);
}

bool AudioSetupKeeper::shouldGoOnLooking() const
{
    if (pendingSetup == nullptr)
        return false;

    const auto lookingForMs = juce::Time::getMillisecondCounter() - lookingSinceMs;

    if (folderWatch == nullptr || ! folderWatch->isWatching() || lookingForMs < (juce::uint32) lookAfterChangeMs)
        return true;

    return pendingSetup->getStringAttribute ("deviceType") == "JACK" && AudioDeviceFolderWatch::jackServerSocketExists();
}

void AudioSetupKeeper::timerCallback()
{
    if (! shouldGoOnLooking())
    {
        stopTimer();
    }
    else if (lookIntervalMs < retryIntervalMs)
    {
        lookIntervalMs = juce::jmin (2 * lookIntervalMs, retryIntervalMs);
        startTimer (lookIntervalMs);
    }

    // Open already, however it came to be (JACK's late answer completes a choice by itself).
    if (isPendingSetupOpen())
    {
        forget();
        return;
    }

    if (pendingSetup == nullptr || ! isPendingDeviceAvailable())
        return;

    if (lostDevice != nullptr && manager.getCurrentAudioDevice() == lostDevice)
        manager.closeAudioDevice();

    lostDevice = nullptr;

    // No fallback this time: when it still fails, the current device stays and the wait goes on.
    const auto setup = std::make_unique<juce::XmlElement> (*pendingSetup);
    manager.initialise (numChannelsNeeded, numChannelsNeeded, setup.get(), false, {}, nullptr);

    if (isPendingSetupOpen())
        forget();
}

void AudioSetupKeeper::keepLostDeviceSetup()
{
    // A set-up still waiting for its device stays the one kept.
    if (pendingSetup == nullptr)
        pendingSetup = manager.createStateXml();

    // A device JUCE chose by default has no state of its own: keep what it was.
    if (pendingSetup == nullptr)
    {
        const auto* device = manager.getCurrentAudioDevice();
        const auto setup = manager.getAudioDeviceSetup();
        pendingSetup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        pendingSetup->setAttribute ("deviceType", device->getTypeName());
        pendingSetup->setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
        pendingSetup->setAttribute ("audioInputDeviceName", setup.inputDeviceName);
        pendingSetup->setAttribute ("audioDeviceRate", setup.sampleRate);
        pendingSetup->setAttribute ("audioDeviceBufferSize", setup.bufferSize);
    }

    // The lost device is closed only when its device is back, right before the new one
    // opens: a JACK client of a server that went away is closed before the next is opened.
    lostDevice = manager.getCurrentAudioDevice();
    lookForDevice();
}

void AudioSetupKeeper::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* device = manager.getCurrentAudioDevice();

    // Every change the program makes leaves its device playing by the time this message
    // comes; one that played and stopped on its own has lost its server or hardware.
    if (device != nullptr && device == playingDevice && ! device->isPlaying())
        keepLostDeviceSetup();

    if (device != lostDevice)
        lostDevice = nullptr;

    playingDevice = device != nullptr && device->isPlaying() ? device : nullptr;

    if (deviceStateCallback != nullptr)
        deviceStateCallback (isDeviceOpen());
}
