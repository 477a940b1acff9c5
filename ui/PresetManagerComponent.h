#pragma once

#include "kelvjuce/PresetManager.h"
#include "kelvjuce/ProAudioProcessor.h"
#include "kelvjuce/gui/ComponentContainer.h"
#include "ui/ListBoxModelProxy.h"
#include "ui/PresetFileCommands.h"
#include "ui/PresetMenus.h"

#include <optional>

/**
    The editor's left column: the preset store's banks above the 128 slots of the selected
    bank, with buttons to create and delete banks and to load, save and clear presets,
    right-click menus for every operation on banks and presets (files and the clipboard
    included), Delete, Return and double-click shortcuts, and a hint while there is no bank.

    Loading hands a slot's content to the processor; saving stores the processor's sound.
    The lists follow the store's change messages. The selected rows are kept in the
    processor's editor properties ("lsb", "lsp") and restored when the panel is built
    again. The panel keeps the lists, the selection and the store operations; its files and
    clipboard commands (PresetFileCommands) and its menus (PresetMenus) are owned helpers it
    hands those to. Questions, notices, names and files go through UserPrompts. Message
    thread only.
*/
class PresetManagerComponent : public kelvjuce::ComponentContainer,
                               public juce::Button::Listener,
                               public juce::ActionListener,
                               public ListBoxModelImplementation,
                               private PresetMenus::Actions
{
public:
    /** Files and clipboard texts larger than this are refused before they are parsed. */
    static constexpr juce::int64 maxRecordTextBytes = PresetFileCommands::maxRecordTextBytes;

    PresetManagerComponent (const juce::String& name, kelvjuce::PresetManager& store,
                            kelvjuce::ProAudioProcessor& processor);
    ~PresetManagerComponent() override;

    /** Both lists' outline thickness in pixels. */
    void setListBoxOutlineThickness (int thickness);

    /** The font of the list rows; without one, the look-and-feel's. */
    void setRowFont (const std::optional<juce::Font>& font);

    /** Shows "addBankLabel" exactly while the open store holds no bank, and over the bank
        list, while the store is not open, a line saying why ("storeStateLabel"). */
    void updateAddBankHint();

    /** That line for a store whose last open gave the result. */
    static juce::String describeClosedStore (kelvjuce::StoreResult openResult);

    //==============================================================================
    void resized() override;
    void colourChanged() override;
    void buttonClicked (juce::Button* button) override;

    /** The store's messages: "bi", "bd", "bh" and "ph" refresh what they touch; "do", "dc"
        and "dr" (the store opened, closed or was changed by another program) everything. */
    void actionListenerCallback (const juce::String& message) override;

    int getNumRows (ListBoxModelProxy& model) override;
    void paintListBoxItem (ListBoxModelProxy& model, int row, juce::Graphics& g,
                           int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (ListBoxModelProxy& model, int lastRowSelected) override;
    void backgroundClicked (ListBoxModelProxy& model, const juce::MouseEvent& event) override;
    void listBoxItemClicked (ListBoxModelProxy& model, int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked (ListBoxModelProxy& model, int row, const juce::MouseEvent& event) override;
    void deleteKeyPressed (ListBoxModelProxy& model, int lastRowSelected) override;
    void returnKeyPressed (ListBoxModelProxy& model, int lastRowSelected) override;

    //==============================================================================
    /** Loads a filled slot into the processor, asking first when unsaved changes would be
        lost and confirmLosingChanges is on. A content the processor refuses is reported and
        leaves the sound, its name and its modified mark as they were. */
    void loadPreset (int bank, int slot) override;

    /** Stores the processor's sound in the slot: an empty slot asks for a name first, a
        filled one is overwritten under its name. The modified mark is cleared and the name
        taken only when the sound was stored; a failure is reported. */
    void savePreset (int bank, int slot) override;

    /** Empties a filled slot after asking. */
    void clearPreset (int bank, int slot) override;

    void renamePreset (int bank, int slot) override;

    /** Asks a name and inserts an empty bank at the index (-1 appends). */
    void createBank (int index) override;

    void renameBank (int bank) override;

    /** Deletes a bank with its presets after asking. */
    void deleteBank (int bank) override;

    /** Asks for a preset or bank name starting with `name`, in a field that takes no more
        characters than the store; on OK the entry, trimmed, replaces it and the result is true. */
    bool askName (juce::String& name, bool isPreset);

    //==============================================================================
    /** Files and the clipboard, as PresetFileCommands does them on this panel's store. */
    void importPreset (int bank, int slot)              { fileCommands.importPreset (bank, slot); }
    void exportPreset (int bank, int slot)              { fileCommands.exportPreset (bank, slot); }
    void importBank (int index)                         { fileCommands.importBank (index); }
    void exportBank (int bank)                          { fileCommands.exportBank (bank); }
    void copyPreset (bool cut, int bank, int slot)      { fileCommands.copyPreset (cut, bank, slot); }
    void pastePreset (int bank, int slot)               { fileCommands.pastePreset (bank, slot); }
    void pasteBank (int index)                          { fileCommands.pasteBank (index); }

    //==============================================================================
    /** The right-click menus as they would be shown now, and what their items do. */
    juce::PopupMenu createPresetMenu (int bank, int slot) const { return menus.createPresetMenu (bank, slot); }
    juce::PopupMenu createBankMenu (int bank) const             { return menus.createBankMenu (bank); }
    juce::PopupMenu createBackgroundMenu() const                { return menus.createBackgroundMenu(); }
    void performPresetMenuItem (int item, int bank, int slot)   { menus.performPresetMenuItem (item, bank, slot); }
    void performBankMenuItem (int item, int bank)               { menus.performBankMenuItem (item, bank); }
    void performBackgroundMenuItem (int item)                   { menus.performBackgroundMenuItem (item); }

    juce::ListBox& getBankList() const noexcept         { return *bankList; }
    juce::ListBox& getPresetList() const noexcept       { return *presetList; }

    /** The bank whose slots the preset list shows; -1 for none. */
    int getShownBank() const noexcept                   { return presetListModel->getBank(); }

private:
    /** Opens menus on the release of a right click on a row that was not selected yet
        (the list reports such a click when the button goes down). */
    struct RightClickWatcher : juce::MouseListener
    {
        explicit RightClickWatcher (PresetManagerComponent& ownerToUse) : owner (ownerToUse) {}
        void mouseUp (const juce::MouseEvent& event) override;

        PresetManagerComponent& owner;
        ListBoxModelProxy* model = nullptr;
        int row = -1;
    };

    void showRowMenu (ListBoxModelProxy& model, int row);
    juce::ListBox& listOf (ListBoxModelProxy& model) const noexcept;
    int getSelectedRow (const juce::ListBox& list) const;
    bool hasShownBankAndSelectedSlot (int& bank, int& slot) const;
    void restoreSelection();

    kelvjuce::PresetManager& store;
    kelvjuce::ProAudioProcessor& processor;
    PresetFileCommands fileCommands { store };
    PresetMenus menus { *this, store, fileCommands };
    std::unique_ptr<BankListBoxModel> bankListModel;
    std::unique_ptr<PresetListBoxModel> presetListModel;
    juce::ListBox* bankList = nullptr;
    juce::ListBox* presetList = nullptr;
    juce::Font rowFont;
    bool hasRowFont = false;
    RightClickWatcher rightClickWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerComponent)
};
