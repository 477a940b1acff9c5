/*
 * Tests PreferencesManagerBase through a small subclass that works on real files in a temporary
 * folder. Attaching a file makes the base call reloadPreferences, in which a stored value replaces
 * the member and a missing one is filled in from it. The first tests cover this exchange, its
 * notifications and the dialog directory; the later ones attach damaged, outsized or unusual files
 * and check what becomes of the old content. Results on disk are checked by opening the file
 * afresh, independently of the object under test.
 */
#include "kelvjuce/PreferencesManagerBase.h"

#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

/** Three preferences with built-in values, synchronised the way a product does it. */
class TestPreferences final : public kelvjuce::PreferencesManagerBase
{
public:
    // Only records the key, so that tests can compare which changes were announced and in what
    // order.
    void preferenceChanged (const juce::String& key) override { announced.add (key); }

    // Each sync call returns true when the stored value differed and was copied into the member,
    // and only then is the key listed. The notify flag decides whether the listed keys are also
    // announced. The list of changes starts afresh at each reload, whereas the announced keys add
    // up over the life of the object.
    void reloadPreferences (bool notify) override
    {
        ++reloads;
        changes.clear();

        if (syncBoolValue (showTooltips, "showTooltips"))   changes.add ("showTooltips");
        if (syncIntValue (drawerHeight, "drawerHeight"))    changes.add ("drawerHeight");
        if (syncStringValue (skinName, "skinName"))         changes.add ("skinName");
        if (syncLastDialogDirectory (lastDirectory))        changes.add ("lastDialogDirectory");

        if (notify)
            for (const auto& key : changes)
                preferenceChanged (key);
    }

    // These values are used for keys that the file lacks. The tests below repeat them as literals,
    // so a change here has to be made there too.
    bool showTooltips = true;
    int drawerHeight = 742;
    juce::String skinName = "wood";
    juce::File lastDirectory = juce::File::getSpecialLocation (juce::File::tempDirectory);

    int reloads = 0;
    juce::StringArray changes, announced;
};

class PreferencesManagerBaseTest : public ::testing::Test
{
protected:
    std::unique_ptr<juce::XmlElement> readStoredXml() const { return juce::parseXML (file); }

    // Opens a new reader on every call, so it sees what has reached the disk and not what the
    // object holds in memory. Keys are compared with their case, and the fallback text tells an
    // absent key from an empty value.
    juce::String storedValue (const juce::String& key) const
    {
        juce::PropertiesFile::Options options;
        options.ignoreCaseOfKeyNames = false;
        juce::PropertiesFile reader (file, options);
        return reader.getValue (key, "<missing>");
    }

    // Has to be declared before the file, whose initialiser calls it; members are initialised in
    // the order of declaration.
    testsupport::TemporaryFolder temporary;
    juce::File file = temporary.getChildFile ("preferences.xml");
};

TEST_F (PreferencesManagerBaseTest, NewFileIsFilledWithTheBuiltInValues)
{
    TestPreferences preferences;
    preferences.setPropertiesFile (&file);

    EXPECT_EQ (preferences.reloads, 1);
    // Filling an empty file with the members' values does not count as a change, since no member
    // was altered.
    EXPECT_TRUE (preferences.changes.isEmpty());
    EXPECT_TRUE (preferences.announced.isEmpty());

    // Written at once, without waiting for the object to go.
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (storedValue ("showTooltips"), "1");
    EXPECT_EQ (storedValue ("drawerHeight"), "742");
    EXPECT_EQ (storedValue ("skinName"), "wood");
    EXPECT_EQ (storedValue ("lastDialogDirectory"), preferences.lastDirectory.getFullPathName());
}

TEST_F (PreferencesManagerBaseTest, StoredValuesWinAndPersistAcrossReopen)
{
    {
        TestPreferences writer;
        writer.setPropertiesFile (&file);
        // The values are changed after attaching, so the members of this object do not follow. The
        // end of the block destroys the writer, and its values are on disk before the reader opens
        // the file.
        writer.getPropertiesFile()->setValue ("showTooltips", false);
        writer.getPropertiesFile()->setValue ("drawerHeight", 509);
        writer.getPropertiesFile()->setValue ("skinName", "it's \"steel\"");
    }

    TestPreferences reader;
    reader.setPropertiesFile (&file);

    EXPECT_FALSE (reader.showTooltips);
    EXPECT_EQ (reader.drawerHeight, 509);
    EXPECT_EQ (reader.skinName, "it's \"steel\"");
    // The dialog directory was stored with its built-in value, so it is synchronised without being
    // listed.
    EXPECT_EQ (reader.changes, juce::StringArray ({ "showTooltips", "drawerHeight", "skinName" }));
    // Attaching loads the stored values without announcing them, even though three members
    // changed.
    EXPECT_TRUE (reader.announced.isEmpty());

    // Only this member now differs from the file, so the reload with notification announces this
    // one key and no other.
    reader.showTooltips = true;
    reader.reloadPreferences (true);
    EXPECT_FALSE (reader.showTooltips);
    EXPECT_EQ (reader.announced, juce::StringArray ({ "showTooltips" }));
}

TEST_F (PreferencesManagerBaseTest, KeysDifferingInCaseAreDifferentKeys)
{
    TestPreferences preferences;
    preferences.setPropertiesFile (&file);
    // Adds a second key beside the showTooltips that was stored as true when the file was
    // attached. Each spelling must find its own value.
    preferences.getPropertiesFile()->setValue ("SHOWTOOLTIPS", false);

    bool value = true;
    EXPECT_FALSE (preferences.syncBoolValue (value, "showTooltips"));
    EXPECT_TRUE (value);
    EXPECT_TRUE (preferences.syncBoolValue (value, "SHOWTOOLTIPS"));
    EXPECT_FALSE (value);
}

TEST_F (PreferencesManagerBaseTest, DialogDirectoryIsWrittenOnlyWhenItChanges)
{
    TestPreferences preferences;
    preferences.setPropertiesFile (&file);

    const auto before = file.getLastModificationTime();
    // Without a pause, a needless rewrite could get the same time stamp and go unnoticed.
    juce::Thread::sleep (20);
    preferences.setLastDialogDirectory (preferences.lastDirectory, preferences.lastDirectory);
    EXPECT_EQ (file.getLastModificationTime(), before);

    const auto other = temporary.getChildFile ("presets here");
    // The first argument is the member itself, which the call updates. The new path must be on
    // disk while the object is still alive, and it is not announced as a change.
    preferences.setLastDialogDirectory (preferences.lastDirectory, other);
    EXPECT_EQ (preferences.lastDirectory, other);
    EXPECT_EQ (storedValue ("lastDialogDirectory"), other.getFullPathName());
    EXPECT_TRUE (preferences.announced.isEmpty());
}

// A stored path is used only when it is absolute. A relative or empty one leaves the built-in
// directory in place.
TEST_F (PreferencesManagerBaseTest, OnlyAbsoluteDialogDirectoriesAreTakenFromTheFile)
{
    const auto builtIn = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto absolute = builtIn.getChildFile ("banks");

    struct Case { juce::String stored; juce::File expected; };
    const Case cases[] = {
        { absolute.getFullPathName(), absolute },
        { "relative/folder", builtIn },
        { "", builtIn },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toStdString());
        {
            TestPreferences writer;
            writer.setPropertiesFile (&file);
            writer.getPropertiesFile()->setValue ("lastDialogDirectory", c.stored);
        }

        TestPreferences reader;
        reader.setPropertiesFile (&file);
        EXPECT_EQ (reader.lastDirectory, c.expected);
    }
}

TEST_F (PreferencesManagerBaseTest, UnreadableFileGivesTheBuiltInValues)
{
    file.replaceWithText ("this is <not xml");

    TestPreferences preferences;
    preferences.setPropertiesFile (&file);

    EXPECT_TRUE (preferences.showTooltips);
    EXPECT_EQ (preferences.drawerHeight, 742);
    EXPECT_TRUE (preferences.changes.isEmpty());
    // The default has replaced the old content, so the next start finds a readable file.
    EXPECT_EQ (storedValue ("drawerHeight"), "742");
}

// Passing null detaches the file without a reload, so the count stays at 1. Synchronising then
// reports no change and keeps the value, but setting the dialog directory still updates the member
// in memory.
TEST_F (PreferencesManagerBaseTest, DetachedBaseChangesNothing)
{
    TestPreferences preferences;
    preferences.setPropertiesFile (&file);
    preferences.setPropertiesFile (nullptr);

    EXPECT_EQ (preferences.reloads, 1);
    EXPECT_EQ (preferences.getPropertiesFile(), nullptr);

    int value = 3;
    EXPECT_FALSE (preferences.syncIntValue (value, "drawerHeight"));
    EXPECT_EQ (value, 3);

    const auto other = file.getParentDirectory();
    preferences.setLastDialogDirectory (preferences.lastDirectory, other);
    EXPECT_EQ (preferences.lastDirectory, other);
}

TEST_F (PreferencesManagerBaseTest, UnreadableFileIsKeptBesideAndDefaultsAreWritten)
{
    // Being well-formed is not enough to count as readable: the last three texts are well-formed
    // XML and are still set aside, for their document type, their mixed content or their root
    // element.
    const char* const unreadable[] = {
        "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"showTooltips\" val=\"0\"/>\n  <VALUE na",   // truncated
        "\x01\x02 not xml at all",
        "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES/>",
        "<PROPERTIES>x<?p?>y</PROPERTIES>",
        "<SETTINGS><VALUE name=\"showTooltips\" val=\"0\"/></SETTINGS>",                          // another file's root
    };

    // Each bad file in turn keeps a copy of its own: a later one never replaces an earlier.
    juce::Array<juce::File> copies;

    for (const auto* text : unreadable)
    {
        ASSERT_TRUE (file.replaceWithData (text, std::strlen (text)));

        TestPreferences preferences;
        preferences.setPropertiesFile (&file);

        // The two paths differ: the unreadable file is the original location, where new defaults
        // are written, while the set-aside file is where the old content went.
        const auto& copy = preferences.getSetAsideFile();
        EXPECT_EQ (preferences.getUnreadableFile(), file);
        EXPECT_TRUE (copy.getFileName().startsWith ("preferences.xml.broken-")) << copy.getFullPathName();
        EXPECT_FALSE (copies.contains (copy)) << text;
        copies.add (copy);
        EXPECT_TRUE (preferences.showTooltips);
        EXPECT_EQ (storedValue ("showTooltips"), "1") << text;
    }

    // The copies were added in the order of the inputs, so index i joins each copy to its text.
    // This also shows that a later file did not overwrite an earlier copy.
    for (int i = 0; i < copies.size(); ++i)
        EXPECT_EQ (copies[i].loadFileAsString(), unreadable[i]);

    // A readable file is attached as it is, and an empty one holds nothing to keep.
    for (const auto& copy : copies)
        copy.deleteFile();

    for (const auto* text : { "", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"showTooltips\" val=\"0\"/></PROPERTIES>" })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        TestPreferences preferences;
        preferences.setPropertiesFile (&file);
        EXPECT_EQ (preferences.getSetAsideFile(), juce::File()) << text;
        EXPECT_EQ (preferences.getUnreadableFile(), juce::File()) << text;
        // With the earlier copies deleted, a single entry in the folder means that no new copy was
        // made.
        EXPECT_EQ (temporary.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    // The last pass of the loop left the file with a stored 0, so false here shows that the file
    // was used as it was.
    TestPreferences reader;
    reader.setPropertiesFile (&file);
    EXPECT_FALSE (reader.showTooltips);
}

// So long a name that no longer sibling can exist: the file could be written in place,
// but never moved aside. It is then neither read nor written, and the run goes on with
// the built-in values in memory.
TEST_F (PreferencesManagerBaseTest, UnreadableFileThatCannotBeMovedIsNeverWritten)
{
    // The name has 240 characters, close to the 255 that common file systems allow. The ".broken-"
    // ending alone adds 8 more before whatever follows it.
    const auto unmovable = temporary.getChildFile (juce::String::repeatedString ("p", 236) + ".xml");
    const auto writable = unmovable.getSiblingFile (juce::String::repeatedString ("q", 236) + ".xml");

    // The same name length takes writes: only the move is impossible.
    {
        TestPreferences preferences;
        preferences.setPropertiesFile (&writable);
        preferences.setLastDialogDirectory (preferences.lastDirectory, temporary.getFolder());
        ASSERT_TRUE (writable.loadFileAsString().contains ("lastDialogDirectory"));
    }

    // The text stores showTooltips as 0 before it breaks off, so a member that is still true shows
    // that nothing was taken from it.
    const juce::String text ("<PROPERTIES><VALUE name=\"showTooltips\" val=\"0\"/><VALUE na");
    ASSERT_TRUE (unmovable.replaceWithText (text));

    {
        TestPreferences preferences;
        preferences.setPropertiesFile (&unmovable);

        EXPECT_EQ (preferences.getUnreadableFile(), unmovable);
        EXPECT_EQ (preferences.getSetAsideFile(), juce::File());
        // No properties file is attached in this state. The call below therefore changes the
        // member only, and the file keeps its text.
        EXPECT_EQ (preferences.getPropertiesFile(), nullptr);
        EXPECT_TRUE (preferences.showTooltips);

        preferences.setLastDialogDirectory (preferences.lastDirectory, temporary.getFolder());
        EXPECT_EQ (preferences.lastDirectory, temporary.getFolder());
    }

    EXPECT_EQ (unmovable.loadFileAsString(), text);
    // The two entries are the unmovable file and the writable one, so no partial copy was left
    // behind.
    EXPECT_EQ (temporary.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

// Files of about a megabyte that once held up every start for minutes: JUCE's reader and
// its properties file take time in the square of the attributes or values of such a file.
TEST_F (PreferencesManagerBaseTest, FileOfOutsizedShapeIsKeptBesideAndDefaultsAreWritten)
{
    const std::string head ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"), tail ("</PROPERTIES>\n");
    const std::string stored ("  <VALUE name=\"showTooltips\" val=\"0\"/>\n");

    std::string manyAttributes, manyValues;

    // Ten or eleven characters for most attributes make this a little over a million bytes, all in
    // one element.
    for (int i = 0; i < 100000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";

    for (int i = 0; i < 30000; ++i)
        manyValues += "  <VALUE name=\"key" + std::to_string (i) + "\" val=\"1\"/>\n";

    std::string manyReferences;

    for (int i = 0; i < 760000; ++i)
        manyReferences += "&#65;";

    // Each text is well-formed and stores showTooltips as 0. Finding true in the member and 1 in
    // the new file shows that the content was set aside and not read.
    const struct { const char* what; std::string text; } cases[] = {
        { "a value of a hundred thousand attributes", head + "  <VALUE name=\"showTooltips\" val=\"0\"" + manyAttributes + "/>\n" + tail },
        { "thirty thousand values",                   head + stored + manyValues + tail },
        { "a value of 760 000 references",            head + stored + "  <VALUE name=\"k\" val=\"" + manyReferences + "\"/>\n" + tail },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        ASSERT_GT (file.getSize(), 900000) << c.what;

        TestPreferences preferences;
        preferences.setPropertiesFile (&file);

        const auto setAside = preferences.getSetAsideFile();
        EXPECT_TRUE (setAside.getFileName().startsWith (file.getFileName() + ".broken")) << c.what;
        // The same size as the input shows that the whole content was kept and not cut short.
        EXPECT_EQ (setAside.getSize(), (juce::int64) c.text.size()) << c.what;
        EXPECT_TRUE (preferences.showTooltips) << c.what;
        EXPECT_EQ (storedValue ("showTooltips"), "1") << c.what;
        setAside.deleteFile();
    }
}

// A value is written back as an element when it reads as XML: the text read from the file
// meets the guard for outside XML there too, and every value reads back as it was.
TEST_F (PreferencesManagerBaseTest, ValuesAreWrittenBackAsTheyWereRead)
{
    // an entity that holds itself, which JUCE's reader expands until its stack overflows
    const juce::String selfHolding ("<!DOCTYPE preset [<!ENTITY a \"x&a;\">]><preset name=\"&a;\"/>");
    const juce::String deviceSetup ("<DEVICESETUP deviceType=\"ALSA\" audioDeviceRate=\"48000.0\"/>");

    // The file is built by hand, so the values do not pass through the class under test before it
    // reads them.
    juce::XmlElement written ("PROPERTIES");

    for (const auto& [key, value] : { std::pair<const char*, juce::String> { "skinName", selfHolding },
                                      std::pair<const char*, juce::String> { "hand-made", "plain & <simple>" } })
    {
        auto* element = written.createNewChildElement ("VALUE");
        element->setAttribute ("name", key);
        // Stored as an attribute, the text is escaped, so the file itself has no document type and
        // is readable. The entity matters only if the value is later parsed as XML.
        element->setAttribute ("val", value);
    }

    auto* setup = written.createNewChildElement ("VALUE");
    setup->setAttribute ("name", "audioSetup");
    // This value is held as a child element in place of a val attribute, and it must keep that
    // form when the file is rewritten.
    setup->addChildElement (juce::parseXML (deviceSetup).release());
    ASSERT_TRUE (written.writeTo (file));

    const auto dialogFolder = temporary.getChildFile ("presets");
    {
        TestPreferences preferences;
        preferences.setPropertiesFile (&file);
        ASSERT_EQ (preferences.getSetAsideFile(), juce::File());
        EXPECT_EQ (preferences.skinName, selfHolding);

        // a change writes the whole file again
        preferences.setLastDialogDirectory (preferences.lastDirectory, dialogFolder);
    }

    EXPECT_EQ (storedValue ("lastDialogDirectory"), dialogFolder.getFullPathName());
    EXPECT_EQ (storedValue ("skinName"), selfHolding);
    EXPECT_EQ (storedValue ("hand-made"), "plain & <simple>");

    const auto stored = readStoredXml();
    ASSERT_NE (stored, nullptr);
    const auto* storedSetup = stored->getChildByAttribute ("name", "audioSetup");
    ASSERT_NE (storedSetup, nullptr);
    ASSERT_NE (storedSetup->getFirstChildElement(), nullptr) << "a value of XML stays an element";
    // The second argument makes the order of the attributes count as well.
    EXPECT_TRUE (storedSetup->getFirstChildElement()->isEquivalentTo (juce::parseXML (deviceSetup).get(), false));
}

} // namespace
