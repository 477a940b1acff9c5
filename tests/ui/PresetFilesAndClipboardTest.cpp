/*
 * Moves presets and banks out of the store and back through the preset panel, by file and by
 * clipboard, and checks the records, the dialogs and the warnings. The fixture answers file
 * dialogs with chosenFile and questions with answer, and it collects every prompt, so a test sets
 * these fields, calls the panel and then reads what was asked. Refused or cancelled actions are
 * checked by comparing a text dump of the database taken before with one taken after. One test
 * also edits the database file behind the store's back, to see that a save or load notices it.
 */
#include "tests/ui/PresetPanelFixture.h"

#include "core/StateBlock.h"
#include "tests/kelvjuce/PresetStoreFixture.h"

#include <cstring>
#include <string>

namespace
{

using Kind = UserPrompts::Kind;

// Adds a folder for chosen files to the panel fixture, with helpers that turn records, warnings
// and the database into text, so that one string comparison covers a whole result.
class PresetFilesTest : public presetpaneltest::PresetPanelTest
{
protected:
    PresetFilesTest()
    {
        folder = files.getChildFile ("chosen");
        folder.createDirectory();
    }

    /** The record of a slot as text, or "" for an empty slot. */
    juce::String recordText (int bank, int slot)
    {
        const auto record = store().createPresetXml (bank, slot);
        return record != nullptr ? record->toString() : juce::String();
    }

    /** The one warning shown since the last call, as "title: message"; "" for none. */
    juce::String takeWarning()
    {
        // The notices are copied out before the list is cleared. Clearing drops the other prompts
        // too, so a test that wants to inspect a dialog or question must do it before calling
        // this.
        const auto notices = promptsOf (Kind::notice);
        prompts.clear();

        // More than one notice gives a text that matches no expected warning, so a doubled warning
        // fails the caller's comparison.
        if (notices.size() != 1)
            return notices.empty() ? "" : "several notices";

        EXPECT_EQ (notices[0].icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (notices[0].okButtonText, "OK");
        return notices[0].title + ": " + notices[0].message;
    }

    /** Expects the one file dialog of `kind` asked so far, with its title, filters and
        starting place, and no warning beside it. */
    void expectOneFileDialog (Kind kind, const juce::String& title, const juce::String& filters, const juce::File& start)
    {
        const auto dialogs = promptsOf (kind);
        // A failed ASSERT leaves only this helper, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ (dialogs.size(), 1u);
        EXPECT_EQ (dialogs[0].title, title);
        EXPECT_EQ (dialogs[0].filters, filters);
        EXPECT_EQ (dialogs[0].file, start);
        // Besides checking for warnings this empties the prompt list, so the next dialog is
        // counted from zero.
        EXPECT_EQ (takeWarning(), "");
    }

    juce::String database()                         { return presetstoretest::dumpDatabase (databaseFile()); }

    juce::File folder;
};

juce::StringArray attributeNames (const juce::XmlElement& element)
{
    // The names keep the order they have in the element, so comparing the list checks the
    // attribute order as well as the set.
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));

    return names;
}

//==============================================================================
TEST_F (PresetFilesTest, ExportedPresetImportsAsAnIdenticalRecord)
{
    makeBanks (1, { { 0, "Mine" } });
    // A flag other than zero shows that the export carries it; it is looked for in the written
    // file below.
    store().setPresetFlag (0, 0, 3);
    auto& p = panel();
    // Read before the export, because a successful export makes the chosen folder the last one
    // used.
    const auto startFolder = preferences().getLastDialogDirectory();

    // The name is given without an extension; the panel has to add .kvp, and nothing may appear
    // under the bare name.
    chosenFile = folder.getChildFile ("mine");
    p.exportPreset (0, 0);

    ASSERT_NO_FATAL_FAILURE (expectOneFileDialog (Kind::saveFile, "Choose destination file", "*.kvp", startFolder));

    const auto written = folder.getChildFile ("mine.kvp");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("mine").exists());
    EXPECT_EQ (preferences().getLastDialogDirectory(), folder);

    const auto text = written.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text.substring (0, 60);
    const auto record = juce::parseXML (text);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->getTagName(), "preset");
    EXPECT_EQ (attributeNames (*record), juce::StringArray ({ "manager_format_version", "name", "flag", "product_name", "content" }));
    EXPECT_EQ (record->getStringAttribute ("flag"), "3");

    // into another slot, from the folder the last dialog chose
    chosenFile = written;
    // The record's attributes name no bank or slot, so the copy in slot 5 can be compared with
    // slot 0 as plain text.
    p.importPreset (0, 5);
    ASSERT_NO_FATAL_FAILURE (expectOneFileDialog (Kind::openFile, "Choose file", "*.kvp;*.svr", folder));
    EXPECT_EQ (recordText (0, 5), recordText (0, 0));
}

TEST_F (PresetFilesTest, ExportOffersTheRecordsNameAndTakesTheTypedNameWithoutSpacesAround)
{
    // The second name holds a colon, a slash and a question mark; the offered file name drops
    // them, so "Hall: A/B?" becomes "Hall AB".
    makeBanks (1, { { 0, "Mine" }, { 1, "Hall: A/B?" } });
    auto& p = panel();

    // Offered is the name the dialog starts with, typed is the name it returns, and written is the
    // file that must exist afterwards.
    struct Case { const char* what; std::function<void()> exportIt; juce::String offered; juce::String typed, written; };
    const Case cases[] = {
        { "a preset",                     [&] { p.exportPreset (0, 0); }, "Mine.kvp",       "Mine.kvp",         "Mine.kvp" },
        { "a name no file may carry",     [&] { p.exportPreset (0, 1); }, "Hall AB.kvp",    "Hall AB.kvp",      "Hall AB.kvp" },
        { "a bank",                       [&] { p.exportBank (0); },      "Bank 1.kvb",     "Bank 1.kvb",       "Bank 1.kvb" },
        { "spaces after the extension",   [&] { p.exportPreset (0, 0); }, "Mine.kvp",       "spaced.kvp   ",    "spaced.kvp" },
        { "spaces around a bare name",    [&] { p.exportBank (0); },      "Bank 1.kvb",     "  bare  ",         "bare.kvb" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row expects exactly one dialog, so the prompts of the row before must be gone.
        prompts.clear();
        chosenFile = folder.getChildFile (c.typed);
        c.exportIt();

        const auto dialogs = promptsOf (Kind::saveFile);
        ASSERT_EQ (dialogs.size(), 1u);
        EXPECT_EQ (dialogs[0].text, c.offered);
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile());
        // Where the typed name differs from the written one, a file under the typed name would
        // mean that the spaces were kept or the extension was left off.
        EXPECT_TRUE (c.typed == c.written || ! chosenFile.exists()) << "nothing written at the name as typed";
        EXPECT_EQ (takeWarning(), "");
    }

    // The five rows write five different names, so a sixth file would be something left behind by
    // an export.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 5);
}

TEST_F (PresetFilesTest, ExportAsksOnceBeforeReplacingAFileAndReportsAFailedWrite)
{
    makeBanks (1, { { 0, "Mine" } });
    auto& p = panel();
    const auto existing = folder.getChildFile ("taken.kvp");
    existing.replaceWithText ("keep me");

    // typed without the extension: the dialog could not see the clash, so the panel asks
    chosenFile = folder.getChildFile ("taken");
    // The question is answered with no first, and the old content must survive.
    answer = false;
    p.exportPreset (0, 0);
    ASSERT_EQ (promptsOf (Kind::question).size(), 1u);
    EXPECT_EQ (promptsOf (Kind::question)[0].title, "File already exists");
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    prompts.clear();
    answer = true;
    p.exportPreset (0, 0);
    EXPECT_TRUE (existing.loadFileAsString().contains ("manager_format_version"));

    // typed with the extension: the dialog has asked already, the panel does not ask again
    existing.replaceWithText ("keep me");
    prompts.clear();
    chosenFile = existing;
    // With the answer set to no, a question from the panel would stop the export. The replaced
    // content therefore shows, together with the prompt titles, that none was asked.
    answer = false;
    p.exportPreset (0, 0);
    EXPECT_EQ (takePromptTitles().joinIntoString ("|"), "Choose destination file") << "the dialog alone asks";
    EXPECT_TRUE (existing.loadFileAsString().contains ("manager_format_version"));

    // a folder that cannot be made: a plain file stands in its way
    prompts.clear();
    // The parent of the chosen file is itself a plain file, so creating the folder fails and the
    // system's reason appears at the end of the warning.
    files.getChildFile ("blocker").replaceWithText ("x");
    chosenFile = files.getChildFile ("blocker").getChildFile ("mine.kvp");
    p.exportPreset (0, 0);
    EXPECT_EQ (takeWarning(), "Export error: " + chosenFile.getFullPathName() + " could not be written: its folder could not be made (File exists)");
}

TEST_F (PresetFilesTest, FirstVersionFileLandsUnderItsFileName)
{
    makeBanks (1);
    // The file comes from the test data directory that the build passes in as a macro.
    const juce::File fixture (juce::String (SORVANE_UI_TEST_DATA_DIR) + "/Warm Room.svr");
    ASSERT_TRUE (fixture.existsAsFile());

    chosenFile = fixture;
    panel().importPreset (0, 2);
    EXPECT_EQ (takeWarning(), "");
    // The preset takes its name from the file name without the extension.
    EXPECT_EQ (store().getPresetName (0, 2), "Warm Room");

    // loading it gives the room with the values the old file held
    panel().loadPreset (0, 2);
    EXPECT_EQ (core().getReverbSlot(), (int) slotRoom);
    // User values are floats, so they are compared with a tolerance, wider for the damping because
    // its value is in the thousands.
    EXPECT_NEAR (core().getParameterUserValue (slotRoom, "time"), 1.8f, 1.0e-4f);
    EXPECT_NEAR (core().getParameterUserValue (slotRoom, "damping"), 3500.0f, 0.5f);
    EXPECT_NEAR (core().getParameterUserValue (slotEq, "eq1_gain"), 3.0f, 1.0e-4f) << "the room's equaliser, not the hall's";
    EXPECT_EQ (processor->getPresetName(), "Warm Room");
}

TEST_F (PresetFilesTest, RefusedFilesWarnAndChangeNothing)
{
    makeBanks (1, { { 4, "Kept" } });
    auto& p = panel();

    // The refused variants are made from a valid record, each with one change, so a refusal can be
    // put down to that change alone.
    auto validRecord = store().createPresetXml (0, 4);
    ASSERT_NE (validRecord, nullptr);
    // This copies the whole element, so changing the attribute leaves the valid record as it was
    // for the other variants.
    auto otherProduct = *validRecord;
    otherProduct.setAttribute ("product_name", "SORVANE");
    auto version2 = *validRecord;
    version2.setAttribute ("manager_format_version", 2);

    const auto bigFile = folder.getChildFile ("huge.kvp");
    {
        juce::FileOutputStream out (bigFile);
        // Seeking past the start leaves a gap of the maximum size before a valid record, so the
        // file exceeds the limit by the length of that record. The inner scope closes the stream
        // before the file is imported.
        out.setPosition (PresetManagerComponent::maxRecordTextBytes);
        out.writeText (validRecord->toString(), false, false, nullptr);
    }

    struct Case { const char* fileName; juce::String content; };
    const Case cases[] = {
        { "noise.kvp",   juce::String::fromUTF8 ("\x01\x02 not xml at all \xc3\xa9") },
        { "empty.kvp",   {} },
        { "other.kvp",   otherProduct.toString() },
        { "version2.kvp", version2.toString() },
        { "bank.kvp",    store().createBankXml (0)->toString() },
        { "cut.kvp",     validRecord->toString().dropLastCharacters (20) },
        { "spring.svr",  "<preset product=\"SORVANE\" preset_version=\"2\" algorithm=\"SPRING\"/>" },
    };

    // Taken after the setup and before the first import, so it is the state that every refusal
    // must leave behind.
    const auto before = database();

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.fileName);
        file.replaceWithText (c.content);
        chosenFile = file;
        // The target slot is occupied on purpose: an import that cleared the slot before checking
        // the file would lose "Kept" and show in the dump.
        p.importPreset (0, 4);
        EXPECT_EQ (takeWarning(), "Invalid preset: The file does not contain a valid preset for this product") << c.fileName;
    }

    chosenFile = bigFile;
    p.importPreset (0, 4);
    EXPECT_EQ (takeWarning(), "Invalid preset: The file does not contain a valid preset for this product") << "a file too large to read";

    chosenFile = folder.getChildFile ("missing.kvp");
    p.importPreset (0, 4);
    EXPECT_EQ (takeWarning(), "Invalid preset: The file does not contain a valid preset for this product") << "a missing file";

    EXPECT_EQ (database(), before);
    EXPECT_EQ (store().getPresetName (0, 4), "Kept");
}

// Records padded to shapes no program of ours writes, each of which once froze the window for
// minutes: the guard refuses them before JUCE's reader sees them, as any other invalid record.
TEST_F (PresetFilesTest, OutsizedRecordsFromFilesAndTheClipboardAreRefused)
{
    makeBanks (1, { { 4, "Kept" } });
    auto& p = panel();

    // right after the record's tag: sixty thousand attributes, or five thousand elements
    const auto padded = [] (const juce::String& record, const char* tag, const std::string& padding)
    {
        auto text = record.toStdString();
        // The tag is searched for because the text starts with the XML declaration. The space
        // after the name keeps longer tag names with the same beginning from matching.
        const auto at = text.find (std::string ("<") + tag + " ");
        EXPECT_NE (at, std::string::npos) << tag;
        // Padding that starts with '<' is a run of elements and goes behind the '>' that ends the
        // start tag. Attributes go directly behind the tag name: for "<bank name=..." that is
        // offset 5, before the space, which fits because each padded attribute brings its own
        // leading space.
        const auto tagEnd = padding[0] == '<' ? text.find ('>', at) + 1 : at + std::strlen (tag) + 1;
        return juce::String::fromUTF8 (text.insert (tagEnd, padding).c_str());
    };

    std::string attributes, elements;

    // The numbers make each attribute name different, as XML forbids repeating a name within one
    // element; the text stays well formed and only its size is unusual.
    for (int i = 0; i < 60000; ++i)
        attributes += " extra" + std::to_string (i) + "=\"1\"";

    for (int i = 0; i < 5000; ++i)
        elements += "<note/>";

    const auto presetText = recordText (0, 4);
    const auto bankText = store().createBankXml (0)->toString();
    const auto before = database();

    struct Case { const char* what; juce::String text; bool bank; };
    const Case cases[] = {
        { "a preset of sixty thousand attributes", padded (presetText, "preset", attributes), false },
        { "a bank of sixty thousand attributes",   padded (bankText, "bank", attributes), true },
        { "a bank of five thousand elements",      padded (bankText, "bank", elements), true },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.bank ? "outsized.kvb" : "outsized.kvp");
        ASSERT_TRUE (file.replaceWithText (c.text));
        // Guards the test itself: the smallest padding is 5000 times the 7 characters of
        // "<note/>", which is 35000 bytes, so a file below the bound was not padded.
        ASSERT_GT (file.getSize(), 30000) << c.what;
        chosenFile = file;
        // The same text goes to the clipboard, so each case is refused by both ways in, each with
        // its own wording.
        juce::SystemClipboard::copyTextToClipboard (c.text);

        if (c.bank)
        {
            p.importBank (-1);
            EXPECT_EQ (takeWarning(), "Invalid bank: The file does not contain a valid bank for this product") << c.what;
            p.pasteBank (-1);
            EXPECT_EQ (takeWarning(), "Invalid bank: The clipboard content is not a valid bank for this product") << c.what;
        }
        else
        {
            p.importPreset (0, 4);
            EXPECT_EQ (takeWarning(), "Invalid preset: The file does not contain a valid preset for this product") << c.what;
            p.pastePreset (0, 4);
            EXPECT_EQ (takeWarning(), "Invalid preset: The clipboard content is not a valid preset for this product") << c.what;
        }
    }

    EXPECT_EQ (database(), before);
    EXPECT_EQ (store().getNumBanks(), 1);
    EXPECT_EQ (store().getPresetName (0, 4), "Kept");
}

TEST_F (PresetFilesTest, CancelledDialogsChangeNothing)
{
    makeBanks (1, { { 0, "Mine" } });
    auto& p = panel();
    // Set to a known folder beforehand, so the check below can tell whether a cancelled dialog
    // changed it.
    preferences().setLastDialogDirectory (folder);
    const auto before = database();
    const auto filesBefore = files.findChildFiles (juce::File::findFilesAndDirectories, true).size();

    // An empty file is what the fixture's dialog returns for a cancelled choice.
    chosenFile = juce::File();
    p.importPreset (0, 1);
    p.exportPreset (0, 0);
    p.importBank (-1);
    p.exportBank (0);

    // Two imports and two exports must each have asked once; without this the test would also pass
    // if no dialog had opened.
    EXPECT_EQ (promptsOf (Kind::openFile).size() + promptsOf (Kind::saveFile).size(), 4u);
    EXPECT_TRUE (promptsOf (Kind::notice).empty());
    EXPECT_EQ (preferences().getLastDialogDirectory(), folder);
    EXPECT_EQ (database(), before);
    EXPECT_EQ (files.findChildFiles (juce::File::findFilesAndDirectories, true).size(), filesBefore);
}

TEST_F (PresetFilesTest, BankFilesAppendOrInsertWhereTheMenuSays)
{
    makeBanks (2, { { 2, "Two" }, { 7, "Seven" } });
    auto& p = panel();

    chosenFile = folder.getChildFile ("banks");
    p.exportBank (0);
    EXPECT_EQ (promptsOf (Kind::saveFile)[0].filters, "*.kvb");
    const auto written = folder.getChildFile ("banks.kvb");
    ASSERT_TRUE (written.existsAsFile());

    const auto record = juce::parseXML (written);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (attributeNames (*record), juce::StringArray ({ "manager_format_version", "name", "product_name" }));
    // The bank has two filled slots and two child elements, so empty slots are not written.
    EXPECT_EQ (record->getNumChildElements(), 2);

    prompts.clear();
    chosenFile = written;
    // The order matters for the indexes below. Banks 1 and 2 become 1, 2, 1 by the append, then 1,
    // 1, 2, 1 by the insert before row 0, and 1, 1, 1, 2, 1 by the insert after row 0.
    p.performBackgroundMenuItem (PresetMenus::backgroundImport);
    EXPECT_EQ (promptsOf (Kind::openFile)[0].filters, "*.kvb");
    p.performBankMenuItem (PresetMenus::bankImportBefore, 0);
    p.performBankMenuItem (PresetMenus::bankImportAfter, 0);
    EXPECT_EQ (takeWarning(), "");

    ASSERT_EQ (store().getNumBanks(), 5);
    const auto original = store().createBankXml (0)->toString();
    EXPECT_EQ (store().getBankName (0), "Bank 1") << "inserted first";
    EXPECT_EQ (store().getBankName (1), "Bank 1") << "after row 0";
    EXPECT_EQ (store().getBankName (4), "Bank 1") << "appended";
    EXPECT_EQ (store().getBankName (3), "Bank 2");

    // Index 2 is the bank that was exported, moved down by the two inserts; 1 and 4 are imported
    // copies. Index 3 is left out because it holds "Bank 2".
    for (const int bank : { 1, 2, 4 })
        EXPECT_EQ (store().createBankXml (bank)->toString(), original) << bank;

    const auto before = database();
    const auto junk = folder.getChildFile ("junk.kvb");
    junk.replaceWithText (recordText (0, 2));      // a preset is no bank
    chosenFile = junk;
    p.importBank (-1);
    EXPECT_EQ (takeWarning(), "Invalid bank: The file does not contain a valid bank for this product");
    EXPECT_EQ (database(), before);
}

TEST_F (PresetFilesTest, PartlyValidBankSaysWhatWasImported)
{
    makeBanks (1, { { 0, "One" }, { 3, "Two" } });
    auto& p = panel();
    const auto bankText = store().createBankXml (0)->toString();
    const auto good = recordText (0, 0);
    auto refusedChild = juce::parseXML (good);
    // Only the index differs from a good preset, so the refusal of this one child is due to the
    // index 200.
    refusedChild->setAttribute ("index", 200);
    auto withRefused = juce::parseXML (bankText);
    // The parent element takes ownership of the child and deletes it, hence the release().
    withRefused->addChildElement (refusedChild.release());
    const auto partText = withRefused->toString();

    struct Case { const char* what; juce::String text; juce::String warning; int banksAdded; };
    const Case cases[] = {
        { "one refused", partText,
          "Bank imported in part: The bank was imported with 2 presets; 1 preset in it was refused, as not valid for this product", 1 },
        { "all accepted", bankText, "", 1 },
        { "no bank", good, "Invalid bank: The file does not contain a valid bank for this product", 0 },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("bank.kvb");
        ASSERT_TRUE (file.replaceWithText (c.text));
        // The bank is appended, so the count before the import is also the index of the new bank.
        const auto numBanks = store().getNumBanks();
        chosenFile = file;
        p.importBank (-1);
        EXPECT_EQ (takeWarning(), c.warning) << c.what;
        ASSERT_EQ (store().getNumBanks(), numBanks + c.banksAdded) << c.what;

        if (c.banksAdded > 0)
        {
            EXPECT_EQ (store().getPresetName (numBanks, 0), "One") << c.what;
            EXPECT_EQ (store().getPresetName (numBanks, 3), "Two") << c.what;
        }
    }

    // From the clipboard, said the same way.
    juce::SystemClipboard::copyTextToClipboard (partText);
    // The part-valid bank is accepted from the clipboard too, with the same counts in the message.
    p.pasteBank (-1);
    EXPECT_EQ (takeWarning(), juce::String ("Bank imported in part: The bank was imported with 2 presets; "
                                            "1 preset in it was refused, as not valid for this product"));
    // One bank from the setup, two from the accepted files and one from the clipboard.
    EXPECT_EQ (store().getNumBanks(), 4);
}

TEST_F (PresetFilesTest, ASaveOrLoadAfterAnotherProgramChangedTheStoreSaysSoAndShowsTheFile)
{
    makeBanks (2, { { 0, "Mine" }, { 1, "Other" } });
    auto& p = panel();
    // A selected bank puts the panel's lists in use before the file changes under them.
    p.getBankList().selectRow (0);
    deliverMessages();

    // Another program renames slot 1, deletes the preset of slot 0 with its content and adds
    // a third bank (without slot rows, which read as empty slots).
    ASSERT_TRUE (presetstoretest::execSql (databaseFile(),
        "INSERT INTO banks(bankindex,name) VALUES (2, 'Third');"
        "UPDATE presets SET name = 'Theirs' WHERE name = 'Other';"
        "DELETE FROM presetcontents WHERE contentid = (SELECT contentid FROM presets WHERE name = 'Mine');"
        "UPDATE presets SET name = '', contentid = NULL WHERE name = 'Mine'"));
    // Dumped after the foreign edits, so the comparison below shows that the refused save left the
    // other program's data as it was.
    const auto theirs = database();

    // The first save after the foreign change only brings the store up to date and warns; the
    // sound is not written.
    p.savePreset (0, 1);
    EXPECT_EQ (takeWarning(), juce::String ("Preset database changed: Another program has changed the preset database. "
                                            "The lists now show what it holds; nothing was saved"));
    EXPECT_EQ (database(), theirs);
    // Delivered before the lists are used again, so that updates still waiting as messages have
    // arrived.
    deliverMessages();
    EXPECT_EQ (store().getPresetName (0, 1), "Theirs");
    EXPECT_TRUE (store().isPresetEmpty (0, 0));

    // The bank list has taken in the new bank: its row can be selected.
    p.getBankList().selectRow (2);
    EXPECT_EQ (p.getBankList().getSelectedRow(), 2);
    EXPECT_EQ (store().getBankName (2), "Third");

    // Saved again, the sound goes where it was meant.
    p.savePreset (0, 1);
    // The store now agrees with the file, so the same save goes through without a warning.
    EXPECT_EQ (takeWarning(), "");
    // The query finds the row by the foreign name and requires content, so the result "1" shows
    // both that slot 1 was saved to and that its new name was kept.
    EXPECT_EQ (presetstoretest::queryText (databaseFile(), "SELECT presetindex FROM presets WHERE name = 'Theirs' "
                                                           "AND contentid IS NOT NULL"), "1\n");

    // A load of a preset whose content another program removed says so, not "Invalid preset".
    ASSERT_TRUE (presetstoretest::execSql (databaseFile(),
        "DELETE FROM presetcontents WHERE contentid = (SELECT contentid FROM presets WHERE name = 'Theirs');"
        "UPDATE presets SET contentid = NULL WHERE name = 'Theirs'"));
    processor->setModified (false);
    p.loadPreset (0, 1);
    EXPECT_EQ (takeWarning(), juce::String ("Preset database changed: Another program has changed the preset database. "
                                            "The lists now show what it holds; nothing was loaded"));
    // The refused load has also taken in the change: without content the slot reads as empty,
    // although its row in the file still has a name.
    EXPECT_TRUE (store().isPresetEmpty (0, 1));
}

//==============================================================================
TEST_F (PresetFilesTest, CopiedPresetPastesAsAnIdenticalRecord)
{
    makeBanks (2, { { 0, "Mine" } });
    auto& p = panel();

    p.performPresetMenuItem (PresetMenus::presetCopy, 0, 0);
    const auto clipboard = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (clipboard.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Copying leaves the source slot filled, which is what sets it apart from cutting.
    EXPECT_FALSE (store().isPresetEmpty (0, 0));

    p.performPresetMenuItem (PresetMenus::presetPaste, 1, 9);
    EXPECT_EQ (takeWarning(), "");
    // Bank and slot both differ from the source, yet the texts must match, so the pasted record
    // depends on neither.
    EXPECT_EQ (recordText (1, 9), recordText (0, 0));

    // an empty slot copies as nothing
    p.copyPreset (false, 0, 1);
    // The clipboard still held the record copied above, so an empty text shows that it was cleared
    // and cannot be pasted by mistake.
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().isEmpty());
}

TEST_F (PresetFilesTest, CutEmptiesTheSlotOrDeletesTheBankAtOnce)
{
    makeBanks (2, { { 0, "Mine" } });
    auto& p = panel();
    // Taken before the cut, as the slot yields no record afterwards.
    const auto record = recordText (0, 0);

    p.performPresetMenuItem (PresetMenus::presetCut, 0, 0);
    EXPECT_TRUE (prompts.empty()) << "no question";
    EXPECT_TRUE (store().isPresetEmpty (0, 0));
    p.pastePreset (0, 3);
    EXPECT_EQ (recordText (0, 3), record);

    // By now the preset sits in slot 3 only; this is the content that both pasted banks must
    // reproduce.
    const auto bank = store().createBankXml (0)->toString();
    p.performBankMenuItem (PresetMenus::bankCut, 0);
    EXPECT_TRUE (prompts.empty()) << "no \"Delete bank\" question";
    ASSERT_EQ (store().getNumBanks(), 1);
    EXPECT_EQ (store().getBankName (0), "Bank 2");

    // back after the last bank from the background menu, then first from row 0
    p.performBackgroundMenuItem (PresetMenus::backgroundPaste);
    // After the cut only "Bank 2" is left. The background paste makes it 2, 1 and the paste before
    // row 0 makes it 1, 2, 1, so one cut can be pasted more than once.
    p.performBankMenuItem (PresetMenus::bankPasteBefore, 0);
    EXPECT_EQ (takeWarning(), "");
    ASSERT_EQ (store().getNumBanks(), 3);
    EXPECT_EQ (store().createBankXml (0)->toString(), bank);
    EXPECT_EQ (store().getBankName (1), "Bank 2");
    EXPECT_EQ (store().createBankXml (2)->toString(), bank);
}

TEST_F (PresetFilesTest, ClipboardTextThatIsNoRecordWarnsAndChangesNothing)
{
    makeBanks (1, { { 0, "Mine" } });
    auto& p = panel();
    const auto presetRecord = recordText (0, 0);
    const auto bankRecord = store().createBankXml (0)->toString();
    const auto before = database();

    // The two flags say for which kind the text is valid; that paste is skipped below because it
    // would succeed and change the database.
    struct Case { const char* what; juce::String text; bool asPreset; bool asBank; };
    // The last row differs from a valid preset only in its product name, so its refusal tests the
    // product check alone.
    const Case cases[] = {
        { "garbage",          "just some words",                                 false, false },
        { "unclosed XML",     "<preset name=\"x\"",                              false, false },
        { "a preset",         presetRecord,                                      true,  false },
        { "a bank",           bankRecord,                                        false, true },
        { "another product",  presetRecord.replace ("SORVANE 2", "SORVANE 3"),   false, false },
    };

    for (const auto& c : cases)
    {
        juce::SystemClipboard::copyTextToClipboard (c.text);

        if (! c.asPreset)
        {
            // Slot 0 is filled, so a paste that emptied it before checking the text would show in
            // the final dump.
            p.pastePreset (0, 0);
            EXPECT_EQ (takeWarning(), "Invalid preset: The clipboard content is not a valid preset for this product") << c.what;
        }

        if (! c.asBank)
        {
            p.pasteBank (-1);
            EXPECT_EQ (takeWarning(), "Invalid bank: The clipboard content is not a valid bank for this product") << c.what;
        }
    }

    // One comparison at the end covers all rows, since any change made by a refused paste would
    // still be in the database.
    EXPECT_EQ (database(), before);
}

} // namespace
