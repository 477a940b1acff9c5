/*
 * Runs a panel with a bank list above a preset list, and turns clicks, keys and buttons into
 * operations on the store and the processor. Selecting a bank sets the bank of the preset model,
 * which decides what the lower list shows. Changes in the store come back as action messages, and
 * the lists are refreshed from those. The selected rows are kept in the processor's editor
 * properties, from which a new panel restores them. The list models must exist before the lists,
 * start forwarding after both lists are filled, and stop before anything is taken down.
 */
#include "ui/PresetManagerComponent.h"

#include "core/PreferencesManager.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "core/UserPrompts.h"
#include "kelvjuce/TokenList.h"
#include "kelvjuce/gui/FallbackTypeface.h"
#include "ui/ProductFonts.h"

namespace
{
    // selectedRowsChanged() writes row numbers under these keys and restoreSelection() reads them;
    // with other keys, selections already stored would not be found.
    constexpr const char* lastSelectedBankKey = "lsb";
    constexpr const char* lastSelectedPresetKey = "lsp";

    constexpr float labelFontHeight = 12.0f;

    // Shared by creating and renaming, the operations where the user has just typed a name.
    const UserPrompts::Refusal refusedName { "Invalid name", "The preset database does not take this name" };

    constexpr auto questionIcon = juce::MessageBoxIconType::InfoIcon;

    bool askYesNo (const juce::String& title, const juce::String& message)
    {
        return UserPrompts::ask (title, message, "Yes", "No", questionIcon);
    }

    /** A press and release that moved the mouse; unlike JUCE's click test, a long press
        without moving still counts as a click. */
    bool isDrag (const juce::MouseEvent& event)
    {
        // A hand rarely keeps quite still: a movement of 4 pixels still counts as a click, 5 count
        // as a drag.
        constexpr int dragThresholdPixels = 4;
        return event.getDistanceFromDragStart() > dragThresholdPixels;
    }
}

//==============================================================================
void PresetManagerComponent::RightClickWatcher::mouseUp (const juce::MouseEvent& event)
{
    // The pending press is taken and cleared before any test, so a release that opens no menu
    // leaves nothing behind for a later one.
    auto* pendingModel = std::exchange (model, nullptr);
    const auto pendingRow = std::exchange (row, -1);

    if (pendingModel == nullptr || ! event.mods.isRightButtonDown() || isDrag (event))
        return;

    // only when the button is released over the row it went down on
    auto& list = owner.listOf (*pendingModel);
    // The watcher also hears the children of the list, so the event may be relative to a row; the
    // position is converted to the list's own coordinates before the row is looked up.
    const auto position = list.getLocalPoint (event.eventComponent, event.position).roundToInt();

    // A release outside the rows gives -1, which matches no clicked row.
    if (list.getRowContainingPosition (position.x, position.y) == pendingRow)
        owner.showRowMenu (*pendingModel, pendingRow);
}

//==============================================================================
PresetManagerComponent::PresetManagerComponent (const juce::String& name, kelvjuce::PresetManager& storeToUse,
                                                kelvjuce::ProAudioProcessor& processorToUse)
    : kelvjuce::ComponentContainer (name),
      store (storeToUse),
      processor (processorToUse),
      bankListModel (std::make_unique<BankListBoxModel> (this)),
      presetListModel (std::make_unique<PresetListBoxModel> (this))
{
    const auto labelFont = getProductFont (labelFontHeight);

    auto addLabel = [this, &labelFont] (const char* labelName, const char* text)
    {
        auto* label = new juce::Label (labelName, text);
        label->setFont (labelFont);
        label->setBorderSize ({});
        addComponent (label, true);
        return label;
    };

    // A button's name is its identity here: buttonClicked() chooses the action by it, and
    // resized() and colourChanged() find the child by it. A renamed child must be renamed in those
    // places too.
    auto addButton = [this] (const char* buttonName, const char* caption, int connectedEdges)
    {
        auto* button = new juce::TextButton (buttonName);
        button->setButtonText (caption);
        button->setTooltip ({});
        button->setConnectedEdges (connectedEdges);
        button->addListener (this);
        addComponent (button, true);
    };

    auto addList = [this] (const char* listName, juce::ListBoxModel* model)
    {
        auto* list = new juce::ListBox (listName, model);
        // `true` includes nested children. The rows are components inside the list, so without it
        // their mouse releases would not reach the watcher.
        list->addMouseListener (&rightClickWatcher, true);
        addComponent (list, true);
        return list;
    };

    addLabel ("banksLabel", "BANKS");
    bankList = addList ("bankListBox", bankListModel.get());

    // This label and the next get a colour of their own, which colourChanged() leaves alone.
    auto* hint = addLabel ("addBankLabel", "Click to create a new bank! -->");
    hint->setColour (juce::Label::textColourId, ProductColours::accent);
    hint->setJustificationType (juce::Justification::centredRight);

    // Over the bank list, while the store is not open: why the lists are empty.
    auto* storeState = addLabel ("storeStateLabel", "");
    storeState->setColour (juce::Label::textColourId, ProductColours::accent);
    storeState->setJustificationType (juce::Justification::centred);
    // Clicks go through to the list underneath, so the text does not block it.
    storeState->setInterceptsMouseClicks (false, false);

    // Connected edges are drawn flat, so that neighbouring buttons look like one strip; they have
    // to agree with the order in resized().
    addButton ("addBankButton", "+", juce::Button::ConnectedOnRight);
    addButton ("removeBankButton", "-", juce::Button::ConnectedOnLeft);
    addLabel ("presetsLabel", "PRESETS");
    presetList = addList ("presetListBox", presetListModel.get());
    addButton ("loadPresetButton", "Load", juce::Button::ConnectedOnRight);
    addButton ("savePresetButton", "Save", juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    addButton ("clearPresetButton", "X", juce::Button::ConnectedOnLeft);

    // Also gives the store state label its first text and visibility.
    updateAddBankHint();
    store.addActionListener (this);

    // Row counts are answered even without forwarding, so both lists can be filled first.
    // Forwarding must then be on before restoreSelection(): selecting a bank row reaches
    // selectedRowsChanged(), which is what puts the bank's presets into the lower list.
    bankList->updateContent();
    presetList->updateContent();
    bankListModel->setForwarding (true);
    presetListModel->setForwarding (true);
    restoreSelection();
}

PresetManagerComponent::~PresetManagerComponent()
{
    // From here on, changes of selection during the teardown no longer overwrite the rows stored
    // in the editor properties.
    bankListModel->setForwarding (false);
    presetListModel->setForwarding (false);
    store.removeActionListener (this);
    // Lets go of the font that was set, while the lists, which this call repaints, are still
    // there.
    setRowFont (std::nullopt);

    // The lists still exist when this body ends, so they must give up their pointers to the
    // watcher and the models before those are destroyed.
    for (auto* list : { bankList, presetList })
    {
        list->removeMouseListener (&rightClickWatcher);
        list->setModel (nullptr);
    }

    presetListModel = nullptr;
    bankListModel = nullptr;
}

// Without a stored bank, the first one is selected. A stored -1 means that no bank was selected,
// and it is kept that way; a number past the end, such as 5 with 4 banks, also selects nothing.
void PresetManagerComponent::restoreSelection()
{
    const auto& editorProperties = processor.getEditorProperties();

    if (editorProperties.containsKey (lastSelectedBankKey))
    {
        const auto bank = editorProperties.getIntValue (lastSelectedBankKey);

        if (! juce::isPositiveAndBelow (bank, store.getNumBanks()))
            return;

        // Must come before the preset row: the call leads to selectedRowsChanged(), which sets the
        // shown bank and recounts the preset list. Until then that list has no rows to select.
        bankList->selectRow (bank);

        if (editorProperties.containsKey (lastSelectedPresetKey))
        {
            const auto slot = editorProperties.getIntValue (lastSelectedPresetKey);

            if (juce::isPositiveAndBelow (slot, store.getNumPresets (bank)))
                presetList->selectRow (slot);
        }
    }
    else if (store.getNumBanks() > 0)
    {
        bankList->selectRow (0);
    }
}

//==============================================================================
void PresetManagerComponent::setListBoxOutlineThickness (int thickness)
{
    bankList->setOutlineThickness (thickness);
    presetList->setOutlineThickness (thickness);
}

// An empty optional returns to the font that the list's own drawing provides, because
// paintListBoxItem() then sets none.
void PresetManagerComponent::setRowFont (const std::optional<juce::Font>& font)
{
    hasRowFont = font.has_value();
    rowFont = hasRowFont ? *font : juce::Font();
    bankList->repaint();
    presetList->repaint();
}

// The two labels exclude each other: the hint needs an open store without banks, the state text a
// closed one. The text is set in either case but stays hidden while the store is open.
void PresetManagerComponent::updateAddBankHint()
{
    const bool open = store.isOpen();

    if (auto* hint = getComponent ("addBankLabel"))
        hint->setVisible (open && store.getNumBanks() <= 0);

    if (auto* storeState = dynamic_cast<juce::Label*> (getComponent ("storeStateLabel")))
    {
        storeState->setText (describeClosedStore (store.getOpenResult()), juce::dontSendNotification);
        storeState->setVisible (! open);
    }
}

// Results without a sentence of their own end at the general one.
juce::String PresetManagerComponent::describeClosedStore (kelvjuce::StoreResult openResult)
{
    if (openResult == kelvjuce::StoreResult::busy())
        return "The preset database is in use by another program. The presets appear here once it is free.";

    if (openResult == kelvjuce::StoreResult::noPermission())
        return "The preset database may not be opened with this user's permissions, so no presets can be shown.";

    if (openResult == kelvjuce::StoreResult::corrupt())
        return "The preset database appears to be corrupted, so no presets can be shown.";

    return "The preset database could not be opened, so no presets can be shown.";
}

void PresetManagerComponent::resized()
{
    const auto h = getHeight();
    // The upper part takes 42% of the height, multiplied before dividing so that the whole-number
    // division loses less. With h = 500, s is 210: the bank list covers 16 to 179 and its buttons
    // 183 to 208, while the preset list covers 228 to 465 and its buttons 469 to 494.
    const auto s = h * 21 / 50;

    struct Place { const char* name; int x, y, width, height; };
    // Horizontal positions are fixed; only heights follow the component. Connected buttons overlap
    // by one pixel so that they share a border: Load ends at 7 + 91 = 98 and Save starts at 97.
    const Place places[] = {
        { "banksLabel",        7,   0,      208, 12 },
        { "bankListBox",       7,   16,     208, s - 47 },
        { "storeStateLabel",   12,  16,     198, s - 47 },
        { "addBankLabel",      0,   s - 27, 160, 25 },
        { "addBankButton",     162, s - 27, 27,  25 },
        { "removeBankButton",  188, s - 27, 27,  25 },
        { "presetsLabel",      7,   s + 2,  208, 12 },
        { "presetListBox",     7,   s + 18, 208, h - s - 53 },
        { "loadPresetButton",  7,   h - 31, 91,  25 },
        { "savePresetButton",  97,  h - 31, 93,  25 },
        { "clearPresetButton", 189, h - 31, 26,  25 },
    };

    for (const auto& place : places)
        if (auto* child = getComponent (place.name))
            child->setBounds (place.x, place.y, place.width, place.height);
}

void PresetManagerComponent::colourChanged()
{
    // The hint and the store state label are left out on purpose, as copying the panel's colours
    // could replace the accent colour set in the constructor.
    for (const auto* childName : { "banksLabel", "removeBankButton", "addBankButton", "presetsLabel", "loadPresetButton",
                                   "savePresetButton", "clearPresetButton", "bankListBox", "presetListBox" })
        if (auto* child = getComponent (childName))
            copyAllExplicitColoursTo (*child);
}

//==============================================================================
void PresetManagerComponent::buttonClicked (juce::Button* button)
{
    const auto& name = button->getName();
    const auto selectedBank = getSelectedRow (*bankList);

    if (name == "addBankButton")
    {
        // The new bank takes the index of the selected one, so with row 2 selected it is inserted
        // at 2; -1 stands for no selection.
        createBank (selectedBank >= 0 ? selectedBank : -1);
        return;
    }

    if (name == "removeBankButton")
    {
        if (selectedBank >= 0)
            deleteBank (selectedBank);

        return;
    }

    int bank = -1, slot = -1;

    // The remaining buttons act on a slot, so without a shown bank and a selected row they do
    // nothing.
    if (! hasShownBankAndSelectedSlot (bank, slot))
        return;

    if (name == "loadPresetButton")
        loadPreset (bank, slot);
    else if (name == "savePresetButton")
        savePreset (bank, slot);
    else if (name == "clearPresetButton")
        clearPreset (bank, slot);
}

// A message is a list of tokens: the code, then for most codes the bank, then for a changed preset
// the slot. Messages with too few fields or an unknown code are ignored.
void PresetManagerComponent::actionListenerCallback (const juce::String& message)
{
    const kelvjuce::TokenList fields (message);

    if (fields.size() < 1)
        return;

    const auto& code = fields.get (0);

    namespace Codes = kelvjuce::PresetMessageCodes;

    // The store opened, closed, or another program changed it: everything shown may have changed.
    if (code == Codes::databaseReread || code == Codes::databaseOpened || code == Codes::databaseClosed)
    {
        // updateContent() follows a new number of rows; the repaint is for rows whose number stays
        // the same while their names differ.
        bankList->updateContent();
        bankList->repaint();
        updateAddBankHint();

        // Covers a panel built while the store was closed, when there was nothing to restore. A
        // selection that already exists is left as it is.
        if (code == Codes::databaseOpened && getSelectedRow (*bankList) < 0)
            restoreSelection();

        // Comes after the bank list, whose update can change the selection and with it the bank
        // shown here.
        presetList->updateContent();
        presetList->repaint();
        return;
    }

    if (fields.size() < 2)
        return;

    const auto bank = fields.get (1).getIntValue();
    const bool showsBank = presetListModel->getBank() == bank;

    // Inserting or deleting shifts the rows that follow, so the whole list is refreshed; a changed
    // bank needs just its own row.
    if (code == Codes::bankInserted || code == Codes::bankDeleted)
    {
        bankList->updateContent();
        bankList->repaint();
        updateAddBankHint();
    }
    else if (code == Codes::bankChanged)
    {
        bankList->repaintRow (bank);
    }
    else if (code == Codes::presetChanged)
    {
        // A change in bank 2, slot 5 repaints row 5 if bank 2 is shown, and nothing otherwise. The
        // number of rows stays, so no recount is needed.
        if (showsBank && fields.size() >= 3)
            presetList->repaintRow (fields.get (2).getIntValue());

        return;
    }
    else
    {
        return;
    }

    // Reached for the three bank codes alone; the others have returned by now.
    if (showsBank)
    {
        presetList->updateContent();
        presetList->repaint();
    }
}

//==============================================================================
juce::ListBox& PresetManagerComponent::listOf (ListBoxModelProxy& model) const noexcept
{
    // Any model other than the bank model is taken for the preset model.
    return &model == bankListModel.get() ? *bankList : *presetList;
}

int PresetManagerComponent::getSelectedRow (const juce::ListBox& list) const
{
    return list.getNumSelectedRows() > 0 ? list.getSelectedRow (0) : -1;
}

// The bank comes from the preset model, that is, the one whose slots are on screen, and not from
// the bank list's selection. Both arguments are written even when the result is false.
bool PresetManagerComponent::hasShownBankAndSelectedSlot (int& bank, int& slot) const
{
    bank = presetListModel->getBank();
    slot = getSelectedRow (*presetList);
    return bank >= 0 && slot >= 0;
}

int PresetManagerComponent::getNumRows (ListBoxModelProxy& model)
{
    if (&model == bankListModel.get())
        return store.getNumBanks();

    // With bank -1 the list is empty and the store is not asked.
    if (&model == presetListModel.get())
        return presetListModel->getBank() >= 0 ? store.getNumPresets (presetListModel->getBank()) : 0;

    return 0;
}

void PresetManagerComponent::paintListBoxItem (ListBoxModelProxy& model, int row, juce::Graphics& g,
                                               int width, int height, bool rowIsSelected)
{
    const bool isBankList = &model == bankListModel.get();
    const auto bank = presetListModel->getBank();

    // Without a shown bank there is no slot to describe, so a preset row stays blank.
    if (! isBankList && (&model != presetListModel.get() || bank < 0))
        return;

    if (hasRowFont)
        g.setFont (rowFont);

    auto colour = rowIsSelected ? ProductColours::accent : ProductColours::text;
    juce::String text;

    if (isBankList)
    {
        // Only the bank list tints the background of its selected row; in the preset list the
        // accent text colour alone marks the selection.
        if (rowIsSelected)
            g.fillAll (ProductColours::accent.withAlpha (0.1f));

        text = store.getBankName (row);
    }
    else if (store.isPresetEmpty (bank, row))
    {
        text = "<empty>";
        // Halves the opacity of whichever colour was chosen, so a selected empty slot still
        // differs from an unselected one.
        colour = colour.withMultipliedAlpha (0.5f);
    }
    else
    {
        text = store.getPresetName (bank, row);
    }

    g.setColour (colour);
    // Rows count from 0 but are shown from 1, so row 0 reads "1.". The number is right-aligned in
    // 30 pixels, and the names start in line at 35.
    g.drawText (juce::String (row + 1) + ".", 0, 0, 30, height, juce::Justification::centredRight, false);
    // Set after the number is drawn, so a font chosen to suit the name affects the name alone.
    g.setFont (kelvjuce::fontForText (g.getCurrentFont(), text));
    g.drawText (text, 35, 0, width - 35, height, juce::Justification::centredLeft, false);
}

void PresetManagerComponent::selectedRowsChanged (ListBoxModelProxy& model, int lastRowSelected)
{
    if (&model == bankListModel.get())
    {
        // When nothing is selected, lastRowSelected is -1; the preset list then has no bank and
        // shows no rows.
        presetListModel->setBank (lastRowSelected);
        processor.getEditorProperties().setValue (lastSelectedBankKey, lastRowSelected);
        presetList->updateContent();
        presetList->repaint();
    }
    else if (&model == presetListModel.get())
    {
        processor.getEditorProperties().setValue (lastSelectedPresetKey, lastRowSelected);
    }
}

void PresetManagerComponent::backgroundClicked (ListBoxModelProxy& model, const juce::MouseEvent&)
{
    // The preset list has no background menu, because its rows are the fixed slots of a bank.
    if (&model == bankListModel.get())
        menus.showBackgroundMenu();
}

// A list reports a row click on the press, or on the release if the row was already selected.
// isDragging() is true while a button is held, which tells the two apart. After a press, the row
// is remembered and RightClickWatcher::mouseUp() finishes the work; after a release, the menu can
// open directly.
void PresetManagerComponent::listBoxItemClicked (ListBoxModelProxy& model, int row, const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        return;

    // a press: the menu opens when the button is released over the row
    if (event.source.isDragging())
    {
        rightClickWatcher.model = &model;
        rightClickWatcher.row = row;
        return;
    }

    // The watcher may hear this same release; with nothing pending it does not open a second menu.
    rightClickWatcher.model = nullptr;

    if (! isDrag (event))
        showRowMenu (model, row);
}

void PresetManagerComponent::listBoxItemDoubleClicked (ListBoxModelProxy& model, int row, const juce::MouseEvent& event)
{
    const auto bank = presetListModel->getBank();

    // Double-clicking an empty slot does nothing. Loading goes through loadPreset(), so the
    // question about unsaved changes is asked here too.
    if (&model == presetListModel.get() && event.mods.isLeftButtonDown() && bank >= 0 && ! store.isPresetEmpty (bank, row))
        loadPreset (bank, row);
}

void PresetManagerComponent::deleteKeyPressed (ListBoxModelProxy& model, int lastRowSelected)
{
    // A negative row means that nothing is selected.
    if (lastRowSelected < 0)
        return;

    // Both operations ask for confirmation themselves, so the key needs no question of its own.
    if (&model == bankListModel.get())
        deleteBank (lastRowSelected);
    else if (&model == presetListModel.get() && presetListModel->getBank() >= 0)
        clearPreset (presetListModel->getBank(), lastRowSelected);
}

void PresetManagerComponent::returnKeyPressed (ListBoxModelProxy& model, int lastRowSelected)
{
    const auto bank = presetListModel->getBank();

    // Return loads a preset, just as a double click does; in the bank list it has no effect.
    if (&model == presetListModel.get() && bank >= 0 && lastRowSelected >= 0 && ! store.isPresetEmpty (bank, lastRowSelected))
        loadPreset (bank, lastRowSelected);
}

void PresetManagerComponent::showRowMenu (ListBoxModelProxy& model, int row)
{
    if (&model == bankListModel.get())
        menus.showBankMenu (row);
    else if (&model == presetListModel.get() && presetListModel->getBank() >= 0)
        menus.showPresetMenu (presetListModel->getBank(), row);
}

//==============================================================================
void PresetManagerComponent::loadPreset (int bank, int slot)
{
    if (store.isPresetEmpty (bank, slot))
        return;

    const auto* preferences = SharedRes::findPreferences();

    // The question is skipped only if the sound is unmodified or the preference turns it off.
    // Without preferences it is asked, so changes are not dropped silently.
    if (processor.isModified() && (preferences == nullptr || preferences->getConfirmLosingChanges())
         && ! askYesNo ("Unsaved changes", "Loading a new preset will discard unsaved changes. Continue?"))
        return;

    const UserPrompts::Refusal notLoadable { PresetFileCommands::invalidPresetTitle,
                                             "This preset could not be loaded; the current sound is unchanged" };
    juce::MemoryBlock content;

    // A store another program has changed is read anew, and the lists show what it holds.
    if (! UserPrompts::reportStoreResult (store.getPresetContent (bank, slot, content), store.getFile(), "loaded", notLoadable))
        return;

    // Empty content and a state that the processor turns down end in the same notice, and the name
    // and the modified mark stay as they were.
    if (content.isEmpty()
         || ! processor.readState (content.getData(), (int) content.getSize(), kelvjuce::ProAudioProcessor::presetContentPurpose))
    {
        UserPrompts::notify (notLoadable.title, notLoadable.message);
        return;
    }

    // Reached only after the processor has accepted the state, so the name shown belongs to the
    // sound in use.
    processor.setModified (false);
    processor.setPresetName (store.getPresetName (bank, slot));
}

void PresetManagerComponent::savePreset (int bank, int slot)
{
    if (! juce::isPositiveAndBelow (slot, store.getNumPresets (bank)))
        return;

    // Decided once, before the dialog: it settles both whether a name is asked for and which store
    // call is made below.
    const bool wasEmpty = store.isPresetEmpty (bank, slot);
    juce::String name;

    if (wasEmpty)
    {
        // Slot 0 is offered "New preset 1", matching the number in the list. Cancelling the dialog
        // saves nothing; an occupied slot is written without asking for a name.
        name = "New preset " + juce::String (slot + 1);

        if (! askName (name, true))
            return;
    }

    juce::MemoryBlock content;
    processor.writeState (content, kelvjuce::ProAudioProcessor::presetContentPurpose);

    const UserPrompts::Refusal notSaved { "Save error", "The preset could not be saved" };

    // An empty block means that there is no state to store, so the slot is left untouched.
    if (content.isEmpty())
    {
        UserPrompts::notify (notSaved.title, notSaved.message);
        return;
    }

    // An empty slot takes its content and its name in one step, so that a refused name
    // leaves no unnamed preset behind.
    const auto result = wasEmpty ? store.storePreset (bank, slot, name, 0, &content)
                                 : store.setPresetContent (bank, slot, content);

    // After a failed save the sound still counts as modified, so a later load can still warn about
    // losing it.
    if (! UserPrompts::reportStoreResult (result, store.getFile(), "saved", notSaved))
        return;

    processor.setModified (false);
    // The name is read back from the store, so the processor gets the one the slot really has,
    // whether it was typed now or earlier.
    processor.setPresetName (store.getPresetName (bank, slot));
}

void PresetManagerComponent::clearPreset (int bank, int slot)
{
    if (store.isPresetEmpty (bank, slot))
        return;

    // The question names no preset, and declining it leaves the slot unchanged.
    if (askYesNo ("Clear preset", "Do you really want to clear this preset? This operation cannot be undone"))
        UserPrompts::reportStoreResult (store.clearPreset (bank, slot), store.getFile(), "cleared");
}

void PresetManagerComponent::renamePreset (int bank, int slot)
{
    if (store.isPresetEmpty (bank, slot))
        return;

    // The current name is offered for editing; on cancel the store is not called.
    auto name = store.getPresetName (bank, slot);

    if (askName (name, true))
        UserPrompts::reportStoreResult (store.renamePreset (bank, slot, name), store.getFile(), "renamed", refusedName);
}

// The index is handed to the store unchanged, including the -1 that buttonClicked() passes when no
// bank is selected.
void PresetManagerComponent::createBank (int index)
{
    juce::String name ("New bank");

    if (askName (name, false))
        UserPrompts::reportStoreResult (store.insertBank (index, name), store.getFile(), "created", refusedName);
}

void PresetManagerComponent::renameBank (int bank)
{
    if (! juce::isPositiveAndBelow (bank, store.getNumBanks()))
        return;

    auto name = store.getBankName (bank);

    if (askName (name, false))
        UserPrompts::reportStoreResult (store.renameBank (bank, name), store.getFile(), "renamed", refusedName);
}

void PresetManagerComponent::deleteBank (int bank)
{
    // Checked before the question, so that the user is not asked about a bank that does not exist.
    if (! juce::isPositiveAndBelow (bank, store.getNumBanks()))
        return;

    if (! askYesNo ("Delete bank", "Do you really want to delete this bank? This operation cannot be undone"))
        return;

    UserPrompts::reportStoreResult (store.deleteBank (bank), store.getFile(), "deleted");
    // Recounts at once instead of waiting for the store's message. If the last of 3 banks was
    // selected and deleted, the list drops row 2 from its selection, and the preset list follows
    // through selectedRowsChanged().
    bankList->updateContent();
}

bool PresetManagerComponent::askName (juce::String& name, bool isPreset)
{
    // Works on a copy, so that a cancelled dialog leaves the caller's name as it was.
    auto text = name;

    if (! UserPrompts::askText (isPreset ? "Enter preset name" : "Enter bank name", text, kelvjuce::PresetManager::maxNameLength))
        return false;

    // Spaces at both ends are dropped. A name of nothing but spaces becomes empty here and is
    // passed on; whether it is accepted is up to the store.
    name = text.trim();
    return true;
}
