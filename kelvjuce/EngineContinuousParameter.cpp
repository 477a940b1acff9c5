/*
 * Keeps a numeric parameter as two separate forms, a normalised value and a user value in its
 * unit, each with a current and a default. No method here converts one form to the other, so a
 * caller that changes one must set the other as well if they are to agree. Presets carry the
 * current user value only: writeValues stores it, and restoreFromXml checks it and passes it to
 * setFloatValue.
 */
#include "kelvjuce/EngineContinuousParameter.h"

#include "kelvjuce/ValueText.h"
#include "kelvjuce/XmlHelpers.h"

#include <cmath>

namespace kelvjuce
{

namespace
{
    enum RestoreError
    {
        wrongTag = 201,
        wrongName = 202,
        missingValue = 203,
        notFinite = 204         // also a text that is not a number
    };
}

const juce::String EngineContinuousParameter::typeName ("engine_continuous");

EngineContinuousParameter::EngineContinuousParameter (const juce::String& nameToUse, const juce::String& labelToUse,
                                                      const juce::String& tooltipToUse, const juce::String& groupToUse,
                                                      bool isConstant, int engineIndexToUse,
                                                      float defaultUserValue, const juce::String& unitToUse)
    : SingleRowParameter (nameToUse, labelToUse, tooltipToUse, groupToUse, isConstant, engineIndexToUse),
      currentUser (defaultUserValue),
      defaultUser (defaultUserValue),
      unit (unitToUse)
{
}

// The default is read once and copied, which relies on currentUser being declared before
// defaultUser. Both normalised values keep their initial notComputed.
EngineContinuousParameter::EngineContinuousParameter (const juce::XmlElement& e)
    : SingleRowParameter (e),
      currentUser ((float) xml::getDouble (e, "default")),
      defaultUser (currentUser),
      unit (xml::getText (e, "unit"))
{
}

void EngineContinuousParameter::writeValues (juce::XmlElement& element) const
{
    xml::setDouble (element, "user_value", (double) currentUser);
}

bool EngineContinuousParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    if (! checkValueElement (element, errorCode, wrongTag, wrongName, missingValue))
        return false;

    const auto value = readFiniteFloat (element, "user_value");

    // The attribute is known to be present by now, so an empty result means its text is no finite
    // number, and nothing has been changed yet.
    if (! value.has_value())
        return fail (errorCode, notFinite);

    // Only the user value is replaced; currentNormalised keeps what it held before the restore.
    setFloatValue (FloatSelector::currentUser, *value, false);
    return true;
}

bool EngineContinuousParameter::setFloatValue (int selector, float value, bool force)
{
    // The finite check comes before the clamp because NaN passes through juce::jlimit unchanged,
    // both of its comparisons being false. Infinity is refused, not clamped to 1.
    if (! std::isfinite (value) || ! mayChange (force))
        return false;

    switch (selector)
    {
        // Normalised values are clamped, user values are stored as given: 1.5 becomes 1.0 here but
        // stays 1.5 as currentUser.
        case FloatSelector::currentNormalised:  currentNormalised = juce::jlimit (0.0f, 1.0f, value); return true;
        case FloatSelector::currentUser:        currentUser = value; return true;
        case FloatSelector::defaultNormalised:  defaultNormalised = juce::jlimit (0.0f, 1.0f, value); return true;
        case FloatSelector::defaultUser:        defaultUser = value; return true;
        default:                                return false;
    }
}

bool EngineContinuousParameter::getFloatValue (int selector, float& result) const
{
    switch (selector)
    {
        // Until a normalised value has been set this yields notComputed and still returns true, so
        // callers have to test for it.
        case FloatSelector::currentNormalised:  result = currentNormalised; return true;
        case FloatSelector::currentUser:        result = currentUser; return true;
        case FloatSelector::defaultNormalised:  result = defaultNormalised; return true;
        case FloatSelector::defaultUser:        result = defaultUser; return true;
        default:                                return false;
    }
}

bool EngineContinuousParameter::getStringValue (int selector, juce::String& result, int) const
{
    switch (selector)
    {
        case StringSelector::textWithUnit:     result = formatParameterText (currentNormalised, currentUser, unit, true); return true;
        case StringSelector::textWithoutUnit:  result = formatParameterText (currentNormalised, currentUser, unit, false); return true;
        case StringSelector::unit:             result = unit; return true;
        default:                               return false;
    }
}

} // namespace kelvjuce
