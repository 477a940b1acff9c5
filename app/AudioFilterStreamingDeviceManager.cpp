#include "app/AudioFilterStreamingDeviceManager.h"

#include "app/JackDeviceType.h"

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

    // JUCE's own JACK type (which has not touched the library yet) gives way to the program's, in its place.
    for (int i = 0; i < types.size(); ++i)
    {
        if (types[i]->getTypeName() == JackDeviceType::jackTypeName)
        {
            types.remove (i);
            types.insert (i, new JackDeviceType());
            return;
        }
    }

    types.add (new JackDeviceType());
}
