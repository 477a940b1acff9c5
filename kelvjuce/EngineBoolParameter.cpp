/*
 * Keeps an on/off parameter as a current and a default state and translates both to booleans,
 * numbers and display texts. The base class's createXml calls writeValues to save the current
 * state, and restoreFromXml checks a preset element before passing its value to setBoolValue. The
 * setters reach the current state alone, so the default stays as constructed. A getter or setter
 * given a selector it does not handle returns false and writes nothing.
 */
#include "kelvjuce/EngineBoolParameter.h"

#include "kelvjuce/XmlHelpers.h"

#include <cmath>

namespace kelvjuce
{

namespace
{
    // The other kinds in this document use the 200s, 400s and 500s, so the number alone tells
    // which kind refused an element.
    enum RestoreError
    {
        wrongTag = 301,
        wrongName = 302,
        missingValue = 303
    };
}

const juce::String EngineBoolParameter::typeName ("engine_bool");

EngineBoolParameter::EngineBoolParameter (const juce::String& nameToUse, const juce::String& labelToUse,
                                          const juce::String& tooltipToUse, const juce::String& groupToUse,
                                          bool isConstant, int engineIndexToUse, bool defaultValueToUse,
                                          const juce::String& offDisplayToUse, const juce::String& onDisplayToUse)
    : SingleRowParameter (nameToUse, labelToUse, tooltipToUse, groupToUse, isConstant, engineIndexToUse),
      currentValue (defaultValueToUse),
      defaultValue (defaultValueToUse),
      offDisplay (offDisplayToUse),
      onDisplay (onDisplayToUse)
{
}

// defaultValue copies currentValue, which must therefore stay declared before it in the header,
// since members are initialised in declaration order.
EngineBoolParameter::EngineBoolParameter (const juce::XmlElement& e)
    : SingleRowParameter (e),
      currentValue (xml::getBool (e, "default")),
      defaultValue (currentValue),
      offDisplay (xml::getText (e, "off_display")),
      onDisplay (xml::getText (e, "on_display"))
{
}

void EngineBoolParameter::writeValues (juce::XmlElement& element) const
{
    element.setAttribute ("user_value", currentValue ? 1 : 0);
}

bool EngineBoolParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    if (! checkValueElement (element, errorCode, wrongTag, wrongName, missingValue))
        return false;

    // With force false, mayChange may still turn the value down; the result is not looked at, so
    // the restore counts as done either way.
    setBoolValue (BoolSelector::current, xml::getBool (element, "user_value"), false);
    return true;
}

bool EngineBoolParameter::setBoolValue (int selector, bool value, bool force)
{
    if (selector != BoolSelector::current || ! mayChange (force))
        return false;

    currentValue = value;
    return true;
}

bool EngineBoolParameter::setFloatValue (int selector, float value, bool force)
{
    // NaN is refused here because it would fail the comparison below and switch the parameter off.
    if (selector != FloatSelector::currentNormalised || std::isnan (value) || ! mayChange (force))
        return false;

    // Exactly 0.5 counts as on, 0.49 as off; numbers outside 0..1 need no clamping.
    currentValue = value >= 0.5f;
    return true;
}

bool EngineBoolParameter::getBoolValue (int selector, bool& result) const
{
    switch (selector)
    {
        case BoolSelector::current:       result = currentValue; return true;
        case BoolSelector::defaultValue:  result = defaultValue; return true;
        default:                          return false;
    }
}

bool EngineBoolParameter::getFloatValue (int selector, float& result) const
{
    switch (selector)
    {
        case FloatSelector::currentNormalised:  result = currentValue ? 1.0f : 0.0f; return true;
        case FloatSelector::defaultNormalised:  result = defaultValue ? 1.0f : 0.0f; return true;
        default:                                return false;
    }
}

bool EngineBoolParameter::getStringValue (int selector, juce::String& result, int) const
{
    switch (selector)
    {
        case StringSelector::textWithUnit:  result = currentValue ? onDisplay : offDisplay; return true;
        case StringSelector::offDisplay:    result = offDisplay; return true;
        case StringSelector::onDisplay:     result = onDisplay; return true;
        default:                            return false;
    }
}

} // namespace kelvjuce
