#include "app/AudioFilterStreamingDeviceManager.h"

AudioFilterStreamingDeviceManager::AudioFilterStreamingDeviceManager() = default;

AudioFilterStreamingDeviceManager::~AudioFilterStreamingDeviceManager()
{
    setFilter (nullptr);
    closeAudioDevice();
}

void AudioFilterStreamingDeviceManager::setFilter (juce::AudioProcessor* filterToStream)
{
    if (filterToStream == nullptr && isStreaming)
    {
        removeMidiInputDeviceCallback ({}, &player);
        removeAudioCallback (&player);
        isStreaming = false;
    }

    player.setProcessor (filterToStream);

    if (filterToStream != nullptr && ! isStreaming)
    {
        addAudioCallback (&player);
        addMidiInputDeviceCallback ({}, &player);     // an empty identifier: every enabled input
        isStreaming = true;
    }
}
