#include "kelvjuce/CheckedFileWriter.h"
#include "kelvjuce/CheckedPropertiesFile.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

namespace
{

juce::MemoryBlock makeBytes (size_t size, int seed)
{
    juce::MemoryBlock bytes (size);
    juce::Random random (seed);

    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) random.nextInt (256);

    return bytes;
}

class CheckedFileWriterTest : public ::testing::Test
{
protected:
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (temporary.getFolder(), false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    testsupport::TemporaryFolder temporary;
    juce::File target = temporary.getChildFile ("settings.bin");
};

TEST_F (CheckedFileWriterTest, WritesTheBytesAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE (target.replaceWithText ("old"));

    for (const size_t size : { (size_t) 0, (size_t) 1, (size_t) 100, (size_t) 300000 })
    {
        const auto bytes = makeBytes (size, (int) size);
        const auto result = kelvjuce::writeFileChecked (target, bytes.getData(), bytes.getSize());
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        juce::MemoryBlock stored;
        ASSERT_TRUE (target.loadFileAsData (stored));
        EXPECT_EQ (stored, bytes) << size;
        EXPECT_EQ (filesInFolder(), juce::StringArray ("settings.bin"));
    }

    // A missing folder is made; a folder in the target's place is refused by name.
    const auto nested = temporary.getChildFile ("a/b/c.xml");
    EXPECT_TRUE (kelvjuce::writeTextFileChecked (nested, "text").wasOk());
    EXPECT_EQ (nested.loadFileAsString(), "text");

    const auto result = kelvjuce::writeTextFileChecked (temporary.getChildFile ("a"), "text");
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (temporary.getChildFile ("a").getFullPathName()));
}

TEST_F (CheckedFileWriterTest, XmlIsWrittenInTheBytesJuceWrites)
{
    juce::XmlElement xml ("bank");
    xml.setAttribute ("name", juce::String (juce::CharPointer_UTF8 ("Hall \xc3\xa9 & <more>")));
    xml.createNewChildElement ("preset")->setAttribute ("index", 3);

    const auto juceFile = temporary.getChildFile ("juce.xml");
    ASSERT_TRUE (xml.writeTo (juceFile, {}));
    ASSERT_TRUE (kelvjuce::writeXmlFileChecked (target, xml).wasOk());

    juce::MemoryBlock expected, stored;
    ASSERT_TRUE (juceFile.loadFileAsData (expected));
    ASSERT_TRUE (target.loadFileAsData (stored));
    EXPECT_EQ (stored, expected);
}

// The write that fails only at the last flush (all data fits the stream's buffer) is the
// one JUCE's own binary properties save takes for a good one.
TEST_F (CheckedFileWriterTest, WriteBeyondTheFileSizeLimitKeepsTheOldFile)
{
    const auto old = makeBytes (700, 1);
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));

    struct Case { rlim_t limitBytes; size_t size; };
    const Case cases[] = {
        { 0, 100 },             // nothing fits; the buffered bytes fail at the flush
        { 512, 1000 },          // cut short at the flush
        { 4096, 100000 },       // larger than the stream's buffer: fails in the write itself
    };

    for (const auto& c : cases)
    {
        const auto bytes = makeBytes (c.size, 2);
        juce::String message ("<written>");

        {
            const testsupport::ScopedFileSizeLimit limit (c.limitBytes);
            ASSERT_TRUE (limit.isActive());

            if (const auto result = kelvjuce::writeFileChecked (target, bytes.getData(), bytes.getSize()); result.failed())
                message = result.getErrorMessage();
        }

        SCOPED_TRACE (c.size);
        EXPECT_TRUE (message.startsWith (target.getFullPathName() + " could not be written: ")) << message;
        EXPECT_TRUE (message.containsIgnoreCase ("too large") || message.contains (" of " + juce::String (c.size) + " bytes"))
            << message;

        juce::MemoryBlock stored;
        ASSERT_TRUE (target.loadFileAsData (stored));
        EXPECT_EQ (stored, old);
        EXPECT_EQ (filesInFolder(), juce::StringArray ("settings.bin"));
    }
}

TEST_F (CheckedFileWriterTest, EachSetAsideKeepsItsOwnCopy)
{
    juce::Array<juce::File> copies;

    for (const auto* text : { "first bad file", "second bad file", "third bad file" })
    {
        ASSERT_TRUE (target.replaceWithText (text));
        const auto copy = kelvjuce::setAsideUnreadableFile (target);

        ASSERT_NE (copy, juce::File()) << text;
        EXPECT_FALSE (target.exists());
        EXPECT_TRUE (copy.getFileName().startsWith ("settings.bin.broken-")) << copy.getFileName();
        EXPECT_EQ (copy.loadFileAsString(), text);
        copies.add (copy);
    }

    EXPECT_EQ (copies[0].loadFileAsString(), "first bad file");
    EXPECT_EQ (copies[1].loadFileAsString(), "second bad file");
    EXPECT_EQ (filesInFolder().size(), 3);
}

// A name so long that no longer sibling name can exist: the file can be written in place
// (its temporary name is shorter than a set-aside name) but never moved aside.
juce::File makeUnmovableFile (const juce::File& folder, const juce::String& extension)
{
    return folder.getChildFile (juce::String::repeatedString ("p", 240 - extension.length()) + extension);
}

TEST_F (CheckedFileWriterTest, FileThatCannotBeMovedIsLeftAsItIs)
{
    const auto file = makeUnmovableFile (temporary.getFolder(), ".bin");
    ASSERT_TRUE (kelvjuce::writeTextFileChecked (file, "keep").wasOk());

    EXPECT_EQ (kelvjuce::setAsideUnreadableFile (file), juce::File());
    EXPECT_EQ (file.loadFileAsString(), "keep");
    EXPECT_EQ (filesInFolder().size(), 1);
}

//==============================================================================
juce::StringPairArray makeSettingsValues()
{
    juce::StringPairArray values (false);
    values.set ("windowX", "-100");
    values.set ("audioSetup", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DEVICESETUP deviceType=\"ALSA\"/>");
    values.set ("filterState", "24.PAAAAAABBBB");
    values.set (juce::String (juce::CharPointer_UTF8 ("n\xc3\xa4me")), "");
    return values;
}

TEST_F (CheckedFileWriterTest, PropertiesAreWrittenInJuceFormsAndReadBack)
{
    for (const auto format : { juce::PropertiesFile::storeAsBinary, juce::PropertiesFile::storeAsXML })
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = format;
        const auto juceFile = temporary.getChildFile ("juce.props");
        juceFile.deleteFile();
        target.deleteFile();

        juce::PropertiesFile written (juceFile, options), ours (target, options);
        written.getAllProperties().addArray (makeSettingsValues());
        ours.getAllProperties().addArray (makeSettingsValues());
        ours.setNeedsToBeSaved (true);
        ASSERT_TRUE (written.save());
        ASSERT_TRUE (kelvjuce::CheckedPropertiesFile::writeChecked (ours, format).wasOk());
        EXPECT_FALSE (ours.needsToBeSaved());

        juce::MemoryBlock expected, stored;
        ASSERT_TRUE (juceFile.loadFileAsData (expected));
        ASSERT_TRUE (target.loadFileAsData (stored));
        EXPECT_EQ (stored, expected) << (int) format;

        // JUCE reads XML-looking values of its XML form back reformatted: only the binary
        // form gives back every value as it was.
        if (format == juce::PropertiesFile::storeAsBinary)
        {
            EXPECT_EQ (juce::PropertiesFile (target, options).getAllProperties(), makeSettingsValues());
        }
    }
}

TEST_F (CheckedFileWriterTest, OnlyAWholeBinaryPropertiesFileIsComplete)
{
    const auto whole = kelvjuce::CheckedPropertiesFile::toBinaryForm (makeSettingsValues());
    const auto check = [this] (const void* data, size_t size)
    {
        EXPECT_TRUE (target.replaceWithData (data, size));
        return kelvjuce::CheckedPropertiesFile::isCompleteBinaryFile (target, 1 << 20);
    };

    EXPECT_TRUE (check (whole.getData(), whole.getSize()));

    for (size_t size = 0; size < whole.getSize(); ++size)
        EXPECT_FALSE (check (whole.getData(), size)) << "cut at " << size;

    juce::MemoryBlock longer (whole);
    longer.append ("x", 1);
    EXPECT_FALSE (check (longer.getData(), longer.getSize())) << "bytes after the last value";

    const auto empty = kelvjuce::CheckedPropertiesFile::toBinaryForm (juce::StringPairArray());
    EXPECT_TRUE (check (empty.getData(), empty.getSize())) << "no values";

    juce::MemoryBlock compressed (whole);
    std::memcpy (compressed.getData(), "CPRP", 4);
    EXPECT_FALSE (check (compressed.getData(), compressed.getSize()));
    EXPECT_FALSE (kelvjuce::CheckedPropertiesFile::isCompleteBinaryFile (target, 4)) << "over the size limit";
    EXPECT_FALSE (kelvjuce::CheckedPropertiesFile::isCompleteBinaryFile (temporary.getChildFile ("missing"), 1 << 20));
}

// Every change is written at once; a full disk keeps the old file and is told once.
TEST_F (CheckedFileWriterTest, PropertiesFileTellsTheFirstFailedWriteOnce)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    {
        kelvjuce::CheckedPropertiesFile file (target, options);
        file.setValue ("key", juce::String::repeatedString ("v", 2000));
    }

    juce::MemoryBlock old;
    ASSERT_TRUE (target.loadFileAsData (old));
    ASSERT_GT (old.getSize(), 2000u);

    juce::String told;

    {
        const testsupport::ScopedFileSizeLimit limit (1024);
        ASSERT_TRUE (limit.isActive());
        kelvjuce::CheckedPropertiesFile file (target, options);
        file.onWriteFailed = [&told] (const juce::Result& failure) { told << failure.getErrorMessage() << "|"; };
        file.setValue ("key", juce::String::repeatedString ("w", 2000));
        file.setValue ("other", "1");
    }

    EXPECT_EQ (juce::StringArray::fromTokens (told, "|", "").size(), 2) << told;   // one message, then the empty end
    EXPECT_TRUE (told.startsWith (target.getFullPathName() + " could not be written")) << told;

    juce::MemoryBlock stored;
    ASSERT_TRUE (target.loadFileAsData (stored));
    EXPECT_EQ (stored, old);
}

} // namespace
