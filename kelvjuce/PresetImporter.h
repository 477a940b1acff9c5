#pragma once

#include <juce_core/juce_core.h>

namespace kelvjuce
{

/** Converts a preset of an older form into a preset record of the store. */
class PresetImporter
{
public:
    virtual ~PresetImporter() = default;

    /** Message thread: a new preset record made from the source, or null when it cannot be converted. */
    virtual std::unique_ptr<juce::XmlElement> importPreset (const juce::XmlElement& source,
                                                            const juce::String& name,
                                                            int flag) = 0;
};

} // namespace kelvjuce
