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

TEST (XmlHelpers, NestingIsMeasuredWithoutParsing)
{
    auto nested = [] (int depth)
    {
        juce::String text;

        for (int i = 0; i < depth; ++i)
            text << "<a x=\"/>\">";

        for (int i = 0; i < depth; ++i)
            text << "</a>";

        return text;
    };

    struct Case { juce::String text; int maxDepth; bool tooDeep; };
    const Case cases[] = {
        { nested (16), 16, false },
        { nested (17), 16, true },
        { "<bank>" + juce::String::repeatedString ("<preset a='1'/>", 500) + "</bank>", 2, false },    // siblings do not add up
        { "<?xml version=\"1.0\"?><!-- <a><a><a> --><r><![CDATA[<a><a><a>]]></r>", 1, false },
        { "<!DOCTYPE r><r><s><t/></s></r>", 3, false },
        { "<r><s><t/></s></r>", 2, true },
        { juce::String::repeatedString ("<a>", 100000), 64, true },                       // unclosed, as a hostile file would be
        { "not markup at all", 0, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kelvjuce::xml::nestsDeeperThan (c.text, c.maxDepth), c.tooDeep) << c.text.substring (0, 60);
}

TEST (XmlHelpers, OutsideDocumentsAreRefusedBeforeParsingWhenTooLargeOrTooDeep)
{
    const juce::String record ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preset name=\"x\"/>");
    ASSERT_NE (kelvjuce::xml::parseOutsideDocument (record, 1000, 4), nullptr);
    EXPECT_EQ (kelvjuce::xml::parseOutsideDocument (record, 10, 4), nullptr);
    EXPECT_EQ (kelvjuce::xml::parseOutsideDocument ("just words", 1000, 4), nullptr);

    // deep enough to exhaust the parser's stack if it were parsed
    const auto deep = juce::String::repeatedString ("<a>", 2000000);
    EXPECT_EQ (kelvjuce::xml::parseOutsideDocument (deep, 64 * 1024 * 1024, 16), nullptr);

    // an external entity is never read
    const auto secret = juce::File::createTempFile ("txt");
    secret.replaceWithText ("secret");
    const auto withEntity = "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret.getFullPathName() + "\">]><r v=\"&e;\">&e;</r>";
    const auto parsed = kelvjuce::xml::parseOutsideDocument (withEntity, 10000, 4);
    EXPECT_TRUE (parsed == nullptr || ! parsed->toString().contains ("secret"));
    secret.deleteFile();
}

} // namespace
