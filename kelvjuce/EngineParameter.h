#pragma once

#include "kelvjuce/Parameter.h"
#include "kelvjuce/XmlHelpers.h"

namespace kelvjuce
{

/** What every parameter kind that drives engine rows shares: its catalogue constructor,
    copying, its type, and the preset element around its own values.

    Derived gives typeId, typeName, a constructor from a catalogue element (it may be
    private: this class is a friend) and writeValues, which adds its current values to the
    preset element that createXml has started.
*/
template <typename Derived>
class EngineParameter  : public Parameter
{
public:
    /** Reads a catalogue element "param" of Derived's type. */
    static std::unique_ptr<Derived> fromCatalogXml (const juce::XmlElement& element)
    {
        return std::unique_ptr<Derived> (new Derived (element));
    }

    std::unique_ptr<Parameter> clone() const override
    {
        return std::unique_ptr<Parameter> (new Derived (derived()));
    }

    int getTypeId() const override                   { return Derived::typeId; }
    const juce::String& getTypeName() const override { return Derived::typeName; }

    std::unique_ptr<juce::XmlElement> createXml() const override
    {
        auto element = createElement();
        derived().writeValues (*element);
        return element;
    }

protected:
    using Parameter::Parameter;

private:
    const Derived& derived() const noexcept          { return static_cast<const Derived&> (*this); }
};

//==============================================================================
/** An engine parameter kind that drives one engine row, given in the catalogue as
    "engine_index" and answered for IntSelector::engineIndex.
*/
template <typename Derived>
class SingleRowParameter  : public EngineParameter<Derived>
{
public:
    bool getIntValue (int selector, int& result) const override
    {
        if (selector != IntSelector::engineIndex)
            return false;

        result = engineIndex;
        return true;
    }

protected:
    SingleRowParameter (const juce::String& nameToUse, const juce::String& labelToUse, const juce::String& tooltipToUse,
                        const juce::String& groupToUse, bool isConstant, int engineIndexToUse)
        : EngineParameter<Derived> (nameToUse, labelToUse, tooltipToUse, groupToUse, isConstant),
          engineIndex (engineIndexToUse)
    {
    }

    /** Reads the common texts and "engine_index" of a catalogue element. */
    explicit SingleRowParameter (const juce::XmlElement& catalogElement)
        : EngineParameter<Derived> (catalogElement),
          engineIndex (xml::getInt (catalogElement, "engine_index"))
    {
    }

private:
    int engineIndex = 0;
};

} // namespace kelvjuce
