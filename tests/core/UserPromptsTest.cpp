/*
 * Runs store results through UserPrompts::reportStoreResult and checks the prompt that comes out:
 * its title, the phrases it must contain and those it must not. A scoped handler collects the
 * prompts into a vector, so the wording can be inspected after the call. Failures must give
 * exactly one prompt and return false, while a finished operation returns true and gives none.
 */
#include "core/UserPrompts.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using kelvjuce::StoreResult;

// Each cause the store gives is said as what happened: the file is named where the cause is
// the file's own, a damaged file is the only one called corrupted, and a file kept from this
// program by its permissions is never said to need repair or removal.
TEST (UserPromptsTest, EveryStoreResultIsSaidAsItsOwnCause)
{
    const juce::File storeFile ("/home/someone/.config/Kelvane/SORVANE 2/presets.db");
    const auto path = storeFile.getFullPathName();

    struct Case
    {
        const char* what;
        StoreResult result;
        const char* title;
        // The phrases in said must match in case, while those in neverSaid are searched for
        // ignoring case, so "corrupt" also rules out "Corrupted".
        std::vector<juce::String> said, neverSaid;
    };

    // The path is required only for missing permission and corruption; for a busy store it is
    // forbidden.
    const Case cases[] = {
        { "busy",              StoreResult::busy(),             "Preset database busy",    { "Another program is using" },          { "corrupt", path } },
        { "changed elsewhere", StoreResult::changedElsewhere(), "Preset database changed", { "Another program has changed" },       { "corrupt" } },
        { "not found",         StoreResult::notFound(),         "Preset database changed", { "no longer in the preset database" },  { "corrupt", "Another program", "disk" } },
        { "read failed",       StoreResult::readFailed(),       "Preset database error",   { "could not be read" },                 { "corrupt", "Another program" } },
        { "write failed",      StoreResult::writeFailed(),      "Save error",              { "could not be written", "disk may be full" }, { "corrupt", "permission" } },
        { "no permission",     StoreResult::noPermission(),     "Save error",              { "permissions", path, "not damaged" },  { "corrupt", "remove", "repair", "disk" } },
        { "corrupt",           StoreResult::corrupt(),          "Preset database error",   { "corrupted", path },                   { "permission", "Another program" } },
        { "refused",           StoreResult::invalidInput(),     "Preset database error",   { "refused the change" },                { "corrupt" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<UserPrompts::Prompt> prompts;
        // The handler refers to prompts, so it is declared after it and destroyed first. A new
        // pair for each case keeps one case's prompts out of the next.
        const UserPrompts::ScopedHandler record ([&] (const UserPrompts::Prompt& prompt) { prompts.push_back (prompt); return true; });

        // The last argument is the verb that the message takes up, as in "nothing was renamed"
        // below.
        EXPECT_FALSE (UserPrompts::reportStoreResult (c.result, storeFile, "renamed"));

        // This has to be an ASSERT, because the lines below index prompts[0].
        ASSERT_EQ (prompts.size(), 1u);
        EXPECT_EQ (prompts[0].title, c.title);
        EXPECT_TRUE (prompts[0].message.containsIgnoreCase ("nothing was renamed")) << prompts[0].message;

        for (const auto& text : c.said)
            EXPECT_TRUE (prompts[0].message.contains (text)) << text << " in: " << prompts[0].message;

        for (const auto& text : c.neverSaid)
            EXPECT_FALSE (prompts[0].message.containsIgnoreCase (text)) << text << " in: " << prompts[0].message;
    }

    // Done says nothing.
    std::vector<UserPrompts::Prompt> prompts;
    const UserPrompts::ScopedHandler record ([&] (const UserPrompts::Prompt& prompt) { prompts.push_back (prompt); return true; });
    // The true result is what lets a caller tell success from the failures above.
    EXPECT_TRUE (UserPrompts::reportStoreResult (StoreResult::done(), storeFile, "renamed"));
    EXPECT_TRUE (prompts.empty());
}

} // namespace
