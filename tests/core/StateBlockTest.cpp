/*
 * Checks the block that StateBlock::write fills from an XML element and StateBlock::read turns
 * back into one: four magic bytes, a four-byte little-endian text length, the XML text and two
 * zero bytes. The first test compares a written block byte by byte and reads it back. The others
 * build blocks by hand with blockOf and textBlock, so that header and text can disagree, and check
 * which of them read accepts. A refusal is a null result.
 */
#include "core/StateBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Each header entry becomes one byte, so a multi-byte length has to be split by the caller. The
// text's size is passed separately because some texts contain zero bytes, where strlen would stop.
juce::MemoryBlock blockOf (std::initializer_list<int> header, const char* text, int numTextBytes)
{
    juce::MemoryBlock block;

    for (auto byte : header)
        block.append (&byte, 1);            // little-endian: the first byte of the int

    block.append (text, (size_t) numTextBytes);
    return block;
}

/** A block whose length field is the text's. */
juce::MemoryBlock textBlock (const char* text)
{
    const auto length = (int) std::strlen (text);
    // Three length bytes are needed: the deepest text below has 90000 bytes, 0x015f90, stored as
    // 0x90, 0x5f, 0x01, 0.
    auto block = blockOf ({ 0x56, 0x43, 0x32, 0x21, length & 0xff, (length >> 8) & 0xff, (length >> 16) & 0xff, 0 }, text, length);
    return block;
}

} // namespace

TEST (StateBlock, WritesTheExactLayout)
{
    juce::XmlElement element ("a");
    element.setAttribute ("b", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));   // JUCE writes it as a character reference
    element.createNewChildElement ("c");

    // The block starts with 24 bytes, so the size check below fails if write appends instead of
    // replacing.
    juce::MemoryBlock block ("old content that must go", 24);
    StateBlock::write (element, block);

    // The text has 22 bytes, so the whole block is 8 + 22 + 2 = 32 bytes.
    const std::string expectedText = "<a b=\"&#233;\"><c/></a>";
    const auto n = expectedText.size();
    ASSERT_EQ (block.getSize(), n + 10);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const unsigned char header[] = { 0x56, 0x43, 0x32, 0x21, (unsigned char) n, 0, 0, 0 };

    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (bytes[i], header[i]) << i;

    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes + 8), n), expectedText);
    EXPECT_EQ (bytes[8 + n], 0);
    EXPECT_EQ (bytes[9 + n], 0);

    const auto back = StateBlock::read (block.getData(), (int) block.getSize());
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (&element, false));
}

TEST (StateBlock, ReadsUpToTheEndOfShortData)
{
    const char text[] = "<x y=\"1\"/>";
    // The header promises 200 bytes but only 10 follow, so read has to stop at the data's end.
    const auto block = blockOf ({ 0x56, 0x43, 0x32, 0x21, 200, 0, 0, 0 }, text, 10);   // length beyond the data

    const auto element = StateBlock::read (block.getData(), (int) block.getSize());
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getIntAttribute ("y"), 1);

    // a zero byte ends the text early
    const char withZero[] = "<x/>\0garbage";
    const auto early = blockOf ({ 0x56, 0x43, 0x32, 0x21, 12, 0, 0, 0 }, withZero, 12);
    EXPECT_NE (StateBlock::read (early.getData(), (int) early.getSize()), nullptr);
}

TEST (StateBlock, RefusesBadBlocks)
{
    const char good[] = "<x/>";

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    // Each entry breaks one thing. Four 0xff length bytes are -1 as a signed int.
    std::vector<Case> cases = {
        { "empty",             juce::MemoryBlock() },
        { "header only",       blockOf ({ 0x56, 0x43, 0x32, 0x21, 4, 0, 0, 0 }, "", 0) },
        { "wrong magic",       blockOf ({ 0x56, 0x43, 0x32, 0x22, 4, 0, 0, 0 }, good, 4) },
        { "zero length",       blockOf ({ 0x56, 0x43, 0x32, 0x21, 0, 0, 0, 0 }, good, 4) },
        { "negative length",   blockOf ({ 0x56, 0x43, 0x32, 0x21, 0xff, 0xff, 0xff, 0xff }, good, 4) },
        { "not XML",           blockOf ({ 0x56, 0x43, 0x32, 0x21, 7, 0, 0, 0 }, "garbage", 7) },
        { "unclosed XML",      blockOf ({ 0x56, 0x43, 0x32, 0x21, 6, 0, 0, 0 }, "<x><y>", 6) },
        { "bad UTF-8",         blockOf ({ 0x56, 0x43, 0x32, 0x21, 11, 0, 0, 0 }, "<x a=\"\xff\"/>", 11) },
        { "text starts with 0", blockOf ({ 0x56, 0x43, 0x32, 0x21, 4, 0, 0, 0 }, "\0<x/", 4) },
    };

    // Texts that once hung or crashed JUCE's reader are refused before it sees them.
    for (const auto* hostile : { "<preset>x<?p?>y</preset>",
                                 "<!DOCTYPE preset [<!ENTITY a \"x&a;\">]><preset name=\"&a;\"/>",
                                 "<preset version=\"1\"" })
        cases.push_back ({ hostile, textBlock (hostile) });

    std::string deep;

    // 30000 open tags would take a recursive parser 30000 levels deep.
    for (int i = 0; i < 30000; ++i)
        deep += "<e>";

    cases.push_back ({ "deep nesting", textBlock (deep.c_str()) });

    for (const auto& c : cases)
        EXPECT_EQ (StateBlock::read (c.block.getData(), (int) c.block.getSize()), nullptr) << c.what;

    // The pointer is refused on its own account, whatever size comes with it.
    EXPECT_EQ (StateBlock::read (nullptr, 100), nullptr);
}
