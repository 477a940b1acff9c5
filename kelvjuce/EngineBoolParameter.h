#pragma once

#include "kelvjuce/EngineParameter.h"

namespace kelvjuce
{

/** An on/off parameter with a display text for each state, driving one engine row. */
class EngineBoolParameter  : public SingleRowParameter<EngineBoolParameter>
{
public:
    static const juce::String typeName;
    static constexpr int typeId = ParameterType::boolean;

    /** Creates a parameter whose current value is its default. */
    EngineBoolParameter (const juce::String& name, const juce::String& label, const juce::String& tooltip,
                         const juce::String& group, bool isConstant, int engineIndex, bool defaultValue,
                         const juce::String& offDisplay, const juce::String& onDisplay);

    bool restoreFromXml (const juce::XmlElement& element, int* errorCode) override;

    bool setBoolValue (int selector, bool value, bool force) override;
    bool setFloatValue (int selector, float value, bool force) override;
    bool getBoolValue (int selector, bool& result) const override;
    bool getFloatValue (int selector, float& result) const override;
    bool getStringValue (int selector, juce::String& result, int position) const override;

private:
    friend class EngineParameter<EngineBoolParameter>;

    /** Reads a catalogue element "param" of type "engine_bool". */
    explicit EngineBoolParameter (const juce::XmlElement& element);
    void writeValues (juce::XmlElement& element) const;

    bool currentValue = false, defaultValue = false;
    juce::String offDisplay, onDisplay;
};

} // namespace kelvjuce
