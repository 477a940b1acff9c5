/*
 * Holds what the parameter kinds share: construction from the catalogue, refusal of selectors a
 * kind does not handle, checks on preset elements and the mapping between positions and normalised
 * values. The catalogue's type name picks the concrete class, and the result is tried out against
 * its own preset XML before it is handed over. The check helpers return false through one function
 * that also stores the caller's error code, so a kind can stop at the first failed check.
 */
#include "kelvjuce/Parameter.h"

#include "kelvjuce/EngineBoolParameter.h"
#include "kelvjuce/EngineContinuousParameter.h"
#include "kelvjuce/EngineDiscreteParameter.h"
#include "kelvjuce/EngineSyncableParameter.h"
#include "kelvjuce/XmlHelpers.h"

#include <cmath>

namespace kelvjuce
{

Parameter::Parameter (const juce::String& nameToUse, const juce::String& labelToUse,
                      const juce::String& tooltipToUse, const juce::String& groupToUse, bool isConstant)
    : name (nameToUse), label (labelToUse), tooltip (tooltipToUse), group (groupToUse), constant (isConstant)
{
}

Parameter::Parameter (const juce::XmlElement& e)
    : Parameter (xml::getText (e, "name"), xml::getText (e, "label"), xml::getText (e, "tooltip"),
                 xml::getText (e, "group"), xml::getBool (e, "constant"))
{
}

// These defaults refuse every selector and leave the out-arguments untouched, so a kind overrides
// just the accessors it supports.
bool Parameter::setStringValue (int, const juce::String&, bool)     { return false; }
bool Parameter::setBoolValue (int, bool, bool)                      { return false; }
bool Parameter::setFloatValue (int, float, bool)                    { return false; }
bool Parameter::setIntValue (int, int, bool)                        { return false; }
bool Parameter::getStringValue (int, juce::String&, int) const      { return false; }
bool Parameter::getBoolValue (int, bool&) const                     { return false; }
bool Parameter::getFloatValue (int, float&) const                   { return false; }
bool Parameter::getIntValue (int, int&) const                       { return false; }

namespace
{
    // A new kind needs its own line here, or its catalogue entries end as nullptr like an unknown
    // type.
    std::unique_ptr<Parameter> parameterOfType (const juce::XmlElement& element)
    {
        const auto type = xml::getText (element, "type");

        if (type == EngineContinuousParameter::typeName)  return EngineContinuousParameter::fromCatalogXml (element);
        if (type == EngineBoolParameter::typeName)        return EngineBoolParameter::fromCatalogXml (element);
        if (type == EngineDiscreteParameter::typeName)    return EngineDiscreteParameter::fromCatalogXml (element);
        if (type == EngineSyncableParameter::typeName)    return EngineSyncableParameter::fromCatalogXml (element);

        return nullptr;
    }
}

// The trial restore runs on a clone, so the parameter returned keeps the state its catalogue
// element gave it.
std::unique_ptr<Parameter> Parameter::fromCatalogXml (const juce::XmlElement& element)
{
    auto parameter = parameterOfType (element);

    // A default that its own preset XML cannot restore (a discrete default that is none of
    // the positions, a default that is not a finite number) would make every preset that
    // holds the parameter unreadable: such an entry is refused like an unknown type.
    if (parameter != nullptr && ! parameter->clone()->restoreFromXml (*parameter->createXml(), nullptr))
        return nullptr;

    return parameter;
}

bool Parameter::checkElement (const juce::XmlElement& element, int* errorCode,
                              int wrongTagCode, int wrongNameCode) const
{
    if (! xml::hasTag (element, "parameter"))
        return fail (errorCode, wrongTagCode);

    // The comparison is case-sensitive, so a preset name that differs only in case is refused.
    if (xml::getText (element, "name") != name)
        return fail (errorCode, wrongNameCode);

    return true;
}

bool Parameter::checkValueElement (const juce::XmlElement& element, int* errorCode,
                                   int wrongTagCode, int wrongNameCode, int missingValueCode) const
{
    if (! checkElement (element, errorCode, wrongTagCode, wrongNameCode))
        return false;

    // fail returns false, so the right-hand side both stores the code and makes the result false.
    // When the attribute exists, errorCode is not written.
    return xml::hasAttribute (element, "user_value") || fail (errorCode, missingValueCode);
}

std::unique_ptr<juce::XmlElement> Parameter::createElement() const
{
    auto element = std::make_unique<juce::XmlElement> ("parameter");
    element->setAttribute ("name", name);
    return element;
}

std::optional<float> Parameter::readFiniteFloat (const juce::XmlElement& element, const char* attribute)
{
    const auto number = xml::readNumber (element, attribute);

    if (! number.has_value())
        return {};

    // Finiteness is tested after the narrowing, because a number such as 1e300 is finite as a
    // double but too large for a float.
    const auto value = (float) *number;
    return std::isfinite (value) ? std::optional<float> (value) : std::nullopt;
}

bool Parameter::fail (int* errorCode, int code)
{
    if (errorCode != nullptr)
        *errorCode = code;

    return false;
}

// Rounds to the nearest position: with 4 labels, 0.4 gives 1.2 + 0.5 = 1.7, truncated to 1, and
// 0.5 gives exactly 2. The input is not clamped, so notComputed must not be passed: -1 would give
// -2.
int Parameter::normalToPosition (float normalised, int numPositions) noexcept
{
    if (numPositions <= 1)
        return 0;

    return (int) ((float) (numPositions - 1) * normalised + 0.5f);
}

float Parameter::positionToNormal (int index, int numPositions) noexcept
{
    // A single position has no range to divide by, so it sits in the middle; normalToPosition maps
    // it back to 0. With 5 labels, index 2 gives 2 / 4 = 0.5.
    if (numPositions <= 1)
        return 0.5f;

    return (float) index / (float) (numPositions - 1);
}

juce::StringArray Parameter::readPositionLabels (const juce::XmlElement& catalogElement)
{
    juce::StringArray labels;

    // The order of the children fixes each label's position index; children with other tags are
    // skipped and take up no index.
    for (auto* child = catalogElement.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (xml::hasTag (*child, "position"))
            labels.add (xml::getText (*child, "label"));

    return labels;
}

} // namespace kelvjuce
