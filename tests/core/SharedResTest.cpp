/*
 * Starts the shared instance on real files in a temporary home and checks what it leaves on disk,
 * what it asks or reports, and what its preset store holds afterwards. Most tests put a factory
 * file, a user store or an obstacle in place, call start(), and then compare the recorded prompts
 * and a text description of the stores. The set-up has to come before start(), because the user
 * folder is made, the factory file copied and the store opened during that call. Tests that go
 * through several cases in one body reset the instance, files or prompts by hand, since the
 * fixture does so only once per test.
 */
#include "SharedResFixture.h"

#include "core/FactoryRestore.h"

#include "core/PreferencesManager.h"
#include "core/Preset.h"
#include "core/StateBlock.h"
#include "kelvjuce/Base64.h"
#include "tests/kelvjuce/PresetStoreFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SqliteFaults.h"
#include "tests/support/StoreBusyTimeout.h"

#include <sqlite3.h>

using sharedrestest::SharedResFixture;

namespace
{

/** Bytes standing for a stored sound, seeded so each run is the same. */
juce::MemoryBlock makeContent (int seed)
{
    // The same seed gives the same 200 bytes, so a test can rebuild a block to compare with
    // instead of keeping the first one.
    juce::Random random (seed);
    juce::MemoryBlock block (200);

    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) random.nextInt (256);

    return block;
}

/** Fills a store: each bank b is named prefix + b and holds presets in slots 0 and 7 + b. */
void fillStore (kelvjuce::PresetManager& store, int numBanks, const juce::String& prefix, int seed)
{
    for (int bank = 0; bank < numBanks; ++bank)
    {
        // Index -1 appends. The calls below address the new bank by the loop's own index, which is
        // right only if the store had no banks at the start.
        ASSERT_TRUE (store.insertBank (-1, prefix + juce::String (bank)));

        const auto first = makeContent (seed + 10 * bank);
        // The two seeds keep sounds apart: with seed 1, bank 0 gets 1 and 2 and bank 1 gets 11 and
        // 12, so a preset copied to the wrong place shows up as different content.
        const auto second = makeContent (seed + 10 * bank + 1);
        ASSERT_TRUE (store.storePreset (bank, 0, prefix + "Sound " + juce::String (bank), 0, &first));
        ASSERT_TRUE (store.storePreset (bank, 7 + bank, prefix + "Other " + juce::String (bank), 1, &second));
    }
}

// The manager is local, so the store is closed again on return and the file can be moved, locked
// or opened by the test. A failed ASSERT leaves only this helper, not the test that called it.
// With numBanks 0 the result is a store that was opened but has no banks.
void makeStoreFile (const juce::File& file, int numBanks, const juce::String& prefix, int seed)
{
    kelvjuce::PresetManager store (productName);
    ASSERT_TRUE (store.open (file));
    fillStore (store, numBanks, prefix, seed);
}

/** One bank's name and every filled slot (index, name, flag, content hash), as text. */
juce::String describeBank (kelvjuce::PresetManager& store, int bank)
{
    juce::String text = store.getBankName (bank) + "\n";

    // Goes through the whole range of slots, so a preset that turned up in an unexpected slot
    // changes the text as well.
    for (int slot = 0; slot < kelvjuce::PresetManager::slotsPerFixedBank; ++slot)
    {
        if (store.isPresetEmpty (bank, slot))
            continue;

        juce::MemoryBlock content;
        store.getPresetContent (bank, slot, content);
        // The content goes in as a hash of its Base64 text, which keeps a failed comparison short
        // enough to read while still showing that the sounds differ.
        text << slot << "|" << store.getPresetName (bank, slot) << "|" << store.getPresetFlag (bank, slot)
             << "|" << juce::String::toHexString ((juce::int64) content.toBase64Encoding().hashCode64()) << "\n";
    }

    return text;
}

// The bank's index is part of the text, so two stores with the same banks in another order do not
// compare equal. A store without banks gives an empty string.
juce::String describeStore (kelvjuce::PresetManager& store)
{
    juce::String text;

    for (int bank = 0; bank < store.getNumBanks(); ++bank)
        text << "bank " << bank << ": " << describeBank (store, bank);

    return text;
}

// Opens the file through a manager of its own, independent of the shared instance. The fallback
// text cannot be mistaken for a store's description, which is either empty or begins with "bank
// 0".
juce::String describeStoreFile (const juce::File& file)
{
    kelvjuce::PresetManager store (productName);
    return store.open (file) ? describeStore (store) : juce::String ("not a store");
}

/** Replaces a file's content; an empty block leaves a file of length zero. */
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // The stream would append to a file that exists, so the old one has to go first. Opening the
    // stream creates the file, which is how an empty block still leaves a file behind.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());

    // An empty block has no data pointer, which the stream does not take.
    if (! bytes.isEmpty())
    {
        ASSERT_TRUE (out.write (bytes.getData(), bytes.getSize()));
    }
}

// Lists folders as well as files, so anything left behind is seen. The names are sorted because
// the order in which a folder is read is not fixed.
juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());

    names.sort (false);
    return names;
}

// Keeps the store's action messages in the order they arrive. They come through the message loop,
// so a test has to call deliverMessages() before it reads the list.
struct MessageLog final : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override     { messages.add (message); }
    juce::StringArray messages;
};

//==============================================================================
TEST_F (SharedResFixture, FoldersAreTheUserConfigFolderAndTheCommonOverride)
{
    const auto missingCommon = root.getChildFile ("not-installed");
    // Points the common folder at a path that does not exist, and does so before start(), which
    // looks there for the factory file.
    sharedrestest::ScopedEnvironmentVariable commonOverride ("SORVANE_COMMON_DATA_DIR", missingCommon.getFullPathName());

    auto& shared = start();

    EXPECT_EQ (shared.getUserDataFolder(), expectedUserFolder());
    EXPECT_TRUE (expectedUserFolder().isDirectory());
    EXPECT_EQ (shared.getUserPresetsFile(), expectedUserFolder().getChildFile ("presets.db"));

    // The common folder is an install folder: found, never made.
    EXPECT_EQ (shared.getCommonDataFolder(), missingCommon);
    EXPECT_EQ (shared.getFactoryPresetsFile(), missingCommon.getChildFile ("factory-presets.db"));
    EXPECT_FALSE (missingCommon.exists());

    EXPECT_TRUE (prompts.empty());
    EXPECT_TRUE (shared.getStartupError().isEmpty()) << shared.getStartupError();
}

TEST_F (SharedResFixture, InstanceIsCreatedOnceAndAnewAfterDeletion)
{
    auto* first = SharedRes::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (SharedRes::getInstance(), first);

    SharedRes::deleteInstance();
    // A second deletion with no instance left must do nothing. The fixture depends on this: its
    // constructor deletes before any instance need exist, and its destructor deletes whatever the
    // test has done.
    SharedRes::deleteInstance();

    auto* second = SharedRes::getInstance();
    // The new pointer is not compared with the first, because the allocator may hand out the same
    // address again. An open store shows that a working instance was built.
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->getPresetManager()->isOpen());
}

TEST_F (SharedResFixture, CallFromInsideConstructionGetsNoInstance)
{
    // The folder question is asked while the instance is being made.
    expectedUserFolder().getParentDirectory().createDirectory();
    expectedUserFolder().replaceWithText ("in the way");

    bool asked = false;
    // A non-null marker that is never dereferenced. Only the assignment in the handler can turn it
    // into null, so the check at the end cannot pass by default.
    SharedRes* seenInside = reinterpret_cast<SharedRes*> (1);
    // This handler has to receive the question in place of the fixture's recorder. It asks for the
    // instance while the outer getInstance() is still running; null is the expected reply, since a
    // half-built object must not be handed out and a second construction must not begin. Returning
    // true lets the outer one finish.
    UserPrompts::ScopedHandler reentrant ([&] (const UserPrompts::Prompt&)
    {
        asked = true;
        seenInside = SharedRes::getInstance();
        return true;
    });

    start();
    EXPECT_TRUE (asked);
    EXPECT_EQ (seenInside, nullptr);
}

//==============================================================================
TEST_F (SharedResFixture, PlainFileInPlaceOfUserFolderIsDeletedOnConsent)
{
    const auto folder = expectedUserFolder();
    folder.getParentDirectory().createDirectory();
    folder.replaceWithText ("in the way");

    // The fixture's handler reads this member when the question arrives, so it has to be set
    // before start().
    answer = true;
    auto& shared = start();

    // One question covers the obstacle. The prompt texts are compared in full because they name
    // the path and say what consent will delete.
    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].title, "Error");
    EXPECT_EQ (prompts[0].message, "The following path must be a folder, but it appears to be a file instead:\n"
                                       + folder.getFullPathName()
                                       + "\nDo you want to delete the file and create a folder in its place?");
    EXPECT_EQ (prompts[0].okButtonText, "Delete file and create folder");
    EXPECT_EQ (prompts[0].cancelButtonText, "Cancel");

    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (shared.getPresetManager()->isOpen());
    EXPECT_TRUE (shared.getUserPresetsFile().existsAsFile());
}

TEST_F (SharedResFixture, PlainFileInPlaceOfUserFolderStaysOnCancel)
{
    const auto folder = expectedUserFolder();
    folder.getParentDirectory().createDirectory();
    folder.replaceWithText ("in the way");
    // A good factory file is available, so the zero banks found below mean that seeding was held
    // back, not that there was nothing to copy.
    makeStoreFile (factoryFile(), 1, "Factory ", 1);

    answer = false;
    auto& shared = start();

    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_TRUE (prompts[0].isQuestion());

    // Start-up goes on without a user folder: nothing seeded, the store stays closed.
    EXPECT_TRUE (folder.existsAsFile());
    EXPECT_EQ (folder.loadFileAsString(), "in the way");
    EXPECT_FALSE (shared.getPresetManager()->isOpen());
    EXPECT_EQ (shared.getPresetManager()->getNumBanks(), 0);
    // Declining the question is a choice and not a failure, so no start-up error is recorded for
    // it.
    EXPECT_TRUE (shared.getStartupError().isEmpty());
}

TEST_F (SharedResFixture, PlainFileInPlaceOfCommonFolderIsLeftAlone)
{
    const auto commonFile = root.getChildFile ("common-file");
    commonFile.replaceWithText ("installed by someone else");
    sharedrestest::ScopedEnvironmentVariable commonOverride ("SORVANE_COMMON_DATA_DIR", commonFile.getFullPathName());

    auto& shared = start();

    // Unlike a file in place of the user folder, this one raises no question: the product only
    // reads from the common folder and has no need to replace anything there.
    EXPECT_TRUE (prompts.empty());
    EXPECT_TRUE (commonFile.existsAsFile());
    EXPECT_TRUE (shared.getPresetManager()->isOpen());
}

//==============================================================================
TEST_F (SharedResFixture, FirstStartSeedsUserStoreFromFactoryFile)
{
    makeStoreFile (factoryFile(), 2, "Factory ", 1);
    // Read before start(), so that any write to the factory file during seeding would show in the
    // comparison at the end.
    const auto factoryBefore = factoryFile().loadFileAsString();

    auto& shared = start();

    EXPECT_TRUE (prompts.empty());
    // The descriptions cover bank order, names, flags, slots and content, so equality means a
    // complete copy. The bank count below rules out two empty stores being equal.
    EXPECT_EQ (describeStore (*shared.getPresetManager()), describeStoreFile (factoryFile()));
    EXPECT_EQ (shared.getPresetManager()->getNumBanks(), 2);

    // The copy went through a temporary file beside the target that is gone now.
    EXPECT_EQ (fileNamesIn (expectedUserFolder()), juce::StringArray ("presets.db"));
    EXPECT_EQ (factoryFile().loadFileAsString(), factoryBefore);
}

TEST_F (SharedResFixture, FirstStartSeedsTheFileALinkAtTheUserStoreLeadsTo)
{
    // a dotfile manager's link, made before the file it leads to
    makeStoreFile (factoryFile(), 2, "Factory ", 1);
    const auto elsewhere = expectedUserFolder().getSiblingFile ("dotfiles").getChildFile ("presets.db");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());
    ASSERT_TRUE (expectedUserFolder().createDirectory());
    const auto link = expectedUserFolder().getChildFile ("presets.db");
    // The link is created at the user store's path and points to a file that does not exist yet.
    // It is therefore dangling when start() runs, and a plain existence check that follows links
    // would report that nothing is there.
    ASSERT_TRUE (elsewhere.createSymbolicLink (link, false));

    auto& shared = start();

    EXPECT_TRUE (prompts.empty());
    EXPECT_EQ (shared.getPresetManager()->getNumBanks(), 2);
    EXPECT_TRUE (link.isSymbolicLink()) << "the link was replaced by a file";
    // Read through the target's own path and not through the link, which shows that the copy
    // landed where the link leads.
    EXPECT_EQ (describeStoreFile (elsewhere), describeStoreFile (factoryFile()));
}

TEST_F (SharedResFixture, LaterStartLeavesExistingUserStoreAlone)
{
    makeStoreFile (factoryFile(), 2, "Factory ", 1);

    auto* store = start().getPresetManager();
    // Two kinds of edit, a renamed bank and a cleared slot. A second seeding would undo both.
    ASSERT_TRUE (store->renameBank (0, "Mine"));
    ASSERT_TRUE (store->clearPreset (1, 0));
    // Taken as text now, because restart() deletes the instance and the store pointer must not be
    // used after that.
    const auto userState = describeStore (*store);

    // A new factory file does not reach a store that exists.
    makeStoreFile (factoryFile().getSiblingFile ("other.db"), 3, "New ", 50);
    // The new store is built beside the factory file and then moved over it. Filling the factory
    // file directly would append to its two banks, while fillStore() would write its presets into
    // banks 0 to 2 by index.
    ASSERT_TRUE (factoryFile().getSiblingFile ("other.db").moveFileTo (factoryFile()));

    auto& again = restart();
    EXPECT_EQ (describeStore (*again.getPresetManager()), userState);
    EXPECT_TRUE (prompts.empty());
}

TEST_F (SharedResFixture, WithoutFactoryFileTheUserStoreStartsEmpty)
{
    auto& shared = start();

    EXPECT_TRUE (prompts.empty());
    EXPECT_TRUE (shared.getPresetManager()->isOpen());
    EXPECT_EQ (shared.getPresetManager()->getNumBanks(), 0);
}

/** What the first processor does once the instance exists: attach "preferences.xml". */
void attachPreferences (SharedRes& shared)
{
    const auto file = shared.getPreferencesFile();
    shared.getPreferences()->setPropertiesFile (&file);
}

TEST_F (SharedResFixture, StoreLeftEmptyWithoutFactoryFileIsSeededWhenOneIsFound)
{
    attachPreferences (start());
    // The first start leaves a store file that exists but has no banks. The next start therefore
    // cannot go by whether the file is there, as it can when no store has been made yet.
    ASSERT_EQ (SharedRes::getInstance()->getPresetManager()->getNumBanks(), 0);

    makeStoreFile (factoryFile(), 2, "Factory ", 1);
    auto& shared = restart();
    attachPreferences (shared);

    EXPECT_TRUE (prompts.empty());
    EXPECT_EQ (describeStore (*shared.getPresetManager()), describeStoreFile (factoryFile()));

    // Seeded once: the next start finds the banks and leaves them as the user keeps them.
    ASSERT_TRUE (shared.getPresetManager()->renameBank (0, "Mine"));
    auto& again = restart();
    EXPECT_EQ (again.getPresetManager()->getBankName (0), "Mine");
    EXPECT_EQ (again.getPresetManager()->getNumBanks(), 2);
}

TEST_F (SharedResFixture, StoreEmptiedByItsUserStaysEmpty)
{
    // A store without banks is seeded in the test above but must be left alone here, so the number
    // of banks cannot decide it alone. Both ways of being seeded are tried, since either one has
    // to be remembered after the user deletes the banks.
    struct Case { const char* what; bool seededAtFirstStart; };
    const Case cases[] = { { "seeded by copying the factory file", true },
                           { "seeded into the store left empty", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one fixture, so the state is reset by hand. The instance goes first,
        // while its files are still in place; then the user folder and the factory file are
        // removed.
        SharedRes::deleteInstance();
        expectedUserFolder().deleteRecursively();
        factoryFile().deleteFile();

        if (c.seededAtFirstStart)
            makeStoreFile (factoryFile(), 2, "Factory ", 1);

        attachPreferences (start());

        // The second case needs two starts: the first finds no factory file and leaves an empty
        // store, the next finds one and fills that store.
        if (! c.seededAtFirstStart)
        {
            makeStoreFile (factoryFile(), 2, "Factory ", 1);
            attachPreferences (restart());
        }

        auto* store = SharedRes::getInstance()->getPresetManager();
        ASSERT_EQ (store->getNumBanks(), 2);
        // Index 0 is right both times: once the first bank is gone, the second one moves down to
        // take its place.
        ASSERT_TRUE (store->deleteBank (0) && store->deleteBank (0));

        auto& again = restart();
        EXPECT_EQ (again.getPresetManager()->getNumBanks(), 0);
    }
}

TEST_F (SharedResFixture, CorruptFactoryFileIsReportedAndNotCopied)
{
    struct Case { const char* name; juce::MemoryBlock bytes; };
    // Zero length needs a case of its own, because SQLite accepts an empty file as a valid
    // database without tables. A check that only tries to open the file would let it through.
    const Case cases[] = { { "garbage", makeContent (3) }, { "zero length", {} } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SharedRes::deleteInstance();
        expectedUserFolder().deleteRecursively();
        prompts.clear();
        writeBytes (factoryFile(), c.bytes);

        auto& shared = start();

        ASSERT_EQ (prompts.size(), 1u);
        // A notice with nothing to choose: start-up goes on with an empty store whatever the
        // handler returns.
        EXPECT_FALSE (prompts[0].isQuestion());
        EXPECT_TRUE (prompts[0].message.startsWith ("Factory presets file appears to be corrupted"));
        EXPECT_TRUE (prompts[0].message.contains (factoryFile().getFullPathName()));

        // The user store is a new, working one; no temporary copy is left behind.
        EXPECT_TRUE (shared.getPresetManager()->isOpen());
        EXPECT_EQ (shared.getPresetManager()->getNumBanks(), 0);
        EXPECT_EQ (fileNamesIn (expectedUserFolder()), juce::StringArray ("presets.db"));
    }
}

TEST_F (SharedResFixture, CorruptUserStoreIsReportedAndLeftUnchanged)
{
    // The factory file is good here, so a start that replaced the damaged store with a fresh copy
    // would be noticed. The user's file has to stay as it is, byte for byte, even though it cannot
    // be opened.
    makeStoreFile (factoryFile(), 1, "Factory ", 1);
    expectedUserFolder().createDirectory();
    const auto garbage = makeContent (9);
    ASSERT_TRUE (expectedUserFolder().getChildFile ("presets.db").replaceWithData (garbage.getData(), garbage.getSize()));

    auto& shared = start();

    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].title, "Preset database error");
    EXPECT_TRUE (prompts[0].message.contains (shared.getUserPresetsFile().getFullPathName()));
    EXPECT_FALSE (shared.getPresetManager()->isOpen());

    juce::MemoryBlock after;
    shared.getUserPresetsFile().loadFileAsData (after);
    EXPECT_EQ (after, garbage);
}

TEST_F (SharedResFixture, StrayPresetRowsAreSaidOnceAndEveryOtherPresetWorks)
{
    makeStoreFile (factoryFile(), 1, "Factory ", 1);
    const auto userFile = expectedUserFolder().getChildFile ("presets.db");
    // The user store is made before the start, so no seeding takes place and its two banks are the
    // ones under test.
    ASSERT_TRUE (expectedUserFolder().createDirectory());
    makeStoreFile (userFile, 2, "Mine ", 5);

    // Rows at slots 1000000 and -3, made behind the store's back.
    sqlite3* db = nullptr;
    ASSERT_EQ (sqlite3_open (userFile.getFullPathName().toRawUTF8(), &db), SQLITE_OK);
    // Each statement picks one bank through LIMIT 1 and adds one row to it, which gives the two
    // rows that the message has to count.
    EXPECT_EQ (sqlite3_exec (db, "INSERT INTO presets(bankid,presetindex,name) SELECT bankid, 1000000, 'far' FROM banks LIMIT 1;"
                                 "INSERT INTO presets(bankid,presetindex,name) SELECT bankid, -3, 'negative' FROM banks LIMIT 1",
                             nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before start(), so that this connection cannot hold up the store's own access to the
    // file.
    sqlite3_close (db);

    auto* store = start().getPresetManager();

    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].title, "Preset database error");
    EXPECT_TRUE (prompts[0].message.startsWith ("The preset database holds 2 preset rows that lie outside the slots of its banks"))
        << prompts[0].message;
    EXPECT_TRUE (prompts[0].message.contains (userFile.getFullPathName()));

    ASSERT_TRUE (store->isOpen());
    // fillStore() puts the second preset of bank 1 in slot 7 + 1 = 8. Finding it there shows that
    // the stray rows did not shift or hide the regular ones.
    EXPECT_EQ (store->getPresetName (1, 8), "Mine Other 1");
    const auto content = makeContent (77);
    EXPECT_TRUE (store->storePreset (0, 3, "New", 0, &content));
    EXPECT_EQ (prompts.size(), 1u) << "said once";
}

//==============================================================================
TEST_F (SharedResFixture, RestoreOverwritesFactoryBanksAndKeepsExtraUserBanks)
{
    makeStoreFile (factoryFile(), 2, "Factory ", 1);
    auto& shared = start();
    // The restore works on the open store of the same instance, so this reference stays valid
    // through the whole test.
    auto& user = *shared.getPresetManager();

    // Edit the seeded banks and add a third one of the user's own.
    ASSERT_TRUE (user.renameBank (0, "Renamed"));
    ASSERT_TRUE (user.clearPreset (0, 0));
    const auto extra = makeContent (77);
    // The factory's bank 1 fills only slots 0 and 8. Slot 100 is empty there, so the restore has
    // to clear it as well as overwrite the slots the factory fills.
    ASSERT_TRUE (user.storePreset (1, 100, "Added", 3, &extra));
    ASSERT_TRUE (user.insertBank (-1, "Mine"));
    ASSERT_TRUE (user.storePreset (2, 5, "Keep me", 2, &extra));
    // Bank 2 lies beyond the factory's two banks. Restoring goes by index, so this bank has no
    // counterpart and must come through unchanged.
    const auto ownBank = describeBank (user, 2);

    MessageLog log;
    user.addActionListener (&log);
    // Delivers what is still waiting and then empties the log, so that the messages checked below
    // come from the restore alone.
    deliverMessages();
    log.messages.clear();

    shared.restoreFactoryPresets();
    deliverMessages();
    // The log is a local while the store belongs to the instance, which lives until the fixture is
    // torn down. The listener has to be removed before the log goes out of scope.
    user.removeActionListener (&log);

    EXPECT_TRUE (prompts.empty());
    ASSERT_EQ (user.getNumBanks(), 3);
    kelvjuce::PresetManager factory (productName);
    ASSERT_TRUE (factory.open (factoryFile()));
    EXPECT_EQ (describeBank (user, 0), describeBank (factory, 0));
    EXPECT_EQ (describeBank (user, 1), describeBank (factory, 1));
    EXPECT_EQ (describeBank (user, 2), ownBank);

    // The store announces what changed: the renamed bank, the refilled and the cleared slots.
    EXPECT_TRUE (log.messages.contains ("bh;0"));
    EXPECT_TRUE (log.messages.contains ("ph;0;0"));
    // A slot emptied by the restore is announced just like a refilled one. The message carries the
    // bank and then the slot.
    EXPECT_TRUE (log.messages.contains ("ph;1;100"));
    EXPECT_FALSE (log.messages.contains ("bh;2"));
}

TEST_F (SharedResFixture, RestoreAppendsMissingBanks)
{
    auto& shared = start();
    auto& user = *shared.getPresetManager();
    ASSERT_EQ (user.getNumBanks(), 0);

    makeStoreFile (factoryFile(), 3, "Factory ", 1);
    // There is no restart in between: the restore looks for the factory file when it is called and
    // so finds one that appeared after the start.
    shared.restoreFactoryPresets();

    EXPECT_TRUE (prompts.empty());
    EXPECT_EQ (describeStore (user), describeStoreFile (factoryFile()));
}

namespace
{
/** A bank as the question sees it: its name and how many filled slots it holds. */
struct BankSketch { const char* name; int numPresets; };

/** A store in a file of its own holding the sketched banks, each filled from slot 0 up. */
std::unique_ptr<kelvjuce::PresetManager> makeSketchedStore (const juce::File& file, std::initializer_list<BankSketch> banks)
{
    auto store = std::make_unique<kelvjuce::PresetManager> (productName);
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_TRUE (store->open (file));

    for (const auto& bank : banks)
    {
        // The count before the insertion is the index the appended bank will get.
        const int index = store->getNumBanks();
        EXPECT_TRUE (store->insertBank (-1, juce::String::fromUTF8 (bank.name)));

        for (int slot = 0; slot < bank.numPresets; ++slot)
        {
            const auto content = makeContent (slot);
            EXPECT_TRUE (store->storePreset (index, slot, "Sound " + juce::String (slot), 0, &content));
        }
    }

    return store;
}
} // namespace

TEST_F (SharedResFixture, RestoreQuestionNamesEveryBankReplacedUnderAnotherName)
{
    // The general wording is for a restore where no bank can be named as replaced under another
    // name. The other wording leads into one sentence per such bank.
    const juce::String general ("Do you really want to restore factory presets? This operation cannot be undone, "
                                "and some of your presets may be overwritten");
    const juce::String lead ("Do you really want to restore factory presets? This operation cannot be undone.\n\n");
    const auto quoted = [] (const char* name) { return juce::String::fromUTF8 ("\xe2\x80\x9c") + name + juce::String::fromUTF8 ("\xe2\x80\x9d"); };

    struct Case
    {
        const char* name;
        std::initializer_list<BankSketch> user;
        std::initializer_list<BankSketch> factory;     // empty: no usable factory store
        juce::String question;
    };

    // Banks are paired by index. In the last case, index 0 pairs Drums with Factory A and is named
    // with its one preset; index 1 is Factory B on both sides and is passed over; index 2 pairs
    // New with Factory C and is named as empty; index 3 has no factory bank, so Kept is not
    // mentioned.
    const Case cases[] = {
        { "the factory's bank first, as the factory named it", { { "Factory", 3 }, { "Mine", 3 } }, { { "Factory", 3 } }, general },
        { "no bank yet", {}, { { "Factory", 3 } }, general },
        { "no factory store", { { "Live Sets", 2 } }, {}, general },
        { "a bank made before the factory's", { { "Live Sets", 2 }, { "Factory", 3 } }, { { "Factory", 3 } },
          lead + "The bank " + quoted ("Live Sets") + " (2 presets) will be replaced by the factory bank " + quoted ("Factory") + "." },
        { "several, one with one preset, one empty, the bank beyond the factory's kept",
          { { "Drums", 1 }, { "Factory B", 5 }, { "New", 0 }, { "Kept", 4 } },
          { { "Factory A", 3 }, { "Factory B", 3 }, { "Factory C", 1 } },
          lead + "The bank " + quoted ("Drums") + " (1 preset) will be replaced by the factory bank " + quoted ("Factory A") + ".\n"
               + "The bank " + quoted ("New") + " (empty) will be replaced by the factory bank " + quoted ("Factory C") + "." },
    };

    // Numbers the files so that each case gets a new pair. Reusing a name would open the store of
    // the case before, with its banks still in it.
    int run = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ++run;
        const auto user = makeSketchedStore (root.getChildFile ("user" + juce::String (run) + ".db"), c.user);
        const auto factory = makeSketchedStore (root.getChildFile ("factory" + juce::String (run) + ".db"), c.factory);

        // An empty factory list is passed as a null pointer, which stands for having no factory
        // store to compare with, and the general question is expected.
        EXPECT_EQ (FactoryRestore::makeQuestion (*user, c.factory.size() > 0 ? factory.get() : nullptr), c.question);
    }
}

TEST_F (SharedResFixture, RestoreIsConfirmedWithTheBanksItReplaces)
{
    makeStoreFile (factoryFile(), 1, "Factory ", 1);
    auto& shared = start();
    auto& user = *shared.getPresetManager();
    // Inserting at index 0 moves the seeded bank to index 1. The user's bank now sits where the
    // factory has "Factory 0" and is the one the question must name.
    ASSERT_TRUE (user.insertBank (0, "Live Sets"));
    const auto content = makeContent (5);
    ASSERT_TRUE (user.storePreset (0, 0, "Encore", 0, &content));
    const auto userState = describeStore (user);

    answer = false;
    // Asking and restoring are separate calls. This one only returns the answer, so the caller has
    // to run the restore itself after a yes.
    EXPECT_FALSE (shared.confirmFactoryRestore());
    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].title, "Restore factory presets");
    EXPECT_TRUE (prompts[0].isQuestion());
    EXPECT_EQ (prompts[0].okButtonText, "Yes");
    EXPECT_EQ (prompts[0].cancelButtonText, "No");
    // The literal is split before "Factory" because a hex escape takes in as many hex digits as
    // follow it, and F is one. "Live" needs no split, since L is not a hex digit.
    EXPECT_TRUE (prompts[0].message.contains (juce::String::fromUTF8 ("The bank \xe2\x80\x9cLive Sets\xe2\x80\x9d (1 preset) will be replaced "
                                                                     "by the factory bank \xe2\x80\x9c" "Factory 0\xe2\x80\x9d.")))
        << prompts[0].message;
    EXPECT_EQ (describeStore (user), userState) << "asking changes nothing";

    // Without a factory file the general question stands; the restore then says why it cannot.
    factoryFile().deleteFile();
    prompts.clear();
    answer = true;
    EXPECT_TRUE (shared.confirmFactoryRestore());
    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_TRUE (prompts[0].message.endsWith ("some of your presets may be overwritten"));
}

TEST_F (SharedResFixture, RestoreReportsMissingAndCorruptFactoryFiles)
{
    // The optional tells two states apart: no value means that there is no file, while an empty
    // block means a file of length zero.
    struct Case { const char* name; std::optional<juce::MemoryBlock> factoryBytes; const char* message; };
    const Case cases[] = {
        { "missing", std::nullopt, "No factory presets file found" },
        { "garbage", makeContent (4), "Factory presets file appears to be corrupted" },
        { "zero length", juce::MemoryBlock(), "Factory presets file appears to be corrupted" },
    };

    auto& shared = start();
    auto& user = *shared.getPresetManager();
    // No factory file exists at this point, so the store started without banks, as fillStore()
    // needs.
    fillStore (user, 2, "User ", 20);
    const auto userState = describeStore (user);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prompts.clear();
        // Removes the file of the case before, so that the case without bytes really finds none.
        factoryFile().deleteFile();

        if (c.factoryBytes.has_value())
            writeBytes (factoryFile(), *c.factoryBytes);

        shared.restoreFactoryPresets();

        ASSERT_EQ (prompts.size(), 1u);
        EXPECT_EQ (prompts[0].title, "Restore error");
        EXPECT_EQ (prompts[0].message, c.message);
        EXPECT_EQ (prompts[0].okButtonText, "OK");
        EXPECT_FALSE (prompts[0].isQuestion());
        // The store is compared after each failure, so a restore that cleared or changed banks
        // before it noticed the bad file would be caught.
        EXPECT_EQ (describeStore (user), userState);
    }
}

TEST_F (SharedResFixture, RestoreIntoUnusableUserStoreReportsFailureAndEnds)
{
    // A corrupt user store stays closed: banks cannot be appended, and the restore must stop.
    expectedUserFolder().createDirectory();
    const auto garbage = makeContent (9);
    ASSERT_TRUE (expectedUserFolder().getChildFile ("presets.db").replaceWithData (garbage.getData(), garbage.getSize()));
    makeStoreFile (factoryFile(), 2, "Factory ", 1);

    auto& shared = start();
    // Drops the notice that start() gave about the damaged store, so the count below covers the
    // restore alone.
    prompts.clear();

    shared.restoreFactoryPresets();

    // The factory file is sound: it is the user store, damaged, that cannot be written.
    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].title, "Preset database error");
    EXPECT_TRUE (prompts[0].message.contains ("corrupted"));
    EXPECT_TRUE (prompts[0].message.contains (shared.getUserPresetsFile().getFullPathName()));
    EXPECT_TRUE (prompts[0].message.endsWith ("Nothing was restored"));
    EXPECT_EQ (shared.getPresetManager()->getNumBanks(), 0);
}

//==============================================================================
TEST_F (SharedResFixture, SmartFaderConnectionsAreCheckedAgainstTheCatalogue)
{
    auto& shared = start();

    EXPECT_TRUE (shared.isCatalogParameter (slotMaster, "wet_level"));
    // The slot and the parameter name are checked as a pair: "ely_radial1" is accepted for the
    // source reverb but not for the hall. Names match by exact case, and the slots just outside
    // the range, -1 and numEffectSlots, are refused without a lookup failing.
    EXPECT_TRUE (shared.isCatalogParameter (slotHall, "time"));
    EXPECT_TRUE (shared.isCatalogParameter (slotSourceReverb, "ely_radial1"));
    EXPECT_FALSE (shared.isCatalogParameter (slotHall, "ely_radial1"));
    EXPECT_FALSE (shared.isCatalogParameter (slotHall, "Time"));
    EXPECT_FALSE (shared.isCatalogParameter (-1, "time"));
    EXPECT_FALSE (shared.isCatalogParameter (numEffectSlots, "time"));

    auto& preferences = *shared.getPreferences();
    preferences.setSmartFaderConnection (slotHall, 0, slotHall, "time");
    EXPECT_TRUE (preferences.isSmartFaderConnectedTo (slotHall, 0, slotHall, "time"));

    // An unknown parameter must leave the fader unconnected, so no connection to a name the
    // catalogue lacks can be kept.
    preferences.setSmartFaderConnection (slotHall, 1, slotHall, "no_such_parameter");
    EXPECT_TRUE (preferences.isSmartFaderUnconnected (slotHall, 1));
}

TEST_F (SharedResFixture, TooltipWindowFollowsTheSwitch)
{
    auto& shared = start();
    EXPECT_FALSE (shared.areTooltipsEnabled());

    shared.setTooltipsEnabled (true);
    // Asking for the same state again must change nothing; a switch that merely toggled would be
    // off after this call.
    shared.setTooltipsEnabled (true);
    EXPECT_TRUE (shared.areTooltipsEnabled());

    shared.setTooltipsEnabled (false);
    EXPECT_FALSE (shared.areTooltipsEnabled());
}

} // namespace

//==============================================================================
TEST_F (SharedResFixture, AnUnwritableUserFolderIsSaidOnceAtStart)
{
    // A plain file named like ~/.config: the user folder cannot be made, whoever runs the test.
    home.getChildFile (".config").replaceWithText ("in the way");

    auto& shared = start();

    // The obstacle is two levels above the product's own folder, so this is a notice and not the
    // offer to delete a file. It is also the only prompt: the store cannot open either, but that
    // follows from the same cause and is not reported again.
    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].title, "Storage error");
    EXPECT_FALSE (prompts[0].isQuestion());
    EXPECT_TRUE (prompts[0].message.contains (expectedUserFolder().getFullPathName()));
    EXPECT_FALSE (shared.getPresetManager()->isOpen());
}

TEST_F (SharedResFixture, APresetDatabaseThatIsAFolderIsSaidOnceAndLeftAlone)
{
    const auto folder = expectedUserFolder().getChildFile ("presets.db");
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("keep.txt").replaceWithText ("mine");
    // A usable factory file is present, so the test also shows that seeding neither removes the
    // folder nor adds a second notice.
    makeStoreFile (factoryFile(), 1, "Factory ", 1);

    auto& shared = start();

    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].title, "Preset database error");
    EXPECT_TRUE (prompts[0].message.contains ("is a folder"));
    EXPECT_FALSE (shared.getPresetManager()->isOpen());
    EXPECT_EQ (folder.getChildFile ("keep.txt").loadFileAsString(), "mine");
}

//==============================================================================
TEST_F (SharedResFixture, APresetDatabaseInUseByAnotherProgramIsNotCalledCorrupt)
{
    expectedUserFolder().createDirectory();
    const auto file = expectedUserFolder().getChildFile ("presets.db");
    makeStoreFile (file, 2, "User ", 2);
    // Described before the lock is taken, because describing opens the file and would itself be
    // shut out by the other connection.
    const auto before = describeStoreFile (file);

    // Another connection holds the database's exclusive lock for longer than the store waits.
    sqlite3* other = nullptr;
    ASSERT_EQ (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Has to be in scope before start(), since the store waits for the lock inside that call.
    const testsupport::ScopedStoreBusyTimeout shortWait;
    auto& shared = start();

    // The lock is released before the first assertion. A failed ASSERT would otherwise leave the
    // test with the connection open, and describeStoreFile() below needs to read the file.
    sqlite3_exec (other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close (other);

    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].title, "Preset database error");
    EXPECT_TRUE (prompts[0].message.contains ("in use by another program"));
    EXPECT_TRUE (prompts[0].message.contains ("not damaged"));
    EXPECT_FALSE (prompts[0].message.contains ("corrupt"));
    EXPECT_FALSE (shared.getPresetManager()->isOpen());
    EXPECT_EQ (shared.getPresetManager()->getOpenResult(), kelvjuce::StoreResult::busy());
    EXPECT_EQ (describeStoreFile (file), before);

    // Once the other program lets go, the store opens by itself, without a restart.
    auto& store = *shared.getPresetManager();
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // The store opens again from within the message loop, so the loop is run in slices of 20 ms
    // until that happens. The limit of 10 seconds turns a store that never opens into a failure
    // instead of a hang.
    while (! store.isOpen() && juce::Time::getMillisecondCounter() < deadline)
        deliverMessages (20);

    ASSERT_TRUE (store.isOpen());
    EXPECT_EQ (store.getNumBanks(), 2);
    EXPECT_EQ (describeStore (store), before);
    // Opening late brings no further notice; the count still includes only the one from the start.
    EXPECT_EQ (prompts.size(), 1u);
}

TEST_F (SharedResFixture, AStoreThatCannotBeOpenedOrSetUpIsSaidByItsCauseNeverAsDamaged)
{
    expectedUserFolder().createDirectory();
    const auto file = expectedUserFolder().getChildFile ("presets.db");

    enum class Condition { openRefused, emptyAndReadOnly, emptyOnAFullDisk };

    struct Case { const char* what; Condition condition; const char* said; };
    // The last column is the part of the message that gives the cause. Both cases about access
    // rights share one word, while the full disk has to be told apart from them.
    const Case cases[] = {
        { "the system refuses to open it",   Condition::openRefused,      "permissions" },
        { "an empty file that is read-only", Condition::emptyAndReadOnly, "permissions" },
        { "an empty file on a full disk",    Condition::emptyOnAFullDisk, "could not be set up" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Deleted before the file is prepared again, so that the store of the case before no
        // longer has it open.
        SharedRes::deleteInstance();
        prompts.clear();

        if (c.condition == Condition::openRefused)
            makeStoreFile (file, 2, "User ", 2);
        else
            ASSERT_TRUE (file.deleteFile() && file.create());

        // Read while the file is still accessible, before any of the conditions below is put in
        // place.
        juce::MemoryBlock before;
        file.loadFileAsData (before);

        // Only one of the three is set per case. They are made after the file has been prepared,
        // because they would stop the preparation too.
        std::unique_ptr<testsupport::ScopedOpenRefusal> refusal;
        std::unique_ptr<presetstoretest::ReadOnlyFile> readOnly;
        std::unique_ptr<testsupport::ScopedFileSizeLimit> fullDisk;

        if (c.condition == Condition::openRefused)
            refusal = std::make_unique<testsupport::ScopedOpenRefusal> (file);
        else if (c.condition == Condition::emptyAndReadOnly)
            readOnly = std::make_unique<presetstoretest::ReadOnlyFile> (file);
        else
            fullDisk = std::make_unique<testsupport::ScopedFileSizeLimit> (0);

        // Some users and file systems can write despite the file's permissions, and then the
        // condition cannot be produced. Skipping ends the whole test, including the cases that
        // would follow.
        if (readOnly != nullptr && ! readOnly->isReadOnly())
            GTEST_SKIP() << "this file system lets the file be written";

        auto& shared = start();
        // The conditions are lifted as soon as the start is over. The checks below need to read
        // the file again, and the size limit must not affect anything else the test run writes.
        fullDisk.reset();
        readOnly.reset();
        refusal.reset();

        ASSERT_EQ (prompts.size(), 1u);
        EXPECT_EQ (prompts[0].title, "Preset database error");
        EXPECT_TRUE (prompts[0].message.contains (file.getFullPathName()));
        EXPECT_TRUE (prompts[0].message.contains (c.said)) << prompts[0].message;
        // The file is sound or merely empty, so the message must neither call it corrupt nor
        // suggest removing it.
        EXPECT_FALSE (prompts[0].message.contains ("corrupt")) << prompts[0].message;
        EXPECT_FALSE (prompts[0].message.contains ("remove")) << prompts[0].message;
        EXPECT_FALSE (shared.getPresetManager()->isOpen());

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_TRUE (after == before);
    }
}

TEST_F (SharedResFixture, AFirstSeedingThatFailsIsSaidAndTriedAgainAtTheNextStart)
{
    makeStoreFile (factoryFile(), 2, "Factory ", 1);
    expectedUserFolder().createDirectory();
    const auto file = expectedUserFolder().getChildFile ("presets.db");

    enum class Condition { storeReadOnly, copyCannotBeWritten };

    struct Case { const char* what; Condition condition; const char* said; };
    const Case cases[] = {
        { "the store may not be written", Condition::storeReadOnly,       "permissions" },
        { "the copy cannot be written",   Condition::copyCannotBeWritten, "could not be written" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SharedRes::deleteInstance();
        prompts.clear();
        // Each case begins without a store; the case before ended with a seeded one, which would
        // need no seeding.
        file.deleteFile();

        std::unique_ptr<presetstoretest::ReadOnlyFile> readOnly;
        std::unique_ptr<testsupport::ScopedFileSizeLimit> fullDisk;

        // An empty store (left so by a start without a factory file), or none yet to copy into.
        if (c.condition == Condition::storeReadOnly)
        {
            // Opening it once with no banks leaves a store that is set up but empty. The start
            // must then fill the existing file instead of copying the factory file into place.
            makeStoreFile (file, 0, "User ", 1);
            readOnly = std::make_unique<presetstoretest::ReadOnlyFile> (file);

            if (! readOnly->isReadOnly())
                GTEST_SKIP() << "this file system lets the file be written";
        }
        else
        {
            // No store exists here, so the start tries to copy the factory file, and the limit
            // makes that write fail.
            fullDisk = std::make_unique<testsupport::ScopedFileSizeLimit> (1);
        }

        attachPreferences (start());
        // Lifted once the start has failed, while the read-only state stays until after the
        // checks. The restart further down needs both gone.
        fullDisk.reset();

        ASSERT_EQ (prompts.size(), 1u);
        EXPECT_EQ (prompts[0].title, "Save error");
        EXPECT_TRUE (prompts[0].message.contains (c.said)) << prompts[0].message;
        // The two causes word it differently: the phrase either closes the message or begins a
        // sentence of its own.
        EXPECT_TRUE (prompts[0].message.endsWith ("nothing was copied from the factory presets")
                     || prompts[0].message.contains ("Nothing was copied from the factory presets")) << prompts[0].message;
        EXPECT_EQ (SharedRes::getInstance()->getPresetManager()->getNumBanks(), 0);

        // Once the store may be written, the next start copies them.
        readOnly.reset();
        prompts.clear();
        // A failed attempt must not be remembered as a seeding. If it were, this start would take
        // the empty store for one its user had emptied and leave it so.
        auto& again = restart();
        attachPreferences (again);
        EXPECT_TRUE (prompts.empty());
        EXPECT_EQ (describeStore (*again.getPresetManager()), describeStoreFile (factoryFile()));
    }
}

TEST_F (SharedResFixture, RestoreNeverWritesTheFactoryFile)
{
    makeStoreFile (factoryFile(), 2, "Factory ", 1);

    // Rows a writable open would repair in place: the restore reads the file as it is, or not at all.
    sqlite3* db = nullptr;
    ASSERT_EQ (sqlite3_open_v2 (factoryFile().getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The two banks move from indices 0 and 1 to 5 and 6, so the numbering no longer begins at 0.
    // The file is still a readable database.
    ASSERT_EQ (sqlite3_exec (db, "UPDATE banks SET bankindex = bankindex + 5", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close (db);

    juce::MemoryBlock before, after;
    // Read before start(), so the comparison covers the seeding at the start as well as the
    // restore.
    ASSERT_TRUE (factoryFile().loadFileAsData (before));

    auto& shared = start();
    // Only what the restore itself reports is counted below, whatever the start had to say about
    // this file.
    prompts.clear();
    shared.restoreFactoryPresets();

    ASSERT_TRUE (factoryFile().loadFileAsData (after));
    EXPECT_EQ (after, before);
    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].title, "Restore error");
}

TEST_F (SharedResFixture, TheUserStoreRefusesRecordsWhoseSoundWouldNotLoad)
{
    auto& shared = start();
    auto& store = *shared.getPresetManager();
    // No factory file exists, so this becomes bank 0, the one the records below are stored into.
    ASSERT_TRUE (store.insertBank (-1, "Bank"));

    // The wrapper has valid attributes in every record, so the content is the only thing that can
    // decide whether it is refused.
    const auto recordFor = [] (const juce::MemoryBlock& content)
    {
        auto record = std::make_unique<juce::XmlElement> ("preset");
        record->setAttribute ("manager_format_version", 1);
        record->setAttribute ("name", "Imported");
        record->setAttribute ("flag", 0);
        record->setAttribute ("product_name", productName);
        record->setAttribute ("content", kelvjuce::base64Encode (content));
        return record;
    };

    // Builds a state block by hand from raw text, so that text which is not a well-formed preset
    // can be wrapped too. The layout is two 32-bit values, the magic number and the length of the
    // text in bytes, then the text and two zero bytes that the length leaves out. The version 2
    // text below has 38 bytes and gives a block of 8 + 38 + 2 = 48.
    const auto blockOf = [] (const juce::String& text)
    {
        juce::MemoryBlock block;
        // Both values are stored in little-endian order whatever machine runs the test.
        const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian (StateBlock::magic),
                                        juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getNumBytesAsUTF8()) };
        block.append (header, sizeof (header));
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // The length is given explicitly, because a string of zero bytes would count as empty.
        block.append ("\0\0", 2);
        return block;
    };

    Preset sound (*shared.getCatalog());
    juce::MemoryBlock good;
    // The good block comes from the product's own writer, so it is what a preset looks like when
    // it is saved.
    StateBlock::write (*sound.createXml(), good);

    // The texts go wrong in different places: the XML itself, an effect id that is not known, a
    // version other than 1, and a parameter value that is not a number. The last three are
    // well-formed, so parsing alone does not catch them.
    const juce::String refused[] = {
        "<preset>x<?p?>y</preset>",                                           // would hang the reader
        "<preset version=\"1\" reverb=\"TA_HALL\"><effect id=\"TA_NONE\"/></preset>",
        "<preset version=\"2\" reverb=\"TA_HALL\"/>",
        "<preset version=\"1\" reverb=\"TA_HALL\"><effect id=\"TA_HALL\"><parameters>"
            "<parameter name=\"time\" user_value=\"abc\"/></parameters></effect></preset>",
    };

    for (const auto& text : refused)
    {
        auto record = recordFor (blockOf (text));
        EXPECT_FALSE (store.storePresetFromXml (0, 0, *record, {})) << text;
        // A refused record must leave nothing in the slot. This also lets the next text and the
        // good record use the same slot.
        EXPECT_TRUE (store.isPresetEmpty (0, 0));
    }

    // The counterpart to the refusals: the same wrapper and slot with good content is accepted, so
    // it was the content that had been turned down.
    auto accepted = recordFor (good);
    EXPECT_TRUE (store.storePresetFromXml (0, 0, *accepted, {}));
    juce::MemoryBlock stored;
    ASSERT_TRUE (store.getPresetContent (0, 0, stored));
    // The content survives the Base64 text and the store byte for byte.
    EXPECT_EQ (stored, good);
}
