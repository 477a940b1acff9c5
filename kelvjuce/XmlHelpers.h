#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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

    /** The attribute read strictly as a decimal integer: an optional sign and digits, blanks
        around them allowed. Empty when missing, malformed ("1e2", "5abc", "") or outside
        the 64-bit range; callers check their own range. */
    std::optional<juce::int64> readInteger (const juce::XmlElement& element, juce::StringRef name);

    /** The attribute read strictly as a finite decimal number (sign, digits, one point,
        exponent; blanks around allowed, whatever the C locale). Empty when missing,
        malformed ("abc", "", "NaN", "1.5x") or beyond the range of a double. */
    std::optional<double> readNumber (const juce::XmlElement& element, juce::StringRef name);

    /** True when the attribute's first non-blank character is "1", "t", "T", "y" or "Y". */
    bool getBool (const juce::XmlElement& element, juce::StringRef name);

    /** True when two of the element's attributes have the same name, ignoring case (only a
        parser makes such an element; JUCE's look-ups would see the first alone), or when it
        has more attributes than an element from outside may have (attributesPerElementLimit,
        XmlGuard.h). Takes time in proportion to the number of attributes. */
    bool hasUnreadableAttributes (const juce::XmlElement& element);

    /** The first child element whose tag matches, ignoring case, or nullptr. */
    juce::XmlElement* getChild (const juce::XmlElement& element, juce::StringRef tagName);

    /** Sets an attribute to a number written with nine significant digits. */
    void setDouble (juce::XmlElement& element, const juce::Identifier& name, double value);
}

} // namespace kelvjuce
