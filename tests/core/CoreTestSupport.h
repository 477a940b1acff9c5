#pragma once

#include "tests/support/MessageDelivery.h"
#include "core/Preset.h"
#include "kelvjuce/Catalog.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace coretest
{

/** The shipped catalogue document. */
inline std::unique_ptr<juce::XmlElement> loadCatalogXml()
{
    return juce::parseXML (juce::File (SORVANE_RESOURCES_DIR).getChildFile ("catalog.xml"));
}

/** The shipped catalogue, read once. */
inline const kelvjuce::Catalog& getCatalog()
{
    static const auto catalog = kelvjuce::Catalog::fromXml (*loadCatalogXml());
    return *catalog;
}

/** Collects model-to-view messages as they are delivered on the message thread. */
struct MessageLog final : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override   { messages.add (message); }
    juce::StringArray messages;
};

/** Runs the message loop for a while, delivering what was posted. */
inline void deliverMessages (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    testsupport::deliverPostedMessages();
}

/** Calls the visitor with (slot, parameter name) for every parameter of the sound. */
inline void forEachParameter (const Preset& preset, const std::function<void (int, const juce::String&)>& visit)
{
    for (int slot = 0; slot < numEffectSlots; ++slot)
        for (int i = 0; i < preset.getNumParameters (slot); ++i)
            visit (slot, preset.getParameterName (slot, i));
}

/** The mean square of a channel over a range of frames. */
inline double meanSquare (const juce::AudioBuffer<float>& buffer, int channel, int start, int numFrames)
{
    double sum = 0.0;

    for (int i = start; i < start + numFrames; ++i)
        sum += (double) buffer.getSample (channel, i) * (double) buffer.getSample (channel, i);

    return sum / (double) numFrames;
}

} // namespace coretest
