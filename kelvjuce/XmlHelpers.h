#pragma once

#include <juce_core/juce_core.h>

namespace kelvjuce
{

/** XML look-ups that match tag and attribute names ignoring case.

    Attribute values are returned as they stand; a missing attribute reads as the
    empty text, 0 or false. Numbers are written with nine significant digits.
*/
namespace xml
{
    /** True when the element's tag name equals the given name, ignoring case. */
    bool hasTag (const juce::XmlElement& element, juce::StringRef tagName);

    /** True when the element has an attribute of that name, ignoring case. */
    bool hasAttribute (const juce::XmlElement& element, juce::StringRef name);

    /** The attribute's value, or the empty text when it is missing. */
    juce::String getText (const juce::XmlElement& element, juce::StringRef name);

    /** The attribute read as an integer (JUCE's rule: leading digits), or 0 when missing. */
    int getInt (const juce::XmlElement& element, juce::StringRef name);

    /** The attribute read as a number, or 0 when missing. */
    double getDouble (const juce::XmlElement& element, juce::StringRef name);

    /** True when the attribute's first non-blank character is "1", "t", "T", "y" or "Y". */
    bool getBool (const juce::XmlElement& element, juce::StringRef name);

    /** The first child element whose tag matches, ignoring case, or nullptr. */
    juce::XmlElement* getChild (const juce::XmlElement& element, juce::StringRef tagName);

    /** Sets an attribute to a number written with nine significant digits. */
    void setDouble (juce::XmlElement& element, const juce::Identifier& name, double value);

    /** True when elements in the text nest deeper than maxDepth (a scan of the markup that
        neither builds nor recurses, so any text can be checked before it is parsed). */
    bool nestsDeeperThan (const juce::String& text, int maxDepth);

    /** The document element of text from outside (a file, the clipboard), or null for text
        longer than maxBytes in UTF-8, nesting deeper than maxDepth, or that does not parse.
        The parser gets no input source, so no external entity or DTD is ever read. */
    std::unique_ptr<juce::XmlElement> parseOutsideDocument (const juce::String& text, size_t maxBytes, int maxDepth);
}

} // namespace kelvjuce
