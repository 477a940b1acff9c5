#include "kelvjuce/XmlHelpers.h"

#include "kelvjuce/ValueText.h"

#include <cstring>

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

bool nestsDeeperThan (const juce::String& text, int maxDepth)
{
    auto p = text.getCharPointer();
    int depth = 0;

    // skips past the first occurrence of the terminator; false when there is none
    auto skipPast = [&p] (const char* terminator)
    {
        const auto found = p.indexOf (juce::CharPointer_ASCII (terminator));

        if (found < 0)
            return false;

        p += found + (int) std::strlen (terminator);
        return true;
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;

        if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
        {
            if (! skipPast ("-->"))
                break;
        }
        else if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
        {
            if (! skipPast ("]]>"))
                break;
        }
        else if (*p == '?' || *p == '!')
        {
            if (! skipPast (">"))
                break;
        }
        else if (*p == '/')
        {
            --depth;

            if (! skipPast (">"))
                break;
        }
        else
        {
            if (++depth > maxDepth)
                return true;

            // to the end of the tag, past quoted attribute values
            juce::juce_wchar quote = 0, previous = 0;

            while (! p.isEmpty())
            {
                const auto c = *p;
                ++p;

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    if (previous == '/')
                        --depth;

                    break;
                }

                previous = c;
            }
        }
    }

    return false;
}

std::unique_ptr<juce::XmlElement> parseOutsideDocument (const juce::String& text, size_t maxBytes, int maxDepth)
{
    if (text.getNumBytesAsUTF8() > maxBytes || nestsDeeperThan (text, maxDepth))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

} // namespace kelvjuce::xml
