#pragma once

#include "kelvjuce/EngineParameter.h"

namespace kelvjuce
{

/** A parameter whose value is an index into a list of position labels, driving one engine row.

    Index setters refuse an index outside the list; a normalised value is clamped to 0..1
    and picks the nearest position.
*/
class EngineDiscreteParameter  : public SingleRowParameter<EngineDiscreteParameter>
{
public:
    static const juce::String typeName;
    static constexpr int typeId = ParameterType::discrete;

    /** Creates a parameter whose current index is its default. */
    EngineDiscreteParameter (const juce::String& name, const juce::String& label, const juce::String& tooltip,
                             const juce::String& group, bool isConstant, int engineIndex, int defaultIndex,
                             const juce::StringArray& positionLabels);

    bool restoreFromXml (const juce::XmlElement& element, int* errorCode) override;

    bool setFloatValue (int selector, float value, bool force) override;
    bool setIntValue (int selector, int value, bool force) override;
    bool getFloatValue (int selector, float& result) const override;
    bool getIntValue (int selector, int& result) const override;
    bool getStringValue (int selector, juce::String& result, int position) const override;

private:
    friend class EngineParameter<EngineDiscreteParameter>;

    /** Reads a catalogue element "param" of type "engine_discrete" with its "position" children. */
    explicit EngineDiscreteParameter (const juce::XmlElement& element);
    void writeValues (juce::XmlElement& element) const;

    bool isValidIndex (int index) const noexcept    { return juce::isPositiveAndBelow (index, positionLabels.size()); }
    bool storeIndex (int& target, int index, bool force);

    int currentIndex = 0, defaultIndex = 0;
    juce::StringArray positionLabels;
};

} // namespace kelvjuce
