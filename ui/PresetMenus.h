#pragma once

#include "kelvjuce/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetFileCommands;

/**
    The preset panel's right-click menus: one for a bank row, one for a preset slot and one
    for the empty area of the bank list. Each is built as it would be shown now (items that
    need a filled slot or clipboard text are greyed out otherwise), shown at the mouse, and
    its item ids (the menu item enums below) are performed through the owner's store
    operations (Actions) and the file and clipboard commands. Owned by the panel; a choice
    made after the menus have gone does nothing. Message thread only.
*/
class PresetMenus
{
public:
    /** Menu item results. */
    enum PresetMenuItem
    {
        presetRename = 1, presetCopy = 2, presetCut = 3, presetPaste = 4, presetLoad = 5,
        presetSave = 6, presetClear = 7, presetImport = 8, presetExport = 9
    };

    enum BankMenuItem
    {
        bankRename = 1, bankCopy = 2, bankCut = 3, bankPasteBefore = 4, bankPasteAfter = 5,
        bankCreateBefore = 6, bankCreateAfter = 7, bankDelete = 8, bankImportBefore = 9,
        bankImportAfter = 10, bankExport = 11
    };

    enum BackgroundMenuItem
    {
        backgroundPaste = 1, backgroundCreate = 2, backgroundImport = 3
    };

    /** The store operations the menus ask of their owner, each with its questions. */
    struct Actions
    {
        virtual ~Actions() = default;

        virtual void loadPreset (int bank, int slot) = 0;
        virtual void savePreset (int bank, int slot) = 0;
        virtual void clearPreset (int bank, int slot) = 0;
        virtual void renamePreset (int bank, int slot) = 0;

        /** Inserts an empty bank at the index (-1 appends). */
        virtual void createBank (int index) = 0;
        virtual void renameBank (int bank) = 0;
        virtual void deleteBank (int bank) = 0;
    };

    PresetMenus (Actions& actions, const kelvjuce::PresetManager& store,
                 PresetFileCommands& fileCommands) noexcept;

    juce::PopupMenu createPresetMenu (int bank, int slot) const;
    juce::PopupMenu createBankMenu (int bank) const;
    juce::PopupMenu createBackgroundMenu() const;

    void performPresetMenuItem (int item, int bank, int slot);
    void performBankMenuItem (int item, int bank);
    void performBackgroundMenuItem (int item);

    /** Shows a menu at the mouse and performs the item chosen. */
    void showPresetMenu (int bank, int slot);
    void showBankMenu (int bank);
    void showBackgroundMenu();

private:
    void show (juce::PopupMenu menu, std::function<void (int)> perform);

    Actions& actions;
    const kelvjuce::PresetManager& store;
    PresetFileCommands& fileCommands;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetMenus)
    JUCE_DECLARE_NON_COPYABLE (PresetMenus)
};
