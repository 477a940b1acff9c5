#include "app/AudioFilterStreamingDeviceManager.h"

#include "app/JackDeviceType.h"
#include "app/RoutedDeviceType.h"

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
        // (once removed, the MIDI thread is out of the player: the manager calls it under its MIDI lock)
        removeMidiInputDeviceCallback ({}, &player);
        isStreaming = false;
    }

    if (! player.setProcessor (filterToStream))
        closeAudioDevice();

    if (filterToStream != nullptr && ! isStreaming)
    {
        addMidiInputDeviceCallback ({}, &player);     // an empty identifier: every enabled input
        isStreaming = true;
    }
}

void AudioFilterStreamingDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    // JUCE's own JACK type (which has not touched the library yet) gives way to the program's, in its place.
    auto jackAt = types.size();

    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == JackDeviceType::jackTypeName)
            jackAt = i;

    types.remove (jackAt);
    auto* jack = new JackDeviceType();
    jack->onDevicesCameLate = [this] { completeChoiceOfType (JackDeviceType::jackTypeName); };
    types.insert (jackAt, jack);

    // every type's devices play through the route
    for (int i = 0; i < types.size(); ++i)
    {
        std::unique_ptr<juce::AudioIODeviceType> type (types.getUnchecked (i));
        types.set (i, new RoutedDeviceType (std::move (type), route), false);
    }
}

void AudioFilterStreamingDeviceManager::completeChoiceOfType (const juce::String& typeName)
{
    // Only a choice that found nothing: a set-up that names its devices is the keeper's to
    // open again, and an open device stays.
    auto setup = getAudioDeviceSetup();

    if (getCurrentAudioDevice() != nullptr || getCurrentAudioDeviceType() != typeName
         || setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty())
        return;

    auto* type = getCurrentDeviceTypeObject();

    if (type == nullptr)
        return;

    // JUCE's choice when the type is picked: each side's default device.
    const auto outputs = type->getDeviceNames (false);
    const auto inputs = type->getDeviceNames (true);
    setup.outputDeviceName = outputs[type->getDefaultDeviceIndex (false)];
    setup.inputDeviceName = inputs[type->getDefaultDeviceIndex (true)];
    setAudioDeviceSetup (setup, true);
}
