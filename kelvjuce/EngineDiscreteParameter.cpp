/*
 * Keeps a choice from a list of labels as a current and a default index, and offers it as index,
 * normalised value or text. Both setters turn their input into an index and end in storeIndex, the
 * one place that checks the list range and permission to change. Normalised values are not stored
 * but worked out from the index and the list size on each read, so the two forms cannot drift
 * apart. Presets hold the current index, which restoreFromXml checks before using setIntValue.
 */
#include "kelvjuce/EngineDiscreteParameter.h"

#include "kelvjuce/XmlHelpers.h"

#include <limits>

#include <cmath>

namespace kelvjuce
{

namespace
{
    enum RestoreError
    {
        wrongTag = 501,
        wrongName = 502,
        missingValue = 503,
        indexOutOfRange = 504
    };
}

const juce::String EngineDiscreteParameter::typeName ("engine_discrete");

EngineDiscreteParameter::EngineDiscreteParameter (const juce::String& nameToUse, const juce::String& labelToUse,
                                                  const juce::String& tooltipToUse, const juce::String& groupToUse,
                                                  bool isConstant, int engineIndexToUse, int defaultIndexToUse,
                                                  const juce::StringArray& positionLabelsToUse)
    : SingleRowParameter (nameToUse, labelToUse, tooltipToUse, groupToUse, isConstant, engineIndexToUse),
      currentIndex (defaultIndexToUse),
      defaultIndex (defaultIndexToUse),
      positionLabels (positionLabelsToUse)
{
}

// defaultIndex copies currentIndex, so currentIndex must stay declared first. The index is taken
// as read, without a check against the labels.
EngineDiscreteParameter::EngineDiscreteParameter (const juce::XmlElement& e)
    : SingleRowParameter (e),
      currentIndex (xml::getInt (e, "default")),
      defaultIndex (currentIndex),
      positionLabels (readPositionLabels (e))
{
}

void EngineDiscreteParameter::writeValues (juce::XmlElement& element) const
{
    element.setAttribute ("user_value", currentIndex);
}

bool EngineDiscreteParameter::restoreFromXml (const juce::XmlElement& element, int* errorCode)
{
    if (! checkValueElement (element, errorCode, wrongTag, wrongName, missingValue))
        return false;

    // Read in 64 bits, so 4294967296 is not taken for 0.
    const auto index = xml::readInteger (element, "user_value");

    // The order matters: both 64-bit limits are tested before the cast, since -4294967295 could
    // otherwise turn into 1 and pass as valid. The list check comes last; with three labels, 2 is
    // accepted and 3 fails with 504.
    if (! index.has_value() || *index < 0 || *index > std::numeric_limits<int>::max() || ! isValidIndex ((int) *index))
        return fail (errorCode, indexOutOfRange);

    setIntValue (IntSelector::currentIndex, (int) *index, false);
    return true;
}

// Tests everything before assigning, so a refused call leaves target as it was. With an empty
// label list no index is valid and every call is refused.
bool EngineDiscreteParameter::storeIndex (int& target, int index, bool force)
{
    if (! isValidIndex (index) || ! mayChange (force))
        return false;

    target = index;
    return true;
}

bool EngineDiscreteParameter::setFloatValue (int selector, float value, bool force)
{
    // Infinity is refused for the normalised selectors too, although a finite value beyond 0..1 is
    // clamped.
    if (! std::isfinite (value))
        return false;

    const auto numPositions = positionLabels.size();
    const auto fromNormal = [numPositions] (float v) { return normalToPosition (juce::jlimit (0.0f, 1.0f, v), numPositions); };
    // The bound keeps the cast within int, where a larger float would be undefined behaviour; -1
    // stands for such values because storeIndex refuses it. The cast drops the fraction: 2.7 gives
    // 2, and -0.5 gives 0, which is accepted if the list has labels.
    const auto fromNumber = [] (float v) { return std::abs (v) < 2.0e9f ? (int) v : -1; };

    switch (selector)
    {
        case FloatSelector::currentNormalised:  return storeIndex (currentIndex, fromNormal (value), force);
        case FloatSelector::currentUser:        return storeIndex (currentIndex, fromNumber (value), force);
        case FloatSelector::defaultNormalised:  return storeIndex (defaultIndex, fromNormal (value), force);
        case FloatSelector::defaultUser:        return storeIndex (defaultIndex, fromNumber (value), force);
        default:                                return false;
    }
}

bool EngineDiscreteParameter::setIntValue (int selector, int value, bool force)
{
    switch (selector)
    {
        case IntSelector::currentIndex:  return storeIndex (currentIndex, value, force);
        case IntSelector::defaultIndex:  return storeIndex (defaultIndex, value, force);
        default:                         return false;
    }
}

bool EngineDiscreteParameter::getFloatValue (int selector, float& result) const
{
    const auto numPositions = positionLabels.size();

    switch (selector)
    {
        case FloatSelector::currentNormalised:  result = positionToNormal (currentIndex, numPositions); return true;
        case FloatSelector::currentUser:        result = (float) currentIndex; return true;
        case FloatSelector::defaultNormalised:  result = positionToNormal (defaultIndex, numPositions); return true;
        case FloatSelector::defaultUser:        result = (float) defaultIndex; return true;
        default:                                return false;
    }
}

bool EngineDiscreteParameter::getIntValue (int selector, int& result) const
{
    switch (selector)
    {
        case IntSelector::numPositions:  result = positionLabels.size(); return true;
        case IntSelector::currentIndex:  result = currentIndex; return true;
        case IntSelector::defaultIndex:  result = defaultIndex; return true;
        // The base class answers for the engine row; without this call the override would hide
        // IntSelector::engineIndex.
        default:                         return SingleRowParameter::getIntValue (selector, result);
    }
}

bool EngineDiscreteParameter::getStringValue (int selector, juce::String& result, int position) const
{
    switch (selector)
    {
        case StringSelector::textWithUnit:   result = positionLabels[currentIndex]; return true;
        // juce::StringArray returns an empty string for an index outside the list, so a bad
        // position gives empty text and true, not false. Only this selector uses position.
        case StringSelector::positionLabel:  result = positionLabels[position]; return true;
        default:                             return false;
    }
}

} // namespace kelvjuce
