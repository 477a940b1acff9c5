#pragma once

#include "kelvjuce/Parameter.h"

namespace kelvjuce
{

/** A parameter whose value is an index into a list of position labels, driving one engine row.

    Index setters refuse an index outside the list; a normalised value is clamped to 0..1
    and picks the nearest position.
*/
class EngineDiscreteParameter  : public Parameter
{
public:
    static const juce::String typeName;
    static constexpr int typeId = 3;

    /** Creates a parameter whose current index is its default. */
    EngineDiscreteParameter (const juce::String& name, const juce::String& label, const juce::String& tooltip,
                             const juce::String& group, bool isConstant, int engineIndex, int defaultIndex,
                             const juce::StringArray& positionLabels);

    /** Reads a catalogue element "param" of type "engine_discrete" with its "position" children. */
    static std::unique_ptr<EngineDiscreteParameter> fromCatalogXml (const juce::XmlElement& element);

    std::unique_ptr<Parameter> clone() const override;
    int getTypeId() const override                  { return typeId; }
    const juce::String& getTypeName() const override { return typeName; }
    std::unique_ptr<juce::XmlElement> createXml() const override;
    bool restoreFromXml (const juce::XmlElement& element, int* errorCode) override;

    bool setFloatValue (int selector, float value, bool force) override;
    bool setIntValue (int selector, int value, bool force) override;
    bool getFloatValue (int selector, float& result) const override;
    bool getIntValue (int selector, int& result) const override;
    bool getStringValue (int selector, juce::String& result, int position) const override;

private:
    explicit EngineDiscreteParameter (const juce::XmlElement& element);

    bool isValidIndex (int index) const noexcept    { return juce::isPositiveAndBelow (index, positionLabels.size()); }
    bool storeIndex (int& target, int index, bool force);

    int engineIndex = 0;
    int currentIndex = 0, defaultIndex = 0;
    juce::StringArray positionLabels;
};

} // namespace kelvjuce
