#pragma once

#include "kelvjuce/EngineParameter.h"

namespace kelvjuce
{

/** A parameter whose value is a number in its unit, driving one engine row. */
class EngineContinuousParameter  : public SingleRowParameter<EngineContinuousParameter>
{
public:
    static const juce::String typeName;
    static constexpr int typeId = ParameterType::continuous;

    /** Creates a parameter whose current value is its default; normalised values are not computed. */
    EngineContinuousParameter (const juce::String& name, const juce::String& label, const juce::String& tooltip,
                               const juce::String& group, bool isConstant, int engineIndex,
                               float defaultUserValue, const juce::String& unit);

    bool restoreFromXml (const juce::XmlElement& element, int* errorCode) override;

    bool setFloatValue (int selector, float value, bool force) override;
    bool getFloatValue (int selector, float& result) const override;
    bool getStringValue (int selector, juce::String& result, int position) const override;

private:
    friend class EngineParameter<EngineContinuousParameter>;

    /** Reads a catalogue element "param" of type "engine_continuous". */
    explicit EngineContinuousParameter (const juce::XmlElement& element);
    void writeValues (juce::XmlElement& element) const;

    float currentNormalised = notComputed, currentUser = 0.0f;
    float defaultNormalised = notComputed, defaultUser = 0.0f;
    juce::String unit;
};

} // namespace kelvjuce
