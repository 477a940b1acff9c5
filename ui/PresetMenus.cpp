/*
 * Builds three popup menus and turns the number of the chosen item into a call on the owner's
 * operations or on the file and clipboard commands. Each menu passes through a create, a show and
 * a perform step: the create method fixes the ids and the greyed items, the shared show() opens
 * the menu without waiting, and the matching perform method gets the id later. The three id sets
 * overlap, so an id has a meaning only for the perform method of its own menu.
 */
#include "ui/PresetMenus.h"

#include "ui/PresetFileCommands.h"

// Only binds references, so all three objects must outlive the menus; the panel declares its file
// commands before its menus for that reason of order.
PresetMenus::PresetMenus (Actions& actionsToUse, const kelvjuce::PresetManager& storeToUse,
                          PresetFileCommands& fileCommandsToUse) noexcept
    : actions (actionsToUse), store (storeToUse), fileCommands (fileCommandsToUse)
{
}

//==============================================================================
juce::PopupMenu PresetMenus::createPresetMenu (int bank, int slot) const
{
    using Item = PresetMenuItem;

    // Gates the items that need content in the slot. Save and Import write to the slot, so they
    // stay enabled when it is empty.
    const bool filled = ! store.isPresetEmpty (bank, slot);
    const bool clipboard = PresetFileCommands::hasClipboardText();

    // The order on screen comes from these calls, not from the ids: Load has id 5 but stands
    // second.
    juce::PopupMenu menu;
    menu.addItem (Item::presetRename, "Rename", filled);
    menu.addSeparator();
    menu.addItem (Item::presetLoad, "Load", filled);
    menu.addItem (Item::presetSave, "Save", true);
    menu.addItem (Item::presetClear, "Clear", filled);
    menu.addSeparator();
    menu.addItem (Item::presetCopy, "Copy", filled);
    menu.addItem (Item::presetCut, "Cut", filled);
    menu.addItem (Item::presetPaste, "Paste", clipboard);
    menu.addSeparator();
    menu.addItem (Item::presetImport, "Import from file", true);
    menu.addItem (Item::presetExport, "Export to file", filled);
    return menu;
}

// The argument is unnamed because the menu is the same for every bank; the index matters only once
// performBankMenuItem() runs.
juce::PopupMenu PresetMenus::createBankMenu (int) const
{
    using Item = BankMenuItem;

    const bool clipboard = PresetFileCommands::hasClipboardText();

    auto beforeAndAfter = [] (int beforeItem, int afterItem, bool enabled)
    {
        juce::PopupMenu subMenu;
        subMenu.addItem (beforeItem, "before this", enabled);
        subMenu.addItem (afterItem, "after this", enabled);
        return subMenu;
    };

    juce::PopupMenu menu;
    menu.addItem (Item::bankRename, "Rename");
    menu.addSeparator();
    menu.addSubMenu ("Create new...", beforeAndAfter (Item::bankCreateBefore, Item::bankCreateAfter, true));
    menu.addItem (Item::bankDelete, "Delete");
    menu.addSeparator();
    menu.addItem (Item::bankCopy, "Copy");
    menu.addItem (Item::bankCut, "Cut");
    // The flag is passed twice, for the two inner items and for the entry itself, so without
    // clipboard text the submenu does not open at all.
    menu.addSubMenu ("Paste...", beforeAndAfter (Item::bankPasteBefore, Item::bankPasteAfter, clipboard), clipboard);
    menu.addSeparator();
    menu.addSubMenu ("Import from file...", beforeAndAfter (Item::bankImportBefore, Item::bankImportAfter, true));
    menu.addItem (Item::bankExport, "Export to file");
    return menu;
}

juce::PopupMenu PresetMenus::createBackgroundMenu() const
{
    using Item = BackgroundMenuItem;

    juce::PopupMenu menu;
    menu.addItem (Item::backgroundPaste, "Paste", PresetFileCommands::hasClipboardText());
    menu.addItem (Item::backgroundCreate, "Create new");
    menu.addItem (Item::backgroundImport, "Import from file");
    return menu;
}

//==============================================================================
void PresetMenus::performPresetMenuItem (int item, int bank, int slot)
{
    using Item = PresetMenuItem;

    switch (item)
    {
        case Item::presetRename:  actions.renamePreset (bank, slot); break;
        case Item::presetLoad:    actions.loadPreset (bank, slot); break;
        case Item::presetSave:    actions.savePreset (bank, slot); break;
        case Item::presetClear:   actions.clearPreset (bank, slot); break;
        case Item::presetCopy:    fileCommands.copyPreset (false, bank, slot); break;
        case Item::presetCut:     fileCommands.copyPreset (true, bank, slot); break;
        case Item::presetPaste:   fileCommands.pastePreset (bank, slot); break;
        case Item::presetImport:  fileCommands.importPreset (bank, slot); break;
        case Item::presetExport:  fileCommands.exportPreset (bank, slot); break;
        // A menu dismissed without a choice reports 0. The ids start at 1, so that result lands
        // here and nothing happens.
        default:                  break;
    }
}

void PresetMenus::performBankMenuItem (int item, int bank)
{
    using Item = BankMenuItem;

    switch (item)
    {
        case Item::bankRename:        actions.renameBank (bank); break;
        // The position is the index the new bank will take: for bank 2, "before" passes 2 and the
        // old bank moves to 3, while "after" passes 3. After the last bank the position equals the
        // number of banks.
        case Item::bankCreateBefore:  actions.createBank (bank); break;
        case Item::bankCreateAfter:   actions.createBank (bank + 1); break;
        case Item::bankDelete:        actions.deleteBank (bank); break;
        case Item::bankCopy:          fileCommands.copyBank (false, bank); break;
        case Item::bankCut:           fileCommands.copyBank (true, bank); break;
        case Item::bankPasteBefore:   fileCommands.pasteBank (bank); break;
        case Item::bankPasteAfter:    fileCommands.pasteBank (bank + 1); break;
        case Item::bankImportBefore:  fileCommands.importBank (bank); break;
        case Item::bankImportAfter:   fileCommands.importBank (bank + 1); break;
        case Item::bankExport:        fileCommands.exportBank (bank); break;
        default:                      break;
    }
}

void PresetMenus::performBackgroundMenuItem (int item)
{
    using Item = BackgroundMenuItem;

    switch (item)
    {
        // No row was clicked, so there is no neighbour to insert beside; -1 takes the place of a
        // row index and makes createBank() append.
        case Item::backgroundPaste:   fileCommands.pasteBank (-1); break;
        case Item::backgroundCreate:  actions.createBank (-1); break;
        case Item::backgroundImport:  fileCommands.importBank (-1); break;
        default:                      break;
    }
}

//==============================================================================
void PresetMenus::showPresetMenu (int bank, int slot)
{
    // Bank and slot are captured by value because the callback runs after this call has returned.
    show (createPresetMenu (bank, slot), [this, bank, slot] (int item) { performPresetMenuItem (item, bank, slot); });
}

void PresetMenus::showBankMenu (int bank)
{
    show (createBankMenu (bank), [this, bank] (int item) { performBankMenuItem (item, bank); });
}

void PresetMenus::showBackgroundMenu()
{
    show (createBackgroundMenu(), [this] (int item) { performBackgroundMenuItem (item); });
}

void PresetMenus::show (juce::PopupMenu menu, std::function<void (int)> perform)
{
    // the menus live as long as the panel that owns them
    juce::WeakReference<PresetMenus> self (this);

    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [self, perform = std::move (perform)] (int item)
    {
        // perform holds a plain pointer to this object, captured by the show methods, so it may
        // run only while the weak reference is still set.
        if (self != nullptr)
            perform (item);
    });
}
