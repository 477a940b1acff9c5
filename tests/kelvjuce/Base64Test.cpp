/*
 * Checks kelvjuce's base64 encoder and decoder against fixed pairs, then against each other on
 * pseudo-random blocks. Further cases pin down how the decoder treats its target and loose input:
 * it appends, accepts absent padding and white space, and on refusal leaves the target as it was.
 * The parameterised tests take their cases from the tables that follow them.
 */
#include "kelvjuce/Base64.h"

#include <gtest/gtest.h>

namespace
{

// The length comes from strlen, so the block ends before the terminating zero and the text can
// hold no zero byte itself.
juce::MemoryBlock bytesOf (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

struct KnownCase
{
    const char* bytes;
    const char* encoded;
};

class Base64Known : public ::testing::TestWithParam<KnownCase> {};

TEST_P (Base64Known, EncodesAndDecodesTheStandardForm)
{
    const auto& c = GetParam();
    EXPECT_EQ (kelvjuce::base64Encode (bytesOf (c.bytes)), juce::String (c.encoded));

    juce::MemoryBlock decoded;
    ASSERT_TRUE (kelvjuce::base64Decode (decoded, c.encoded));
    EXPECT_EQ (decoded, bytesOf (c.bytes));
}

// The lengths cover each remainder of three: "a" needs two padding signs, "ab" one and "abc" none.
INSTANTIATE_TEST_SUITE_P (Rfc4648, Base64Known, ::testing::Values (
    KnownCase { "", "" },
    KnownCase { "a", "YQ==" },
    KnownCase { "ab", "YWI=" },
    KnownCase { "abc", "YWJj" },
    KnownCase { "foobar", "Zm9vYmFy" },
    KnownCase { "fooba", "Zm9vYmE=" }));

TEST (Base64, RoundTripsEveryByteValueAtEveryLength)
{
    // The fixed seed gives the same blocks on each run, so a failure can be repeated.
    juce::Random random (42);

    for (size_t length = 0; length < 70; ++length)
    {
        juce::MemoryBlock data (length);

        for (size_t i = 0; i < length; ++i)
            data[i] = (char) random.nextInt (256);

        const auto text = kelvjuce::base64Encode (data);
        // Each started group of three bytes gives four characters: length 4 gives 4 * (6 / 3) = 8.
        EXPECT_EQ ((size_t) text.length(), 4 * ((length + 2) / 3));
        EXPECT_TRUE (text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));

        juce::MemoryBlock decoded;
        ASSERT_TRUE (kelvjuce::base64Decode (decoded, text));
        EXPECT_EQ (decoded, data) << "length " << length;
    }
}

TEST (Base64, DecodingAppendsToTheTarget)
{
    auto target = bytesOf ("xy");
    ASSERT_TRUE (kelvjuce::base64Decode (target, "YWJj"));
    EXPECT_EQ (target, bytesOf ("xyabc"));
}

struct LenientCase
{
    const char* text;
    const char* bytes;
};

class Base64Lenient : public ::testing::TestWithParam<LenientCase> {};

TEST_P (Base64Lenient, AcceptsMissingPaddingAndWhiteSpace)
{
    juce::MemoryBlock decoded;
    ASSERT_TRUE (kelvjuce::base64Decode (decoded, GetParam().text));
    EXPECT_EQ (decoded, bytesOf (GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P (Cases, Base64Lenient, ::testing::Values (
    LenientCase { "YQ", "a" },
    LenientCase { "YWI", "ab" },
    LenientCase { "YW\r\nJj", "abc" },
    LenientCase { " Zm9v\tYmFy\n", "foobar" },
    LenientCase { "YQ= =", "a" }));

class Base64Refused : public ::testing::TestWithParam<const char*> {};

TEST_P (Base64Refused, RefusesAndLeavesTheTargetUnchanged)
{
    // The target starts filled, so bytes decoded ahead of the bad character, such as the "abc" of
    // "YWJj*", would show if they were kept.
    auto target = bytesOf ("kept");
    EXPECT_FALSE (kelvjuce::base64Decode (target, juce::String::fromUTF8 (GetParam())));
    EXPECT_EQ (target, bytesOf ("kept"));
}

INSTANTIATE_TEST_SUITE_P (Cases, Base64Refused, ::testing::Values (
    "YQ==YWJj",         // data after the padding
    "YWJj*",            // character outside the alphabet
    "YW-j",
    "YWJ\xc3\xa9",      // non-ASCII character
    "Y",                // a lone character carries no byte
    "YWJjY",
    "=YQ==",            // padding where no group is open
    "YWJj=",
    "Y==="));

} // namespace
