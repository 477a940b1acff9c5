/*
 * Ties each smart fader to one parameter address, kept in the preferences per reverb slot, and
 * mirrors that link in five widgets found by composite name. A refresh first enables or blanks the
 * widgets, then fills in sync state and value; all three steps look the link up afresh through
 * getSmartFaderTarget. Dragging runs from itemDragMove, which only sets the highlight that
 * paintOverChildren draws, to itemDropped, which writes or clears the link in the preferences. The
 * drawer, preferences panel and bottom bar functions push stored state into widgets without
 * notifications, so a refresh is not taken for a click.
 */
#include "ui/CoreEditor.h"

#include "core/Core.h"
#include "core/PreferencesManager.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "core/UserPrompts.h"
#include "kelvjuce/gui/DrawableSprite.h"
#include "kelvjuce/gui/ProSlider.h"
#include "ui/CoreEditorLayout.h"
#include "ui/WidgetNames.h"

// The smart faders (binding, linking by drag and drop, the drop highlight), the drawer,
// the preferences panel and the bottom bar's buttons.

using namespace CoreEditorLayout;
namespace Kind = WidgetNames::Kind;

namespace
{
    // Used at full strength for the outlines and crosses, and at a tenth of that for the fill, so
    // the widgets stay readable underneath.
    const juce::Colour highlightRed (0xffff3333);

    // A drop on any of these five kinds counts as a drop on the fader they belong to, so the user
    // need not hit the slider itself.
    constexpr const char* smartWidgetKinds[] = { Kind::smartSlider, Kind::smartDisplaySlider, Kind::smartDisplay,
                                                 Kind::smartLabel, Kind::smartSyncButton };

    /** The level of a master level fader's drag description; null for any other. */
    const WidgetNames::LevelWidgets* levelOfSlider (const juce::String& description)
    {
        // The loop variable must stay a reference: the address returned is that of the table
        // entry, and a copy would be gone after the return.
        for (const auto& level : WidgetNames::levelWidgets)
            if (description == level.slider)
                return &level;

        return nullptr;
    }

    bool isParameterControl (const juce::String& description)
    {
        // Dragging one of these makes a link, while dragging a smart fader removes one; the drag
        // handlers branch on this test.
        return WidgetNames::isKind (description, Kind::paramSlider) || levelOfSlider (description) != nullptr;
    }

    bool isSmartFaderDescription (const juce::String& description)
    {
        // Only the two sliders of a fader are accepted as drag sources. Its label, display and
        // sync button are drop targets only.
        return WidgetNames::isKind (description, Kind::smartSlider) || WidgetNames::isKind (description, Kind::smartDisplaySlider);
    }

    int faderIndexOf (const juce::String& name)
    {
        // getIntValue gives 0 for text that is no number, so check the kind first, or an unrelated
        // name would pass for fader 0.
        return WidgetNames::fieldOf (name, 1).getIntValue();
    }
}

//==============================================================================
CoreEditor::Target CoreEditor::getSmartFaderTarget (int fader) const
{
    auto* preferences = getPreferences();

    // The link is looked up under the current reverb slot, so one fader can drive different
    // parameters in different slots. Callers must test the result with isValid before using it.
    if (preferences == nullptr || preferences->isSmartFaderUnconnected (core.getReverbSlot(), fader))
        return {};

    const auto connection = preferences->getSmartFaderConnection (core.getReverbSlot(), fader);
    return { connection.effectSlot, connection.parameterName };
}

void CoreEditor::updateSmartFaders()
{
    for (int n = 0; n < PreferencesManager::numSmartFaders; ++n)
    {
        // The first call sets up or blanks the widgets; the other two return at once for a fader
        // without a link and rely on that blanking.
        updateSmartFader (n);
        updateSmartFaderSync (n);
        updateSmartFaderValue (n);
    }
}

void CoreEditor::updateSmartFader (int fader)
{
    auto* label = getLabel (WidgetNames::composite (Kind::smartLabel, fader));
    auto* display = getLabel (WidgetNames::composite (Kind::smartDisplay, fader));
    auto* knob = getProSlider (WidgetNames::composite (Kind::smartDisplaySlider, fader));
    auto* sync = getButton (WidgetNames::composite (Kind::smartSyncButton, fader));
    auto* slider = getProSlider (WidgetNames::composite (Kind::smartSlider, fader));

    // The five widgets are handled as a set: if one is missing, none is touched, so a fader is
    // never left half updated.
    if (label == nullptr || display == nullptr || knob == nullptr || sync == nullptr || slider == nullptr)
        return;

    const auto target = getSmartFaderTarget (fader);
    const auto linked = target.isValid();

    // The casts give the braced list a single element type, which it needs because the pointers
    // are of different classes.
    for (juce::Component* widget : { (juce::Component*) label, (juce::Component*) slider, (juce::Component*) sync,
                                     (juce::Component*) display, (juce::Component*) knob })
        widget->setEnabled (linked);

    // Everything is cleared here because the sync and value updates skip unlinked faders and would
    // leave the former parameter's text and position on screen. Without notifications, listeners
    // do not see the zeros as moves by the user.
    if (! linked)
    {
        label->setText ({}, juce::dontSendNotification);
        display->setText ({}, juce::dontSendNotification);
        knob->setValue (0.0, juce::dontSendNotification);
        slider->setValue (0.0, juce::dontSendNotification);
        sync->setToggleState (false, juce::dontSendNotification);
        sync->setVisible (false);
        return;
    }

    label->setText (core.getParameterLabel (target.slot, target.name), juce::dontSendNotification);
    sync->setVisible (core.getParameterType (target.slot, target.name) == kelvjuce::ParameterType::syncable);

    // Both sliders show the same parameter, so they must also reset to the same value.
    const auto resetValue = (double) core.getParameterDefaultNormalValue (target.slot, target.name);
    knob->setResetValue (resetValue);
    slider->setResetValue (resetValue);
}

void CoreEditor::updateSmartFaderValue (int fader)
{
    const auto target = getSmartFaderTarget (fader);

    if (! target.isValid())
        return;

    // The text and both sliders are set together from the parameter, so moving one slider brings
    // the other along once this runs.
    setDisplayText (getLabel (WidgetNames::composite (Kind::smartDisplay, fader)), target.slot, target.name, true);
    setSliderFromParameter (getSlider (WidgetNames::composite (Kind::smartDisplaySlider, fader)), target.slot, target.name);
    setSliderFromParameter (getSlider (WidgetNames::composite (Kind::smartSlider, fader)), target.slot, target.name);
}

void CoreEditor::updateSmartFaderSync (int fader)
{
    const auto target = getSmartFaderTarget (fader);

    // The validity test comes first, so the core is not asked for the type of an empty address.
    if (! target.isValid() || core.getParameterType (target.slot, target.name) != kelvjuce::ParameterType::syncable)
        return;

    setSyncButtonFromParameter (getButton (WidgetNames::composite (Kind::smartSyncButton, fader)), target.slot, target.name);

    // The default depends on the sync flag.
    const auto resetValue = (double) core.getParameterDefaultNormalValue (target.slot, target.name);

    // Without this, both sliders would go on resetting to the default of the previous sync state
    // until updateSmartFader next ran.
    for (auto kind : { Kind::smartDisplaySlider, Kind::smartSlider })
        if (auto* slider = getProSlider (WidgetNames::composite (kind, fader)))
            slider->setResetValue (resetValue);
}

void CoreEditor::updateSmartFadersLinkedTo (int slot, const juce::String& name, bool syncToo)
{
    auto* preferences = getPreferences();

    if (preferences == nullptr)
        return;

    for (int n = 0; n < PreferencesManager::numSmartFaders; ++n)
    {
        // The search does not stop at the first match, so if two faders are linked to the same
        // parameter, both are refreshed.
        if (preferences->isSmartFaderConnectedTo (core.getReverbSlot(), n, slot, name))
        {
            if (syncToo)
                updateSmartFaderSync (n);
            else
                updateSmartFaderValue (n);
        }
    }
}

//==============================================================================
int CoreEditor::getSmartWidgetFader (const juce::Component* component)
{
    if (component == nullptr)
        return -1;

    const auto& name = component->getName();

    for (auto kind : smartWidgetKinds)
        if (WidgetNames::isKind (name, kind))
            return faderIndexOf (name);

    // The -1 has a meaning for both users: setDropHighlight takes it as no highlight, and
    // itemDropped as not being over a fader.
    return -1;
}

juce::Component* CoreEditor::findDropComponent (juce::Point<int> position)
{
    // getComponentAt returns the editor itself over bare background and null outside it. Both
    // become null here, so callers have one case to test for no widget.
    auto* component = getComponentAt (position);
    return component == this ? nullptr : component;
}

bool CoreEditor::isInterestedInDragSource (const SourceDetails& details)
{
    const auto description = details.description.toString();
    return isParameterControl (description) || isSmartFaderDescription (description);
}

void CoreEditor::itemDragMove (const SourceDetails& details)
{
    const auto description = details.description.toString();
    auto* under = findDropComponent (details.localPosition);

    // Bare background clears the highlight even while a smart fader is dragged, in step with
    // itemDropped, which does nothing there. Unlinking needs a drop on some other widget.
    if (under == nullptr)
    {
        setDropHighlight (-1, false);
        return;
    }

    const auto overFader = getSmartWidgetFader (under);

    if (isParameterControl (description))
    {
        // Over a widget that is no part of a fader the index is -1, which takes the highlight
        // away.
        setDropHighlight (overFader, false);
    }
    else
    {
        // The highlight stays on the dragged fader, not the one under the pointer. With fader 2
        // dragged over fader 3's label, fader 2 is crossed out, since a drop would unlink it; over
        // its own label it is outlined without a cross.
        const auto dragged = faderIndexOf (description);
        setDropHighlight (dragged, overFader != dragged);
    }
}

void CoreEditor::itemDragExit (const SourceDetails&)
{
    setDropHighlight (-1, false);
}

void CoreEditor::itemDropped (const SourceDetails& details)
{
    // JUCE expects a component to be on screen when it asks for the keyboard focus.
    if (isShowing())
        grabKeyboardFocus();

    // Cleared before the early returns below, so no outcome of the drop leaves the highlight
    // behind.
    setDropHighlight (-1, false);

    auto* preferences = getPreferences();
    auto* under = findDropComponent (details.localPosition);

    if (preferences == nullptr || under == nullptr)
        return;

    const auto description = details.description.toString();
    const auto reverb = core.getReverbSlot();
    const auto overFader = getSmartWidgetFader (under);

    if (isParameterControl (description))
    {
        if (overFader < 0)
            return;

        if (WidgetNames::isKind (description, Kind::paramSlider))
        {
            // The description carries the parameter name but not the effect slot, which comes from
            // the page the slider sits on. The source is a weak reference and is null if the
            // slider was deleted during the drag; the slot is then -1 and no link is made.
            auto* source = details.sourceComponent.get();
            const int slot = source != nullptr ? getPageSlot (*source) : -1;

            if (slot >= 0)
                preferences->setSmartFaderConnection (reverb, overFader, slot, WidgetNames::fieldOf (description, 1));
        }
        else
        {
            // levelOfSlider cannot return null here: the description passed isParameterControl and
            // is not a page slider, so it matched a table entry.
            preferences->setSmartFaderConnection (reverb, overFader, slotMaster, levelOfSlider (description)->parameter);
        }
    }
    else if (isSmartFaderDescription (description))
    {
        const auto dragged = faderIndexOf (description);

        // Slot -1 with an empty name clears the link. A fader let go over its own widgets keeps
        // it, so a short accidental drag is harmless.
        if (overFader != dragged)
            preferences->setSmartFaderConnection (reverb, dragged, -1, {});
    }
}

void CoreEditor::setDropHighlight (int fader, bool cross)
{
    // Drag moves arrive in quick succession and a change repaints the whole editor, so an
    // unchanged state must end here.
    if (fader == dropHighlightSlot && cross == dropHighlightCross)
        return;

    dropHighlightSlot = fader;
    dropHighlightCross = cross;
    repaint();
}

void CoreEditor::paintOverChildren (juce::Graphics& g)
{
    if (dropHighlightSlot < 0)
        return;

    // Drawn after the children so the marks lie on top of the widgets; the saved state puts the
    // graphics settings back on return.
    juce::Graphics::ScopedSaveState state (g);
    const auto n = dropHighlightSlot;
    const auto knobArea = smartKnobHighlightBounds (n).toFloat();
    const auto faderArea = smartFaderHighlightBounds (n).toFloat();
    const auto open = isDrawerOpen();

    g.setOpacity (1.0f);
    g.setColour (highlightRed.withAlpha (0.1f));
    g.fillRoundedRectangle (knobArea, 5.0f);

    // With the drawer closed the long fader is hidden, so only the knob box is marked.
    if (open)
        g.fillRoundedRectangle (faderArea, 5.0f);

    g.setColour (highlightRed);
    g.drawRoundedRectangle (knobArea, 5.0f, 2.0f);

    const auto xa = knobArea.getX();
    const auto xb = faderArea.getX();

    if (dropHighlightCross)
    {
        // The x ends follow the knob box but the y ends are fixed editor coordinates. For a box at
        // x 100 the first line runs from (102, 338) to (188, 370). Moving the knob row up or down
        // means changing these numbers too.
        g.drawLine (xa + 2.0f, 338.0f, xa + 88.0f, 370.0f, 2.0f);
        g.drawLine (xa + 88.0f, 338.0f, xa + 2.0f, 370.0f, 2.0f);
    }

    if (open)
    {
        g.drawRoundedRectangle (faderArea, 5.0f, 2.0f);

        if (dropHighlightCross)
        {
            // Again only x follows the box; 449 and 645 must be kept in line with the vertical
            // position of the long faders.
            g.drawLine (xb + 2.0f, 449.0f, xb + 68.0f, 645.0f, 2.0f);
            g.drawLine (xb + 68.0f, 449.0f, xb + 2.0f, 645.0f, 2.0f);
        }
    }
}

//==============================================================================
void CoreEditor::updateDrawer()
{
    const auto open = isDrawerOpen();

    if (auto* drawerButton = getButton (WidgetNames::drawerButton))
        drawerButton->setToggleState (open, juce::dontSendNotification);

    if (auto* hardware = getDrawableSprite (hardwareSpriteName))
        hardware->setCurrentFrame (open ? 1 : 0);

    // Only the long sliders come and go with the drawer; a fader's knob, label and display are
    // left alone.
    for (int n = 0; n < PreferencesManager::numSmartFaders; ++n)
        if (auto* fader = getComponent (WidgetNames::composite (Kind::smartSlider, n)))
            fader->setVisible (open);
}

void CoreEditor::showPreferences()
{
    if (auto* panel = getComponent (preferencesPanelName))
    {
        panel->setVisible (preferencesShown);

        // Passing true also moves the keyboard focus to the panel. When hidden it goes behind its
        // siblings.
        if (preferencesShown)
            panel->toFront (true);
        else
            panel->toBack();
    }

    // The panel can also be closed by its own close button, so this toggle has to be set here or
    // it would stay lit.
    if (auto* button = getButton (WidgetNames::pathBelow (bottomPanelName, WidgetNames::preferencesButton)))
        button->setToggleState (preferencesShown, juce::dontSendNotification);
}

void CoreEditor::updatePreferenceButtons()
{
    auto* preferences = getPreferences();

    if (preferences == nullptr)
        return;

    // The button is worded the opposite way to the stored setting: a stored true shows as off.
    // handlePreferenceButton inverts it again when writing.
    if (auto* ignoreMaster = getButton ("preferencesPanel/ignoreMasterParametersWithPresetButton"))
        ignoreMaster->setToggleState (! preferences->getLoadMasterParametersWithPreset(), juce::dontSendNotification);

    if (auto* confirm = getButton ("preferencesPanel/confirmLosingChangesButton"))
        confirm->setToggleState (preferences->getConfirmLosingChanges(), juce::dontSendNotification);
}

void CoreEditor::updateTooltipsButton()
{
    auto* shared = SharedRes::getInstance();
    auto* preferences = getPreferences();

    if (shared == nullptr || preferences == nullptr)
        return;

    const auto show = preferences->getShowTooltips();
    // The switch lives in the shared resources object, so this sets more than the state of this
    // editor's button.
    shared->setTooltipsEnabled (show);

    if (auto* button = getButton (WidgetNames::pathBelow (bottomPanelName, WidgetNames::tooltipsButton)))
        button->setToggleState (show, juce::dontSendNotification);
}

void CoreEditor::handlePreferenceButton (const juce::String& name, juce::Button& button)
{
    auto* preferences = getPreferences();
    const auto on = button.getToggleState();

    if (name == WidgetNames::preferencesButton)
    {
        preferencesShown = on;
        showPreferences();
    }
    else if (name == WidgetNames::closePreferencesButton)
    {
        preferencesShown = false;
        showPreferences();
    }
    else if (name == WidgetNames::manualButton)
    {
        const auto manual = getManualFile();

        // Only a missing file is reported here; a failure to open an existing one is worded by
        // reportManualNotOpened.
        if (! manual.existsAsFile())
            UserPrompts::notify ("Manual", "The manual \"" + manual.getFileName() + "\" was not found in "
                                               + manual.getParentDirectory().getFullPathName() + ".",
                                 "OK", juce::MessageBoxIconType::InfoIcon);
        else
            manualOpener.open (manual);
    }
    else if (preferences == nullptr)
    {
        // This test divides the chain: the panel and manual branches above work without
        // preferences, those below are not reached without them. A new branch that uses the
        // pointer belongs below.
        return;
    }
    else if (name == WidgetNames::confirmLosingChangesButton)
    {
        preferences->setConfirmLosingChanges (on);
    }
    else if (name == WidgetNames::ignoreMasterParametersWithPresetButton)
    {
        preferences->setLoadMasterParametersWithPreset (! on);
    }
    else if (name == WidgetNames::tooltipsButton)
    {
        preferences->setShowTooltips (on);
    }
    else if (name == WidgetNames::resetSlidersButton)
    {
        if (UserPrompts::ask ("Restore Smart Faders factory associations",
                              "Do you really want to restore the default slider associations? This operation cannot be undone",
                              "Yes", "No", juce::MessageBoxIconType::QuestionIcon))
            preferences->resetSmartFaderConnections (true);
    }
    else if (name == WidgetNames::restoreFactoryPresetsButton)
    {
        // The shared object is checked before the question is asked, so the user is not asked to
        // confirm something that cannot be carried out.
        if (auto* shared = SharedRes::getInstance(); shared != nullptr && shared->confirmFactoryRestore())
            shared->restoreFactoryPresets();
    }
}

void CoreEditor::reportManualNotOpened (const DocumentOpener::Failure& failure)
{
    // The hint about a PDF viewer is added only when a program ran and returned a failing status;
    // other causes are described as they are.
    const auto why = failure.cause == DocumentOpener::Failure::Cause::exitStatus
                         ? "no program took it (" + failure.describe() + "; is a PDF viewer installed?)"
                         : failure.describe();

    // The sentence ends in a colon because the path is passed separately and completes it.
    UserPrompts::notifyWithPath ("Manual", "The manual could not be opened: " + why + ". Open it by hand; it is here:",
                                 failure.file);
}
