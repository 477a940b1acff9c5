#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelvjuce
{

class ProAudioProcessor;

/**
    One host parameter of a ProAudioProcessor, by index. Reads answer through the
    processor's getHostParameter... operations; setValue goes through the processor's
    parameter hand-off (ProAudioProcessor::setParameter), so it may be called on any thread.
*/
class HostParameter : public juce::AudioProcessorParameter
{
public:
    HostParameter (ProAudioProcessor& owner, int hostIndex);

    float getValue() const override;

    /** Any thread: hands the value to the processor's parameter hand-off. */
    void setValue (float newValue) override;

    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;

    /** The text of the current value (the processor knows no other). */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** A plain number clamped to 0..1. */
    float getValueForText (const juce::String& text) const override;

    bool isMetaParameter() const override;

private:
    ProAudioProcessor& processor;
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParameter)
};

} // namespace kelvjuce
