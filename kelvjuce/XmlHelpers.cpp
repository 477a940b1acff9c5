/*
 * Finds tags and attributes of JUCE elements ignoring case and turns attribute text into values.
 * The attribute look-ups by name share one search that gives an index or -1. On top of it stand
 * lenient readers, which fall back to an empty text, 0 or false, and strict ones, which walk the
 * trimmed text character by character and give no value unless the whole of it fits. Numbers are
 * written through formatSignificant.
 */
#include "kelvjuce/XmlHelpers.h"

#include "kelvjuce/ValueText.h"
#include "kelvjuce/XmlGuard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kelvjuce::xml
{

namespace
{
    /** The index of the attribute of that name, ignoring case, or -1. JUCE's element walks
        its list of attributes for every index and for their count: this takes time in the
        square of their number, which the guard for outside XML keeps small
        (attributesPerElementLimit). */
    int findAttribute (const juce::XmlElement& element, juce::StringRef name)
    {
        const auto numAttributes = element.getNumAttributes();

        for (int i = 0; i < numAttributes; ++i)
            if (element.getAttributeName (i).equalsIgnoreCase (name))
                return i;

        return -1;
    }

    /** The attribute's text without surrounding blanks, or empty when it is missing. */
    std::optional<juce::String> trimmedText (const juce::XmlElement& element, juce::StringRef name)
    {
        const auto index = findAttribute (element, name);

        // Keeps a missing attribute apart from one with an empty text; the strict readers give no
        // value for either.
        if (index < 0)
            return std::nullopt;

        return element.getAttributeValue (index).trim();
    }

    bool isDigit (juce::juce_wchar c) noexcept     { return c >= '0' && c <= '9'; }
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
    // A missing attribute goes through the same conversion as an empty text, which gives 0, so
    // callers cannot tell it from a real 0; readInteger can.
    return getText (element, name).getIntValue();
}

double getDouble (const juce::XmlElement& element, juce::StringRef name)
{
    return getText (element, name).getDoubleValue();
}

std::optional<juce::int64> readInteger (const juce::XmlElement& element, juce::StringRef name)
{
    const auto text = trimmedText (element, name);

    if (! text.has_value())
        return std::nullopt;

    auto p = text->getCharPointer();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    if (! isDigit (*p))
        return std::nullopt;

    // Accumulated as a negative number, so the most negative value fits too.
    juce::int64 value = 0;

    for (; isDigit (*p); ++p)
    {
        const auto digit = (juce::int64) (*p - '0');

        // Tests whether value * 10 - digit would pass the minimum, before computing it. At value
        // -922337203685477580 the digit 8 still fits and gives the minimum itself, while 9 is
        // refused.
        if (value < (std::numeric_limits<juce::int64>::min() + digit) / 10)
            return std::nullopt;

        value = value * 10 - digit;
    }

    // Anything behind the digits is refused. The minimum without a minus sign, from
    // "9223372036854775808", has no positive counterpart, so negating it below would overflow.
    if (*p != 0 || (! negative && value == std::numeric_limits<juce::int64>::min()))
        return std::nullopt;

    return negative ? value : -value;
}

std::optional<double> readNumber (const juce::XmlElement& element, juce::StringRef name)
{
    const auto text = trimmedText (element, name);

    if (! text.has_value())
        return std::nullopt;

    auto p = text->getCharPointer();

    if (*p == '-' || *p == '+')
        ++p;

    // Counted on both sides of the point together, so "5." and ".5" are accepted while "." and "-"
    // are not.
    int digits = 0;

    for (; isDigit (*p); ++p)
        ++digits;

    if (*p == '.')
        for (++p; isDigit (*p); ++p)
            ++digits;

    if (digits == 0)
        return std::nullopt;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        // An exponent mark needs at least one digit: "1e" and "1e+" give no value.
        if (! isDigit (*p))
            return std::nullopt;

        while (isDigit (*p))
            ++p;
    }

    if (*p != 0)
        return std::nullopt;

    // JUCE's conversion does not depend on the C locale's decimal point.
    const auto value = text->getDoubleValue();

    // A well-formed text can still be too large for a double, such as "1e999".
    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

bool getBool (const juce::XmlElement& element, juce::StringRef name)
{
    const auto text = getText (element, name);
    // An empty or blank text leads to the terminating zero, which matches none of the letters, so
    // it reads as false. The rest of the text is ignored: "10" reads as true, "on" as false.
    const auto firstChar = *(text.getCharPointer().findEndOfWhitespace());

    return firstChar == '1' || firstChar == 't' || firstChar == 'T'
        || firstChar == 'y' || firstChar == 'Y';
}

bool hasUnreadableAttributes (const juce::XmlElement& element)
{
    const auto numAttributes = element.getNumAttributes();

    // Must come before the names are collected: each getAttributeName walks the list from its
    // start, so the loop below costs the square of the count and relies on this bound.
    if (numAttributes > attributesPerElementLimit)
        return true;

    std::vector<juce::String> names;
    names.reserve ((size_t) numAttributes);

    for (int i = 0; i < numAttributes; ++i)
        names.push_back (element.getAttributeName (i));

    // Sorting ignoring case puts names that differ only in case next to each other, where
    // adjacent_find sees them.
    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compareIgnoreCase (b) < 0; });

    return std::adjacent_find (names.begin(), names.end(),
                               [] (const juce::String& a, const juce::String& b) { return a.equalsIgnoreCase (b); })
        != names.end();
}

juce::XmlElement* getChild (const juce::XmlElement& element, juce::StringRef tagName)
{
    // Looks at direct children alone, in document order; later children with the same tag are not
    // reported.
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (hasTag (*child, tagName))
            return child;

    return nullptr;
}

void setDouble (juce::XmlElement& element, const juce::Identifier& name, double value)
{
    // Stored as text, not through JUCE's own number formatting. Nine significant digits are enough
    // to get the same float back; a double may lose its last digits.
    element.setAttribute (name, formatSignificant (value));
}

} // namespace kelvjuce::xml
