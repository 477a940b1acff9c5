/*
 * Checks PreferencesManager from three sides: what its getters return, what its file holds and
 * which messages it posts. MessageLog listens for as long as it lives, and drain() runs the
 * message loop and hands over what arrived. reopen() reads the file from disk again, so it shows
 * what was written and not what the manager remembers. FileWriteCounter asks the kernel how often
 * the file was written, which tells one save from many.
 */
#include "core/PreferencesManager.h"
#include "tests/support/MessageDelivery.h"

#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
    /** Collects the messages a broadcaster posts, delivered by running the message loop. */
    struct MessageLog : juce::ActionListener
    {
        // Listens from construction to destruction and keeps a reference to the broadcaster, so a
        // log has to be declared after the object it listens to.
        explicit MessageLog (juce::ActionBroadcaster& source) : broadcaster (source)  { broadcaster.addActionListener (this); }
        ~MessageLog() override                                                         { broadcaster.removeActionListener (this); }

        void actionListenerCallback (const juce::String& message) override             { messages.add (message); }

        juce::StringArray drain()
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            testsupport::deliverPostedMessages();
            auto result = messages;
            messages.clear();
            return result;
        }

        juce::ActionBroadcaster& broadcaster;
        juce::StringArray messages;
    };

    /** Counts the times a file in a folder is written: each rename onto it (a checked
        write) and each close of it open for writing (a write in place), as the kernel
        reports them. */
    class FileWriteCounter
    {
    public:
        // Watches the folder and not the file. The file need not exist yet, and a rename onto it
        // puts a new file in its place, which a watch on the old one would not follow.
        FileWriteCounter (const juce::File& fileToWatch)
            : name (fileToWatch.getFileName()),
              fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
        {
            // If either call fails, watch stays negative and isWatching() returns false.
            if (fd >= 0)
                watch = ::inotify_add_watch (fd, fileToWatch.getParentDirectory().getFullPathName().toRawUTF8(),
                                             IN_MOVED_TO | IN_CLOSE_WRITE);
        }

        // Closing the descriptor also ends its watch.
        ~FileWriteCounter()                     { if (fd >= 0) ::close (fd); }

        bool isWatching() const noexcept        { return watch >= 0; }

        /** The writes since the last call: the kernel queues each event as it happens. */
        int takeCount()
        {
            int count = 0;
            // The bytes are read as inotify_event records, so the buffer needs their alignment.
            // One read may return several records.
            alignas (inotify_event) char buffer[4096];
            ssize_t length = 0;

            // The descriptor is non-blocking, so once the queue is empty read() returns -1 and the
            // loop ends instead of waiting.
            while ((length = ::read (fd, buffer, sizeof (buffer))) > 0)
            {
                for (ssize_t offset = 0; offset < length;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);

                    // Changes to other files in the folder are reported too, such as a temporary
                    // file written before the rename; they are read but not counted.
                    if (event->len > 0 && name == juce::String (juce::CharPointer_UTF8 (event->name)))
                        ++count;

                    // Records vary in length: len is the size of the name with its padding, and it
                    // follows the fixed part.
                    offset += (ssize_t) (sizeof (inotify_event) + event->len);
                }
            }

            return count;
        }

    private:
        const juce::String name;
        const int fd;
        int watch = -1;
    };

    struct PreferencesManagerTest : ::testing::Test
    {
        // JUCE is set up first and shut down last. The file is named through the temporary folder,
        // so it has to come after it.
        juce::ScopedJuceInitialiser_GUI juce;
        testsupport::TemporaryFolder temporary;
        juce::File file = temporary.getChildFile ("preferences.xml");

        // Opens the file anew, independently of the manager. It also serves to write a file, as a
        // PropertiesFile saves its pending changes when it is destroyed.
        std::unique_ptr<juce::PropertiesFile> reopen() const
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            return std::make_unique<juce::PropertiesFile> (file, options);
        }
    };
}

TEST_F (PreferencesManagerTest, StartsWithTheFactoryConnectionsAndDefaults)
{
    PreferencesManager preferences;

    struct Case { int reverbSlot, fader, effectSlot; const char* name; };
    // Each row gives the reverb slot, the fader, and the slot and name it should control. A fader
    // may control its own reverb or the master section, slot 0, as in the first row.
    const Case cases[] = {
        { 3, 0, 0, "wet_level" }, { 3, 3, 3, "predelay" }, { 4, 5, 4, "RtHC" }, { 5, 2, 5, "decay" },
        { 6, 4, 6, "low" }, { 7, 5, 7, "hi_cut" }, { 8, 1, 8, "ely_level" }, { 9, 1, 0, "dry_level" },
        { 9, 5, 9, "ely_radial2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.reverbSlot) + "/" + juce::String (c.fader));
        const auto connection = preferences.getSmartFaderConnection (c.reverbSlot, c.fader);
        EXPECT_EQ (connection.effectSlot, c.effectSlot);
        EXPECT_EQ (connection.parameterName, juce::String (c.name));
        EXPECT_TRUE (preferences.isSmartFaderConnectedTo (c.reverbSlot, c.fader, c.effectSlot, c.name));
    }

    // Not every fader has a default connection; this one starts free.
    EXPECT_TRUE (preferences.isSmartFaderUnconnected (6, 5));
    EXPECT_TRUE (preferences.isSmartFaderUnconnected (2, 0));     // not a reverb slot
    EXPECT_TRUE (preferences.isSmartFaderUnconnected (3, 6));     // no seventh fader
    EXPECT_FALSE (preferences.isSmartFaderConnectedTo (3, 1, 3, "Time"));

    EXPECT_TRUE (preferences.getDrawerOpenAtStartup());
    EXPECT_FALSE (preferences.getLoadMasterParametersWithPreset());
    EXPECT_TRUE (preferences.getConfirmLosingChanges());
    EXPECT_TRUE (preferences.getShowTooltips());
    EXPECT_EQ (preferences.getLastDialogDirectory(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

TEST_F (PreferencesManagerTest, AttachingAnEmptyFileWritesEveryKeyAndPostsNothing)
{
    PreferencesManager preferences;
    MessageLog log (preferences);

    preferences.setPropertiesFile (&file);
    EXPECT_TRUE (log.drain().isEmpty());

    const auto stored = reopen();
    // The 84 keys are 7 reverb slots * 6 faders * 2 keys for each connection, one for the slot and
    // one for the parameter. The other 5 are the four flags and the dialog folder.
    EXPECT_EQ (stored->getAllProperties().size(), 5 + 84);
    EXPECT_EQ (stored->getValue ("smartConnectedSlot;3;0"), "0");
    EXPECT_EQ (stored->getValue ("smartConnectedParameter;9;1"), "dry_level");
    // An unconnected fader is stored as slot -1, so its key is present like the others.
    EXPECT_EQ (stored->getValue ("smartConnectedSlot;6;5"), "-1");
    EXPECT_TRUE (stored->getBoolValue ("confirmLosingChanges"));
}

TEST_F (PreferencesManagerTest, StoredValuesWinWhenTheFileIsAttached)
{
    {
        // The inner block destroys this object and so saves the values before the manager reads
        // the file.
        auto stored = reopen();
        stored->setValue ("confirmLosingChanges", false);
        stored->setValue ("smartConnectedSlot;4;2", 4);
        stored->setValue ("smartConnectedParameter;4;2", "size");
        stored->setValue ("smartConnectedSlot;5;1", 12);              // not a slot
        stored->setValue ("smartConnectedParameter;3;2", "no_such");  // not a parameter
        stored->setValue ("lastDialogDirectory", "relative/folder");  // not absolute
    }

    PreferencesManager preferences;
    // Has to be set before the file is attached, because the stored names are checked as they are
    // read.
    preferences.setParameterValidator ([] (int, const juce::String& name) { return name != "no_such"; });
    preferences.setPropertiesFile (&file);

    EXPECT_FALSE (preferences.getConfirmLosingChanges());
    EXPECT_TRUE (preferences.isSmartFaderConnectedTo (4, 2, 4, "size"));
    // A slot that does not exist or a name the validator rejects is enough to leave the fader
    // unconnected.
    EXPECT_TRUE (preferences.isSmartFaderUnconnected (5, 1));
    EXPECT_TRUE (preferences.isSmartFaderUnconnected (3, 2));
    EXPECT_EQ (preferences.getLastDialogDirectory(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

TEST_F (PreferencesManagerTest, ConnectionChangesAreWrittenAndAnnounced)
{
    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);
    MessageLog log (preferences);

    preferences.setSmartFaderConnection (4, 2, 4, "size");
    // The message names the reverb slot and the fader, not the parameter now connected.
    EXPECT_EQ (log.drain(), juce::StringArray ("cm;4;2"));
    // No save was asked for: the setter itself brings the change to the file.
    EXPECT_EQ (reopen()->getValue ("smartConnectedParameter;4;2"), "size");

    // Neither a change to the present state nor an invalid reverb slot posts anything.
    preferences.setSmartFaderConnection (4, 2, 4, "size");     // already connected
    preferences.setSmartFaderConnection (6, 5, -1, {});        // already unconnected
    preferences.setSmartFaderConnection (2, 0, 4, "size");     // not a reverb slot
    EXPECT_TRUE (log.drain().isEmpty());

    // The slot given here is a valid one, but without a name it is not kept: -1 is stored.
    preferences.setSmartFaderConnection (3, 1, 0, {});         // an empty name disconnects
    EXPECT_EQ (log.drain(), juce::StringArray ("cm;3;1"));
    EXPECT_TRUE (preferences.isSmartFaderUnconnected (3, 1));
    EXPECT_EQ (reopen()->getValue ("smartConnectedSlot;3;1"), "-1");

    preferences.resetSmartFaderConnections (true);
    const auto messages = log.drain();
    // A reset that is told to announce posts a message for each of the 7 * 6 = 42 faders, also for
    // those that did not change. They come by reverb slot and then fader, so "cm;9;5" is at (9 -
    // 3) * 6 + 5 = 41.
    ASSERT_EQ (messages.size(), 42);
    EXPECT_EQ (messages[0], "cm;3;0");
    EXPECT_EQ (messages[41], "cm;9;5");
    // The two changed faders are back at their defaults on disk as well.
    EXPECT_EQ (reopen()->getValue ("smartConnectedParameter;4;2"), "shape");
    EXPECT_EQ (reopen()->getValue ("smartConnectedSlot;3;1"), "3");
}

TEST_F (PreferencesManagerTest, FlagSettersWriteAndAnnounceAsEachPreferenceSays)
{
    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);
    MessageLog log (preferences);

    preferences.setShowTooltips (false);
    preferences.setConfirmLosingChanges (false);
    preferences.setLoadMasterParametersWithPreset (true);
    preferences.setDrawerOpenAtStartup (false);                  // stored, not announced
    preferences.setLastDialogDirectory (file.getParentDirectory());
    preferences.setShowTooltips (false);                         // unchanged

    // Three messages for six calls: the drawer flag and the dialog folder are only stored, and the
    // last call changes nothing.
    EXPECT_EQ (log.drain(), juce::StringArray ({ "cp;showTooltips", "cp;confirmLosingChanges",
                                                 "cp;loadMasterParametersWithPreset" }));

    const auto stored = reopen();
    // The fallback given here is the opposite of the expected value, so a missing key would fail
    // the check.
    EXPECT_FALSE (stored->getBoolValue ("showTooltips", true));
    EXPECT_FALSE (stored->getBoolValue ("drawerOpenAtStartup", true));
    EXPECT_TRUE (stored->getBoolValue ("loadMasterParametersWithPreset", false));
    EXPECT_EQ (stored->getValue ("lastDialogDirectory"), file.getParentDirectory().getFullPathName());
}

TEST_F (PreferencesManagerTest, ANotifiedReloadAnnouncesAll)
{
    PreferencesManager preferences;
    preferences.setPropertiesFile (&file);
    MessageLog log (preferences);

    // Writes past the setter, so the manager learns of the new value only through the reload. That
    // posts a single "cp;all" in place of one message per key.
    preferences.getPropertiesFile()->setValue ("showTooltips", false);
    preferences.reloadPreferences (true);
    EXPECT_EQ (log.drain(), juce::StringArray ("cp;all"));
    EXPECT_FALSE (preferences.getShowTooltips());

    preferences.reloadPreferences (true);                          // nothing changed
    EXPECT_TRUE (log.drain().isEmpty());
}

// Each change of the preferences reaches the disk, and an operation that changes many
// keys (a first start fills in 89) writes the file once.
TEST_F (PreferencesManagerTest, EachOperationWritesTheFileOnce)
{
    // Created before the first step, because the kernel reports only what happens after the watch
    // is set.
    FileWriteCounter writes (file);
    // Without a working watch each count would be 0, and the steps that expect no write would pass
    // for nothing.
    ASSERT_TRUE (writes.isWatching());

    struct Step { const char* what; std::function<void (PreferencesManager&)> run; int expectedWrites; };
    // The steps run in this order on one manager, and each count depends on the state left before
    // it. The first reset writes because the step before it changed a fader; the second finds
    // nothing to change and leaves the file alone.
    const Step steps[] = {
        { "first attach, every key filled in", [this] (PreferencesManager& p) { p.setPropertiesFile (&file); }, 1 },
        { "attach again, every key there", [this] (PreferencesManager& p) { p.setPropertiesFile (&file); }, 0 },
        { "a fader connected to another slot's parameter", [] (PreferencesManager& p) { p.setSmartFaderConnection (3, 1, 4, "size"); }, 1 },
        { "connections reset, one of them changed", [] (PreferencesManager& p) { p.resetSmartFaderConnections (true); }, 1 },
        { "connections reset, none changed", [] (PreferencesManager& p) { p.resetSmartFaderConnections (true); }, 0 },
        { "connected again", [] (PreferencesManager& p) { p.setSmartFaderConnection (3, 1, 4, "size"); }, 1 },
        { "one flag", [] (PreferencesManager& p) { p.setShowTooltips (false); }, 1 },
        { "another flag", [] (PreferencesManager& p) { p.setDrawerOpenAtStartup (false); }, 1 },
        { "the dialog folder", [this] (PreferencesManager& p) { p.setLastDialogDirectory (temporary.getFolder()); }, 1 },
    };

    PreferencesManager preferences;

    for (const auto& step : steps)
    {
        step.run (preferences);
        // Taking the count empties the queue, so each step is charged with its own writes only.
        // The message loop does not run in between, so a save put off to a timer would be missing
        // here.
        EXPECT_EQ (writes.takeCount(), step.expectedWrites) << step.what;
    }

    const auto stored = reopen();
    // The connection made after the two resets is the one that remains.
    EXPECT_EQ (stored->getValue ("smartConnectedSlot;3;1"), "4");
    EXPECT_EQ (stored->getValue ("smartConnectedParameter;3;1"), "size");
    // A flag that is off is stored as "0".
    EXPECT_EQ (stored->getValue ("showTooltips"), "0");
    EXPECT_EQ (stored->getValue ("drawerOpenAtStartup"), "0");
    // Still 5 + 84 keys: the steps changed values but added no keys.
    EXPECT_EQ (stored->getAllProperties().size(), 89);
}
