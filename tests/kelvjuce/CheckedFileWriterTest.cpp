/*
 * Checks that files are replaced whole or not at all, and that properties files saved through the
 * same path keep JUCE's formats. A write goes to a temporary beside the real file, found through
 * any links, and is then renamed over it, so the tests look both at the target's bytes and at what
 * else is left in the folder. Failures are provoked for real: a file size limit stands in for a
 * full disk, a child process is killed in mid-write, and names are taken beforehand. Each test
 * works in a temporary folder of its own.
 */
#include "kelvjuce/CheckedFileWriter.h"
#include "kelvjuce/CheckedPropertiesFile.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The same size and seed give the same bytes each time, so a failure can be repeated, and
// different seeds let a test tell old content from new.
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
    // Folders and dot files are listed too, so a forgotten temporary shows up. The order of a
    // directory listing is not fixed, hence the sort, which is case-sensitive.
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (temporary.getFolder(), false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    // Must stay declared before target, whose initialiser asks it for a path; members are
    // initialised in order of declaration.
    testsupport::TemporaryFolder temporary;
    juce::File target = temporary.getChildFile ("settings.bin");
};

TEST_F (CheckedFileWriterTest, WritesTheBytesAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE (target.replaceWithText ("old"));

    // The sizes run from an empty file to one far larger than a stream buffer, and each round
    // replaces the file of the round before. The size serves as the seed as well.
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

    // "a" is a folder by now, made by the nested write just above.
    const auto result = kelvjuce::writeTextFileChecked (temporary.getChildFile ("a"), "text");
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (temporary.getChildFile ("a").getFullPathName()));
}

TEST_F (CheckedFileWriterTest, XmlIsWrittenInTheBytesJuceWrites)
{
    juce::XmlElement xml ("bank");
    // Holds a two-byte UTF-8 character and characters XML must escape, the places where two
    // writers would most easily differ.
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
    // Written before any limit is set, as its 700 bytes would not fit under the first two.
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
        // Stays as it is if the write reports success, so the check of the message then fails and
        // prints this text.
        juce::String message ("<written>");

        {
            // The limit lasts for this block, which is why the message is copied out and the file
            // is examined after it.
            const testsupport::ScopedFileSizeLimit limit (c.limitBytes);
            ASSERT_TRUE (limit.isActive());

            if (const auto result = kelvjuce::writeFileChecked (target, bytes.getData(), bytes.getSize()); result.failed())
                message = result.getErrorMessage();
        }

        SCOPED_TRACE (c.size);
        EXPECT_TRUE (message.startsWith (target.getFullPathName() + " could not be written: ")) << message;
        // The failure may be told in the system's words or by the count of bytes that arrived, for
        // example " of 1000 bytes" in the second case; either is accepted.
        EXPECT_TRUE (message.containsIgnoreCase ("too large") || message.contains (" of " + juce::String (c.size) + " bytes"))
            << message;

        juce::MemoryBlock stored;
        ASSERT_TRUE (target.loadFileAsData (stored));
        EXPECT_EQ (stored, old);
        // The failed write has to clear away its own temporary too.
        EXPECT_EQ (filesInFolder(), juce::StringArray ("settings.bin"));
    }
}

// The three rounds usually fall within the same second, so a time stamp alone would give them the
// same name; the copies must still be kept apart.
TEST_F (CheckedFileWriterTest, EachSetAsideKeepsItsOwnCopy)
{
    juce::Array<juce::File> copies;

    for (const auto* text : { "first bad file", "second bad file", "third bad file" })
    {
        ASSERT_TRUE (target.replaceWithText (text));
        const auto copy = kelvjuce::setAsideUnreadableFile (target);

        // An empty File is the sign that nothing was moved.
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

// A set-aside moves the file under a name nobody has taken, never over one: the names of
// this second and the next are already taken here by files of the user's.
TEST_F (CheckedFileWriterTest, SetAsideNeverReplacesAFileOfThatName)
{
    ASSERT_TRUE (target.replaceWithText ("bad file"));
    juce::Array<juce::File> taken;

    // The clock may tick between building these names and the call below, so the names for both
    // seconds are taken.
    for (const auto offsetSeconds : { 0, 1 })
    {
        const std::time_t when = std::time (nullptr) + offsetSeconds;
        std::tm parts {};
        char stamp[32] = {};
        ASSERT_NE (gmtime_r (&when, &parts), nullptr);
        ASSERT_GT (std::strftime (stamp, sizeof (stamp), "%Y%m%dT%H%M%SZ", &parts), 0u);
        const auto name = "settings.bin.broken-" + juce::String (stamp);

        // For either second the plain name and "-2" are in use, so "-3" is the first free one,
        // whichever second the call falls in.
        for (const auto& candidate : { name, name + "-2" })
        {
            ASSERT_TRUE (temporary.getChildFile (candidate).replaceWithText ("the user's " + candidate));
            taken.add (temporary.getChildFile (candidate));
        }
    }

    const auto copy = kelvjuce::setAsideUnreadableFile (target);
    ASSERT_NE (copy, juce::File());
    EXPECT_FALSE (taken.contains (copy)) << copy.getFileName();
    EXPECT_TRUE (copy.getFileName().endsWith ("-3")) << copy.getFileName();
    EXPECT_EQ (copy.loadFileAsString(), "bad file");

    // Each taken file holds its own name, so one that was overwritten or swapped with another
    // would be noticed.
    for (const auto& file : taken)
        EXPECT_EQ (file.loadFileAsString(), "the user's " + file.getFileName());
}

//==============================================================================
// Settings kept in a dotfile folder behind a symbolic link: the file the link leads to
// gets the new bytes, and the link stays a link that leads there.
TEST_F (CheckedFileWriterTest, LinkedFileIsWrittenWhereTheLinkLeads)
{
    // linkText is stored in the link as it stands and, if relative, counts from the link's folder:
    // "../dotfiles/settings.bin" seen from config leads to dotfiles/settings.bin. realFile counts
    // from the temporary folder.
    struct Case { const char* what; juce::String linkText; const char* realFile; bool existsBefore; };
    const Case cases[] = {
        { "relative link", "../dotfiles/settings.bin", "dotfiles/settings.bin", true },
        { "absolute link", temporary.getChildFile ("dotfiles/abs.bin").getFullPathName(), "dotfiles/abs.bin", true },
        { "link to a link", "../dotfiles/middle.bin", "dotfiles/last.bin", true },
        { "link to no file yet", "../dotfiles/new.bin", "dotfiles/new.bin", false },
    };

    const auto configFolder = temporary.getChildFile ("config");
    ASSERT_TRUE (configFolder.createDirectory().wasOk());
    ASSERT_TRUE (temporary.getChildFile ("dotfiles").createDirectory().wasOk());
    // The second step of the "link to a link" case: config/settings.bin leads to middle.bin, which
    // leads to last.bin in the same folder. Following one step would stop at middle.bin and
    // replace that link.
    ASSERT_EQ (::symlink ("last.bin", temporary.getChildFile ("dotfiles/middle.bin").getFullPathName().toRawUTF8()), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto link = configFolder.getChildFile ("settings.bin");
        const auto realFile = temporary.getChildFile (c.realFile);
        // Removes the link of the previous case, since symlink fails if the name exists.
        link.deleteFile();
        ASSERT_EQ (::symlink (c.linkText.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        // Without this the link points at nothing, and the write has to create the file there
        // instead of replacing the link.
        if (c.existsBefore)
        {
            ASSERT_TRUE (realFile.replaceWithText ("old"));
        }

        EXPECT_EQ (kelvjuce::resolveLinkedFile (link), realFile);
        const auto result = kelvjuce::writeTextFileChecked (link, juce::String ("new ") + c.what);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        EXPECT_EQ (realFile.loadFileAsString(), juce::String ("new ") + c.what);
        EXPECT_TRUE (link.isSymbolicLink());
        // Compares the raw text of the link, so a link rewritten to another path to the same file
        // would fail too.
        EXPECT_EQ (link.getNativeLinkedTarget(), c.linkText);

        // Nothing left beside the link or beside the file it leads to.
        for (const auto& entry : juce::RangedDirectoryIterator (configFolder, false, "*", juce::File::findFiles))
            EXPECT_EQ (entry.getFile(), link);

        // This folder also holds the files of the other cases, so just names with a leading dot,
        // as temporaries have, count as leftovers.
        for (const auto& entry : juce::RangedDirectoryIterator (realFile.getParentDirectory(), false, "*", juce::File::findFiles))
            EXPECT_FALSE (entry.getFile().getFileName().startsWith (".")) << entry.getFile().getFileName();
    }
}

// The replaced file keeps its mode: a file the user made private stays private.
TEST_F (CheckedFileWriterTest, ReplacedFileKeepsItsMode)
{
    // The usual umask, under which a new file would be 0644.
    struct ScopedUmask
    {
        ~ScopedUmask()          { ::umask (previous); }
        // Setting the mask returns the former one, which is kept for the destructor. The mask
        // belongs to the whole process, so leaving it changed would reach later tests.
        const mode_t previous = ::umask (022);
    } umask;

    // 0600 and 0640 must not widen to 0644, 0664 would lose its group write bit to the mask 022,
    // and 0444 has no write bit, so the file is replaced without being opened for writing.
    for (const mode_t mode : { (mode_t) 0600, (mode_t) 0640, (mode_t) 0664, (mode_t) 0444 })
    {
        SCOPED_TRACE (mode);
        // Starts each round from a new file; the last one still has the mode of the round before.
        target.deleteFile();
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);

        ASSERT_TRUE (kelvjuce::writeTextFileChecked (target, "new").wasOk());

        struct stat status {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &status), 0);
        // The mask drops the file type bits that st_mode also carries and leaves the permission
        // bits.
        EXPECT_EQ (status.st_mode & 07777, mode);
        EXPECT_EQ (target.loadFileAsString(), "new");
    }
}

// A file at the temporary's name (a leftover of this process, another writer's) is never
// opened: the write takes the next name.
TEST_F (CheckedFileWriterTest, TakenTemporaryNameIsNeverOverwritten)
{
    ASSERT_TRUE (target.replaceWithText ("old"));
    // Numbers 1 and 2 are the names a write tries first. They are built from the resolved path
    // because the temporary is made beside the real file.
    const auto taken = kelvjuce::getTemporaryFileFor (kelvjuce::resolveLinkedFile (target), 1);
    const auto alsoTaken = kelvjuce::getTemporaryFileFor (kelvjuce::resolveLinkedFile (target), 2);
    ASSERT_TRUE (taken.replaceWithText ("someone else's"));
    // A link to a missing file: a plain create would follow it and make "elsewhere", so that name
    // is checked below as well.
    ASSERT_EQ (::symlink ("elsewhere", alsoTaken.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (kelvjuce::writeTextFileChecked (target, "new").wasOk());

    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (taken.loadFileAsString(), "someone else's");
    EXPECT_TRUE (alsoTaken.isSymbolicLink());
    EXPECT_FALSE (temporary.getChildFile ("elsewhere").exists());
    // The dot sorts before letters, which puts the two taken names ahead of the target. A third
    // temporary left behind would make the list longer.
    EXPECT_EQ (filesInFolder(), juce::StringArray (taken.getFileName(), alsoTaken.getFileName(), "settings.bin"));
}

// A start removes exactly the temporaries writes to the file left: the writer's own and
// those of JUCE's temporary file, beside the file a link leads to and beside the link.
TEST_F (CheckedFileWriterTest, LeftoverTemporariesAreRemovedAndNothingElse)
{
    const auto dotfiles = temporary.getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory().wasOk());
    const auto link = temporary.getChildFile ("preferences.xml");
    ASSERT_EQ (::symlink ("dotfiles/preferences.xml", link.getFullPathName().toRawUTF8()), 0);

    // The two forms to remove: a leading dot with ".tmp", a number and perhaps "-" and another
    // number, and "_temp" followed by hexadecimal digits before the extension.
    const juce::StringArray leftovers { ".preferences.xml.tmp4242", ".preferences.xml.tmp17-3", "preferences_temp1a2b3c4d.xml",
                                        "preferences_tempffffffff2.xml" };
    // Each name beside the file itself misses by one detail: no number, a letter after it, no
    // leading dot, another file's name, "late" not being hexadecimal, another extension, or a dash
    // with no number behind it. Loosening the match would delete a user's file here.
    const juce::StringArray kept { "preferences.xml", ".preferences.xml.tmp", ".preferences.xml.tmp12x", "preferences.xml.tmp12",
                                   ".other.xml.tmp12", "preferences_template.xml", "preferences_temp1a.bin",
                                   ".preferences.xml.tmp12-" };

    for (const auto& name : leftovers)
        ASSERT_TRUE (dotfiles.getChildFile (name).replaceWithText ("partial"));

    for (const auto& name : kept)
        ASSERT_TRUE (dotfiles.getChildFile (name).replaceWithText ("the user's"));

    // JUCE's temporary file made its temporaries beside the link.
    ASSERT_TRUE (temporary.getChildFile ("preferences_temp0badf00d.xml").replaceWithText ("partial"));
    // "_temp" without any digits after it is an ordinary name and must survive.
    ASSERT_TRUE (temporary.getChildFile ("preferences_temp.xml").replaceWithText ("the user's"));

    const auto removed = kelvjuce::removeLeftoverTemporaries (link);

    juce::StringArray removedNames;

    for (const auto& file : removed)
        removedNames.add (file.getFileName());

    removedNames.sort (false);
    // Both lists are sorted before they are compared, as the order of removal does not matter. The
    // extra name is the one beside the link.
    auto expected = leftovers;
    expected.add ("preferences_temp0badf00d.xml");
    expected.sort (false);
    EXPECT_EQ (removedNames, expected);

    for (const auto& name : leftovers)
        EXPECT_FALSE (dotfiles.getChildFile (name).exists()) << name;

    for (const auto& name : kept)
        EXPECT_EQ (dotfiles.getChildFile (name).loadFileAsString(), "the user's") << name;

    EXPECT_FALSE (temporary.getChildFile ("preferences_temp0badf00d.xml").exists());
    EXPECT_TRUE (temporary.getChildFile ("preferences_temp.xml").exists());
    EXPECT_TRUE (link.isSymbolicLink());
}

// A writer killed anywhere in its write, even between the write and the rename: the file
// holds the old bytes or the new ones whole, and the leftover goes at the next start.
TEST_F (CheckedFileWriterTest, WriterKilledBeforeItsRenameLeavesAWholeFile)
{
    // The three sizes differ, so the size of a temporary or of the file tells which write it
    // belongs to.
    const auto old = makeBytes (100000, 7), first = makeBytes (300000, 8), second = makeBytes (200000, 9);
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));

    // Finds a temporary by the writer's own naming rule and gives an empty File if there is none.
    const auto leftover = [this]
    {
        for (const auto& entry : juce::RangedDirectoryIterator (temporary.getFolder(), false, "*", juce::File::findFiles))
            if (kelvjuce::isTemporaryFileOf (entry.getFile(), target))
                return entry.getFile();

        return juce::File();
    };

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // The child writes without end until it is killed, swapping contents so that each rename
        // really changes the file. It leaves with _exit, which skips the exit handlers and
        // buffered output inherited from the test process.
        for (int i = 0;; ++i)
        {
            const auto& bytes = i % 2 == 0 ? first : second;

            if (kelvjuce::writeFileChecked (target, bytes.getData(), bytes.getSize()).failed())
                ::_exit (1);
        }
    }

    // Stopped again and again until it is caught with its temporary beside the file; at
    // every stop the file is whole.
    bool caught = false, whole = true;
    // Catching the child at the right moment is a matter of luck, so the attempts are bounded at
    // 20 seconds.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (! caught && whole && juce::Time::getMillisecondCounter() < deadline)
    {
        int status = 0;
        ASSERT_EQ (::kill (child, SIGSTOP), 0);
        // The signal may be delivered after kill returns. WUNTRACED makes waitpid return once the
        // child has stopped, so the checks below see a folder that no longer changes; it also
        // reveals a child that ended by itself.
        ASSERT_EQ (::waitpid (child, &status, WUNTRACED), child);
        ASSERT_TRUE (WIFSTOPPED (status)) << "the writer ended with " << status;

        juce::MemoryBlock seen;
        whole = target.loadFileAsData (seen) && (seen == old || seen == first || seen == second);
        EXPECT_TRUE (whole) << "the file held " << seen.getSize() << " bytes of none of the writes";
        // A temporary of the full 300000 bytes holds all of "first" but has not been renamed yet,
        // the narrowest point to be killed at. One of "second" never grows past 200000, so it
        // cannot be mistaken for it.
        caught = leftover() != juce::File() && leftover().getSize() == (juce::int64) first.getSize();

        // Once caught, the child is left stopped, so it has no chance to rename before the kill,
        // which works on a stopped process too.
        if (! caught)
            ::kill (child, SIGCONT);
    }

    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    // Checked after the child has been killed and reaped, so that a failure here does not leave it
    // running.
    ASSERT_TRUE (caught) << "the writer was never stopped with a whole temporary";

    juce::MemoryBlock stored;
    ASSERT_TRUE (target.loadFileAsData (stored));
    // The write that was caught is one of "first", so the file holds what came before it:
    // "second", or the old bytes if this was the child's very first write.
    EXPECT_TRUE (stored == old || stored == second) << stored.getSize() << " bytes";

    // Exactly one, as the earlier writes renamed their temporaries away.
    EXPECT_EQ (kelvjuce::removeLeftoverTemporaries (target).size(), 1);
    EXPECT_EQ (filesInFolder(), juce::StringArray ("settings.bin"));
}

// A name so long that no longer sibling name can exist: the file can be written in place
// (its temporary name is shorter than a set-aside name) but never moved aside.
juce::File makeUnmovableFile (const juce::File& folder, const juce::String& extension)
{
    // The name is 240 characters in total. Setting aside adds ".broken-" and a 16-character stamp,
    // giving 240 + 8 + 16 = 264, beyond the usual limit of 255 bytes, while a temporary adds a
    // dot, ".tmp" and a number, 245 plus a few digits.
    return folder.getChildFile (juce::String::repeatedString ("p", 240 - extension.length()) + extension);
}

TEST_F (CheckedFileWriterTest, FileThatCannotBeMovedIsLeftAsItIs)
{
    const auto file = makeUnmovableFile (temporary.getFolder(), ".bin");
    // This write has to succeed, which shows that the name itself is usable and that it is the
    // longer one that fails below.
    ASSERT_TRUE (kelvjuce::writeTextFileChecked (file, "keep").wasOk());

    EXPECT_EQ (kelvjuce::setAsideUnreadableFile (file), juce::File());
    EXPECT_EQ (file.loadFileAsString(), "keep");
    EXPECT_EQ (filesInFolder().size(), 1);
}

//==============================================================================
juce::StringPairArray makeSettingsValues()
{
    // The false makes keys case-sensitive. The values cover what a format may trip over: a leading
    // minus, text that is itself XML, and a key outside ASCII with an empty value.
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
        // A PropertiesFile loads an existing file when constructed, so the files of the previous
        // format have to go first.
        juceFile.deleteFile();
        target.deleteFile();

        juce::PropertiesFile written (juceFile, options), ours (target, options);
        written.getAllProperties().addArray (makeSettingsValues());
        ours.getAllProperties().addArray (makeSettingsValues());
        // Values added straight to the array do not mark the file as changed. The flag is set by
        // hand so that the check below can show the write clearing it.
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
    // Writes the bytes to the target and asks whether they form a complete file, with a limit of 1
    // << 20 bytes, one mebibyte. It uses EXPECT since ASSERT cannot be used in a function that
    // returns a value.
    const auto check = [this] (const void* data, size_t size)
    {
        EXPECT_TRUE (target.replaceWithData (data, size));
        return kelvjuce::CheckedPropertiesFile::isCompleteBinaryFile (target, 1 << 20);
    };

    EXPECT_TRUE (check (whole.getData(), whole.getSize()));

    // Tries each possible cut, from no bytes up to one byte short, so a cut that falls exactly
    // between two values must be noticed too.
    for (size_t size = 0; size < whole.getSize(); ++size)
        EXPECT_FALSE (check (whole.getData(), size)) << "cut at " << size;

    juce::MemoryBlock longer (whole);
    longer.append ("x", 1);
    EXPECT_FALSE (check (longer.getData(), longer.getSize())) << "bytes after the last value";

    const auto empty = kelvjuce::CheckedPropertiesFile::toBinaryForm (juce::StringPairArray());
    // A file with no values is complete, unlike the file of no bytes refused in the loop above.
    EXPECT_TRUE (check (empty.getData(), empty.getSize())) << "no values";

    juce::MemoryBlock compressed (whole);
    // Just the leading four bytes change, to the mark of JUCE's compressed form; the values behind
    // them are the same as in the accepted file.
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
        // Leaves a good file of more than 2000 bytes behind, written before there is any limit.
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
        // Declared after the limit, so it is destroyed first; a write made by its destructor would
        // still meet the limit.
        kelvjuce::CheckedPropertiesFile file (target, options);
        // Each message ends with "|", so the number of calls can be counted afterwards.
        file.onWriteFailed = [&told] (const juce::Result& failure) { told << failure.getErrorMessage() << "|"; };
        file.setValue ("key", juce::String::repeatedString ("w", 2000));
        // The long value is still held in memory, so this write is over 1024 bytes as well and
        // fails again, but must not be told a second time.
        file.setValue ("other", "1");
    }

    EXPECT_EQ (juce::StringArray::fromTokens (told, "|", "").size(), 2) << told;   // one message, then the empty end
    EXPECT_TRUE (told.startsWith (target.getFullPathName() + " could not be written")) << told;

    juce::MemoryBlock stored;
    ASSERT_TRUE (target.loadFileAsData (stored));
    // The file still holds the "v" value, with no trace of either failed change.
    EXPECT_EQ (stored, old);
}

} // namespace
