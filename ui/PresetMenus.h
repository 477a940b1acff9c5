#pragma once

#include "kelvjuce/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetFileCommands;
class PresetManagerComponent;

/**
    The preset panel's right-click menus: one for a bank row, one for a preset slot and one
    for the empty area of the bank list. Each is built as it would be shown now (items that
    need a filled slot or clipboard text are greyed out otherwise), shown at the mouse, and
    its item ids (PresetManagerComponent's menu item enums) are performed through the panel's
    store operations and the file and clipboard commands. Owned by the panel; a choice made
    after the panel has gone does nothing. Message thread only.
*/
class PresetMenus
{
public:
    PresetMenus (PresetManagerComponent& panel, const kelvjuce::PresetManager& store,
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

    PresetManagerComponent& panel;
    const kelvjuce::PresetManager& store;
    PresetFileCommands& fileCommands;

    JUCE_DECLARE_NON_COPYABLE (PresetMenus)
};
