#include "app/AudioFilterStreamingDeviceManager.h"

#include "app/GuardedJackDeviceType.h"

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
        removeAudioCallback (&finishedOutput);
        isStreaming = false;
    }

    player.setProcessor (filterToStream);

    if (filterToStream != nullptr && ! isStreaming)
    {
        addAudioCallback (&finishedOutput);
        addMidiInputDeviceCallback ({}, &player);     // an empty identifier: every enabled input
        isStreaming = true;
    }
}

void AudioFilterStreamingDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    for (int i = 0; i < types.size(); ++i)
    {
        if (types[i]->getTypeName() == GuardedJackDeviceType::jackTypeName)
        {
            types.insert (i, new GuardedJackDeviceType (std::unique_ptr<juce::AudioIODeviceType> (types.removeAndReturn (i))));
            return;
        }
    }
}
