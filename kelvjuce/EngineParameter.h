#pragma once

#include "kelvjuce/Parameter.h"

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

} // namespace kelvjuce
