#include "kelvjuce/XmlHelpers.h"

#include <gtest/gtest.h>

namespace
{

namespace xml = kelvjuce::xml;

TEST (XmlHelpers, MatchesNamesIgnoringCaseAndValuesExactly)
{
    const auto element = juce::parseXML (R"(<Param NAME="Time" Default="2.5" Index="7" On="yes">
                                                <Position label="a"/><position label="b"/>
                                            </Param>)");
    ASSERT_NE (element, nullptr);

    EXPECT_TRUE (xml::hasTag (*element, "param"));
    EXPECT_FALSE (xml::hasTag (*element, "params"));
    EXPECT_TRUE (xml::hasAttribute (*element, "name"));
    EXPECT_EQ (xml::getText (*element, "name"), "Time");
    EXPECT_DOUBLE_EQ (xml::getDouble (*element, "DEFAULT"), 2.5);
    EXPECT_EQ (xml::getInt (*element, "index"), 7);
    EXPECT_TRUE (xml::getBool (*element, "on"));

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
    xml::setDouble (element, "user_value", (double) 0.01f);
    xml::setDouble (element, "other", 2.0);
    EXPECT_EQ (element.getStringAttribute ("user_value"), "0.00999999978");
    EXPECT_EQ (element.getStringAttribute ("other"), "2");
    EXPECT_EQ ((float) xml::getDouble (element, "user_value"), 0.01f);
}

} // namespace
