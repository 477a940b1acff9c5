#pragma once

#include "kelvjuce/Parameter.h"

namespace kelvjuce
{

/** A parameter whose value is a number in its unit, driving one engine row. */
class EngineContinuousParameter  : public Parameter
{
public:
    static const juce::String typeName;
    static constexpr int typeId = 1;

    /** Creates a parameter whose current value is its default; normalised values are not computed. */
    EngineContinuousParameter (const juce::String& name, const juce::String& label, const juce::String& tooltip,
                               const juce::String& group, bool isConstant, int engineIndex,
                               float defaultUserValue, const juce::String& unit);

    /** Reads a catalogue element "param" of type "engine_continuous". */
    static std::unique_ptr<EngineContinuousParameter> fromCatalogXml (const juce::XmlElement& element);

    std::unique_ptr<Parameter> clone() const override;
    int getTypeId() const override                  { return typeId; }
    const juce::String& getTypeName() const override { return typeName; }
    std::unique_ptr<juce::XmlElement> createXml() const override;
    bool restoreFromXml (const juce::XmlElement& element, int* errorCode) override;

    bool setFloatValue (int selector, float value, bool force) override;
    bool getFloatValue (int selector, float& result) const override;
    bool getIntValue (int selector, int& result) const override;
    bool getStringValue (int selector, juce::String& result, int position) const override;

private:
    explicit EngineContinuousParameter (const juce::XmlElement& element);

    int engineIndex = 0;
    float currentNormalised = notComputed, currentUser = 0.0f;
    float defaultNormalised = notComputed, defaultUser = 0.0f;
    juce::String unit;
};

} // namespace kelvjuce
