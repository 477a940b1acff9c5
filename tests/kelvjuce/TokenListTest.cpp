/*
 * Checks that a list of fields and its text with semicolons between them turn into each other,
 * including the one case where that loses something. Table rows are split, read field by field and
 * joined again; the other tests read outside the range and build lists by hand.
 */
#include "kelvjuce/TokenList.h"

#include <gtest/gtest.h>

namespace
{

struct SplitCase
{
    const char* text;
    std::vector<const char*> fields;
};

class TokenListSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P (TokenListSplit, CutsAtEverySeparatorAndJoinsBack)
{
    const auto& c = GetParam();
    const kelvjuce::TokenList list { juce::String (c.text) };

    // Must stop the test on a mismatch: get past the end gives empty text, which would pass for an
    // expected empty field.
    ASSERT_EQ (list.size(), (int) c.fields.size());

    for (size_t i = 0; i < c.fields.size(); ++i)
        EXPECT_EQ (list.get ((int) i), juce::String (c.fields[i])) << "field " << i;

    EXPECT_EQ (list.toString(), juce::String (c.text));
}

// Each separator yields one more field, so ";" gives two empty ones, while the empty text gives
// none. Blanks are kept.
INSTANTIATE_TEST_SUITE_P (Cases, TokenListSplit, ::testing::Values (
    SplitCase { "", {} },
    SplitCase { "bi;3", { "bi", "3" } },
    SplitCase { "ph;0;127", { "ph", "0", "127" } },
    SplitCase { "a;;b", { "a", "", "b" } },
    SplitCase { "a;", { "a", "" } },
    SplitCase { ";", { "", "" } },
    SplitCase { " a ; b ", { " a ", " b " } },
    SplitCase { "pn;0;wet_level", { "pn", "0", "wet_level" } }));

TEST (TokenList, GetOutsideTheListIsEmpty)
{
    const kelvjuce::TokenList empty;
    EXPECT_TRUE (empty.get (0).isEmpty());

    const kelvjuce::TokenList list ("cm;3;5");
    EXPECT_TRUE (list.get (-1).isEmpty());
    EXPECT_TRUE (list.get (3).isEmpty());
    EXPECT_EQ (list.get (2), "5");
}

TEST (TokenList, OneEmptyFieldWritesAsEmptyTextAndReadsBackAsNone)
{
    kelvjuce::TokenList list;
    list.add ({});
    EXPECT_EQ (list.size(), 1);
    EXPECT_EQ (list.toString(), "");
    EXPECT_EQ (kelvjuce::TokenList (list.toString()).size(), 0);
}

TEST (TokenList, BuildsMessagesFieldByField)
{
    kelvjuce::TokenList list;
    list.add ("ph");
    list.add (juce::String (2));
    list.add (juce::String (127));
    EXPECT_EQ (list.toString(), "ph;2;127");

    // parse replaces the three fields already there instead of adding to them.
    list.parse ("cs");
    EXPECT_EQ (list.size(), 1);
    EXPECT_EQ (list.get (0), "cs");

    list.clear();
    EXPECT_EQ (list.size(), 0);
    EXPECT_EQ (list.toString(), "");
}

} // namespace
