#include "kelvjuce/XmlGuard.h"

#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

namespace xml = kelvjuce::xml;

std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<e>";

    for (int i = 0; i < depth; ++i)
        text += "</e>";

    return text;
}

juce::Result check (const std::string& bytes)
{
    return xml::checkOutsideText (bytes.data(), bytes.size());
}

// Each of these once hung, overflowed the stack, read other files or overread the heap
// in JUCE's reader, or is malformed in a way the reader would accept with another meaning.
TEST (XmlGuard, RefusesHostileAndMalformedTexts)
{
    const std::string beyondMaxCodePoint = "<a n=\"\xf4\x90\x80\x80\"/>";

    const std::pair<const char*, std::string> cases[] = {
        { "processing instruction between text",  "<preset name=\"a\">x<?p?>y</preset>" },
        { "processing instruction before root",   "<?xml version=\"1.0\"?><?p?><a/>" },
        { "self-referencing entity",              "<!DOCTYPE preset [<!ENTITY a \"x&a;\">]><preset name=\"&a;\"/>" },
        { "external document type",               "<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES/>" },
        { "external entity",                      "<!DOCTYPE a [<!ENTITY f SYSTEM \"file:///etc/passwd\">]><a v=\"&f;\"/>" },
        { "entity declaration alone",             "<!ENTITY a \"b\"><a/>" },
        { "undeclared entity",                    "<a v=\"&foo;\"/>" },
        { "bare ampersand",                       "<a>fish & chips</a>" },
        { "reference to NUL",                     "<a v=\"&#0;\"/>" },
        { "reference to a control character",     "<a v=\"x&#1;y\"/>" },
        { "reference beyond U+10FFFF",            "<a v=\"&#x110000;\"/>" },
        { "reference overflowing 32 bits",        "<a v=\"&#4294967361;\"/>" },
        { "reference to a surrogate",             "<a v=\"&#xD800;\"/>" },
        { "unterminated reference",               "<a v=\"&#65\"/>" },
        { "invalid UTF-8",                        "<a v=\"\xff\xfe\"/>" },
        { "truncated UTF-8",                      "<a v=\"\xe2\x82\"/>" },
        { "overlong UTF-8",                       "<a v=\"\xc0\xbc\"/>" },
        { "UTF-8 surrogate",                      "<a v=\"\xed\xa0\x80\"/>" },
        { "UTF-8 beyond U+10FFFF",                beyondMaxCodePoint },
        { "raw control character",                "<a v=\"x\x01y\"/>" },
        { "embedded NUL",                         std::string ("<a>x\0y</a>", 10) },
        { "duplicate attribute",                  "<a v=\"1\" v=\"2\"/>" },
        { "duplicate attribute in another case",  "<a name=\"1\" NAME=\"2\"/>" },
        { "missing closing >",                    "<a v=\"1\"" },
        { "unclosed element",                     "<a><b></b>" },
        { "mismatched end tag",                   "<a><b></a></b>" },
        { "end tag closing nothing",              "<a/></a>" },
        { "unquoted attribute value",             "<a v=1/>" },
        { "attribute without value",              "<a v/>" },
        { "< inside attribute value",             "<a v=\"<b>\"/>" },
        { "unterminated attribute value",         "<a v=\"1/>" },
        { "comment inside a tag",                 "<a <!-- x --> v=\"1\"/>" },
        { "two root elements",                    "<a/><b/>" },
        { "text after the root",                  "<a/>x" },
        { "CDATA outside the root",               "<![CDATA[x]]><a/>" },
        { "tag without a name",                   "< a/>" },
        { "unterminated comment",                 "<a/><!-- x" },
        { "unterminated declaration",             "<?xml version=\"1.0\"" },
        { "no element",                           "   " },
        { "empty text",                           "" },
        { "UTF-16 text",                          std::string ("\xff\xfe<\0a\0/\0>\0", 10) },
    };

    for (const auto& [what, text] : cases)
    {
        const auto result = check (text);
        EXPECT_TRUE (result.failed()) << what;
        EXPECT_TRUE (result.getErrorMessage().startsWith ("refused XML")) << what << ": " << result.getErrorMessage();
        EXPECT_EQ (xml::parseOutsideText (text.data(), text.size()), nullptr) << what;
    }
}

TEST (XmlGuard, AcceptsWhatTheProgramAndCarefulEditorsWrite)
{
    const std::pair<const char*, const char*> cases[] = {
        { "state block text",      "<preset version=\"1\"><effect id=\"TA_HALL\" power=\"1\"><parameters>"
                                   "<parameter name=\"time\" user_value=\"2.5\"/></parameters></effect></preset>" },
        { "settings declaration",  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DEVICESETUP deviceType=\"JACK\"/>" },
        { "byte-order mark",       "\xef\xbb\xbf<?xml version=\"1.0\"?><a/>" },
        { "comments and CDATA",    "<!-- made by hand --><a><![CDATA[<not> &markup;]]><!-- b --></a>\n" },
        { "predefined entities",   "<a v=\"&amp;&lt;&gt;&quot;&apos;&AMP;\">&#65;&#x263a;&#x1F3B5;</a>" },
        { "non-ASCII text",        "<a name=\"Kathedrale \xc3\xa9\xe2\x99\xaa\xf0\x9f\x8e\xb5\"/>" },
        { "single quotes, blanks", "<a  v = 'x\"y'\r\n\tw=\"2\" ></a >" },
        { "end tag in other case", "<Preset></preset>" },
    };

    for (const auto& [what, text] : cases)
    {
        const auto result = xml::checkOutsideText (text, std::strlen (text));
        EXPECT_TRUE (result.wasOk()) << what << ": " << result.getErrorMessage();
        EXPECT_NE (xml::parseOutsideText (text, std::strlen (text)), nullptr) << what;
    }

    const auto element = xml::parseOutsideText (juce::String::fromUTF8 ("\xef\xbb\xbf<a v=\"&lt;&#x263a;\"/>"));
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("v"), juce::String::fromUTF8 ("<\xe2\x98\xba"));
}

TEST (XmlGuard, CapsNestingDepthAndSize)
{
    EXPECT_TRUE (check (nested (64)).wasOk());
    EXPECT_TRUE (check (nested (65)).failed());
    EXPECT_TRUE (check (nested (63).insert (63 * 3, "<e/>")).wasOk());
    EXPECT_TRUE (check (nested (64).insert (64 * 3, "<e/>")).failed());

    // Deep enough to overflow the stack of JUCE's recursive reader.
    const auto deep = nested (30000);
    EXPECT_EQ (xml::parseOutsideText (deep.data(), deep.size()), nullptr);

    xml::OutsideTextLimits small;
    small.maxBytes = 11;
    small.maxDepth = 1;
    juce::String error;
    EXPECT_NE (xml::parseOutsideText (juce::String ("<a/>"), &error, small), nullptr);
    EXPECT_EQ (xml::parseOutsideText (juce::String ("<a v=\"123\"/>"), &error, small), nullptr);
    EXPECT_EQ (error, "refused XML: the text is too large");
    EXPECT_EQ (xml::parseOutsideText (juce::String ("<a><b/></a>"), &error, small), nullptr);
    EXPECT_EQ (error, "refused XML: elements nested too deep");
}

/** An element "e" with attributes named by the given function, each with the value "1". */
std::string elementWithAttributes (int count, const std::function<std::string (int)>& nameOf)
{
    std::string text = "<e";

    for (int i = 0; i < count; ++i)
        text += " " + nameOf (i) + "=\"1\"";

    return text + "/>";
}

std::string numbered (const char* prefix, int i)     { return prefix + std::to_string (i); }

/** Empty elements "t1", "T1", "t2", "T2", ... up to the given number. */
std::string inTwoCases (int count)
{
    std::string text;

    for (int i = 1; i <= count; ++i)
        text += "<" + numbered ("t", i) + "/><" + numbered ("T", i) + "/>";

    return text;
}

/** A root holding the given number of elements in all, one name each, or all named alike. */
std::string elements (int count, bool namedAlike)
{
    std::string text = "<r>";

    for (int i = 1; i < count; ++i)
        text += "<" + (namedAlike ? std::string ("v") : numbered ("t", i)) + "/>";

    return text + "</r>";
}

// Each refusal comes from the check of the text, before JUCE's reader (whose pool of names
// takes time in the square of their number) sees it.
TEST (XmlGuard, CapsAttributesElementsAndNames)
{
    const xml::OutsideTextLimits limits;
    const auto most = limits.maxAttributesPerElement;
    const auto plain = [] (int i) { return numbered ("a", i); };

    const struct { const char* what; std::string text; const char* refusal; } cases[] = {
        { "attributes up to the limit",       elementWithAttributes (most, plain), nullptr },
        { "one attribute beyond",             elementWithAttributes (most + 1, plain), "an element with too many attributes" },
        { "a hundred thousand attributes",    elementWithAttributes (100000, plain), "an element with too many attributes" },
        { "first and last alike",             elementWithAttributes (most, [&] (int i) { return i == most - 1 ? std::string ("A0") : numbered ("a", i); }),
                                              "an attribute given twice" },
        { "elements up to the limit",         elements (limits.maxElements, true), nullptr },
        { "one element beyond",               elements (limits.maxElements + 1, true), "too many elements" },
        { "different names up to the limit",  elements (limits.maxDistinctNames, false), nullptr },
        { "one name beyond",                  elements (limits.maxDistinctNames + 1, false), "too many different names" },
        // names in another case count apart, as JUCE's pool keeps them apart
        { "names in two cases",               "<r>" + inTwoCases (limits.maxDistinctNames / 2) + "</r>", "too many different names" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto element = xml::parseOutsideText (c.text.data(), c.text.size(), &error);

        if (c.refusal == nullptr)
            EXPECT_NE (element, nullptr) << c.what << ": " << error;
        else
            EXPECT_EQ (error, juce::String ("refused XML: ") + c.refusal) << c.what;
    }

    xml::OutsideTextLimits small;
    small.maxAttributesPerElement = 2;
    small.maxElements = 2;
    small.maxDistinctNames = 3;

    const auto passes = [&] (const char* text) { return xml::checkOutsideText (text, std::strlen (text), small).wasOk(); };
    EXPECT_TRUE (passes ("<a x='1' y='2'/>"));
    EXPECT_FALSE (passes ("<a x='1' y='2' z='3'/>"));
    EXPECT_TRUE (passes ("<a><a/></a>"));
    EXPECT_FALSE (passes ("<a><a/><a/></a>"));
    EXPECT_TRUE (passes ("<a x='1'><b/></a>"));
    EXPECT_FALSE (passes ("<a x='1' X='2'><b/></a>"));
}

/** An element "e" with one attribute "v" per value given. */
std::string elementWithValues (const std::vector<std::string>& values)
{
    std::string text = "<e";

    for (size_t i = 0; i < values.size(); ++i)
        text += " v" + std::to_string (i) + "=\"" + values[i] + "\"";

    return text + "/>";
}

std::string repeated (const std::string& piece, size_t count)
{
    std::string text;

    for (size_t i = 0; i < count; ++i)
        text += piece;

    return text;
}

// JUCE's reader copies an attribute value read so far at every reference in it: a text
// full of them is refused by the check, which never takes the reader's time.
TEST (XmlGuard, WeighsTheReferencesInAttributeValuesByTheirLength)
{
    xml::OutsideTextLimits small;
    small.maxReferenceCopyBytes = 12;

    // "&amp;x" is 6 bytes with one reference, "&lt;&gt;" 8 bytes with two
    const struct { const char* what; std::vector<std::string> values; bool accepted; } cases[] = {
        { "one reference in 6 bytes",              { "&amp;x" }, true },
        { "two such values: 12, the limit",        { "&amp;x", "&amp;x" }, true },
        { "three such values: 18",                 { "&amp;x", "&amp;x", "&amp;x" }, false },
        { "two references in 8 bytes: 16",         { "&lt;&gt;" }, false },
        { "long values without references",        { std::string (1000, 'x'), std::string (1000, 'y') }, true },
        { "one reference in 13 bytes",             { "&#65;" + std::string (8, 'x') }, false },
        { "a reference among blanks, 12 bytes",    { "      &#65; " }, true },
    };

    for (const auto& c : cases)
    {
        const auto text = elementWithValues (c.values);
        const auto result = xml::checkOutsideText (text.data(), text.size(), small);
        EXPECT_EQ (result.wasOk(), c.accepted) << c.what;

        if (! c.accepted)
        {
            EXPECT_EQ (result.getErrorMessage(), "refused XML: attribute values with too many references") << c.what;
        }
    }

    // References in text content cost the reader no more than their bytes: not weighed.
    const auto content = "<e v=\"&amp;x\">" + repeated ("&#65;&amp;", 1000) + "</e>";
    EXPECT_TRUE (xml::checkOutsideText (content.data(), content.size(), small).wasOk());

    // What was seen: a preset file of 3.8 MB, one value all "&#65;", which JUCE's reader took
    // a quarter of a minute to read; and one such value among the values of a preferences file.
    const auto value = repeated ("&#65;", 760 * 1000);
    const std::string hostile[] = {
        "<preset name=\"" + value + "\"/>",
        "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE name=\"b\" val=\"" + value + "\"/></PROPERTIES>",
    };

    for (const auto& text : hostile)
        EXPECT_EQ (xml::checkOutsideText (text.data(), text.size()).getErrorMessage(),
                   "refused XML: attribute values with too many references");
}

// The program's writer gives a reference for every non-ASCII character: the longest such
// values it writes pass the default limit, and read back as written.
TEST (XmlGuard, AcceptsTheLongestValuesOfReferencesTheProgramWrites)
{
    // 255 characters, the store's longest name, each written as a reference of ten bytes
    const auto longName = juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0x10fffd), 255);

    juce::XmlElement bank ("bank");
    bank.setAttribute ("manager_format_version", 1);
    bank.setAttribute ("name", longName);
    bank.setAttribute ("product_name", "SORVANE 2");

    for (int index = 0; index < 128; ++index)
    {
        auto* preset = bank.createNewChildElement ("preset");
        preset->setAttribute ("name", longName);
        preset->setAttribute ("content", "AAAA");
        preset->setAttribute ("index", index);
    }

    // a folder path of 4096 bytes, all two-byte characters, as a preferences value
    juce::XmlElement properties ("PROPERTIES");
    auto* folder = properties.createNewChildElement ("VALUE");
    folder->setAttribute ("name", "lastDialogDirectory");
    folder->setAttribute ("val", "/" + juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 2047));

    for (const auto* written : { &bank, &properties })
    {
        const auto text = written->toString (juce::XmlElement::TextFormat());
        ASSERT_TRUE (text.contains ("&#")) << "the writer gives references";

        juce::String error;
        const auto read = xml::parseOutsideText (text, &error);
        ASSERT_NE (read, nullptr) << error;
        EXPECT_TRUE (read->isEquivalentTo (written, false));
    }
}

// The limits stand well above what the program writes: its largest text, the catalogue,
// passes with a quarter of each.
TEST (XmlGuard, TheCatalogueFitsAQuarterOfEachLimit)
{
    xml::OutsideTextLimits quarter;
    quarter.maxAttributesPerElement /= 4;
    quarter.maxElements /= 4;
    quarter.maxDistinctNames /= 4;
    quarter.maxDepth /= 4;

    juce::String error;
    const auto catalogue = xml::parseOutsideFile (juce::File (SORVANE_RESOURCES_DIR).getChildFile ("catalog.xml"), &error, quarter);
    ASSERT_NE (catalogue, nullptr) << error;
    EXPECT_GT (catalogue->getNumChildElements(), 0);
}

TEST (XmlGuard, ReadsFilesWithinTheLimit)
{
    const testsupport::TemporaryFolder temporary;
    const auto file = temporary.getChildFile ("bank.xml");
    ASSERT_TRUE (file.replaceWithText ("<bank name=\"b\"><preset index=\"0\"/></bank>"));

    const auto element = xml::parseOutsideFile (file);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "bank");
    EXPECT_EQ (element->getNumChildElements(), 1);

    xml::OutsideTextLimits small;
    small.maxBytes = 16;
    juce::String error;
    EXPECT_EQ (xml::parseOutsideFile (file, &error, small), nullptr);
    EXPECT_EQ (error, "refused XML: the text is too large");

    // A device without end is read no further than the limit.
    EXPECT_EQ (xml::parseOutsideFile (juce::File ("/dev/zero"), &error, small), nullptr);
    EXPECT_EQ (xml::parseOutsideFile (file.getSiblingFile ("missing.xml"), &error), nullptr);
    EXPECT_TRUE (error.startsWith ("cannot read"));
}

TEST (XmlGuard, ReadsFilesOfManyChunksUpToTheLimitExactly)
{
    const testsupport::TemporaryFolder temporary;
    xml::OutsideTextLimits limits;
    limits.maxBytes = 300001;     // several of the reader's chunks, and not a whole number of them

    // an element whose attribute fills the text to the given size, ending in a mark
    const auto textOfSize = [] (int size)
    {
        const juce::String head ("<bank name=\""), tail ("end\"/>");
        return head + juce::String::repeatedString ("b", size - head.length() - tail.length()) + tail;
    };

    const struct { int size; bool read; } cases[] = { { 300001, true }, { 300002, false }, { 131072, true }, { 65537, true } };

    for (const auto& c : cases)
    {
        const auto file = temporary.getChildFile ("bank-" + juce::String (c.size) + ".xml");
        ASSERT_TRUE (file.replaceWithText (textOfSize (c.size)));
        ASSERT_EQ (file.getSize(), c.size);

        juce::String error;
        const auto element = xml::parseOutsideFile (file, &error, limits);
        ASSERT_EQ (element != nullptr, c.read) << c.size << ": " << error;

        if (element != nullptr)
        {
            const auto name = element->getStringAttribute ("name");
            EXPECT_EQ (name.length(), c.size - 15) << c.size;
            EXPECT_TRUE (name.endsWith ("bend")) << c.size;
        }
        else
            EXPECT_EQ (error, "refused XML: the text is too large");
    }
}

} // namespace
