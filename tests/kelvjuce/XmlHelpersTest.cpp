/*
 * Pins down how attributes and children are looked up and converted, using small elements parsed
 * from a literal or built in code. Lenient readers turn a missing attribute into an empty string,
 * zero or false, while strict readers return an empty optional for missing or malformed text. The
 * last test covers the check that rejects an element for its attribute count or clashing names.
 * Each test builds its own elements, so the tests share no state.
 */
#include "kelvjuce/XmlHelpers.h"

#include "kelvjuce/XmlGuard.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace
{

namespace xml = kelvjuce::xml;

TEST (XmlHelpers, MatchesNamesIgnoringCaseAndValuesExactly)
{
    const auto element = juce::parseXML (R"(<Param NAME="Time" Default="2.5" Index="7" On="yes">
                                                <Position label="a"/><position label="b"/>
                                            </Param>)");
    // parseXML returns null for malformed text, and everything below dereferences the result, so
    // the test has to stop here.
    ASSERT_NE (element, nullptr);

    EXPECT_TRUE (xml::hasTag (*element, "param"));
    EXPECT_FALSE (xml::hasTag (*element, "params"));
    EXPECT_TRUE (xml::hasAttribute (*element, "name"));
    EXPECT_EQ (xml::getText (*element, "name"), "Time");
    EXPECT_DOUBLE_EQ (xml::getDouble (*element, "DEFAULT"), 2.5);
    EXPECT_EQ (xml::getInt (*element, "index"), 7);
    EXPECT_TRUE (xml::getBool (*element, "on"));

    // Both children match once case is ignored; label "a" shows that the first in document order
    // is returned.
    auto* child = xml::getChild (*element, "POSITION");
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (xml::getText (*child, "label"), "a");
}

TEST (XmlHelpers, MissingAttributesReadAsEmptyZeroOrFalse)
{
    const juce::XmlElement element ("parameter");
    EXPECT_FALSE (xml::hasAttribute (element, "user_value"));
    EXPECT_TRUE (xml::getText (element, "user_value").isEmpty());
    EXPECT_EQ (xml::getInt (element, "user_value"), 0);
    EXPECT_EQ (xml::getDouble (element, "user_value"), 0.0);
    EXPECT_FALSE (xml::getBool (element, "user_value"));
    EXPECT_EQ (xml::getChild (element, "anything"), nullptr);
}

TEST (XmlHelpers, BooleanRuleReadsTheFirstCharacter)
{
    juce::XmlElement element ("e");
    // " 1" shows that a leading blank is skipped, and "2" that being a nonzero number is not
    // enough for true.
    const std::pair<const char*, bool> cases[] = { { "1", true }, { "T", true }, { "true", true }, { "y", true },
                                                   { "Yes", true }, { " 1", true }, { "0", false }, { "no", false },
                                                   { "false", false }, { "", false }, { "2", false } };

    for (const auto& [text, expected] : cases)
    {
        element.setAttribute ("v", text);
        EXPECT_EQ (xml::getBool (element, "v"), expected) << "'" << text << "'";
    }
}

TEST (XmlHelpers, WritesDoublesWithNineSignificantDigits)
{
    juce::XmlElement element ("parameter");
    // Widened to double, 0.01f is about 0.009999999776, which nine significant digits round to
    // 0.00999999978. Nine digits are enough to restore a float exactly.
    xml::setDouble (element, "user_value", (double) 0.01f);
    xml::setDouble (element, "other", 2.0);
    EXPECT_EQ (element.getStringAttribute ("user_value"), "0.00999999978");
    EXPECT_EQ (element.getStringAttribute ("other"), "2");
    // The cast matters: the double read back differs slightly from the widened 0.01f, but both
    // round to the same float.
    EXPECT_EQ ((float) xml::getDouble (element, "user_value"), 0.01f);
}


TEST (XmlHelpers, StrictNumbersRefuseWhatTheLenientReadersTakeForZeroOrAPrefix)
{
    // 4294967301 is 2^32 + 5, so a reader that truncated to 32 bits would return 5.
    // 9223372036854775808 is one past the 64-bit maximum and must be refused, not wrapped or
    // clamped. Blanks may surround the number but not split it.
    const std::pair<const char*, std::optional<juce::int64>> integers[] = {
        { "0", 0 }, { "127", 127 }, { " -5 ", -5 }, { "+3", 3 },
        { "9223372036854775807", std::numeric_limits<juce::int64>::max() },
        { "-9223372036854775808", std::numeric_limits<juce::int64>::min() },
        { "4294967301", 4294967301LL },
        { "9223372036854775808", std::nullopt }, { "1e2", std::nullopt }, { "5abc", std::nullopt },
        { "", std::nullopt }, { "-", std::nullopt }, { "0x10", std::nullopt }, { "1.0", std::nullopt },
        { "1 2", std::nullopt },
    };

    for (const auto& [text, expected] : integers)
    {
        juce::XmlElement element ("a");
        element.setAttribute ("v", text);
        // Stored as "v" and read as "V", so the strict reader must ignore case as well.
        EXPECT_EQ (xml::readInteger (element, "V"), expected) << text;
    }

    // "1e999" is well formed but exceeds the range of a double, so it is refused instead of
    // becoming infinity.
    const std::pair<const char*, std::optional<double>> numbers[] = {
        { "2.5", 2.5 }, { "-0.125", -0.125 }, { "1e3", 1000.0 }, { ".5", 0.5 }, { "5.", 5.0 },
        { " 7E-1 ", 0.7 }, { "0.00999999978", 0.00999999978 },
        { "abc", std::nullopt }, { "", std::nullopt }, { "NaN", std::nullopt }, { "inf", std::nullopt },
        { "1e999", std::nullopt }, { "1.5x", std::nullopt }, { "1,5", std::nullopt }, { "e5", std::nullopt },
        { "1e", std::nullopt }, { ".", std::nullopt },
    };

    for (const auto& [text, expected] : numbers)
    {
        juce::XmlElement element ("a");
        element.setAttribute ("v", text);
        const auto value = xml::readNumber (element, "v");
        // Asserted, not expected, because the optional is dereferenced below when a value is due.
        ASSERT_EQ (value.has_value(), expected.has_value()) << text;

        if (expected.has_value())
        {
            EXPECT_DOUBLE_EQ (*value, *expected) << text;
        }
    }

    EXPECT_FALSE (xml::readInteger (juce::XmlElement ("a"), "v").has_value());
    EXPECT_FALSE (xml::readNumber (juce::XmlElement ("a"), "v").has_value());
}

// JUCE keeps names that differ in case apart; the records read them as one.
TEST (XmlHelpers, AttributesGivenTwiceOrBeyondTheLimitAreUnreadable)
{
    const auto most = kelvjuce::xml::attributesPerElementLimit;

    const auto elementWith = [] (int count, const char* lastName)
    {
        juce::XmlElement element ("preset");

        // Names run a0, a1 and so on, with lastName replacing the final one. A count of 2 with
        // "A0" gives a0 and A0, which stay two attributes; an exact repeat would merely overwrite
        // the first.
        for (int i = 0; i < count; ++i)
            element.setAttribute (i == count - 1 && lastName != nullptr ? juce::Identifier (lastName)
                                                                        : juce::Identifier ("a" + juce::String (i)), 1);

        return element;
    };

    // "first and last alike" stays exactly at the limit, so only the name clash can make it
    // unreadable, and a comparison of neighbours alone would miss it.
    const struct { const char* what; juce::XmlElement element; bool unreadable; } cases[] = {
        { "no attributes",          juce::XmlElement ("preset"), false },
        { "up to the limit",        elementWith (most, nullptr), false },
        { "one beyond the limit",   elementWith (most + 1, nullptr), true },
        { "a thousand",             elementWith (1000, nullptr), true },
        { "first and last alike",   elementWith (most, "A0"), true },
        { "two alike",              elementWith (2, "A0"), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (xml::hasUnreadableAttributes (c.element), c.unreadable) << c.what;
}

} // namespace
