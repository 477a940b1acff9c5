/*
 * Runs the preset panel inside an editor and processor over a database file, and checks what a
 * user sees, is asked and finds stored. Tests act through clicks, keys and menu item ids. The
 * values in answer, typedName and chosenFile decide how prompts end, so they must be set before
 * the command, and prompts must be cleared before a new count. Drawing is checked by counting
 * pixels in snapshots. The later tests lock, change or damage the file, or refuse access to it,
 * and check that the panel says why and that the data is left alone.
 */
#include "tests/ui/PresetPanelFixture.h"

#include "tests/kelvjuce/PresetStoreFixture.h"
#include "tests/support/SqliteFaults.h"
#include "tests/support/StoreBusyTimeout.h"

#include <algorithm>

namespace
{

using presetpaneltest::PresetPanelTest;
using Kind = UserPrompts::Kind;

/** Pixels of a colour (within a small distance, for anti-aliased text) inside an area. */
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            // The three channel differences are added and alpha is ignored: 8 + 8 + 7 = 23 still
            // counts as the colour, 8 + 8 + 8 = 24 does not.
            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                    + std::abs (p.getBlue() - colour.getBlue()) < 24)
                ++count;
        }

    return count;
}

/** The (id, text, enabled) of a menu's items, sub-menus flattened after their own entry. */
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled;

    // Comparing whole vectors of entries needs this; a failed comparison prints them through the
    // stream operator below.
    bool operator== (const MenuEntry& other) const
    {
        return id == other.id && text == other.text && enabled == other.enabled;
    }
};

std::ostream& operator<< (std::ostream& out, const MenuEntry& e)
{
    return out << "{" << e.id << " " << e.text << " " << (e.enabled ? "on" : "off") << "}";
}

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;

    // The second argument makes the iterator go into sub-menus, so their items follow the parent
    // entry in one flat list.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        // Separators get fixed values, so an expected list can write each one as id 0, "-" and
        // off, whatever the menu item itself holds.
        if (item.isSeparator)
            entries.push_back ({ 0, "-", false });
        else
            entries.push_back ({ item.itemID, item.text, item.isEnabled });
    }

    return entries;
}

//==============================================================================
TEST_F (PresetPanelTest, EmptyStoreShowsTheHintAndPlusCreatesTheFirstBank)
{
    // The panel must be fetched before the editor pointer is used further down, since this call is
    // what brings the editor up.
    auto& p = panel();
    auto* hint = p.getLabel ("addBankLabel");
    ASSERT_NE (hint, nullptr);
    EXPECT_TRUE (hint->isVisible());
    EXPECT_EQ (hint->getText(), "Click to create a new bank! -->");
    EXPECT_EQ (p.getBankList().getModel()->getNumRows(), 0);
    EXPECT_EQ (p.getPresetList().getModel()->getNumRows(), 0);
    presetpaneltest::keepScreenshot (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), "preset-panel-empty-store");

    // The blanks at both ends are there for the trimming check. The text is set before the click
    // because the prompt takes its answer from it.
    typedName = " Strings ";
    click ("addBankButton");

    const auto asked = promptsOf (Kind::textEntry);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].title, "Enter bank name");
    EXPECT_EQ (asked[0].text, "New bank");
    EXPECT_EQ (asked[0].okButtonText, "OK");
    EXPECT_EQ (asked[0].cancelButtonText, "Cancel");
    EXPECT_EQ (asked[0].maxLength, kelvjuce::PresetManager::maxNameLength) << "the field takes no more than the store";

    ASSERT_EQ (store().getNumBanks(), 1);
    EXPECT_EQ (store().getBankName (0), "Strings") << "the name is trimmed";
    EXPECT_FALSE (hint->isVisible());
    EXPECT_EQ (p.getBankList().getModel()->getNumRows(), 1);

    selectBank (0);
    EXPECT_EQ (p.getShownBank(), 0);
    EXPECT_EQ (p.getPresetList().getModel()->getNumRows(), 128);

    // the rows as drawn on the editor's panels: "1." and the name in the accent for the
    // selected bank; the empty slots' number and "<empty>" in the grey at half strength
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    presetpaneltest::keepScreenshot (image, "preset-panel-new-bank");
    // The panel splits at 21/50 of its height in whole numbers: a height of 707 gives 14847 / 50 =
    // 296.
    const auto s = p.getHeight() * 21 / 50;
    // The snapshot covers the whole editor and the panel starts 35 pixels down in it, so panel
    // coordinates are moved by that much before pixels are counted.
    const auto bankRow = juce::Rectangle<int> (7, 16, 208, p.getBankList().getRowHeight()).translated (0, 35);
    const auto slotRow = juce::Rectangle<int> (7, s + 18, 208, p.getPresetList().getRowHeight()).translated (0, 35);
    const juce::Colour bevelFace (0xff161616);
    // Half strength is the text colour mixed evenly with the panel face, which is the colour the
    // pixels really have once drawn.
    const auto dimmedText = bevelFace.interpolatedWith (ProductColours::text, 0.5f);

    // The first 30 pixels of a row hold the number and the name starts at 35, so the two parts are
    // counted apart. The minimum counts are low because anti-aliasing leaves few pixels in the
    // full colour.
    EXPECT_GT (countPixels (image, bankRow.withWidth (30), ProductColours::accent), 5) << "selected bank number";
    EXPECT_GT (countPixels (image, bankRow.withTrimmedLeft (35), ProductColours::accent), 20) << "selected bank name";
    EXPECT_GT (countPixels (image, slotRow.withWidth (30), dimmedText), 3) << "empty slot number";
    EXPECT_GT (countPixels (image, slotRow.withTrimmedLeft (35), dimmedText), 10) << "<empty>";
    EXPECT_EQ (countPixels (image, slotRow, ProductColours::text), 0) << "empty slots are not drawn at full grey";
}

TEST_F (PresetPanelTest, CancelledNameCreatesNothing)
{
    // With this the name prompt ends as cancelled, so the panel must not go on to create a bank.
    answer = false;
    click ("addBankButton");
    EXPECT_EQ (store().getNumBanks(), 0);
    auto* hint = panel().getLabel ("addBankLabel");
    ASSERT_NE (hint, nullptr);
    EXPECT_TRUE (hint->isVisible());
}

TEST_F (PresetPanelTest, LayoutFollowsTheHeight)
{
    auto& e = openEditor();

    for (const bool open : { true, false })
    {
        e.setDrawerOpen (open);
        auto& p = panel();
        const auto h = p.getHeight();
        const auto s = h * 21 / 50;
        // The editor is 742 high with the drawer open and 509 with it closed; the panel gets what
        // is left below the top 35 pixels, 707 or 474.
        ASSERT_EQ (h, (open ? 742 : 509) - 35);

        struct Case { const char* name; juce::Rectangle<int> bounds; };
        // Traced for h = 707 and s = 296: the bank list ends at 16 + 249 = 265 and its buttons
        // start at 269; the preset list runs from 314 to 672 and its buttons start at 676.
        // Neighbouring buttons share one pixel column, as 162 + 27 = 189 against 188, so a change
        // to one width affects the next button too.
        const Case cases[] = {
            { "banksLabel",        { 7, 0, 208, 12 } },
            { "bankListBox",       { 7, 16, 208, s - 47 } },
            { "addBankLabel",      { 0, s - 27, 160, 25 } },
            { "addBankButton",     { 162, s - 27, 27, 25 } },
            { "removeBankButton",  { 188, s - 27, 27, 25 } },
            { "presetsLabel",      { 7, s + 2, 208, 12 } },
            { "presetListBox",     { 7, s + 18, 208, h - s - 53 } },
            { "loadPresetButton",  { 7, h - 31, 91, 25 } },
            { "savePresetButton",  { 97, h - 31, 93, 25 } },
            { "clearPresetButton", { 189, h - 31, 26, 25 } },
        };

        for (const auto& c : cases)
        {
            auto* child = p.getComponent (c.name);
            ASSERT_NE (child, nullptr) << c.name;
            EXPECT_EQ (child->getBounds(), c.bounds) << c.name << (open ? " open" : " closed");
        }

        // the lists sit on the editor's bevelled panels
        EXPECT_EQ (p.getBankList().getBounds().translated (0, 35).getY(), 51);
        // The added and subtracted 35 cancel out, leaving the split point plus the panel's offset
        // and the list's: 296 + 35 + 18 = 349 with the drawer open.
        EXPECT_EQ (p.getPresetList().getBounds().translated (0, 35).getY(), (h + 35 - 35) * 21 / 50 + 35 + 18);
    }

    EXPECT_EQ (button ("loadPresetButton").getButtonText(), "Load");
    EXPECT_EQ (button ("savePresetButton").getButtonText(), "Save");
    EXPECT_EQ (button ("clearPresetButton").getButtonText(), "X");
    EXPECT_EQ (panel().getBankList().getOutlineThickness(), 1);
}

//==============================================================================
TEST_F (PresetPanelTest, SavingNamesAnEmptySlotAndOverwritesAFilledOne)
{
    makeBanks (1);
    selectBank (0);
    // Slots count from 0 in the code and from 1 on screen, so slot 4 is offered the name "New
    // preset 5" below.
    selectSlot (4);
    editSound (0.3f);
    // The mark must be on before the save, or finding it off afterwards would prove nothing.
    ASSERT_TRUE (processor->isModified());

    typedName = "Mine";
    click ("savePresetButton");
    ASSERT_EQ (promptsOf (Kind::textEntry).size(), 1u);
    EXPECT_EQ (promptsOf (Kind::textEntry)[0].title, "Enter preset name");
    EXPECT_EQ (promptsOf (Kind::textEntry)[0].text, "New preset 5");
    EXPECT_EQ (store().getPresetName (0, 4), "Mine");
    EXPECT_FALSE (processor->isModified());
    EXPECT_EQ (processor->getPresetName(), "Mine");

    // a filled slot: no question, its name kept, the new sound stored
    prompts.clear();
    // The sound must differ from the first save, otherwise the comparison at the end would also
    // hold if the second save had written nothing.
    editSound (0.8f);
    click ("savePresetButton");
    EXPECT_TRUE (prompts.empty());
    EXPECT_EQ (store().getPresetName (0, 4), "Mine");
    EXPECT_FALSE (processor->isModified());

    juce::MemoryBlock stored, current;
    store().getPresetContent (0, 4, stored);
    processor->writeState (current, 1);
    // Both blocks are compared byte for byte, so the slot must hold the processor's state as it is
    // now, with 0.8, and not the 0.3 of the first save.
    EXPECT_EQ (stored, current);
}

/** Saves into a slot while another connection holds the database locked. */
class FailedSaveTest : public PresetPanelTest
{
protected:
    // Slot 2 is filled and takes the path without a question; any other slot is empty, so the
    // typed name comes into play before the store refuses. The checks at the end hold for both.
    void saveWhileLocked (int slot)
    {
        makeBanks (1, { { 2, "Kept" } });
        selectBank (0);
        selectSlot (slot);
        editSound (0.3f);
        typedName = "Locked out";

        {
            // The lock and the shortened wait end with this block. The reader below opens the same
            // file and would meet the lock if it were still held.
            presetpaneltest::ExclusiveLock lock (databaseFile());
            ASSERT_TRUE (lock.isLocked());
            // The store waits for a busy database before it gives up; a shorter wait keeps the
            // test from standing still for the full time.
            const testsupport::ScopedStoreBusyTimeout shortWait;
            click ("savePresetButton");
        }

        const auto notices = promptsOf (Kind::notice);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, "Preset database busy");
        EXPECT_EQ (notices[0].message, "Another program is using the preset database, so nothing was saved."
                                       " Try again once the other program has finished with it");
        EXPECT_EQ (notices[0].icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_TRUE (processor->isModified());
        // The processor may take over a new name only after the store has accepted the preset, so
        // the name typed for the refused save must not show up.
        EXPECT_NE (processor->getPresetName(), "Locked out");

        // nothing reached the database
        kelvjuce::PresetManager reader (productName);
        // A second manager reads the file afresh, so the result does not rest on what the panel's
        // own store holds in memory.
        ASSERT_TRUE (reader.open (databaseFile()));
        EXPECT_EQ (reader.getPresetName (0, 2), "Kept");
        EXPECT_TRUE (reader.isPresetEmpty (0, 3));
    }
};

TEST_F (FailedSaveTest, IntoAFilledSlotIsReportedAndKeepsTheMark)     { saveWhileLocked (2); }
TEST_F (FailedSaveTest, IntoAnEmptySlotIsReportedAndKeepsTheMark)     { saveWhileLocked (3); }

TEST_F (PresetPanelTest, LoadingAsksBeforeLosingChangesWhenConfirmationIsOn)
{
    makeBanks (1, { { 0, "Stored" } });
    selectBank (0);
    selectSlot (0);
    // The value a successful load has to bring back, taken before the loop edits the sound.
    const auto storedTime = timeNormal();

    struct Case { bool confirm; bool modified; bool yes; bool asks; bool loads; };
    // A question comes only when confirmation is on and the sound is modified, and only a "no" to
    // that question stops the load. In the third and fourth rows the answer is "no" as well, yet
    // the preset loads because nobody asked.
    const Case cases[] = {
        { true,  true,  false, true,  false },
        { true,  true,  true,  true,  true },
        { false, true,  false, false, true },
        { true,  false, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.confirm ? "confirm" : "no confirm") + (c.modified ? " modified" : "") + (c.yes ? " yes" : " no"));
        processor->setPresetName ("Before");
        // Editing sets the mark. The row without changes clears it again below, so there the sound
        // differs from the stored one although nothing counts as modified.
        editSound (0.9f);

        if (! c.modified)
            processor->setModified (false);

        preferences().setConfirmLosingChanges (c.confirm);
        answer = c.yes;
        click ("loadPresetButton");

        const auto questions = promptsOf (Kind::question);
        ASSERT_EQ (questions.size(), c.asks ? 1u : 0u);

        if (c.asks)
        {
            EXPECT_EQ (questions[0].title, "Unsaved changes");
            EXPECT_EQ (questions[0].message, "Loading a new preset will discard unsaved changes. Continue?");
            EXPECT_EQ (questions[0].okButtonText, "Yes");
            EXPECT_EQ (questions[0].cancelButtonText, "No");
            EXPECT_EQ (questions[0].icon, juce::MessageBoxIconType::InfoIcon);
        }

        EXPECT_FLOAT_EQ (timeNormal(), c.loads ? storedTime : 0.9f);
        EXPECT_EQ (processor->getPresetName(), c.loads ? "Stored" : "Before");
        // A load clears the mark and a refused one leaves it: in the first row it stays on, in the
        // other three it ends off.
        EXPECT_EQ (processor->isModified(), ! c.loads && c.modified);
        // Without this the question of one row would be counted again in the next.
        prompts.clear();
    }
}

TEST_F (PresetPanelTest, EmptySlotIsNeverLoaded)
{
    makeBanks (1, { { 0, "Stored" } });
    selectBank (0);
    selectSlot (1);
    editSound (0.9f);

    // The Load button and the Return key are two ways into loading, and both have to stop at an
    // empty slot without a notice or a question.
    click ("loadPresetButton");
    auto& model = *panel().getPresetList().getModel();
    model.returnKeyPressed (1);
    deliverMessages();

    EXPECT_TRUE (prompts.empty());
    EXPECT_FLOAT_EQ (timeNormal(), 0.9f);
    EXPECT_TRUE (processor->isModified());
}

TEST_F (PresetPanelTest, ContentCorruptedInTheDatabaseIsRefusedAndKeepsMarkAndName)
{
    makeBanks (1, { { 0, "Stored" } });
    selectBank (0);
    selectSlot (0);
    // The statement has no WHERE clause, so it replaces the content of every stored preset; names
    // and slots stay, and the slot still counts as filled.
    ASSERT_TRUE (presetstoretest::execSql (databaseFile(), "UPDATE presetcontents SET content = x'00010203'"));

    // The store has read the file as it now is: what is refused is the content itself.
    ASSERT_TRUE (store().reloadIfChangedElsewhere());

    processor->setPresetName ("Mine");
    editSound (0.9f);
    // With confirmation on, the modified sound would bring up a question before the load got as
    // far as the content.
    preferences().setConfirmLosingChanges (false);
    click ("loadPresetButton");

    const auto notices = promptsOf (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Invalid preset");
    EXPECT_EQ (notices[0].message, "This preset could not be loaded; the current sound is unchanged");
    EXPECT_TRUE (processor->isModified());
    EXPECT_EQ (processor->getPresetName(), "Mine");
    EXPECT_FLOAT_EQ (timeNormal(), 0.9f);
}

//==============================================================================
TEST_F (PresetPanelTest, PresetMenuEnablesItemsByFilledSlotAndClipboard)
{
    makeBanks (1, { { 0, "Filled" } });
    auto& p = panel();

    for (const bool filled : { false, true })
        for (const bool clipboard : { false, true })
        {
            // Any text at all turns Paste on. The menu does not look at whether the text is a
            // valid preset; that is left to the paste itself.
            juce::SystemClipboard::copyTextToClipboard (clipboard ? "anything" : "");
            // Slot 0 is the filled one and slot 1 an empty one, both in the same bank.
            const auto entries = entriesOf (p.createPresetMenu (0, filled ? 0 : 1));
            // Save and import make sense for an empty slot and are always on. Paste follows the
            // clipboard alone; the rest need something in the slot.
            const std::vector<MenuEntry> expected {
                { 1, "Rename", filled }, { 0, "-", false },
                { 5, "Load", filled }, { 6, "Save", true }, { 7, "Clear", filled }, { 0, "-", false },
                { 2, "Copy", filled }, { 3, "Cut", filled }, { 4, "Paste", clipboard }, { 0, "-", false },
                { 8, "Import from file", true }, { 9, "Export to file", filled },
            };
            EXPECT_EQ (entries, expected) << (filled ? "filled" : "empty") << (clipboard ? ", clipboard" : "");
        }
}

TEST_F (PresetPanelTest, BankMenusOfferEveryOperationWithItsId)
{
    makeBanks (1);
    auto& p = panel();

    for (const bool clipboard : { false, true })
    {
        juce::SystemClipboard::copyTextToClipboard (clipboard ? "anything" : "");

        // A sub-menu's parent has id 0, since choosing it does nothing, and its items follow it.
        // The texts "before this" and "after this" occur three times each, so only the ids tell
        // them apart: 6 and 7 create, 4 and 5 paste, 9 and 10 import.
        const std::vector<MenuEntry> expectedRowMenu {
            { 1, "Rename", true }, { 0, "-", false },
            { 0, "Create new...", true }, { 6, "before this", true }, { 7, "after this", true },
            { 8, "Delete", true }, { 0, "-", false },
            { 2, "Copy", true }, { 3, "Cut", true },
            { 0, "Paste...", clipboard }, { 4, "before this", clipboard }, { 5, "after this", clipboard }, { 0, "-", false },
            { 0, "Import from file...", true }, { 9, "before this", true }, { 10, "after this", true },
            { 11, "Export to file", true },
        };
        EXPECT_EQ (entriesOf (p.createBankMenu (0)), expectedRowMenu);

        const std::vector<MenuEntry> expectedBackground {
            { 1, "Paste", clipboard }, { 2, "Create new", true }, { 3, "Import from file", true },
        };
        EXPECT_EQ (entriesOf (p.createBackgroundMenu()), expectedBackground);
    }
}

TEST_F (PresetPanelTest, PlusInsertsBeforeTheSelectedBankAndMinusAsksFirst)
{
    makeBanks (3);
    selectBank (2);
    typedName = "Inserted";
    click ("addBankButton");
    // The new bank takes index 2, the selected row, and the former "Bank 3" moves on to index 3.
    ASSERT_EQ (store().getNumBanks(), 4);
    EXPECT_EQ (store().getBankName (2), "Inserted");
    EXPECT_EQ (store().getBankName (3), "Bank 3");

    prompts.clear();
    selectBank (1);
    answer = false;
    click ("removeBankButton");
    ASSERT_EQ (promptsOf (Kind::question).size(), 1u);
    EXPECT_EQ (promptsOf (Kind::question)[0].title, "Delete bank");
    EXPECT_EQ (promptsOf (Kind::question)[0].message, "Do you really want to delete this bank? This operation cannot be undone");
    EXPECT_EQ (store().getNumBanks(), 4);

    // the Delete key asks the same
    answer = true;
    // Row 1 is "Bank 2". Once it is gone, "Inserted" moves from index 2 to 1, which is how the
    // check below knows that the right bank was deleted.
    panel().getBankList().getModel()->deleteKeyPressed (1);
    deliverMessages();
    ASSERT_EQ (store().getNumBanks(), 3);
    EXPECT_EQ (store().getBankName (1), "Inserted");
    // The first title is from the refused click, the second from the key; the prompts were not
    // cleared in between.
    EXPECT_EQ (takePromptTitles(), juce::StringArray ({ "Delete bank", "Delete bank" }));
}

TEST_F (PresetPanelTest, MenuItemsReachTheirOperations)
{
    makeBanks (2, { { 3, "Old name" } });
    auto& p = panel();

    typedName = "New name";
    // The item ids are handed over directly, without opening a menu, so this covers the way from
    // an id to its operation.
    p.performPresetMenuItem (PresetMenus::presetRename, 0, 3);
    EXPECT_EQ (store().getPresetName (0, 3), "New name");

    typedName = "Renamed bank";
    p.performBankMenuItem (PresetMenus::bankRename, 1);
    EXPECT_EQ (store().getBankName (1), "Renamed bank");

    // The order builds up step by step: "After" goes behind "Bank 1", then "First" goes before it,
    // and the background item appends "Last". The second create still names index 0, because "Bank
    // 1" has not moved by then.
    typedName = "After";
    p.performBankMenuItem (PresetMenus::bankCreateAfter, 0);
    typedName = "First";
    p.performBankMenuItem (PresetMenus::bankCreateBefore, 0);
    typedName = "Last";
    p.performBackgroundMenuItem (PresetMenus::backgroundCreate);
    deliverMessages();

    juce::StringArray names;

    for (int i = 0; i < store().getNumBanks(); ++i)
        names.add (store().getBankName (i));

    EXPECT_EQ (names, juce::StringArray ({ "First", "Bank 1", "After", "Renamed bank", "Last" }));

    prompts.clear();
    // "First" has pushed "Bank 1" to index 1, so the preset in slot 3 must now be reached through
    // bank 1.
    p.performPresetMenuItem (PresetMenus::presetClear, 1, 3);
    EXPECT_EQ (takePromptTitles(), juce::StringArray ({ "Clear preset" }));
    EXPECT_TRUE (store().isPresetEmpty (1, 3));
}

TEST_F (PresetPanelTest, ReopeningTheEditorRestoresTheSelectedRows)
{
    makeBanks (3);
    selectBank (2);
    selectSlot (17);

    // The new editor has no rows of its own to go by, so the selection must come from something
    // that outlives the old editor.
    openEditor();
    EXPECT_EQ (panel().getBankList().getSelectedRow(), 2);
    EXPECT_EQ (panel().getShownBank(), 2);
    EXPECT_EQ (panel().getPresetList().getSelectedRow(), 17);

    // a remembered bank that no longer exists selects nothing
    store().deleteBank (2);
    deliverMessages();
    openEditor();
    // There is no falling back to a neighbouring or the first bank: banks 0 and 1 still exist, yet
    // nothing is selected and the shown bank is -1.
    EXPECT_EQ (panel().getBankList().getNumSelectedRows(), 0);
    EXPECT_EQ (panel().getShownBank(), -1);
}

TEST_F (PresetPanelTest, FreshEditorShowsTheFirstBank)
{
    makeBanks (2);
    // With nothing remembered, the first bank is shown, unlike the case above where a remembered
    // bank has gone. No slot is chosen for the user.
    EXPECT_EQ (panel().getBankList().getSelectedRow(), 0);
    EXPECT_EQ (panel().getShownBank(), 0);
    EXPECT_EQ (panel().getPresetList().getNumSelectedRows(), 0);
}

/** The pixels of an area that differ clearly from the colour at its right end (the row's
    background there, right of any text), as a mask one entry a pixel. */
std::vector<bool> inkOf (const juce::Image& image, juce::Rectangle<int> area)
{
    // Taking the background from the image lets the mask work for any row colour, but the text
    // must not reach this pixel, 2 in from the right edge.
    const auto background = image.getPixelAt (area.getRight() - 2, area.getCentreY());
    std::vector<bool> ink;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The limit applies to the sum of the three channel differences, so faint edge pixels
            // are left out: 30 + 30 + 30 = 90 is not ink, 31 + 30 + 30 = 91 is.
            ink.push_back (std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                               + std::abs (p.getBlue() - background.getBlue())
                           > 90);
        }

    return ink;
}

TEST_F (PresetPanelTest, NamesInCharactersTheRowTypefaceLacksAreDrawnInAnInstalledTypefaceThatHasThem)
{
    // Bank 1 is selected and drawn in the accent; bank 2 holds a CJK name, bank 3
    // unassigned code points, which no typeface has: the row font draws empty boxes.
    const auto cjk = juce::String (juce::CharPointer_UTF8 ("\xe6\xae\x8b\xe9\x9f\xbf\xe7\xa9\xba\xe9\x96\x93"));
    // Four characters, as many as the CJK name has, so the two rows differ in the shapes drawn and
    // not in the number of characters.
    const auto unassigned = juce::String::charToString (0x0378) + juce::String::charToString (0x0379)
                          + juce::String::charToString (0x0378) + juce::String::charToString (0x0379);
    // Bank 1 goes in first so that it takes the selection; the two rows compared later are then
    // both drawn unselected, in the same colours. An index of -1 appends.
    ASSERT_TRUE (store().insertBank (-1, "Bank 1"));
    ASSERT_TRUE (store().insertBank (-1, cjk));
    ASSERT_TRUE (store().insertBank (-1, unassigned));
    deliverMessages();
    auto& p = panel();
    ASSERT_EQ (store().getBankName (1), cjk) << "the store holds the name as given";

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    presetpaneltest::keepScreenshot (image, "preset-panel-cjk-name");
    const auto rowHeight = p.getBankList().getRowHeight();
    // The area skips the number: 7 is the list's left edge and 35 the start of the name. Downwards
    // it is 16 for the list's top, 35 for the panel's place in the editor, then whole rows, so row
    // 1 starts at 51 plus one row height.
    const auto nameOfRow = [&] (int row)
    { return juce::Rectangle<int> (7 + 35, 16 + 35 + row * rowHeight, 208 - 35, rowHeight); };

    const auto cjkInk = inkOf (image, nameOfRow (1));
    const auto boxesInk = inkOf (image, nameOfRow (2));
    const auto inkPixels = std::count (cjkInk.begin(), cjkInk.end(), true);
    // If the boxes left no ink, any drawn name would differ from them and the comparison below
    // would say nothing.
    ASSERT_GT (std::count (boxesInk.begin(), boxesInk.end(), true), 20) << "the empty boxes are drawn";
    EXPECT_GT (inkPixels, 40) << "the CJK name has ink";

    std::size_t differing = 0;

    // Both areas have the same size, so the masks have the same length and entry i is the same
    // spot in either row.
    for (std::size_t i = 0; i < cjkInk.size(); ++i)
        differing += cjkInk[i] != boxesInk[i] ? 1 : 0;

    EXPECT_GT (differing, 40u) << "the CJK name is drawn as the empty boxes are: no installed typeface was used "
                                  "(scripts/setup installs fonts-wqy-zenhei)";
}

TEST_F (PresetPanelTest, AStoreThatCannotBeOpenedSaysWhyInTheList)
{
    makeBanks (2, { { 0, "Kept" } });
    const auto file = databaseFile();
    // The order matters: the editor must go before its processor, and both before the shared
    // resources they use. The next processor then opens the database from the start.
    editor = nullptr;
    processor = nullptr;
    SharedRes::deleteInstance();

    juce::MemoryBlock store;
    // The sound bytes are kept so that a case can put them back, whatever an earlier case did to
    // the file.
    ASSERT_TRUE (file.loadFileAsData (store));

    struct Case { const char* what; bool refuseOpen; const char* said; };
    const Case cases[] = {
        { "its permissions refuse it", true,  "The preset database may not be opened with this user's permissions, so no presets can be shown." },
        { "it is damaged",             false, "The preset database appears to be corrupted, so no presets can be shown." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor = nullptr;
        processor = nullptr;
        SharedRes::deleteInstance();

        // For the refused open the file must be sound, so that permissions are the only thing
        // wrong. The damaged file is 15 characters repeated 300 times, 4500 bytes of plain text.
        if (c.refuseOpen)
            ASSERT_TRUE (file.replaceWithData (store.getData(), store.getSize()));
        else
            ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("not a database ", 300)));

        {
            // The pointer allows the refusal to be set for one case only and lifts it at the end
            // of the block, so it covers just the construction of the processor, when the store is
            // opened.
            std::unique_ptr<testsupport::ScopedOpenRefusal> refusal;

            if (c.refuseOpen)
                refusal = std::make_unique<testsupport::ScopedOpenRefusal> (file);

            processor = std::make_unique<ProAudioProcessorImpl>();
        }

        // The cast gives null both for a missing child and for one that is not a label, so the
        // check below covers either.
        auto* line = dynamic_cast<juce::Label*> (panel().getComponent ("storeStateLabel"));
        ASSERT_NE (line, nullptr);
        EXPECT_TRUE (line->isVisible());
        EXPECT_EQ (line->getText(), c.said);
        EXPECT_EQ (panel().getBankList().getModel()->getNumRows(), 0);

        if (c.refuseOpen)
            presetpaneltest::keepScreenshot (editor->createComponentSnapshot (panel().getBounds()), "preset-panel-store-not-permitted");
    }
}

TEST_F (PresetPanelTest, AStoreInUseAtStartIsSaidInTheListAndShownOnceFree)
{
    makeBanks (2, { { 0, "Kept" } });
    const auto file = databaseFile();
    editor = nullptr;
    processor = nullptr;
    SharedRes::deleteInstance();
    prompts.clear();

    // Held by pointer because it has to outlive the block below and yet be released in the middle
    // of the test, while the panel is still open.
    auto* lock = new presetpaneltest::ExclusiveLock (file);
    ASSERT_TRUE (lock->isLocked());
    {
        const testsupport::ScopedStoreBusyTimeout shortWait;
        processor = std::make_unique<ProAudioProcessorImpl>();
    }

    auto* line = dynamic_cast<juce::Label*> (panel().getComponent ("storeStateLabel"));
    ASSERT_NE (line, nullptr);
    EXPECT_TRUE (line->isVisible());
    EXPECT_EQ (line->getText(), "The preset database is in use by another program. The presets appear here once it is free.");
    // The hint belongs to an empty store. Here the banks are merely out of reach, and inviting the
    // user to create one would suggest that they were lost.
    EXPECT_FALSE (panel().getComponent ("addBankLabel")->isVisible());
    EXPECT_EQ (panel().getBankList().getModel()->getNumRows(), 0);
    presetpaneltest::keepScreenshot (editor->createComponentSnapshot (panel().getBounds()), "preset-panel-store-in-use");

    delete lock;
    // Nothing here asks the store to open again; the loop only delivers messages, so the retry has
    // to come from the program itself. It ends as soon as the store is open, or after 10 seconds.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! store().isOpen() && juce::Time::getMillisecondCounter() < deadline)
        deliverMessages (20);

    deliverMessages();
    ASSERT_TRUE (store().isOpen());
    // The same panel must drop the line and fill its lists, without the editor being opened again.
    EXPECT_FALSE (line->isVisible());
    EXPECT_EQ (panel().getBankList().getModel()->getNumRows(), 2);
    EXPECT_EQ (panel().getShownBank(), 0);
    EXPECT_EQ (store().getPresetName (0, 0), "Kept");
}

//==============================================================================
/** Every panel command that changes the store, as a user gives it: confirmed, named, chosen. */
class StoreRefusalTest : public PresetPanelTest
{
protected:
    struct Command
    {
        const char* what;
        // The word the notices end on, as in "nothing was renamed". The read-only test also picks
        // out the commands that only read by it.
        const char* verb;
        std::function<void()> give;
    };

    // The functions keep a reference to the current panel, so the list is good only while that
    // editor lives; a test that closes the editor must ask for the list afterwards. Since every
    // command is expected to be refused, they can run one after another on the same data: slot 2
    // stays filled, slot 5 empty and both banks in place.
    std::vector<Command> commands()
    {
        auto& p = panel();
        return {
            { "rename a preset",  "renamed", [&p] { p.renamePreset (0, 2); } },
            { "clear a preset",   "cleared", [&p] { p.clearPreset (0, 2); } },
            { "save a preset",    "saved",   [&p] { p.savePreset (0, 2); } },
            { "load a preset",    "loaded",  [&p] { p.loadPreset (0, 2); } },
            { "rename a bank",    "renamed", [&p] { p.renameBank (1); } },
            { "create a bank",    "created", [&p] { p.createBank (-1); } },
            { "delete a bank",    "deleted", [&p] { p.deleteBank (1); } },
            { "import a preset",  "imported", [this, &p] { chosenFile = presetFile; p.importPreset (0, 5); } },
            { "paste a preset",   "pasted",  [this, &p] { juce::SystemClipboard::copyTextToClipboard (presetFile.loadFileAsString()); p.pastePreset (0, 5); } },
            { "import a bank",    "imported", [this, &p] { chosenFile = bankFile; p.importBank (-1); } },
            { "paste a bank",     "pasted",  [this, &p] { juce::SystemClipboard::copyTextToClipboard (bankFile.loadFileAsString()); p.pasteBank (-1); } },
            // reads: nothing is written where the store could not give the record
            { "export a preset",  "exported", [this, &p] { chosenFile = exportedFile; p.exportPreset (0, 2); expectNoExport(); } },
            { "export a bank",    "exported", [this, &p] { chosenFile = exportedFile; p.exportBank (0); expectNoExport(); } },
            { "copy a preset",    "copied",  [&p]
              {
                  // A known text goes in first, so a refused copy that emptied or replaced the
                  // clipboard would be noticed.
                  juce::SystemClipboard::copyTextToClipboard ("held before");
                  p.copyPreset (false, 0, 2);
                  EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "held before");
              } },
        };
    }

    /** Two banks, slot 2 of the first filled, and a valid preset file and bank file of them. */
    void prepare()
    {
        makeBanks (2, { { 2, "Kept" } });
        selectBank (0);
        answer = true;
        typedName = "Never stored";
        // The two files must be written now, while the store can still be read; the import and
        // paste commands use them later under a lock or after a change.
        ASSERT_TRUE (store().createPresetXml (0, 2)->writeTo (presetFile));
        ASSERT_TRUE (store().createBankXml (0)->writeTo (bankFile));
        editSound (0.4f);
        // The edit above sets the mark, and with confirmation on, the load would first ask about
        // it.
        preferences().setConfirmLosingChanges (false);
        prompts.clear();
    }

    /** Exactly one notice since the prompts were cleared: a warning with this title and text. */
    void expectOneNotice (const juce::String& title, const juce::String& message)
    {
        // Only notices are counted. Commands such as rename and delete also bring up their own
        // questions, which do not matter here.
        const auto notices = promptsOf (Kind::notice);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, title);
        EXPECT_EQ (notices[0].message, message);
        EXPECT_EQ (notices[0].icon, juce::MessageBoxIconType::WarningIcon);
    }

    // The whole file as it is on disk, so that comparing two of these blocks shows up any write,
    // even one that no query would reveal.
    juce::MemoryBlock databaseBytes()
    {
        juce::MemoryBlock bytes;
        databaseFile().loadFileAsData (bytes);
        return bytes;
    }

    void expectNoExport()
    {
        EXPECT_FALSE (exportedFile.exists()) << "an export written although the store could not give the record";
        // Both exports use the same path, so a file wrongly written by the first must not make the
        // second fail as well.
        exportedFile.deleteFile();
    }

    juce::File presetFile = files.getChildFile ("valid.kvp");
    juce::File exportedFile = files.getChildFile ("exported.kvb");
    juce::File bankFile = files.getChildFile ("valid.kvb");
};

TEST_F (StoreRefusalTest, EveryCommandUnderAnotherProgramsLockSaysTheDatabaseIsBusy)
{
    prepare();
    // Taken once for all commands, because none of them may change the file.
    const auto before = databaseBytes();
    const testsupport::ScopedStoreBusyTimeout shortWait;

    for (const auto& command : commands())
    {
        SCOPED_TRACE (command.what);
        prompts.clear();

        {
            // The lock is taken anew for each command and released before the checks, which ask
            // the store for its banks and names again.
            presetpaneltest::ExclusiveLock lock (databaseFile());
            ASSERT_TRUE (lock.isLocked());
            command.give();
        }

        deliverMessages();
        expectOneNotice ("Preset database busy", "Another program is using the preset database, so nothing was "
                                                     + juce::String (command.verb) + ". Try again once the other program has finished with it");
        EXPECT_TRUE (databaseBytes() == before);
        EXPECT_EQ (store().getNumBanks(), 2);
        EXPECT_EQ (store().getPresetName (0, 2), "Kept");
    }

    // The mark from prepare must have survived the whole list, the refused save and load included.
    EXPECT_TRUE (processor->isModified());
}

TEST_F (StoreRefusalTest, EveryCommandAfterAnotherProgramChangedTheDatabaseSaysSoAndShowsTheFile)
{
    prepare();

    for (const auto& command : commands())
    {
        SCOPED_TRACE (command.what);
        prompts.clear();

        // Another program renames the second bank: the store learns of it on its next access.
        ASSERT_TRUE (presetstoretest::execSql (databaseFile(), "UPDATE banks SET name = name || '+' WHERE bankindex = 1"));
        // Taken after the other program's change and before the command, so the comparison shows
        // whether the command itself wrote anything.
        const auto theirs = databaseBytes();
        command.give();
        deliverMessages();

        expectOneNotice ("Preset database changed", "Another program has changed the preset database. The lists now show"
                                                    " what it holds; nothing was " + juce::String (command.verb));
        EXPECT_TRUE (databaseBytes() == theirs);
        // The new ending can only come from the file, so the store has read it again and has not
        // kept its old copy.
        EXPECT_TRUE (store().getBankName (1).endsWith ("+"));
    }
}

TEST_F (StoreRefusalTest, EveryCommandOnAReadOnlyDatabaseSaysItsPermissionsKeepItFromBeingWritten)
{
    prepare();
    const auto file = databaseFile();
    // Everything is closed first so that the store opens the file while it is already read-only,
    // as it would at the start of a session.
    editor = nullptr;
    processor = nullptr;
    SharedRes::deleteInstance();

    presetstoretest::ReadOnlyFile readOnly (file);

    if (! readOnly.isReadOnly())
        GTEST_SKIP() << "this file system lets the file be written";

    const auto before = databaseBytes();
    processor = std::make_unique<ProAudioProcessorImpl>();
    editSound (0.6f);
    // Reading must still work: both banks are there, and only the writing commands are refused.
    ASSERT_EQ (store().getNumBanks(), 2);

    for (const auto& command : commands())
    {
        // The load, the exports and the copy only read: a read-only database lets them through.
        if (juce::StringArray { "loaded", "exported", "copied" }.contains (command.verb))
            continue;

        SCOPED_TRACE (command.what);
        prompts.clear();
        command.give();
        deliverMessages();

        // Never "corrupted", never advice to remove it: the file is sound.
        expectOneNotice ("Save error", "The file's permissions do not let this program write the preset database:\n"
                                           + file.getFullPathName() + "\nNothing was " + juce::String (command.verb)
                                           + ". The file is not damaged; its presets stay as they are");
        // The permissions are still in place here, and reading the bytes needs no more than read
        // access.
        EXPECT_TRUE (databaseBytes() == before);
    }
}

TEST_F (StoreRefusalTest, ASaveOnAFullDiskSaysItCouldNotBeWrittenAndKeepsTheMark)
{
    prepare();
    const auto before = databaseBytes();

    {
        // The full disk lasts only for the save; the checks that follow run under normal
        // conditions.
        const presetstoretest::FullDisk fullDisk;
        panel().savePreset (0, 2);
    }

    expectOneNotice ("Save error", "The preset database could not be written (the disk may be full, or the file as large"
                                   " as the system allows), so nothing was saved");
    // The sound exists nowhere but in the processor after the failed write, so the mark has to
    // keep saying that it is unsaved.
    EXPECT_TRUE (processor->isModified());
    EXPECT_TRUE (databaseBytes() == before);
}

} // namespace
