/*
 * Presents one entry of the processor's parameter list to the host through JUCE's parameter
 * interface. The object holds just a processor reference and an index and caches no value, so
 * current values, names and texts are fetched on each call; the processor must outlive it.
 */
#include "kelvjuce/HostParameter.h"

#include "kelvjuce/ProAudioProcessor.h"

namespace kelvjuce
{

HostParameter::HostParameter (ProAudioProcessor& owner, int hostIndex)
    : processor (owner), index (hostIndex)
{
}

float HostParameter::getValue() const
{
    return processor.getHostParameterValue (index);
}

void HostParameter::setValue (float newValue)
{
    processor.setParameter (index, newValue);
}

float HostParameter::getDefaultValue() const
{
    return 0.0f;
}

juce::String HostParameter::getName (int maximumStringLength) const
{
    return processor.getHostParameterName (index).substring (0, maximumStringLength);
}

juce::String HostParameter::getLabel() const
{
    return {};
}

juce::String HostParameter::getText (float, int maximumStringLength) const
{
    return processor.getHostParameterText (index).substring (0, maximumStringLength);
}

float HostParameter::getValueForText (const juce::String& text) const
{
    // NaN would pass through jlimit unchanged, so non-finite numbers become 0 first; 1.7 is
    // clamped to 1.
    const auto value = text.getFloatValue();
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}

bool HostParameter::isMetaParameter() const
{
    return processor.isHostParameterMeta (index);
}

} // namespace kelvjuce
