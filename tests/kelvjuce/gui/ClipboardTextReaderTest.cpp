// The clipboard read whole from another program on the test's X server (ClipboardOwner),
// in one piece and in parts, and what the reader says of a holder that never answers,
// stops halfway or gives more than the limit.
#include "kelvjuce/gui/ClipboardTextReader.h"

#include "tests/support/UniqueTempFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{

using kelvjuce::ClipboardTextReader;

/** A bank record as the program writes one, of the given number of presets of about 9.7 kB
    each (128 make the 1.24 MB bank that once pasted as "Invalid bank"). */
juce::String bankText (int numPresets)
{
    juce::XmlElement bank ("bank");
    bank.setAttribute ("manager_format_version", 1);
    bank.setAttribute ("name", juce::String::fromUTF8 ("Gro\xc3\x9f & <klein>"));
    bank.setAttribute ("product_name", "SORVANE 2");
    juce::Random random (7);

    for (int index = 0; index < numPresets; ++index)
    {
        juce::MemoryBlock content (7200);

        for (size_t i = 0; i < content.getSize(); ++i)
            content[i] = (char) random.nextInt (256);

        auto* preset = bank.createNewChildElement ("preset");
        preset->setAttribute ("manager_format_version", 1);
        preset->setAttribute ("name", "Preset " + juce::String (index));
        preset->setAttribute ("flag", 0);
        preset->setAttribute ("product_name", "SORVANE 2");
        preset->setAttribute ("content", content.toBase64Encoding());
        preset->setAttribute ("index", index);
    }

    return bank.toString (juce::XmlElement::TextFormat());
}

class ClipboardTextReaderTest : public ::testing::Test
{
protected:
    ~ClipboardTextReaderTest() override { endOwner(); }

    /** Another program holds the clipboard with the bytes: MODE and part size as ClipboardOwner takes them. */
    void own (const juce::String& mode, const juce::MemoryBlock& bytes, size_t partBytes = 65536)
    {
        endOwner();
        const auto file = folder.getChildFile ("clipboard-" + juce::String (++numOwners));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        owner = std::make_unique<juce::ChildProcess>();
        ASSERT_TRUE (owner->start (juce::StringArray { SORVANE_CLIPBOARD_OWNER, mode, file.getFullPathName(),
                                                        juce::String ((juce::int64) partBytes) },
                                   juce::ChildProcess::wantStdOut));

        // It says so and closes its output once the server names it the holder (or ends).
        juce::String said;
        char buffer[256];

        while (! said.contains ("owning"))
        {
            const auto numRead = owner->readProcessOutput (buffer, (int) sizeof (buffer));
            ASSERT_GT (numRead, 0) << "the clipboard owner ended: " << said;
            said += juce::String::fromUTF8 (buffer, numRead);
        }
    }

    void own (const juce::String& mode, const juce::String& text, size_t partBytes = 65536)
    {
        own (mode, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), partBytes);
    }

    void endOwner()
    {
        if (owner != nullptr)
        {
            owner->kill();
            owner->waitForProcessToFinish (10000);
            owner.reset();
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const testsupport::TemporaryFolder folder;
    std::unique_ptr<juce::ChildProcess> owner;
    int numOwners = 0;
};

TEST_F (ClipboardTextReaderTest, TakesAnotherProgramsTextWholeInOnePieceOrInParts)
{
    const auto bank = bankText (128);
    ASSERT_GT (bank.getNumBytesAsUTF8(), (size_t) 1200 * 1000);

    const struct { const char* what; const char* mode; juce::String text; size_t partBytes; } cases[] = {
        { "a short text",                        "serve",  "<preset name=\"a\"/>", 65536 },
        { "a bank of 128 presets in parts",      "serve",  bank, 65536 },
        { "the same bank in parts of 4 kB",      "serve",  bank, 4096 },
        { "the same bank in one piece",          "serve",  bank, 4 * 1024 * 1024 },
        { "non-ASCII text, UTF-8",               "serve",  juce::String::fromUTF8 ("Kathedrale \xc3\xa9\xe2\x99\xaa"), 65536 },
        { "a bank in parts, from a holder of Latin-1 text only", "latin1", bankText (40), 65536 },
    };

    for (const auto& c : cases)
    {
        own (c.mode, c.text, c.partBytes);
        juce::String text;
        const auto read = ClipboardTextReader::read (text);
        EXPECT_TRUE (read.wasOk()) << c.what << ": " << read.getErrorMessage();
        EXPECT_EQ (text.length(), c.text.length()) << c.what;
        EXPECT_TRUE (text == c.text) << c.what;
        EXPECT_TRUE (ClipboardTextReader::hasText()) << c.what;
    }

    // Latin-1 bytes beyond ASCII, from a holder that gives no UTF-8
    own ("latin1", juce::MemoryBlock ("caf\xe9", 4));
    juce::String text;
    EXPECT_TRUE (ClipboardTextReader::read (text).wasOk());
    EXPECT_EQ (text, juce::String::fromUTF8 ("caf\xc3\xa9"));
}

TEST_F (ClipboardTextReaderTest, SaysWhyATextCannotBeReadWholeAndNeverWaitsLong)
{
    ClipboardTextReader::Limits limits;
    limits.maxBytes = 1024 * 1024;
    limits.answerTimeoutMs = 300;
    limits.wholeTimeoutMs = 2000;

    const auto bank = bankText (128);
    const auto bytesOf = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    const struct { const char* what; const char* mode; juce::MemoryBlock bytes; size_t partBytes; const char* reason; } cases[] = {
        { "larger than the limit, in parts",  "serve",  bytesOf (bank), 65536, "the clipboard text is larger than 1 MB" },
        { "larger than the limit, whole",     "serve",  bytesOf (bank), 4 * 1024 * 1024, "the clipboard text is larger than 1 MB" },
        { "a holder that never answers",      "silent", bytesOf ("<a/>"), 65536, "the program holding the clipboard did not answer within 0.3 s" },
        { "a holder that stops halfway",      "stall",  bytesOf (bankText (20)), 65536, "the program holding the clipboard stopped sending its text" },
        { "bytes that are not UTF-8",         "serve",  juce::MemoryBlock ("<a v=\"\xff\xfe\"/>", 11), 65536, "the clipboard text is not valid UTF-8" },
        { "a NUL inside the text",            "serve",  juce::MemoryBlock ("<a/>\0<b/>", 9), 65536, "the clipboard text holds a NUL character" },
    };

    for (const auto& c : cases)
    {
        own (c.mode, c.bytes, c.partBytes);
        juce::String text ("left from before");
        const auto read = ClipboardTextReader::read (text, limits);
        EXPECT_EQ (read.getErrorMessage(), c.reason) << c.what;
        EXPECT_TRUE (text.isEmpty()) << c.what;
    }

    // Within the limit, the same holder's text is taken.
    own ("serve", bank.substring (0, 900 * 1000));
    juce::String text;
    EXPECT_TRUE (ClipboardTextReader::read (text, limits).wasOk());
    EXPECT_TRUE (text == bank.substring (0, 900 * 1000));
}

TEST_F (ClipboardTextReaderTest, ThisProgramsOwnTextAndNoTextAtAll)
{
    // the holder ends: no program holds the clipboard
    own ("serve", juce::String ("<a/>"));
    endOwner();

    // the server lets the selection go once it sees the holder's connection closed
    juce::String text ("left from before");
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (ClipboardTextReader::hasText() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    EXPECT_TRUE (ClipboardTextReader::read (text).wasOk());
    EXPECT_TRUE (text.isEmpty());
    EXPECT_FALSE (ClipboardTextReader::hasText());

    // this program's own text, however long, is JUCE's
    const auto bank = bankText (128);
    juce::SystemClipboard::copyTextToClipboard (bank);
    EXPECT_TRUE (ClipboardTextReader::read (text).wasOk());
    EXPECT_TRUE (text == bank);
}

} // namespace
