#include "kelvjuce/XmlHelpers.h"

#include "kelvjuce/ValueText.h"

namespace kelvjuce::xml
{

namespace
{
    /** The index of the attribute of that name, ignoring case, or -1. */
    int findAttribute (const juce::XmlElement& element, juce::StringRef name)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (element.getAttributeName (i).equalsIgnoreCase (name))
                return i;

        return -1;
    }
}

bool hasTag (const juce::XmlElement& element, juce::StringRef tagName)
{
    return element.getTagName().equalsIgnoreCase (tagName);
}

bool hasAttribute (const juce::XmlElement& element, juce::StringRef name)
{
    return findAttribute (element, name) >= 0;
}

juce::String getText (const juce::XmlElement& element, juce::StringRef name)
{
    const auto index = findAttribute (element, name);
    return index >= 0 ? element.getAttributeValue (index) : juce::String();
}

int getInt (const juce::XmlElement& element, juce::StringRef name)
{
    return getText (element, name).getIntValue();
}

double getDouble (const juce::XmlElement& element, juce::StringRef name)
{
    return getText (element, name).getDoubleValue();
}

bool getBool (const juce::XmlElement& element, juce::StringRef name)
{
    const auto text = getText (element, name);
    const auto firstChar = *(text.getCharPointer().findEndOfWhitespace());

    return firstChar == '1' || firstChar == 't' || firstChar == 'T'
        || firstChar == 'y' || firstChar == 'Y';
}

juce::XmlElement* getChild (const juce::XmlElement& element, juce::StringRef tagName)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (hasTag (*child, tagName))
            return child;

    return nullptr;
}

void setDouble (juce::XmlElement& element, const juce::Identifier& name, double value)
{
    element.setAttribute (name, formatSignificant (value));
}

} // namespace kelvjuce::xml
