/*
 * Exercises a preset store kept in one SQLite file: banks of 128 slots, their content rows, and
 * the messages the store sends when it changes. A typical test builds a store, drops the set-up
 * messages, makes a change, then compares the result code, the messages, the getters and the file
 * itself, read through a separate connection. Many tests edit the file behind the store's back
 * with SQL or triggers, so the cached view and the file can be told apart. Clearing the fixture's
 * list of stores before a new one is made forces the next one to read from disk. Two rules recur
 * throughout: a refused change leaves the file as it was, and the getters go on showing what the
 * file holds.
 */
#include "PresetStoreFixture.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/SqliteFaults.h"
#include "tests/support/StoreBusyTimeout.h"

#include <atomic>
#include <functional>
#include <thread>

namespace presetstoretest
{
namespace
{

using kelvjuce::PresetManager;
using kelvjuce::StoreResult;

// Adds the three-bank starting point and the file-level helpers to the shared fixture. The
// database file, the list of stores and the message log come from the base class, so the helpers
// work on whatever file the current test uses.
class PresetManagerTest : public PresetStoreTest
{
protected:
    /** A store of three banks "A", "B", "C"; slot 1 of each bank holds a preset. */
    PresetManager& makeThreeBanks()
    {
        auto& store = makeStore();

        for (int bank = 0; bank < 3; ++bank)
        {
            // The bank number serves as content seed, name suffix and flag at once: bank 2 gets
            // makeContent (2), "P2" and flag 2. After banks move, a test can tell from any of the
            // three which bank it is really reading.
            const auto content = makeContent (bank);
            store.insertBank (-1, juce::String::charToString ((juce::juce_wchar) ('A' + bank)));
            store.storePreset (bank, 1, "P" + juce::String (bank), bank, &content);
        }

        // Drops the messages of opening and filling, so that a test can compare its own messages
        // with an exact list.
        takeMessages();
        return store;
    }

    // Asks the store's getters and not the file, so the result is the store's own view. Comparing
    // it with a query of the file shows whether the two agree.
    juce::StringArray bankNames (const PresetManager& store) const
    {
        juce::StringArray names;

        for (int i = 0; i < store.getNumBanks(); ++i)
            names.add (store.getBankName (i));

        return names;
    }

    /** Closes the store, adds the triggers `sql` creates (a database failure made on
        purpose) and opens the store again, its messages taken. */
    void reopenWithTriggers (PresetManager& store, const char* sql)
    {
        // The store is closed while the triggers are added and then reads the file anew. Otherwise
        // the added schema would reach an open store as a change made by another connection.
        store.close();
        // A failing ASSERT returns from this helper only, not from the test that called it.
        // Callers therefore wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE (execSql (databaseFile, sql));
        ASSERT_TRUE (store.open (databaseFile));
        takeMessages();
    }

    // Gives the raw bytes of the file. Comparing them is stricter than comparing rows: a page
    // rewritten with the same rows but another change counter in the header would still show up.
    juce::MemoryBlock fileBytes() const
    {
        juce::MemoryBlock bytes;
        databaseFile.loadFileAsData (bytes);
        return bytes;
    }

    // Counts through a query on the file, independent of the store's cache. The table name is
    // pasted into the SQL as it stands, so pass a plain table name.
    int countRows (const juce::String& table) const
    {
        return queryText (databaseFile, "SELECT COUNT(*) FROM " + table).trim().getIntValue();
    }
};

//==============================================================================
TEST_F (PresetManagerTest, OpeningAMissingFileCreatesTheSchema)
{
    auto& store = makeStore();

    EXPECT_TRUE (store.isOpen());
    EXPECT_EQ (store.getNumBanks(), 0);
    EXPECT_EQ (takeMessages(), juce::StringArray ({ "do" }));
    // SQLite keeps each CREATE statement as it was written, so this pins the schema down to its
    // spacing. Ordering by rowid gives the order of creation: banks, presetcontents, presets.
    EXPECT_EQ (queryText (databaseFile, "SELECT sql FROM sqlite_master WHERE type='table' ORDER BY rowid"),
               "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL)\n"
               "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB NOT NULL)\n"
               "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,"
               "name VARCHAR(255) NOT NULL,flag INTEGER DEFAULT 0,contentid INTEGER,"
               "FOREIGN KEY(bankid) REFERENCES banks(bankid) DEFERRABLE INITIALLY DEFERRED,"
               "FOREIGN KEY(contentid) REFERENCES presetcontents(contentid) DEFERRABLE INITIALLY DEFERRED)\n");
}

// makeStore() has already opened the file once, so the second open() must close before it opens
// again. That gives "do", "dc", "do", then "dc" for the first close(); the second close() sends
// nothing.
TEST_F (PresetManagerTest, ClosingTwiceClosesOnceAndReopeningClosesFirst)
{
    auto& store = makeStore();
    store.open (databaseFile);
    store.close();
    store.close();

    EXPECT_FALSE (store.isOpen());
    EXPECT_EQ (takeMessages(), juce::StringArray ({ "do", "dc", "do", "dc" }));
}

// A bank made through the store gets all of its 128 slot rows at once, empty ones included. Files
// whose banks lack those rows are accepted too, which BanksWithoutSlotRowsOpenWithoutWritingThem
// covers.
TEST_F (PresetManagerTest, NewBankHas128EmptySlots)
{
    auto& store = makeStore();
    takeMessages();

    ASSERT_TRUE (store.insertBank (0, "User"));
    EXPECT_EQ (takeMessages(), juce::StringArray ({ "bi;0" }));
    EXPECT_EQ (store.getNumPresets (0), 128);
    EXPECT_EQ (countRows ("presets"), 128);

    for (int slot = 0; slot < 128; ++slot)
    {
        EXPECT_TRUE (store.isPresetEmpty (0, slot));
        EXPECT_TRUE (store.getPresetName (0, slot).isEmpty());
    }
}

// A negative index counts from the end and an index out of range is clamped. With three banks, -1
// means 3 (-1 + 3 + 1) and -2 means 2, just before "C"; 99 is cut to 3, and -99 gives -95 and is
// raised to 0.
TEST_F (PresetManagerTest, InsertionIndexRule)
{
    // `index` is what the caller passes, `used` the position the message must report, and `order`
    // the bank names afterwards.
    struct Case { int index; int used; juce::StringArray order; };
    const Case cases[] = {
        { -1, 3, { "A", "B", "C", "N" } },
        { -2, 2, { "A", "B", "N", "C" } },
        { 99, 3, { "A", "B", "C", "N" } },
        { -99, 0, { "N", "A", "B", "C" } },
        { 1, 1, { "A", "N", "B", "C" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        databaseFile.deleteFile();
        stores.clear();
        // makeThreeBanks() appends to whatever the file holds, so each case needs the file gone
        // first. On a kept file the banks of the case before would still be there.
        auto& store = makeThreeBanks();

        ASSERT_TRUE (store.insertBank (c.index, "N"));
        EXPECT_EQ (takeMessages(), juce::StringArray ({ "bi;" + juce::String (c.used) }));
        EXPECT_EQ (bankNames (store), c.order);

        // The shifted banks keep their slots.
        const int movedC = c.order.indexOf ("C");
        // "C" is at index 2 when "N" goes behind it and at 3 otherwise. Finding "P2" at its new
        // index shows that the slots moved together with the name.
        EXPECT_EQ (store.getPresetName (movedC, 1), "P2");
    }
}

// Deleting bank 0 moves "C" from index 2 to 1, so content, flag and name of the old bank 2 must
// now be found there. The rows go too: 2 x 128 = 256 slot rows remain, and two content rows, since
// that of "P0" is deleted with its bank.
TEST_F (PresetManagerTest, DeletingABankMovesTheLaterOnesDown)
{
    auto& store = makeThreeBanks();

    ASSERT_TRUE (store.deleteBank (0));
    EXPECT_EQ (takeMessages(), juce::StringArray ({ "bd;0" }));
    EXPECT_EQ (bankNames (store), juce::StringArray ({ "B", "C" }));

    juce::MemoryBlock content;
    ASSERT_TRUE (store.getPresetContent (1, 1, content));
    EXPECT_EQ (content, makeContent (2));
    EXPECT_EQ (store.getPresetFlag (1, 1), 2);
    EXPECT_EQ (countRows ("presets"), 256);
    EXPECT_EQ (countRows ("presetcontents"), 2);
}

// Each row runs against a new three-bank store, so no case depends on the one before. The table
// separates three outcomes: refused input, a request that is already met (done, but silent), and a
// real change that sends one message.
TEST_F (PresetManagerTest, SlotOperationsTable)
{
    // Bank 0 slot 1 holds "P0" with flag 0; every other slot is empty.
    struct Case
    {
        const char* what;
        std::function<StoreResult (PresetManager&)> operation;
        StoreResult result;
        juce::StringArray messages;
    };

    // The last case captures this block by reference, so it must be declared before the table and
    // live as long as the loop.
    const auto content = makeContent (42);
    const auto done = StoreResult::done(), invalid = StoreResult::invalidInput();
    // Some neighbouring cases differ on purpose. Clearing an empty slot is done while renaming one
    // is invalid; a null content is accepted while an empty block is refused; "p0" differs from
    // "P0" and so counts as a change. Names may have 255 characters but not 256, and slots end at
    // 127.
    const Case cases[] = {
        { "rename empty slot",       [] (PresetManager& s) { return s.renamePreset (0, 2, "x"); },       invalid, {} },
        { "flag of empty slot",      [] (PresetManager& s) { return s.setPresetFlag (0, 2, 5); },        invalid, {} },
        { "clear empty slot",        [] (PresetManager& s) { return s.clearPreset (0, 2); },             done,  {} },
        { "rename to same name",     [] (PresetManager& s) { return s.renamePreset (0, 1, "P0"); },      done,  {} },
        { "same flag",               [] (PresetManager& s) { return s.setPresetFlag (0, 1, 0); },        done,  {} },
        { "rename case differs",     [] (PresetManager& s) { return s.renamePreset (0, 1, "p0"); },      done,  { "ph;0;1" } },
        { "new flag",                [] (PresetManager& s) { return s.setPresetFlag (0, 1, 7); },        done,  { "ph;0;1" } },
        { "clear filled slot",       [] (PresetManager& s) { return s.clearPreset (0, 1); },             done,  { "ph;0;1" } },
        { "store nothing in empty",  [] (PresetManager& s) { return s.storePreset (0, 2, "n", 1, nullptr); }, done, { "ph;0;2" } },
        { "rename bank to same",     [] (PresetManager& s) { return s.renameBank (0, "A"); },            done,  {} },
        { "rename bank",             [] (PresetManager& s) { return s.renameBank (2, "Z"); },            done,  { "bh;2" } },
        { "content of empty content",[] (PresetManager& s) { return s.setPresetContent (0, 2, {}); },    invalid, {} },
        { "store empty content",     [] (PresetManager& s) { juce::MemoryBlock none; return s.storePreset (0, 2, "n", 0, &none); }, invalid, {} },
        { "name of 256 characters",  [] (PresetManager& s) { return s.renamePreset (0, 1, juce::String::repeatedString ("x", 256)); }, invalid, {} },
        { "bank name of 255",        [] (PresetManager& s) { return s.renameBank (0, juce::String::repeatedString ("y", 255)); }, done, { "bh;0" } },
        { "slot 128",                [] (PresetManager& s) { return s.clearPreset (0, 128); },           invalid, {} },
        { "bank -1",                 [] (PresetManager& s) { return s.renameBank (-1, "q"); },           invalid, {} },
        { "delete missing bank",     [] (PresetManager& s) { return s.deleteBank (3); },                 invalid, {} },
        { "insert preset",           [&] (PresetManager& s) { return s.insertPreset (0, 0, "i", 0, &content); }, invalid, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        databaseFile.deleteFile();
        stores.clear();
        auto& store = makeThreeBanks();
        const auto before = dumpDatabase (databaseFile);

        EXPECT_EQ (c.operation (store), c.result);
        EXPECT_EQ (takeMessages(), c.messages);

        // A case without messages must not have touched the file, whether it was refused or had
        // nothing to do. Cases with messages did write, so their dump is not compared.
        if (c.messages.isEmpty())
        {
            EXPECT_EQ (dumpDatabase (databaseFile), before);
        }
    }
}

// A save that brings only content makes the slot filled, with an empty name and flag 0. An empty
// name is therefore no sign of an empty slot.
TEST_F (PresetManagerTest, SavingIntoAnEmptySlotFillsItWithoutAName)
{
    auto& store = makeThreeBanks();
    const auto content = makeContent (9);

    ASSERT_TRUE (store.setPresetContent (0, 5, content));
    EXPECT_EQ (takeMessages(), juce::StringArray ({ "ph;0;5" }));
    EXPECT_FALSE (store.isPresetEmpty (0, 5));
    EXPECT_TRUE (store.getPresetName (0, 5).isEmpty());
    EXPECT_EQ (store.getPresetFlag (0, 5), 0);

    // Repeated saves replace the content row instead of adding to the table.
    const int rows = countRows ("presetcontents");

    // Five saves use the seeds 100 to 104. The number of content rows must stay the same, so each
    // save has to remove the row it replaces, and the last seed, 104, is what can be read back.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (store.setPresetContent (0, 5, makeContent (100 + i)));

    EXPECT_EQ (countRows ("presetcontents"), rows);

    juce::MemoryBlock read;
    ASSERT_TRUE (store.getPresetContent (0, 5, read));
    EXPECT_EQ (read, makeContent (104));
}

// The target starts with known bytes, so a store that cleared or resized it before finding nothing
// to load would be noticed. Both an empty slot and a bank that does not exist are tried.
TEST_F (PresetManagerTest, EmptySlotLeavesTheTargetAlone)
{
    auto& store = makeThreeBanks();
    juce::MemoryBlock target ("keep", 4);

    EXPECT_FALSE (store.getPresetContent (0, 0, target));
    EXPECT_FALSE (store.getPresetContent (7, 0, target));
    EXPECT_EQ (target, juce::MemoryBlock ("keep", 4));
}

// Getters take any index and answer with empty text, 0, true or a null record instead of failing.
// The bank count at the end shows that asking for unknown indexes did not add anything.
TEST_F (PresetManagerTest, UnknownIndexesReadAsEmpty)
{
    auto& store = makeThreeBanks();

    EXPECT_TRUE (store.getBankName (-1).isEmpty());
    EXPECT_TRUE (store.getBankNameRef (3).isEmpty());
    EXPECT_EQ (store.getNumPresets (3), 0);
    EXPECT_TRUE (store.getPresetName (0, -1).isEmpty());
    EXPECT_TRUE (store.getPresetNameRef (9, 1).isEmpty());
    EXPECT_TRUE (store.isPresetEmpty (0, 128));
    EXPECT_EQ (store.getPresetFlag (5, 5), 0);
    EXPECT_EQ (store.createPresetXml (0, 200), nullptr);
    EXPECT_EQ (store.createBankXml (3), nullptr);
    EXPECT_EQ (store.getNumBanks(), 3);
}

TEST_F (PresetManagerTest, TextsAreStoredByteExactAcrossReopen)
{
    // Texts that would go wrong if they were pasted into SQL or converted on the way: quotes, a
    // statement separator, wildcards, parameter markers, multi-byte UTF-8 and the empty text. Each
    // one is used both as a bank name and as a preset name.
    const juce::StringArray names {
        "it's",
        "say \"hi\"",
        "x'); DROP TABLE banks; --",
        "%_ LIKE ? :name @p $1",
        juce::String::fromUTF8 ("R\xc3\xa4um \xe2\x80\x94 \xe6\xb7\xb7\xe9\x9f\xbf"),
        "",
    };

    {
        auto& store = makeStore();

        for (int i = 0; i < names.size(); ++i)
        {
            const auto content = makeContent (i);
            ASSERT_TRUE (store.insertBank (-1, names[i]));
            // Slot 127 is the last of a bank, and -i makes the flags 0, -1, -2 and so on, so the
            // upper end of the slots and negative flags are covered as well.
            ASSERT_TRUE (store.storePreset (i, 127, names[i], -i, &content));
        }
    }
    // Destroys the first store, so the values checked below must come from the file and not from
    // its cache.
    stores.clear();

    auto& reopened = makeStore();
    ASSERT_EQ (reopened.getNumBanks(), names.size());

    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (reopened.getBankName (i), names[i]);
        EXPECT_EQ (reopened.getPresetName (i, 127), names[i]);
        EXPECT_EQ (reopened.getPresetFlag (i, 127), -i);
        juce::MemoryBlock content;
        ASSERT_TRUE (reopened.getPresetContent (i, 127, content));
        EXPECT_EQ (content, makeContent (i));
    }
}

// What makes a slot empty is a NULL contentid, not an empty name. A name or flag left in such a
// row must not be shown.
TEST_F (PresetManagerTest, EmptySlotRowsReadWithoutNameOrFlag)
{
    makeThreeBanks();
    stores.clear();
    // Changes every row without content, in all three banks: 3 x 128 - 3 = 381 rows. The filled
    // rows are left out, which is why "P0" still reads as before.
    ASSERT_TRUE (execSql (databaseFile, "UPDATE presets SET name='ghost', flag=9 WHERE contentid IS NULL"));

    auto& store = makeStore();
    EXPECT_TRUE (store.isPresetEmpty (0, 0));
    EXPECT_TRUE (store.getPresetName (0, 0).isEmpty());
    EXPECT_EQ (store.getPresetFlag (0, 0), 0);
    EXPECT_EQ (store.getPresetName (0, 1), "P0");
}

TEST_F (PresetManagerTest, ClosedStoreRefusesChanges)
{
    auto& store = makeThreeBanks();
    const auto content = makeContent (1);
    store.close();
    // Drops the messages up to and including the "dc" of closing, so that the refused changes can
    // be checked for sending none at all.
    takeMessages();
    const auto before = dumpDatabase (databaseFile);

    // The arguments would be acceptable to an open store of this content, so each refusal comes
    // from the store being closed. The results are checked only as true or false here; other tests
    // check which reason is given.
    EXPECT_FALSE (store.insertBank (0, "x"));
    EXPECT_FALSE (store.renameBank (0, "x"));
    EXPECT_FALSE (store.deleteBank (0));
    EXPECT_FALSE (store.setPresetContent (0, 1, content));
    EXPECT_FALSE (store.clearPreset (0, 1));
    EXPECT_FALSE (store.storePreset (0, 3, "n", 0, &content));
    EXPECT_FALSE (store.setPresetFlag (0, 1, 4));
    EXPECT_FALSE (store.renamePreset (0, 1, "n"));

    EXPECT_TRUE (takeMessages().isEmpty());
    EXPECT_EQ (dumpDatabase (databaseFile), before);
}

//==============================================================================
TEST_F (PresetManagerTest, FailureInTheMiddleOfAChangeLeavesTheFileAsItWas)
{
    auto& store = makeThreeBanks();

    // A real database failure half-way through: the 65th slot row of a new bank.
    ASSERT_NO_FATAL_FAILURE (reopenWithTriggers (store, "CREATE TRIGGER failAtSlot64 BEFORE INSERT ON presets WHEN NEW.presetindex = 64 "
                                                        "BEGIN SELECT RAISE(ABORT, 'injected'); END"));

    // Taken after the trigger was added and the store reopened, so the trigger itself is part of
    // the expected bytes.
    juce::MemoryBlock before;
    ASSERT_TRUE (databaseFile.loadFileAsData (before));

    // Inserting at index 1 also has to move "B" and "C" up. Both that and the slot rows written
    // before slot 64 must be undone, in the file as well as in the names the store shows.
    EXPECT_FALSE (store.insertBank (1, "Broken"));
    EXPECT_TRUE (takeMessages().isEmpty());
    EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));

    juce::MemoryBlock after;
    ASSERT_TRUE (databaseFile.loadFileAsData (after));
    EXPECT_EQ (after, before);

    // Later changes still commit and persist.
    ASSERT_TRUE (store.renameBank (1, "B2"));
    // The trigger is still in the file but fires only on an insert for slot 64, so the rename is
    // not stopped by it. Reopening proves that it was really committed and did not stay inside a
    // transaction left over from the failure.
    stores.clear();
    auto& reopened = makeStore();
    EXPECT_EQ (bankNames (reopened), juce::StringArray ({ "A", "B2", "C" }));
}

// The trigger refuses any update that points a slot at a content row, so a save breaks at the
// moment of the swap. The slot must keep its old content, and no content row without an owner may
// stay behind.
TEST_F (PresetManagerTest, FailedContentSwapKeepsTheOldContent)
{
    auto& store = makeThreeBanks();
    ASSERT_NO_FATAL_FAILURE (reopenWithTriggers (store, "CREATE TRIGGER failSwap BEFORE UPDATE OF contentid ON presets "
                                                        "WHEN NEW.contentid IS NOT NULL BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    const auto before = dumpDatabase (databaseFile);

    // Both ways to save are tried, since each has to put a new content row in the slot:
    // setPresetContent() alone, and storePreset() together with a name and a flag.
    EXPECT_FALSE (store.setPresetContent (0, 1, makeContent (77)));
    const auto content = makeContent (78);
    EXPECT_FALSE (store.storePreset (0, 1, "new", 3, &content));

    EXPECT_TRUE (takeMessages().isEmpty());
    EXPECT_EQ (dumpDatabase (databaseFile), before);

    juce::MemoryBlock read;
    ASSERT_TRUE (store.getPresetContent (0, 1, read));
    EXPECT_EQ (read, makeContent (0));
    EXPECT_EQ (store.getPresetName (0, 1), "P0");
}

// A deferred foreign key lets each statement succeed and makes COMMIT itself fail, and SQLite then
// keeps the transaction open. The store has to roll it back itself, or its next change could not
// begin one. SQLite checks foreign keys only on connections that turn this on, so the test also
// depends on the store doing so.
TEST_F (PresetManagerTest, ForeignKeyFailureAtCommitIsRolledBack)
{
    auto& store = makeThreeBanks();

    // Renaming bank "B" adds a row naming a bank that does not exist: the deferred
    // foreign key fails only at COMMIT.
    ASSERT_NO_FATAL_FAILURE (reopenWithTriggers (store, "CREATE TRIGGER orphan AFTER UPDATE OF name ON banks WHEN NEW.name = 'bad' "
                                                        "BEGIN INSERT INTO presets(bankid,presetindex,name) VALUES (424242, 0, 'x'); END"));
    const auto before = dumpDatabase (databaseFile);

    EXPECT_FALSE (store.renameBank (1, "bad"));
    EXPECT_TRUE (takeMessages().isEmpty());
    // The rename succeeded as a statement before COMMIT failed. The cache must therefore follow
    // the outcome of the commit, not that of the UPDATE.
    EXPECT_EQ (store.getBankName (1), "B");
    EXPECT_EQ (dumpDatabase (databaseFile), before);

    // The transaction is not left open: the next change commits and survives closing.
    ASSERT_TRUE (store.insertBank (-1, "D"));
    stores.clear();
    auto& reopened = makeStore();
    EXPECT_EQ (bankNames (reopened), juce::StringArray ({ "A", "B", "C", "D" }));
}

//==============================================================================
TEST_F (PresetManagerTest, FilesThatAreNotStoresAreRefused)
{
    // SQLite's own word decides "corrupt"; a sound database of another program is refused as such.
    struct Case { const char* what; StoreResult expected; std::function<void (const juce::File&)> make; };
    // The first two are not databases at all, the next two are sound databases without the tables
    // or columns needed, and the last is a real store with overwritten pages. A caller can so tell
    // a broken file from the wrong file.
    const Case cases[] = {
        { "text file",      StoreResult::corrupt(), [] (const juce::File& f) { f.replaceWithText ("these are not the presets you are looking for"); } },
        { "random bytes",   StoreResult::corrupt(), [] (const juce::File& f) { f.replaceWithData (makeContent (5, 8192).getData(), 8192); } },
        { "other schema",   StoreResult::invalidInput(), [] (const juce::File& f) { f.create(); execSql (f, "CREATE TABLE songs(id INTEGER PRIMARY KEY, title TEXT)"); } },
        { "missing column", StoreResult::invalidInput(), [] (const juce::File& f) { f.create(); execSql (f, "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,name TEXT);"
                                                                              "CREATE TABLE presets(presetid INTEGER PRIMARY KEY);"
                                                                              "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB)"); } },
        { "damaged pages",  StoreResult::corrupt(), [] (const juce::File& f)
            {
                {
                    // The store lives in an inner block, so it is closed before the file's bytes
                    // are read and overwritten below.
                    PresetManager store (productName);
                    store.open (f);

                    for (int i = 0; i < 4; ++i)
                    {
                        // Contents of 3000 bytes make the file large enough to have plenty of
                        // bytes behind the part that is left intact.
                        const auto content = makeContent (i, 3000);
                        store.insertBank (-1, "bank");
                        store.storePreset (i, 0, "p", 0, &content);
                    }
                }

                juce::MemoryBlock bytes;
                f.loadFileAsData (bytes);

                // Starts behind the first 4096 bytes, which contain SQLite's header, so the file
                // still presents itself as a database. The damage, one byte in seven, shows only
                // when the tables are read.
                for (size_t i = 4096 + 100; i < bytes.getSize(); i += 7)
                    bytes[i] = (char) 0xa5;

                f.replaceWithData (bytes.getData(), bytes.getSize());
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new file name for each case, so nothing of an earlier file, such as a journal beside
        // it, can play a part.
        const auto file = folder.getNonexistentChildFile ("bad", ".db");
        c.make (file);
        takeMessages();

        juce::MemoryBlock before;
        file.loadFileAsData (before);

        // Opened by hand instead of through makeStore(), because the result of open() itself is to
        // be compared. The listener is added before open(), so a "do" sent too early would be
        // caught.
        PresetManager store (productName);
        store.addActionListener (&log);
        EXPECT_EQ (store.open (file), c.expected);
        // The reason for the refusal stays available after open() has returned, for callers that
        // did not look at the result at once.
        EXPECT_EQ (store.getOpenResult(), c.expected);
        EXPECT_FALSE (store.isOpen());
        EXPECT_EQ (store.getNumBanks(), 0);
        EXPECT_FALSE (takeMessages().contains ("do"));

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        // Finding out that a file is no store must not alter it, since it may belong to another
        // program.
        EXPECT_EQ (after, before);
    }
}

// A folder at the path can be neither opened nor replaced by a new file, so both ways to create a
// store must refuse.
TEST_F (PresetManagerTest, FolderAtTheDatabasePathIsRefused)
{
    ASSERT_TRUE (databaseFile.createDirectory());
    PresetManager store (productName);
    EXPECT_FALSE (store.open (databaseFile));
    EXPECT_FALSE (PresetManager::createDatabaseFile (databaseFile));
}

TEST_F (PresetManagerTest, MisplacedBanksAreRenumberedAndStrayRowsLeftAlone)
{
    makeThreeBanks();
    stores.clear();

    // Bank indexes 5, 9, 9, a bank with a missing slot row and a stray empty row.
    ASSERT_TRUE (execSql (databaseFile, "UPDATE banks SET bankindex = 5 WHERE name = 'A';"
                                        "UPDATE banks SET bankindex = 9 WHERE name IN ('B', 'C');"
                                        "DELETE FROM presets WHERE presetindex = 7 AND bankid = (SELECT bankid FROM banks WHERE name = 'B');"
                                        "INSERT INTO presets(bankid,presetindex,name) SELECT bankid, 300, 'stray' FROM banks WHERE name = 'C'"));
    // The expected slot rows are read after the edits, so the missing row and the stray one both
    // belong to the state that must survive the open.
    const auto presetRows = queryText (databaseFile, "SELECT * FROM presets ORDER BY presetid");

    auto& store = makeStore();
    ASSERT_TRUE (store.isOpen());
    // "A" has index 5, "B" and "C" share 9. Sorting by index puts "A" first, and the tie must come
    // out with the older bank in front, giving 0, 1, 2.
    EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));
    EXPECT_TRUE (store.isPresetEmpty (1, 7));
    EXPECT_EQ (store.getPresetName (2, 1), "P2");
    // Only the row for slot 300 counts as ignored. The missing row of slot 7 is no ignored row;
    // that slot simply reads as empty.
    EXPECT_EQ (store.getNumIgnoredRows(), 1);

    // Only the bank indexes were written: the missing row is not added, the stray one stays.
    EXPECT_EQ (queryText (databaseFile, "SELECT bankindex, name FROM banks ORDER BY bankindex"), "0|A\n1|B\n2|C\n");
    EXPECT_EQ (queryText (databaseFile, "SELECT * FROM presets ORDER BY presetid"), presetRows);

    // Renumbered in the file, so the next open finds nothing to do.
    stores.clear();
    const auto repaired = dumpDatabase (databaseFile);
    // Made only for its effect of opening the file. The dump must be the same afterwards, so the
    // renumbering is not repeated on each open.
    makeStore();
    EXPECT_EQ (dumpDatabase (databaseFile), repaired);
}

TEST_F (PresetManagerTest, RowsOutsideTheSlotsAreIgnoredAndEveryOtherPresetWorks)
{
    makeThreeBanks();
    stores.clear();

    // Slots 1000000 and -3 holding presets, a row of a bank that does not exist, and a second
    // preset claiming slot 1 of bank A (the older one stays in the slot).
    ASSERT_TRUE (execSql (databaseFile,
        "INSERT INTO presetcontents(content) VALUES (x'0102');"
        "INSERT INTO presets(bankid,presetindex,name,flag,contentid) "
            "SELECT bankid, 1000000, 'far', 0, last_insert_rowid() FROM banks WHERE name = 'A';"
        "INSERT INTO presetcontents(content) VALUES (x'0304');"
        "INSERT INTO presets(bankid,presetindex,name,flag,contentid) "
            "SELECT bankid, -3, 'negative', 0, last_insert_rowid() FROM banks WHERE name = 'B';"
        "INSERT INTO presets(bankid,presetindex,name) VALUES (99, 0, 'no bank');"
        "INSERT INTO presetcontents(content) VALUES (x'0506');"
        "INSERT INTO presets(bankid,presetindex,name,flag,contentid) "
            "SELECT bankid, 1, 'twin', 0, last_insert_rowid() FROM banks WHERE name = 'A'"));
    // Reads the odd rows with their contents in hex, and then the row of bank 99 separately, since
    // it has no content and the join would leave it out.
    const auto strayRows = [this]
    {
        return queryText (databaseFile, "SELECT presetindex, name, hex(content) FROM presets JOIN presetcontents "
                                        "USING (contentid) WHERE name IN ('far', 'negative', 'twin') ORDER BY presetid;"
                                        "SELECT name FROM presets WHERE bankid = 99");
    };
    const auto before = strayRows();
    // Checks the preparation before the store sees the file. A row missing here would otherwise
    // make the later comparisons pass for nothing.
    ASSERT_EQ (before, "1000000|far|0102\n-3|negative|0304\n1|twin|0506\nno bank\n");

    auto& store = makeStore();
    ASSERT_TRUE (store.isOpen());
    // The four are slot 1000000, slot -3, the row of bank 99 and the second row for slot 1 of bank
    // "A".
    EXPECT_EQ (store.getNumIgnoredRows(), 4);
    EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));

    for (int bank = 0; bank < 3; ++bank)
    {
        juce::MemoryBlock content;
        // For bank 0 this decides between "P0" and "twin", which claim the same slot; the row
        // added first must win.
        EXPECT_EQ (store.getPresetName (bank, 1), "P" + juce::String (bank));
        EXPECT_TRUE (store.getPresetContent (bank, 1, content)) << bank;
        EXPECT_EQ (content, makeContent (bank));
    }

    const auto content = makeContent (7);
    // One save into an empty slot, one over a filled slot and one bank rename: ordinary changes
    // must work in a file with such rows. A deferred foreign key is judged by what a transaction
    // changes, so the old row of bank 99 does not make these commits fail.
    EXPECT_TRUE (store.storePreset (0, 5, "new", 0, &content));
    EXPECT_TRUE (store.setPresetContent (1, 1, content));
    EXPECT_TRUE (store.renameBank (2, "C2"));
    EXPECT_EQ (queryText (databaseFile, "SELECT name FROM presets WHERE presetindex = 5 AND contentid IS NOT NULL"), "new\n");
    EXPECT_EQ (strayRows(), before);
    EXPECT_EQ (store.getNumIgnoredRows(), 4);
}

TEST_F (PresetManagerTest, BanksWithoutSlotRowsOpenWithoutWritingThem)
{
    // 20 000 banks and not one slot row: a repair that filled them would write 2.56 million.
    constexpr int numBanks = 20000;
    // Writes the schema without a store object, leaving the banks to be added by one SQL statement
    // instead of 20 000 calls, each of which would also write slot rows.
    ASSERT_TRUE (PresetManager::createDatabaseFile (databaseFile));
    ASSERT_TRUE (execSql (databaseFile, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                            + juce::String (numBanks - 1) + ") "
                                        "INSERT INTO banks(bankindex,name) SELECT i, 'Bank ' || i FROM n"));
    // Taken after the banks are in, so any growth from here on is due to opening the store.
    const auto sizeBefore = databaseFile.getSize();

    auto& store = makeStore();
    ASSERT_TRUE (store.isOpen());
    EXPECT_EQ (store.getNumBanks(), numBanks);
    EXPECT_EQ (countRows ("presets"), 0);
    EXPECT_EQ (databaseFile.getSize(), sizeBefore);

    const auto last = numBanks - 1;
    // A bank has 128 slots even when the file holds no row for them, and the missing rows read as
    // empty slots.
    EXPECT_EQ (store.getNumPresets (last), 128);
    EXPECT_TRUE (store.isPresetEmpty (last, 127));
    EXPECT_EQ (store.getPresetName (last, 127), "");
    // Clearing an empty slot is done and renaming one is refused, just as where the rows exist.
    // Neither may create a row as a side effect.
    EXPECT_TRUE (store.clearPreset (last, 127));
    EXPECT_FALSE (store.renamePreset (last, 127, "x"));
    EXPECT_EQ (countRows ("presets"), 0);

    // A slot gets its row when a preset is stored there, and keeps it.
    const auto content = makeContent (3);
    EXPECT_TRUE (store.setPresetContent (last, 127, content));
    EXPECT_TRUE (store.renamePreset (last, 127, "saved"));
    EXPECT_TRUE (store.storePreset (0, 0, "first", 2, &content));
    // Ordering by presetid gives the order in which the rows were created: first the one for the
    // last bank (19999), then the one for bank 0. The rename in between updated a row and added
    // none.
    EXPECT_EQ (queryText (databaseFile, "SELECT bankindex, presetindex, presets.name, flag FROM presets "
                                        "JOIN banks USING (bankid) ORDER BY presetid"),
               juce::String (last) + "|127|saved|0\n0|0|first|2\n");

    EXPECT_TRUE (store.clearPreset (0, 0));
    // Clearing keeps the slot's row and removes its content row: two slot rows are left, but only
    // one content.
    EXPECT_EQ (countRows ("presets"), 2);
    EXPECT_EQ (countRows ("presetcontents"), 1);

    stores.clear();
    auto& reopened = makeStore();
    EXPECT_EQ (reopened.getPresetName (last, 127), "saved");
    EXPECT_TRUE (reopened.isPresetEmpty (0, 0));
}

//==============================================================================
TEST_F (PresetManagerTest, CopyingABankMatchesTheSlotBySlotRestore)
{
    // The factory bank: slot 0 "Hall" (flag 1), slot 3 "Room" (flag 0).
    auto& factory = makeStore ("factory.db");
    factory.insertBank (0, "Factory");
    const auto hall = makeContent (10), room = makeContent (11);
    factory.storePreset (0, 0, "Hall", 1, &hall);
    factory.storePreset (0, 3, "Room", 0, &room);

    // Two identical user stores: slot 0 "Old" (flag 1), slot 5 filled, slot 3 empty.
    auto prepareUser = [&] (const juce::String& fileName) -> PresetManager&
    {
        auto& user = makeStore (fileName);
        const auto old = makeContent (20);
        user.insertBank (0, "Mine");
        user.storePreset (0, 0, "Old", 1, &old);
        user.storePreset (0, 5, "Gone", 2, &old);
        return user;
    };

    // Two stores with the same history: one is restored slot by slot, the other in a single call.
    // Each has its own file, so the results can be compared without one run affecting the other.
    auto& bySlot = prepareUser ("user1.db");
    auto& batched = prepareUser ("user2.db");
    takeMessages();

    // The slot-by-slot restore with the single operations.
    bySlot.renameBank (0, factory.getBankName (0));

    for (int slot = 0; slot < 128; ++slot)
    {
        if (factory.isPresetEmpty (0, slot))
        {
            // Clearing goes through the slots that are empty in the factory bank, most of which
            // are empty in the user's bank too. Those send nothing; only slot 5 does.
            bySlot.clearPreset (0, slot);
            continue;
        }

        juce::MemoryBlock content;
        factory.getPresetContent (0, slot, content);
        bySlot.setPresetContent (0, slot, content);
        bySlot.renamePreset (0, slot, factory.getPresetName (0, slot));
        bySlot.setPresetFlag (0, slot, factory.getPresetFlag (0, slot));
    }

    const auto expectedMessages = takeMessages();
    // Slot 0 sends two messages, for the content and for "Old" becoming "Hall"; its flag is 1 on
    // both sides and stays silent. Slot 3 sends two, for the content and for the empty name
    // becoming "Room", and its flag stays 0. Slot 5 sends one for being cleared.
    EXPECT_EQ (expectedMessages, juce::StringArray ({ "bh;0", "ph;0;0", "ph;0;0", "ph;0;3", "ph;0;3", "ph;0;5" }));

    // The single call must send the same messages in the same order, so listeners need not know
    // which way a bank was restored.
    ASSERT_TRUE (batched.copyBankFrom (factory, 0, 0));
    EXPECT_EQ (takeMessages(), expectedMessages);

    auto recordOf = [] (PresetManager& store) { return store.createBankXml (0)->toString(); };
    EXPECT_EQ (recordOf (batched), recordOf (bySlot));
    // Only "Hall" and "Room" remain. The contents of "Old" and "Gone" must be deleted, not merely
    // detached from their slots.
    EXPECT_EQ (queryText (folder.getChildFile ("user2.db"), "SELECT COUNT(*) FROM presetcontents"), "2\n");
}

// One thread keeps loading slot 1 while this one fills and clears it. A load may find the slot
// empty at any moment, which is no error; but if it reports success, the content must be complete.
TEST_F (PresetManagerTest, LockAllowsReadersOnOtherThreads)
{
    auto& store = makeThreeBanks();
    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 };

    std::thread reader ([&] {
        while (! stop)
        {
            juce::MemoryBlock content;
            const bool filled = store.getPresetContent (0, 1, content).wasDone();

            // The contents saved here are 300 bytes long, so another size would mean a load that
            // mixed two states. The counter is atomic and is checked after the thread has ended,
            // as a failure is best reported from the test's own thread.
            if (filled && content.getSize() != 300)
                ++badReads;
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        const auto content = makeContent (i);
        // Each pass makes the slot filled and then empty, so the reader meets both states and the
        // changes between them.
        store.setPresetContent (0, 1, content);
        store.clearPreset (0, 1);
    }

    stop = true;
    reader.join();
    EXPECT_EQ (badReads.load(), 0);
}

//==============================================================================
/** Another program's connection holding the file's exclusive lock until release(). */
class ForeignLock
{
public:
    // Opens without SQLITE_OPEN_CREATE, so a wrong path fails instead of leaving a new file. No
    // busy timeout is set on the connection: if the file is in use, the lock is not obtained and
    // isLocked() says so, which tests should check first.
    explicit ForeignLock (const juce::File& file)
    {
        sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &connection, SQLITE_OPEN_READWRITE, nullptr);
        locked = sqlite3_exec (connection, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    ~ForeignLock()
    {
        release();
        sqlite3_close (connection);
    }

    bool isLocked() const noexcept      { return locked; }

    // Can be called more than once: after the first call `locked` is false and nothing is rolled
    // back again. The destructor relies on this when releaseSoon() has already given up the lock.
    void release()
    {
        if (locked)
            sqlite3_exec (connection, "ROLLBACK", nullptr, nullptr, nullptr);

        locked = false;
    }

    /** Releases the lock from another thread after a short while. */
    std::thread releaseSoon()
    {
        // The thread uses this object, so it must be joined before the object goes. The 300 ms
        // have to stay below the store's normal busy timeout, or the waiting calls in the tests
        // would give up.
        return std::thread ([this] { juce::Thread::sleep (300); release(); });
    }

private:
    sqlite3* connection = nullptr;
    // Atomic because the thread of releaseSoon() clears it while the test's own thread may read
    // it.
    std::atomic<bool> locked { false };
};

TEST_F (PresetManagerTest, AStoreLockedByAnotherProgramIsInUseNotCorrupt)
{
    makeThreeBanks();
    stores.clear();
    // Dumped before the lock is taken, since an exclusive lock keeps readers on other connections
    // out too.
    const auto before = dumpDatabase (databaseFile);

    {
        ForeignLock foreign (databaseFile);
        ASSERT_TRUE (foreign.isLocked());

        // Held for longer than the busy timeout: refused, and said to be in use.
        const testsupport::ScopedStoreBusyTimeout shortWait;
        // makeStore() returns the store even when it could not open the file, so the test can ask
        // it for the reason.
        auto& store = makeStore();
        EXPECT_FALSE (store.isOpen());
        EXPECT_EQ (store.getOpenResult(), StoreResult::busy());

        // A closed store whose file is in use says so for every change, and tried without
        // waiting it is still busy.
        EXPECT_EQ (store.insertBank (-1, "D"), StoreResult::busy());
        // This call must not wait at all, unlike open(), which waits for the busy timeout first.
        // The answer is the same while the lock is held.
        EXPECT_EQ (store.openIfFree (databaseFile), StoreResult::busy());
    }

    EXPECT_EQ (dumpDatabase (databaseFile), before);

    // Held for a moment only: the open waits and succeeds.
    ForeignLock brief (databaseFile);
    auto releaser = brief.releaseSoon();
    auto& store = makeStore();
    // Joined before any check that could leave the test: a std::thread destroyed while still
    // joinable ends the program. The short timeout ended with the block above, so this open had
    // the normal time to wait.
    releaser.join();
    EXPECT_TRUE (store.isOpen());
    EXPECT_EQ (store.getOpenResult(), StoreResult::done());
    EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));

    // Once free, the store opens without waiting.
    stores.clear();
    PresetManager again (productName);
    EXPECT_EQ (again.openIfFree (databaseFile), StoreResult::done());
    EXPECT_EQ (bankNames (again), juce::StringArray ({ "A", "B", "C" }));
    // Closed so that no connection is left on the file when its contents are replaced below.
    again.close();

    // A damaged file is not "in use".
    ASSERT_TRUE (databaseFile.replaceWithText (juce::String::repeatedString ("not a database ", 200)));
    // The text is 3000 characters long, so the file is not taken for an empty one that could be
    // set up. It must be reported as corrupt and not as busy.
    EXPECT_EQ (makeStore().getOpenResult(), StoreResult::corrupt());
}

TEST_F (PresetManagerTest, WritesUnderAnotherProgramsLockWaitThenRefuseKeepingTheCache)
{
    auto& store = makeThreeBanks();
    // Taken before the foreign lock, because the dump could not read the file while that is held.
    const auto before = dumpDatabase (databaseFile);

    {
        ForeignLock foreign (databaseFile);
        ASSERT_TRUE (foreign.isLocked());

        const testsupport::ScopedStoreBusyTimeout shortWait;
        EXPECT_EQ (store.renamePreset (0, 1, "renamed"), StoreResult::busy());

        // Nothing changed, and the store still shows what it holds.
        EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));
        // With the exclusive lock held nothing can be read from the file, so these names come from
        // the cache. The refused rename must not have reached it.
        EXPECT_EQ (store.getPresetName (0, 1), "P0");
        EXPECT_TRUE (takeMessages().isEmpty());
    }

    EXPECT_EQ (dumpDatabase (databaseFile), before);

    ForeignLock brief (databaseFile);
    auto releaser = brief.releaseSoon();
    // The lock goes after 300 ms while this call is waiting, so it succeeds without the caller
    // trying again.
    EXPECT_EQ (store.renamePreset (0, 1, "renamed"), StoreResult::done());
    releaser.join();
    EXPECT_EQ (store.getPresetName (0, 1), "renamed");
}

TEST_F (PresetManagerTest, AReadOnlyStoreNeverWritesItsFile)
{
    makeThreeBanks();
    stores.clear();

    const auto readBytes = [this]
    {
        juce::MemoryBlock bytes;
        databaseFile.loadFileAsData (bytes);
        return bytes;
    };

    // Misplaced rows that open() would repair: a read-only store refuses the file instead.
    ASSERT_TRUE (execSql (databaseFile, "UPDATE banks SET bankindex = 7 WHERE name = 'A'"));
    // "A" now has index 7 and "B" and "C" keep 1 and 2, so index 0 is missing. A writable open
    // would renumber; a read-only one cannot, and must refuse the file instead of showing indexes
    // that differ from it.
    const auto misplaced = readBytes();
    PresetManager refusing (productName);
    EXPECT_FALSE (refusing.openReadOnly (databaseFile));
    EXPECT_EQ (readBytes(), misplaced);

    // Puts the index back by hand, which makes the file acceptable again without any store having
    // written it.
    ASSERT_TRUE (execSql (databaseFile, "UPDATE banks SET bankindex = 0 WHERE name = 'A'"));
    const auto original = readBytes();

    PresetManager store (productName);
    ASSERT_TRUE (store.openReadOnly (databaseFile));
    EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));

    juce::MemoryBlock content;
    EXPECT_TRUE (store.getPresetContent (1, 1, content));
    EXPECT_EQ (content, makeContent (1));

    const auto newContent = makeContent (9);
    // Each of these would succeed in a writable store of the same content. The names are compared
    // afterwards to show that the cache was not changed ahead of the refused write.
    EXPECT_FALSE (store.renameBank (0, "X"));
    EXPECT_FALSE (store.insertBank (-1, "D"));
    EXPECT_FALSE (store.setPresetContent (0, 1, newContent));
    EXPECT_FALSE (store.clearPreset (1, 1));
    EXPECT_FALSE (store.deleteBank (2));
    EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));
    store.close();
    // Compared after close(), so that a write made while closing would be found as well.
    EXPECT_EQ (readBytes(), original);

    // A missing file is not created.
    const auto missing = folder.getChildFile ("missing.db");
    EXPECT_FALSE (store.openReadOnly (missing));
    EXPECT_FALSE (missing.exists());
}

TEST_F (PresetManagerTest, HandMadeRowsBeyondTheStoresLimitsAreNeitherLoadedNorExported)
{
    // A file made by hand: the content column allows NULL, and rows exceed the store's limits.
    const juce::String longName = juce::String::repeatedString ("n", 256);
    ASSERT_TRUE (databaseFile.create());
    // Slot 0 points to a NULL content, slot 1 to one of 16 777 217 bytes (16 x 1024 x 1024 + 1),
    // slot 2 has a name of 256 characters, slot 3 a text instead of a blob, and slot 4 is in
    // order. The tables have no foreign keys and allow NULL contents, yet the file opens because
    // the needed columns exist.
    ASSERT_TRUE (execSql (databaseFile,
        "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL);"
        "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB);"
        "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,"
            "name VARCHAR(255) NOT NULL,flag INTEGER DEFAULT 0,contentid INTEGER);"
        "INSERT INTO banks VALUES (1, 0, 'Hand made');"
        "INSERT INTO presetcontents VALUES (1, NULL), (2, zeroblob(16777217)), (3, x'0102'), (4, 'text, not a blob'), (5, x'0304');"
        "WITH RECURSIVE slot(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM slot WHERE i < 127) "
            "INSERT INTO presets(bankid,presetindex,name,flag,contentid) SELECT 1, i, '', 0, NULL FROM slot;"
        "UPDATE presets SET name = 'null content', contentid = 1 WHERE presetindex = 0;"
        "UPDATE presets SET name = 'oversized', contentid = 2 WHERE presetindex = 1;"
        "UPDATE presets SET name = '" + longName + "', contentid = 3 WHERE presetindex = 2;"
        "UPDATE presets SET name = 'text content', contentid = 4 WHERE presetindex = 3;"
        "UPDATE presets SET name = 'good', contentid = 5 WHERE presetindex = 4;"));

    auto& store = makeStore();
    ASSERT_TRUE (store.isOpen());

    // Slot 2 is left out on purpose: what is wrong there is its name, not its content, so only its
    // export is checked, below.
    for (const int slot : { 0, 1, 3 })
    {
        juce::MemoryBlock content ("untouched", 9);
        EXPECT_FALSE (store.getPresetContent (0, slot, content)) << slot;
        EXPECT_EQ (content, juce::MemoryBlock ("untouched", 9));
        EXPECT_EQ (store.createPresetXml (0, slot), nullptr) << slot;
    }

    EXPECT_EQ (store.createPresetXml (0, 2), nullptr);
    ASSERT_NE (store.createPresetXml (0, 4), nullptr);

    const auto bank = store.createBankXml (0);
    ASSERT_NE (bank, nullptr);
    // One bad preset does not stop the export of the bank. The record is made with the single good
    // preset, and the other 127 slots add no element.
    ASSERT_EQ (bank->getNumChildElements(), 1);
    EXPECT_EQ (bank->getChildElement (0)->getStringAttribute ("name"), "good");
}

//==============================================================================
TEST_F (PresetManagerTest, ReloadingIfChangedElsewhereShowsTheFile)
{
    auto& store = makeThreeBanks();
    // Nothing has happened since the store was filled, so there is nothing to reload, although its
    // own set-up changes did write the file.
    EXPECT_FALSE (store.reloadIfChangedElsewhere());

    // The store's own changes are no change by someone else.
    ASSERT_TRUE (store.renameBank (0, "A2"));
    takeMessages();
    EXPECT_FALSE (store.reloadIfChangedElsewhere());
    EXPECT_TRUE (takeMessages().isEmpty());

    // The change comes through a separate connection, so the store hears nothing of it until it
    // asks.
    ASSERT_TRUE (execSql (databaseFile, "UPDATE banks SET name = 'Theirs' WHERE bankindex = 1;"
                                        "UPDATE presets SET name = 'Renamed' WHERE name = 'P2'"));
    EXPECT_TRUE (store.reloadIfChangedElsewhere());
    EXPECT_EQ (takeMessages().joinIntoString (" "), "dr");
    EXPECT_EQ (bankNames (store), juce::StringArray ({ "A2", "Theirs", "C" }));
    EXPECT_EQ (store.getPresetName (2, 1), "Renamed");
    // The first call took over the new state, so the same change is not reported twice.
    EXPECT_FALSE (store.reloadIfChangedElsewhere());
}

TEST_F (PresetManagerTest, AWriteThatChangesNoRowIsAFailure)
{
    makeThreeBanks();
    stores.clear();

    // Updates and deletes of presets that find their row and still change none of it.
    ASSERT_TRUE (execSql (databaseFile, "CREATE TRIGGER keepPresets BEFORE UPDATE ON presets BEGIN SELECT RAISE(IGNORE); END;"
                                        "CREATE TRIGGER keepBanks BEFORE DELETE ON banks BEGIN SELECT RAISE(IGNORE); END"));
    auto& store = makeStore();
    takeMessages();
    const auto before = dumpDatabase (databaseFile);
    const auto content = makeContent (5);

    // The rows still exist, and that makes these writeFailed. A row that is gone is notFound,
    // which AChangeWhoseRowIsGoneSaysSoAndWritesNothing covers.
    EXPECT_EQ (store.renamePreset (0, 1, "lost"), StoreResult::writeFailed());
    EXPECT_EQ (store.setPresetContent (1, 1, content), StoreResult::writeFailed());
    EXPECT_EQ (store.storePreset (2, 1, "lost", 0, &content), StoreResult::writeFailed());
    EXPECT_EQ (store.deleteBank (0), StoreResult::writeFailed());

    EXPECT_TRUE (takeMessages().isEmpty());
    // The saves had to add a content row before pointing the slot to it, and deleting the bank
    // involves its slot rows too. The equal dump shows that such partial steps were rolled back.
    EXPECT_EQ (dumpDatabase (databaseFile), before);
    EXPECT_EQ (store.getPresetName (0, 1), "P0");
    EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));
}

//==============================================================================
TEST_F (PresetManagerTest, EveryChangeNamesWhyItWasNotMadeAndLeavesTheFileAlone)
{
    // The operations below hold these by reference and use them only when run, so they may still
    // be empty while the table is built. They are filled once the first store exists.
    std::unique_ptr<juce::XmlElement> bankRecord, presetRecord;
    const auto content = makeContent (21);

    // Another program rewrites bank A: its rows and contents go, new ones come, slot 1 holds theirs.
    const juce::String rewrite =
        "DELETE FROM presetcontents WHERE contentid IN (SELECT contentid FROM presets JOIN banks USING (bankid) WHERE banks.name = 'A');"
        "DELETE FROM presets WHERE bankid = (SELECT bankid FROM banks WHERE name = 'A');"
        "INSERT INTO presetcontents(content) VALUES (x'0a0b0c');"
        "WITH RECURSIVE slot(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM slot WHERE i < 127) "
            "INSERT INTO presets(bankid,presetindex,name,flag,contentid) "
            "SELECT (SELECT bankid FROM banks WHERE name = 'A'), i, '', 0, NULL FROM slot;"
        "UPDATE presets SET name = 'Theirs', contentid = (SELECT MAX(contentid) FROM presetcontents) "
            "WHERE presetindex = 1 AND bankid = (SELECT bankid FROM banks WHERE name = 'A')";


    struct Operation { const char* what; std::function<StoreResult (PresetManager&)> change; };
    // Ten changes, each run under four conditions, so 40 runs. They cover updates, inserts,
    // deletes and both imports, since each kind could miss a check of its own.
    const Operation operations[] = {
        { "save into a filled slot",  [&] (PresetManager& s) { return s.setPresetContent (0, 1, content); } },
        { "save into an empty slot",  [&] (PresetManager& s) { return s.storePreset (0, 5, "Mine", 0, &content); } },
        { "rename a preset",          [&] (PresetManager& s) { return s.renamePreset (0, 1, "Mine"); } },
        { "set a flag",               [&] (PresetManager& s) { return s.setPresetFlag (0, 1, 3); } },
        { "clear a preset",           [&] (PresetManager& s) { return s.clearPreset (0, 1); } },
        { "rename a bank",            [&] (PresetManager& s) { return s.renameBank (1, "Mine"); } },
        { "delete a bank",            [&] (PresetManager& s) { return s.deleteBank (1); } },
        { "create a bank",            [&] (PresetManager& s) { return s.insertBank (-1, "Mine"); } },
        { "import a bank",            [&] (PresetManager& s) { return s.insertBankFromXml (0, *bankRecord); } },
        { "import a preset",          [&] (PresetManager& s) { return s.storePresetFromXml (2, 7, *presetRecord, {}); } },
    };

    enum class Condition { locked, readOnly, fullDisk, rewritten };

    struct Case { const char* what; Condition condition; StoreResult expected; const char* messages; };
    // Only the last condition sends a message: the file is different from what the store showed,
    // so it is read again and "dr" is sent. In the others the cache is still right and listeners
    // have nothing to update.
    const Case cases[] = {
        { "another program holds the lock", Condition::locked,    StoreResult::busy(),             "" },
        { "the file is read-only",          Condition::readOnly,  StoreResult::noPermission(),     "" },
        { "the disk is full",               Condition::fullDisk,  StoreResult::writeFailed(),      "" },
        { "another program rewrote it",     Condition::rewritten, StoreResult::changedElsewhere(), "dr" },
    };

    const auto fileBytes = [this]
    {
        juce::MemoryBlock bytes;
        databaseFile.loadFileAsData (bytes);
        return bytes;
    };

    // Every case starts from a copy of one store of three banks.
    const auto original = folder.getChildFile ("original.db");
    {
        auto& maker = makeThreeBanks();
        bankRecord = maker.createBankXml (0);
        presetRecord = maker.createPresetXml (1, 1);
        ASSERT_NE (bankRecord, nullptr);
        ASSERT_NE (presetRecord, nullptr);
        // Closes the store before the file is moved away. The records made above are independent
        // XML and stay usable, while `maker` must not be used any more.
        stores.clear();
        ASSERT_TRUE (databaseFile.moveFileTo (original));
    }

    // Shortens the wait for the lock, which would otherwise be spent in full by each of the ten
    // operations in the locked condition.
    const testsupport::ScopedStoreBusyTimeout shortWait;

    for (const auto& c : cases)
    {
        for (const auto& operation : operations)
        {
            SCOPED_TRACE (juce::String (c.what) + ": " + operation.what);
            ASSERT_TRUE (original.copyFileTo (databaseFile));
            // Declared ahead of the conditions so that it lasts for the whole run; it is reset
            // after the store is closed, and the next copy can then replace the file.
            std::unique_ptr<ReadOnlyFile> readOnly;

            if (c.condition == Condition::readOnly)
            {
                readOnly = std::make_unique<ReadOnlyFile> (databaseFile);

                // Some systems let a privileged user write the file all the same. The refusal
                // could not be tested there, so the test is skipped instead of failing.
                if (! readOnly->isReadOnly())
                    GTEST_SKIP() << "this file system lets the file be written";
            }

            // Opened before the lock, the full disk or the rewrite come into force, so the store
            // holds a complete cache of the old state. The read-only file is the exception: it
            // must open for reading and refuse only the change.
            auto& store = makeStore();
            ASSERT_TRUE (store.isOpen());
            takeMessages();

            if (c.condition == Condition::rewritten)
            {
                ASSERT_TRUE (execSql (databaseFile, rewrite));
            }

            // Taken after the rewrite, so in that condition the other program's version is what
            // must remain.
            const auto before = fileBytes();
            std::unique_ptr<ForeignLock> lock;
            std::unique_ptr<FullDisk> fullDisk;
            std::optional<StoreResult> result;

            if (c.condition == Condition::locked)
            {
                lock = std::make_unique<ForeignLock> (databaseFile);
                ASSERT_TRUE (lock->isLocked());
            }

            {
                // The full disk lasts for the one call only and is lifted at once, so that nothing
                // else the test writes is affected.
                if (c.condition == Condition::fullDisk)
                    fullDisk = std::make_unique<FullDisk>();

                result = operation.change (store);
                fullDisk.reset();
            }

            // Given up before the checks, because loading the content below reads the file and
            // would find it locked.
            lock.reset();
            EXPECT_EQ (result, c.expected);
            EXPECT_EQ (takeMessages().joinIntoString (" "), c.messages);
            EXPECT_TRUE (fileBytes() == before);

            // The store still shows what the file holds: after a rewrite, theirs.
            const bool rewritten = c.condition == Condition::rewritten;
            juce::MemoryBlock loaded;
            EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));
            // Content and name have to agree: "Theirs" comes with the three new bytes, "P0" with
            // makeContent (0). A mixture would mean that the cache was only partly read again.
            EXPECT_EQ (store.getPresetName (0, 1), rewritten ? "Theirs" : "P0");
            EXPECT_EQ (store.getPresetContent (0, 1, loaded), StoreResult::done());
            EXPECT_EQ (loaded, rewritten ? juce::MemoryBlock ("\x0a\x0b\x0c", 3) : makeContent (0));

            // Once the file may be written, the same change is made, where it was meant to go.
            if (c.condition != Condition::readOnly)
            {
                // The same store is used again without reopening. After the rewrite this works
                // only if it took over the new row ids when it read the file again, since the old
                // rows of bank "A" no longer exist.
                EXPECT_EQ (operation.change (store), StoreResult::done());
                EXPECT_FALSE (fileBytes() == before);

                if (juce::String (operation.what) == "save into an empty slot")
                {
                    // The query finds the preset by its name and reports the bank and slot it went
                    // to, which must be slot 5 of "A" even after its rows were replaced. SQLite's
                    // hex() writes capitals, hence toUpperCase().
                    EXPECT_EQ (queryText (databaseFile, "SELECT banks.name, presetindex, hex(content) FROM presets JOIN banks "
                                                        "USING (bankid) JOIN presetcontents USING (contentid) WHERE presets.name = 'Mine'"),
                               "A|5|" + juce::String::toHexString (content.getData(), (int) content.getSize(), 0).toUpperCase() + "\n");
                }
            }

            stores.clear();
            readOnly.reset();
        }
    }
}

//==============================================================================
TEST_F (PresetManagerTest, AStoreThatMayNotBeOpenedOrSetUpSaysWhyAndIsLeftAlone)
{
    makeThreeBanks();
    stores.clear();
    const auto store = fileBytes();
    const auto content = makeContent (4);

    enum class Condition { openRefused, emptyAndReadOnly, emptyOnAFullDisk };

    struct Case { const char* what; Condition condition; StoreResult expected; };
    const Case cases[] = {
        { "the system refuses to open it",      Condition::openRefused,      StoreResult::noPermission() },
        { "an empty file that is read-only",    Condition::emptyAndReadOnly, StoreResult::noPermission() },
        { "an empty file on a full disk",       Condition::emptyOnAFullDisk, StoreResult::writeFailed() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const bool empty = c.condition != Condition::openRefused;
        // The same path is prepared anew for each case: either an empty file, or the finished
        // store written back from the bytes kept above.
        ASSERT_TRUE (empty ? databaseFile.deleteFile() && databaseFile.create()
                           : databaseFile.replaceWithData (store.getData(), store.getSize()));
        ASSERT_EQ (databaseFile.getSize() == 0, empty);
        const auto before = fileBytes();

        // At most one of the three is created in a case. They are declared together so that all
        // can be reset in one place, before the file is examined.
        std::unique_ptr<testsupport::ScopedOpenRefusal> refusal;
        std::unique_ptr<ReadOnlyFile> readOnly;
        std::unique_ptr<testsupport::ScopedFileSizeLimit> fullDisk;

        if (c.condition == Condition::openRefused)
        {
            refusal = std::make_unique<testsupport::ScopedOpenRefusal> (databaseFile);
            ASSERT_TRUE (refusal->isActive());
        }
        else if (c.condition == Condition::emptyAndReadOnly)
        {
            readOnly = std::make_unique<ReadOnlyFile> (databaseFile);

            if (! readOnly->isReadOnly())
                GTEST_SKIP() << "this file system lets the file be written";
        }
        else
        {
            // With a limit of 0 bytes the first write of the schema fails, although the file may
            // be opened for writing.
            fullDisk = std::make_unique<testsupport::ScopedFileSizeLimit> (0);
            ASSERT_TRUE (fullDisk->isActive());
        }

        PresetManager refused (productName);
        EXPECT_EQ (refused.open (databaseFile), c.expected);
        EXPECT_FALSE (refused.isOpen());
        EXPECT_EQ (refused.getOpenResult(), c.expected);

        // A change of the closed store names the file's own cause, or that it cannot be written.
        EXPECT_EQ (refused.insertBank (-1, "D"), c.expected);
        EXPECT_EQ (refused.storePreset (0, 0, "p", 0, &content), c.expected);

        fullDisk.reset();
        readOnly.reset();
        refusal.reset();
        // An empty file must still be empty, without a part of the schema, and must still exist:
        // it was there before the store and is not the store's to remove.
        EXPECT_TRUE (fileBytes() == before);
        EXPECT_TRUE (databaseFile.existsAsFile());

        // Once the file may be used, it opens (an empty one is set up).
        PresetManager again (productName);
        EXPECT_EQ (again.open (databaseFile), StoreResult::done());
        // A file of 0 bytes counts as a new store and gets its tables, hence no banks. The
        // finished store still has its three.
        EXPECT_EQ (again.getNumBanks(), empty ? 0 : 3);
    }
}

TEST_F (PresetManagerTest, AChangeWhoseRowIsGoneSaysSoAndWritesNothing)
{
    makeThreeBanks();
    stores.clear();

    // The row each change is meant for goes as the change reaches it: the change finds no row.
    ASSERT_TRUE (execSql (databaseFile,
        "CREATE TRIGGER presetGoes BEFORE UPDATE ON presets WHEN OLD.name = 'P0' "
            "BEGIN DELETE FROM presets WHERE presetid = OLD.presetid; END;"
        "CREATE TRIGGER bankGoes BEFORE UPDATE OF name ON banks WHEN OLD.name = 'B' "
            "BEGIN DELETE FROM banks WHERE bankid = OLD.bankid; END"));
    const auto content = makeContent (6);

    struct Case { const char* what; std::function<StoreResult (PresetManager&)> change; };
    const Case cases[] = {
        { "rename a preset",     [] (PresetManager& s) { return s.renamePreset (0, 1, "Mine"); } },
        { "set a flag",          [] (PresetManager& s) { return s.setPresetFlag (0, 1, 5); } },
        { "save into the slot",  [&] (PresetManager& s) { return s.setPresetContent (0, 1, content); } },
        { "store into the slot", [&] (PresetManager& s) { return s.storePreset (0, 1, "Mine", 2, &content); } },
        { "clear the slot",      [] (PresetManager& s) { return s.clearPreset (0, 1); } },
        { "rename a bank",       [] (PresetManager& s) { return s.renameBank (1, "Mine"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& store = makeStore();
        takeMessages();
        const auto before = fileBytes();

        // The row is really gone at this moment, so the answer is notFound and not writeFailed.
        EXPECT_EQ (c.change (store), StoreResult::notFound());

        // Nothing was written; the store read the file anew and said so.
        EXPECT_TRUE (fileBytes() == before);
        EXPECT_EQ (takeMessages().joinIntoString (" "), "dr");
        // The rollback also undoes the trigger's own DELETE, so after reading the file again "P0"
        // and "B" are back. That lets the next case start from the same file.
        EXPECT_EQ (store.getPresetName (0, 1), "P0");
        EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));
        stores.clear();
    }
}

TEST_F (PresetManagerTest, AVersionThatCannotBeReadIsAReadFailureNotAChangeElsewhere)
{
    // Makes reading the file's version fail on request. The store compares that version to notice
    // commits by others; without it, it cannot know whether its cache is still right.
    testsupport::ScopedDataVersionFailure versionFailure;
    auto& store = makeThreeBanks();
    const auto before = fileBytes();
    const auto content = makeContent (8);

    struct Case { const char* what; std::function<StoreResult (PresetManager&)> operation; };
    // Three of the cases ask for what the cache already holds. They must fail as well, because
    // done would claim that the file was checked.
    const Case cases[] = {
        { "rename a preset",          [] (PresetManager& s) { return s.renamePreset (0, 1, "Mine"); } },
        { "rename to the same name",  [] (PresetManager& s) { return s.renamePreset (0, 1, "P0"); } },
        { "the same flag",            [] (PresetManager& s) { return s.setPresetFlag (0, 1, 0); } },
        { "rename a bank the same",   [] (PresetManager& s) { return s.renameBank (0, "A"); } },
        { "save into a slot",         [&] (PresetManager& s) { return s.setPresetContent (1, 1, content); } },
        { "create a bank",            [] (PresetManager& s) { return s.insertBank (-1, "D"); } },
        { "load a preset",            [] (PresetManager& s) { juce::MemoryBlock loaded; return s.getPresetContent (2, 1, loaded); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Armed around the one call only, so the store's set-up and the checks of each case run
        // normally.
        versionFailure.arm (true);
        EXPECT_EQ (c.operation (store), StoreResult::readFailed());
        versionFailure.arm (false);

        // No "dr" may be sent: an unknown version is no proof of a change, and reading everything
        // again would hide the real error.
        EXPECT_TRUE (takeMessages().isEmpty());
        EXPECT_TRUE (fileBytes() == before);
        EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C" }));
        EXPECT_EQ (store.getPresetName (0, 1), "P0");
    }

    // The failures left nothing behind in the store; the change that was refused first now
    // succeeds on the same connection.
    EXPECT_EQ (store.renamePreset (0, 1, "Mine"), StoreResult::done());
}

TEST_F (PresetManagerTest, AChangeEqualToTheCacheStillFindsTheFileChangedElsewhere)
{
    struct Case { const char* what; const char* theirs; std::function<StoreResult (PresetManager&)> change; const char* shown; };
    // `theirs` is what the other program does, `change` a request that matches the old cache, and
    // `shown` what the getters must give afterwards. Its first word selects the getter, the rest
    // is the expected value.
    const Case cases[] = {
        { "rename a preset to its name", "UPDATE presets SET name = 'Theirs' WHERE name = 'P0'",
          [] (PresetManager& s) { return s.renamePreset (0, 1, "P0"); },
          "preset Theirs" },
        { "set the flag it has",         "UPDATE presets SET flag = 9 WHERE name = 'P0'",
          [] (PresetManager& s) { return s.setPresetFlag (0, 1, 0); },
          "flag 9" },
        { "rename a bank to its name",   "UPDATE banks SET name = 'Theirs' WHERE name = 'A'",
          [] (PresetManager& s) { return s.renameBank (0, "A"); },
          "bank Theirs" },
        { "clear a slot that is empty",  "INSERT INTO presetcontents(content) VALUES (x'0102');"
                                         "UPDATE presets SET name = 'Theirs', contentid = last_insert_rowid() "
                                             "WHERE presetindex = 2 AND bankid = (SELECT bankid FROM banks WHERE name = 'A')",
          [] (PresetManager& s) { return s.clearPreset (0, 2); },
          "slot Theirs" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        databaseFile.deleteFile();
        stores.clear();
        auto& store = makeThreeBanks();
        ASSERT_TRUE (execSql (databaseFile, c.theirs));
        const auto before = fileBytes();

        // In the store's view there is nothing to do, and answering done would be quick but wrong.
        // The file's version has to be checked before the wanted value is compared with the cache.
        EXPECT_EQ (c.change (store), StoreResult::changedElsewhere());
        EXPECT_EQ (takeMessages().joinIntoString (" "), "dr");
        EXPECT_TRUE (fileBytes() == before);

        // For "flag 9", for instance, the prefix selects getPresetFlag (0, 1), and the text built
        // is "flag 9" only if the new flag was read from the file.
        const juce::String shown = juce::String (c.shown).startsWith ("preset") ? "preset " + store.getPresetName (0, 1)
                                 : juce::String (c.shown).startsWith ("flag")   ? "flag " + juce::String (store.getPresetFlag (0, 1))
                                 : juce::String (c.shown).startsWith ("slot")   ? "slot " + store.getPresetName (0, 2)
                                                                                : "bank " + store.getBankName (0);
        EXPECT_EQ (shown, c.shown);

        // Asked again, the file is the one the store read: nothing to do, and done.
        EXPECT_EQ (c.change (store), StoreResult::done());
    }
}

// The content check may take long, so it must run before the file is locked for writing. The test
// looks at the file from inside the check, at the last preset, where an import that wrote as it
// went would already have done most of its work.
TEST_F (PresetManagerTest, ABankImportReadsEveryPresetBeforeItLocksTheFile)
{
    // A record of bank B, whose preset at the end (slot 9) the content check refuses.
    auto& maker = makeThreeBanks();
    // Together with "P1" in slot 1 this makes three presets in the bank. The contents get the
    // seeds 104 and 109.
    for (const int slot : { 4, 9 })
    {
        const auto content = makeContent (100 + slot);
        ASSERT_TRUE (maker.storePreset (1, slot, "S" + juce::String (slot), 0, &content));
    }

    auto record = maker.createBankXml (1);
    ASSERT_NE (record, nullptr);
    // The check below takes its third call for the last preset, so the number of presets in the
    // record has to be exactly three.
    ASSERT_EQ (record->getNumChildElements(), 3);
    const auto refusedContent = makeContent (109);
    stores.clear();

    auto& store = makeStore();
    const auto before = fileBytes();

    // While the last preset is checked, another program may take the file's write lock at
    // once, and nothing of the bank has been written yet: the file is as it was, and no
    // rollback journal (which a write transaction's first change makes) is beside it.
    int numChecked = 0;
    // A value other than SQLITE_OK, so the test fails if the check is never called for the last
    // preset.
    int otherProgramsLock = -1;
    bool fileUnchangedWhileChecking = false;

    store.setContentCheck ([&] (const juce::MemoryBlock& content)
    {
        if (++numChecked < 3)
            return true;

        sqlite3* other = nullptr;
        sqlite3_open_v2 (databaseFile.getFullPathName().toRawUTF8(), &other, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE asks for the write lock at once and, without a busy timeout, fails
        // immediately if another connection has it. The result therefore tells whether the import
        // holds the lock at this moment.
        otherProgramsLock = sqlite3_exec (other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // Gives the lock back before the check returns, as the import needs it next.
        sqlite3_exec (other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close (other);

        fileUnchangedWhileChecking = fileBytes() == before
                                      && ! databaseFile.getSiblingFile (databaseFile.getFileName() + "-journal").exists();
        // Only the content of slot 9 (seed 109) is refused; the first two calls have already
        // accepted slots 1 and 4.
        return content != refusedContent;
    });

    int numRefused = 0;
    // A refused preset does not fail the import: the result is done, and the number left out is
    // given separately. The bank's name may occur twice, so the list ends with a second "B".
    EXPECT_EQ (store.insertBankFromXml (-1, *record, &numRefused), StoreResult::done());
    EXPECT_EQ (numChecked, 3);
    EXPECT_EQ (otherProgramsLock, SQLITE_OK) << "the file was locked while the record was still being read";
    EXPECT_TRUE (fileUnchangedWhileChecking) << "the import wrote before it had read every preset";

    // The bank is inserted with the accepted presets only.
    EXPECT_EQ (numRefused, 1);
    EXPECT_EQ (bankNames (store), juce::StringArray ({ "A", "B", "C", "B" }));
    EXPECT_EQ (store.getPresetName (3, 1), "P1");
    EXPECT_EQ (store.getPresetName (3, 4), "S4");
    EXPECT_TRUE (store.isPresetEmpty (3, 9));
}

// A content id alone does not identify a preset, because SQLite hands out ids again once they are
// free. The store must see that the file has changed before it loads by an id it remembers.
TEST_F (PresetManagerTest, ALoadAfterAnotherProgramReusedAContentIdNeverReadsAnotherPresetsSound)
{
    // Slot 0 holds "First", slot 1 "Second"; the store's cache knows slot 1 by its contentid.
    auto& store = makeStore();
    const auto first = makeContent (1), second = makeContent (2), theirs = makeContent (3);
    ASSERT_TRUE (store.insertBank (-1, "A"));
    ASSERT_TRUE (store.storePreset (0, 0, "First", 0, &first));
    ASSERT_TRUE (store.storePreset (0, 1, "Second", 0, &second));
    takeMessages();
    const auto secondId = queryText (databaseFile, "SELECT contentid FROM presets WHERE name = 'Second'").trim();

    // Another program clears slot 1 and saves into slot 0: SQLite gives the new content row
    // slot 1's old contentid, which is free again.
    sqlite3* other = nullptr;
    ASSERT_EQ (sqlite3_open_v2 (databaseFile.getFullPathName().toRawUTF8(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // "First" has content id 1 and "Second" has 2. Row 2 is deleted, the new content gets the
    // highest id plus one, which is 2 again, and row 1 goes last. Deleting row 1 before the insert
    // would leave the table empty, and the new row would get id 1 instead.
    const juce::String theirChanges =
        "BEGIN;"
        "DELETE FROM presetcontents WHERE contentid = (SELECT contentid FROM presets WHERE name = 'Second');"
        "UPDATE presets SET name = '', flag = 0, contentid = NULL WHERE name = 'Second';"
        "CREATE TEMP TABLE old AS SELECT contentid FROM presets WHERE name = 'First';"
        "INSERT INTO presetcontents(content) VALUES (x'" + juce::String::toHexString (theirs.getData(), (int) theirs.getSize(), 0) + "');"
        "UPDATE presets SET name = 'Theirs', contentid = last_insert_rowid() WHERE name = 'First';"
        "DELETE FROM presetcontents WHERE contentid IN (SELECT contentid FROM old);"
        "COMMIT";
    ASSERT_EQ (sqlite3_exec (other, theirChanges.toRawUTF8(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close (other);
    // Makes sure that the id was really reused. Without this the test could pass although the
    // situation it is about never arose.
    ASSERT_EQ (queryText (databaseFile, "SELECT contentid FROM presets WHERE name = 'Theirs'").trim(), secondId);

    // Loading slot 1 as the cache knew it takes nothing, says why, and shows the file.
    juce::MemoryBlock loaded ("untouched", 9);
    // Id 2 exists and holds a perfectly readable content, so looking it up would succeed with the
    // wrong sound. The load has to be refused and the target left alone.
    EXPECT_EQ (store.getPresetContent (0, 1, loaded), StoreResult::changedElsewhere());
    EXPECT_NE (loaded, theirs) << "slot 0's new sound was read as slot 1's";
    EXPECT_EQ (loaded, juce::MemoryBlock ("untouched", 9));
    EXPECT_EQ (takeMessages().joinIntoString (" "), "dr");
    EXPECT_TRUE (store.isPresetEmpty (0, 1));
    EXPECT_EQ (store.getPresetName (0, 0), "Theirs");

    // Read again, each slot gives its own.
    EXPECT_EQ (store.getPresetContent (0, 1, loaded), StoreResult::invalidInput());
    EXPECT_EQ (store.getPresetContent (0, 0, loaded), StoreResult::done());
    EXPECT_EQ (loaded, theirs);
}

// The oldest row holds the slot, even if it is empty and a later one is filled. Clearing must keep
// that row: if it were deleted, the newer row would take over the slot on the next open and the
// cleared slot would show another preset.
TEST_F (PresetManagerTest, AClearedSlotStaysClearedWhereAHandMadeFileHoldsTwoRowsForIt)
{
    makeThreeBanks();
    stores.clear();

    // A second row for slot 1 of bank A, newer than the slot's own, holding another preset;
    // and for slot 4 an empty row first and a filled one after it.
    ASSERT_TRUE (execSql (databaseFile,
        "INSERT INTO presetcontents(content) VALUES (x'0506');"
        "INSERT INTO presets(bankid,presetindex,name,flag,contentid) "
            "SELECT bankid, 1, 'twin', 0, last_insert_rowid() FROM banks WHERE name = 'A';"
        "INSERT INTO presetcontents(content) VALUES (x'0708');"
        "INSERT INTO presets(bankid,presetindex,name,flag,contentid) "
            "SELECT bankid, 4, 'late', 0, last_insert_rowid() FROM banks WHERE name = 'A'"));
    // Joins with the contents, so a row that lost its content would be missing from the text and
    // the comparison would fail.
    const auto twinRows = [this]
    {
        return queryText (databaseFile, "SELECT presetindex, name, hex(content) FROM presets JOIN presetcontents "
                                        "USING (contentid) WHERE name IN ('twin', 'late') ORDER BY presetid");
    };
    const auto twins = twinRows();

    {
        auto& store = makeStore();
        // One extra row for slot 1 and one for slot 4. In slot 4 the first row is the empty one
        // the bank was made with, so "late" is ignored and the slot reads as empty.
        EXPECT_EQ (store.getNumIgnoredRows(), 2);
        EXPECT_EQ (store.getPresetName (0, 1), "P0");
        EXPECT_TRUE (store.isPresetEmpty (0, 4));

        ASSERT_EQ (store.clearPreset (0, 1), StoreResult::done());
        EXPECT_TRUE (store.isPresetEmpty (0, 1));
    }

    // Read again from the file, the slot is still empty, and the other rows are as they were.
    stores.clear();
    // A new store reads the rows from the file again, which is when a wrong choice between the two
    // rows for slot 1 would show.
    auto& store = makeStore();
    EXPECT_TRUE (store.isPresetEmpty (0, 1));
    EXPECT_EQ (store.getPresetName (0, 1), "");
    EXPECT_TRUE (store.isPresetEmpty (0, 4));
    EXPECT_EQ (twinRows(), twins);

    // Saving into the slot again fills the row that holds it.
    const auto content = makeContent (30);
    // The save has to update the oldest row. A newly added row would come after "twin" and be
    // ignored on the next open, so "Again" could not be read back.
    ASSERT_EQ (store.storePreset (0, 1, "Again", 0, &content), StoreResult::done());
    stores.clear();
    EXPECT_EQ (makeStore().getPresetName (0, 1), "Again");
}

} // namespace
} // namespace presetstoretest
