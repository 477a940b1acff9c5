/*
 * Carries values both ways between the panel's widgets and the core model. On the way in, a
 * listener callback takes the widget's name apart: its kind word picks a handler from a table, its
 * next field gives a parameter name or an index, and a page widget's slot comes from its parent's
 * name. The handler then edits the core or a host parameter. On the way back,
 * actionListenerCallback reads a message's code and runs the matching update methods, which reread
 * the core and set sliders, labels, combos and buttons without notification, so a refresh is not
 * taken for a new edit. A timer polls the meters and stops while no audio flows.
 */
#include "ui/CoreEditor.h"

#include "core/Core.h"
#include "core/PreferencesManager.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "kelvjuce/ProAudioProcessor.h"
#include "kelvjuce/TokenList.h"
#include "kelvjuce/ValueText.h"
#include "kelvjuce/gui/BarMeter.h"
#include "kelvjuce/gui/DrawableSprite.h"
#include "kelvjuce/gui/ProSlider.h"
#include "ui/CoreEditorLayout.h"
#include "ui/PresetIndicatorComponent.h"
#include "ui/WidgetNames.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// How the panel's widgets edit the model, and how the model's messages set them again.

using namespace CoreEditorLayout;
using WidgetNames::fieldOf;
using WidgetNames::kindOf;
namespace Kind = WidgetNames::Kind;

namespace
{
    // Host parameters: 0 dry, 1 wet, 2 + n smart fader n.
    constexpr int dryHostParameter = 0;
    constexpr int wetHostParameter = 1;
    constexpr int firstFaderHostParameter = 2;

    // The position in each of these arrays is the index that BandComponent passes in and takes
    // back, so the order must stay low to high as the component counts its bands and crossovers.
    const char* const bandLevelParameters[] = { "lo_decay", "lo_mid_decay", "hi_mid_decay", "hi_decay" };
    const char* const crossoverParameters[] = { "lo_xover", "mid_xover", "hi_xover" };

    // These slots show their "time" group in one BandComponent instead of in separate knobs, which
    // is why updateParameterWidgets treats them apart.
    bool isSpacesSlot (int slot) noexcept       { return slot == slotSpacesSmall || slot == slotSpacesLarge; }

    /** The handler of the first row whose kind word or name is the widget's kind; false when none is. */
    template <typename Widget, size_t numRows>
    bool dispatch (CoreEditor& panel, const std::pair<const char*, void (CoreEditor::*) (Widget&)> (&rows)[numRows], Widget& widget)
    {
        const auto kind = kindOf (widget.getName());

        // Rows are tried from the top and the first match wins. A row may hold a whole widget name
        // instead of a kind word; it matches when kindOf gives back exactly that name.
        for (const auto& [word, handler] : rows)
        {
            if (kind == word)
            {
                (panel.*handler) (widget);
                // True means that a row matched, even if the handler then decided to do nothing.
                // Callers can therefore keep their fallback for widgets that no row knows.
                return true;
            }
        }

        return false;
    }
}

//==============================================================================
std::optional<float> CoreEditor::parseTypedValue (const juce::String& text, const juce::String& unit)
{
    // The result is in the parameter's user units, since textEditorReturnKeyPressed hands it to
    // performSetParameterUserValue. An empty optional means the text could not be read as a value.
    return kelvjuce::parseParameterText (text, unit);
}

//==============================================================================
juce::AudioProcessor* CoreEditor::getProcessor() const
{
    // The processor is reached through the enclosing editor, so this is null while the panel is
    // not inside an AudioProcessorEditor. Callers have to check.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return &editor->processor;

    return nullptr;
}

void CoreEditor::setHostParameter (int index, float value)
{
    // A null processor also fails the cast, so without a ProAudioProcessor the edit is dropped
    // quietly.
    if (auto* processor = dynamic_cast<kelvjuce::ProAudioProcessor*> (getProcessor()))
        processor->setParameterNotifyingHost (index, value);
}

void CoreEditor::beginGesture (int index)
{
    // juce::Array's operator[] gives null for an index out of range, so an unknown parameter
    // starts no gesture and is not recorded as held.
    if (auto* processor = getProcessor())
        if (auto* parameter = processor->getParameters()[index])
        {
            parameter->beginChangeGesture();
            // The index is recorded only once the parameter has been told, so that endGesture can
            // pair each end with a begin that really happened.
            heldGestures.add (index);
        }
}

void CoreEditor::endGesture (int index)
{
    // An end with no recorded begin is ignored, because a host expects begin and end calls to
    // balance.
    if (! heldGestures.contains (index))
        return;

    // The record goes before the processor is looked up, so it does not linger if the processor
    // can no longer be reached.
    heldGestures.removeFirstMatchingValue (index);

    if (auto* processor = getProcessor())
        if (auto* parameter = processor->getParameters()[index])
            parameter->endChangeGesture();
}

int CoreEditor::getGestureIndex (const juce::Slider& slider) const
{
    // Maps a slider to the host parameter whose gesture its drag opens: smart slider 3, for
    // example, gives 2 + 3 = 5. Sliders without such a gesture, page knobs among them, give -1,
    // and the drag callbacks test for index >= 0.
    const auto& name = slider.getName();

    if (name == WidgetNames::dryLevel.slider)
        return dryHostParameter;

    if (name == WidgetNames::wetLevel.slider)
        return wetHostParameter;

    if (kindOf (name) == Kind::smartSlider)
        return firstFaderHostParameter + fieldOf (name, 1).getIntValue();

    return -1;
}

juce::String CoreEditor::getMasterParameterName (const juce::String& widgetName)
{
    // A level's slider, display and editor all lead to the same parameter, whereas a pan has only
    // its slider. A name that belongs to neither gives an empty string, which sliderValueChanged
    // takes as nothing to set.
    for (const auto& level : WidgetNames::levelWidgets)
        if (widgetName == level.slider || widgetName == level.display || widgetName == level.editor)
            return level.parameter;

    for (const auto& pan : WidgetNames::panWidgets)
        if (widgetName == pan.slider)
            return pan.parameter;

    return {};
}

int CoreEditor::getPageSlot (const juce::Component& widget) const
{
    // Only the immediate parent is examined, so a page's widget must be its direct child for the
    // slot to be found. Anything else gives -1.
    if (auto* page = widget.getParentComponent())
        if (kindOf (page->getName()) == Kind::page)
            return fieldOf (page->getName(), 1).getIntValue();

    return -1;
}

//==============================================================================
// The edits: each widget's kind word (or its whole name) and what its gesture does.

void CoreEditor::sliderValueChanged (juce::Slider* slider)
{
    // Dry, wet and the smart faders go through host parameters so that the host is told of the
    // change; page knobs edit the core directly. A fader's drawer slider and its knob share one
    // handler because both carry the fader number in field 1.
    static const std::pair<const char*, void (CoreEditor::*) (juce::Slider&)> edits[] = {
        { Kind::paramSlider, &CoreEditor::setPageParameterFromSlider },
        { WidgetNames::dryLevel.slider, &CoreEditor::setDryHostParameterFromSlider },
        { WidgetNames::wetLevel.slider, &CoreEditor::setWetHostParameterFromSlider },
        { Kind::smartSlider, &CoreEditor::setFaderHostParameterFromSlider },
        { Kind::smartDisplaySlider, &CoreEditor::setFaderHostParameterFromSlider },
    };

    // IN and the pans set the master's parameters directly
    if (! dispatch (*this, edits, *slider))
        if (const auto parameter = getMasterParameterName (slider->getName()); parameter.isNotEmpty())
            core.performSetParameterNormalValue (slotMaster, parameter, (float) slider->getValue());
}

void CoreEditor::setPageParameterFromSlider (juce::Slider& slider)
{
    // The slider's value is passed on unscaled as the normal value, the same scale
    // setSliderFromParameter uses when it sets the knob again.
    core.performSetParameterNormalValue (getPageSlot (slider), fieldOf (slider.getName(), 1), (float) slider.getValue());
}

void CoreEditor::setDryHostParameterFromSlider (juce::Slider& slider)
{
    setHostParameter (dryHostParameter, (float) slider.getValue());
}

void CoreEditor::setWetHostParameterFromSlider (juce::Slider& slider)
{
    setHostParameter (wetHostParameter, (float) slider.getValue());
}

void CoreEditor::setFaderHostParameterFromSlider (juce::Slider& slider)
{
    setHostParameter (firstFaderHostParameter + fieldOf (slider.getName(), 1).getIntValue(), (float) slider.getValue());
}

void CoreEditor::sliderDragStarted (juce::Slider* slider)
{
    // Focus is asked for only while the panel is on screen, as JUCE requires. A value editor that
    // loses the focus to the panel is closed by textEditorFocusLost, and what was typed there is
    // not applied.
    if (isShowing())
        grabKeyboardFocus();

    if (const auto index = getGestureIndex (*slider); index >= 0)
        beginGesture (index);
}

void CoreEditor::sliderDragEnded (juce::Slider* slider)
{
    if (const auto index = getGestureIndex (*slider); index >= 0)
        endGesture (index);
}

void CoreEditor::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (isShowing())
        grabKeyboardFocus();

    static const std::pair<const char*, void (CoreEditor::*) (juce::ComboBox&)> edits[] = {
        { WidgetNames::algoCombo, &CoreEditor::setReverbFromCombo },
        { Kind::paramCombo, &CoreEditor::setPageParameterFromCombo },
    };

    dispatch (*this, edits, *comboBox);
}

void CoreEditor::setReverbFromCombo (juce::ComboBox& combo)
{
    // Combo ids are the slot plus one, because JUCE keeps id 0 for "nothing selected": id 1 is
    // slot 0. updateReverbCombo adds the one back.
    const auto slot = combo.getSelectedId() - 1;

    // The tab is corrected only after the core reports that the reverb changed; otherwise the
    // current tab stays as it is.
    if (core.performSetReverbSlot (slot))
        applyTabRule (slot);
}

void CoreEditor::setPageParameterFromCombo (juce::ComboBox& combo)
{
    // Item ids start at 1 and positions at 0, so id 3 sets user value 2. A discrete parameter's
    // user value is its position, as in stepPageParameter.
    core.performSetParameterUserValue (getPageSlot (combo), fieldOf (combo.getName(), 1), (float) (combo.getSelectedId() - 1));
}

void CoreEditor::applyTabRule (int newReverbSlot)
{
    // The last parameter group has no tab, hence the minus one. With 4 groups, tabs 0 to 2 are
    // kept and tab 3 falls back to tab 0.
    const auto namedGroups = core.getNumParameterGroups (newReverbSlot) - 1;
    const auto tab = core.getCurrentTab();
    // The equaliser tab exists for every reverb, but the gate tab is hidden for the source reverb,
    // so staying on it there would leave a selected tab that cannot be seen. This has to agree
    // with what updateTabs shows.
    const auto keep = tab < namedGroups || tab == eqTab || (tab == gateTab && newReverbSlot != slotSourceReverb);

    // The correction belongs to the reverb change: one undo step restores both.
    if (! keep)
        core.performSetCurrentTab (0, true);
}

void CoreEditor::buttonClicked (juce::Button* button)
{
    if (isShowing())
        grabKeyboardFocus();

    static const std::pair<const char*, void (CoreEditor::*) (juce::Button&)> edits[] = {
        { Kind::paramTabButton, &CoreEditor::selectTabFromButton },
        { Kind::paramTabEnableButton, &CoreEditor::setTabEnableFromButton },
        { Kind::paramSyncButton, &CoreEditor::setPageSyncFromButton },
        { Kind::decParamButton, &CoreEditor::stepPageParameterDown },
        { Kind::incParamButton, &CoreEditor::stepPageParameterUp },
        { WidgetNames::undoButton, &CoreEditor::undoFromButton },
        { WidgetNames::redoButton, &CoreEditor::redoFromButton },
        { Kind::smartSyncButton, &CoreEditor::setFaderSyncFromButton },
    };

    // the preference and bottom-bar buttons
    if (! dispatch (*this, edits, *button))
        handlePreferenceButton (button->getName(), *button);
}

void CoreEditor::selectTabFromButton (juce::Button& button)
{
    core.performSetCurrentTab (fieldOf (button.getName(), 1).getIntValue());
}

void CoreEditor::setTabEnableFromButton (juce::Button& button)
{
    // Only the equaliser and gate tabs have an enable button, so a tab that is not the equaliser's
    // is taken to be the gate's. updateParameterWidgets makes the same mapping in reverse.
    if (fieldOf (button.getName(), 1).getIntValue() == eqTab)
        core.performSetParameterBoolValue (slotEq, "eq", button.getToggleState());
    else
        core.performSetParameterBoolValue (slotGate, "power", button.getToggleState());
}

void CoreEditor::setPageSyncFromButton (juce::Button& button)
{
    core.performSetParameterSynced (getPageSlot (button), fieldOf (button.getName(), 1), button.getToggleState());
}

void CoreEditor::stepPageParameterDown (juce::Button& button)       { stepPageParameter (button, -1); }
void CoreEditor::stepPageParameterUp (juce::Button& button)         { stepPageParameter (button, 1); }

void CoreEditor::stepPageParameter (juce::Button& button, int step)
{
    const auto slot = getPageSlot (button);
    const auto parameter = fieldOf (button.getName(), 1);
    // A step past either end stays there instead of wrapping: with 5 positions, stepping up from
    // index 4 gives jlimit (0, 4, 5) = 4. The inner jmax keeps the upper limit from falling to -1,
    // below the lower one, when a parameter reports no positions.
    const auto position = juce::jlimit (0, juce::jmax (0, core.getParameterNumPositions (slot, parameter) - 1),
                                        core.getParameterCurrentIndex (slot, parameter) + step);
    core.performSetParameterUserValue (slot, parameter, (float) position);
}

void CoreEditor::undoFromButton (juce::Button&)       { core.undo(); }
void CoreEditor::redoFromButton (juce::Button&)       { core.redo(); }

void CoreEditor::setFaderSyncFromButton (juce::Button& button)
{
    // Which parameter a smart fader drives is looked up at the moment of the click, and a fader
    // without a valid target ignores its sync button.
    const auto target = getSmartFaderTarget (fieldOf (button.getName(), 1).getIntValue());

    if (target.isValid())
        core.performSetParameterSynced (target.slot, target.name, button.getToggleState());
}

//==============================================================================
void CoreEditor::bandLevelChanged (BandComponent* component, int bandIndex, float newValue)
{
    // Here the component is itself the page, so the slot is read from its own name and not through
    // getPageSlot, which looks at the parent. The limit of 4 must match the length of
    // bandLevelParameters, as it guards the array access.
    if (kindOf (component->getName()) == Kind::page && juce::isPositiveAndBelow (bandIndex, 4))
        core.performSetParameterNormalValue (fieldOf (component->getName(), 1).getIntValue(), bandLevelParameters[bandIndex], newValue);
}

void CoreEditor::crossoverChanged (BandComponent* component, int crossoverIndex, float newValue)
{
    // Crossovers travel as user values while band levels travel as normal values.
    // updateParameterWidgets keeps the same split when it sets the component, and the two have to
    // change together.
    if (kindOf (component->getName()) == Kind::page && juce::isPositiveAndBelow (crossoverIndex, 3))
        core.performSetParameterUserValue (fieldOf (component->getName(), 1).getIntValue(), crossoverParameters[crossoverIndex], newValue);
}

void CoreEditor::sourcePositionChanged (SourcePositionComponent*, int sourceIndex, int distanceStep, float angle)
{
    // Index 1 is the second source; any other index is treated as the first.
    const auto second = sourceIndex == 1;
    core.performSetParameterUserValue (slotSourceReverb, second ? "ely_dist2" : "ely_dist1", (float) distanceStep);
    // The angle runs from -1 to 1 and the normal value from 0 to 1, so 0.5 is stored as (0.5 + 1)
    // * 0.5 = 0.75. updateParameterWidgets undoes this with 0.75 * 2 - 1 = 0.5.
    core.performSetParameterNormalValue (slotSourceReverb, second ? "ely_radial2" : "ely_radial1", (angle + 1.0f) * 0.5f);
}

//==============================================================================
CoreEditor::Target CoreEditor::getEditorTarget (const juce::TextEditor& editor) const
{
    // Three sorts of editor lead to a target: a page editor through its page and parameter name, a
    // smart editor through whatever its fader is linked to now, and a level editor through the
    // master slot. The target can be invalid, so it is tested before use.
    const auto& name = editor.getName();
    const auto kind = kindOf (name);

    if (kind == Kind::paramEditor)
        return { getPageSlot (editor), fieldOf (name, 1) };

    if (kind == Kind::smartEditor)
        return getSmartFaderTarget (fieldOf (name, 1).getIntValue());

    for (const auto& level : WidgetNames::levelWidgets)
        if (name == level.editor)
            return { slotMaster, level.parameter };

    return {};
}

void CoreEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;

    // The events of child widgets arrive here too. A double click on the bare panel has no value
    // to edit and is left alone.
    if (source == nullptr || source == this)
        return;

    const auto& name = source->getName();
    const auto kind = kindOf (name);

    if (kind == Kind::paramDisplay)
    {
        // A page's value editor is a sibling of its display, so its path is built from the
        // parent's name and the same parameter name.
        const auto slot = getPageSlot (*source);
        const auto parameter = fieldOf (name, 1);
        const auto pagePath = source->getParentComponent()->getName();
        openValueEditor ({ slot, parameter }, getTextEditor (WidgetNames::pathBelow (pagePath, WidgetNames::composite (Kind::paramEditor, parameter))),
                         dynamic_cast<juce::Label*> (source));
        return;
    }

    if (kind == Kind::smartDisplaySlider)
    {
        // The knob lies over both the fader's name and its display: it spans y 337 to 369 and the
        // display y 353 to 367. The double click therefore reaches the slider, and the text to
        // edit has to be fetched from the label beneath it.
        const auto fader = fieldOf (name, 1).getIntValue();
        openValueEditor (getSmartFaderTarget (fader), getTextEditor (WidgetNames::composite (Kind::smartEditor, fader)),
                         getLabel (WidgetNames::composite (Kind::smartDisplay, fader)));
        return;
    }

    for (const auto& level : WidgetNames::levelWidgets)
        if (name == level.display)
            openValueEditor ({ slotMaster, level.parameter }, getTextEditor (level.editor), dynamic_cast<juce::Label*> (source));
}

void CoreEditor::openValueEditor (const Target& target, juce::TextEditor* editor, const juce::Label* source)
{
    // All three ways in from mouseDoubleClick pass their lookups on unchecked, so a missing widget
    // or an unlinked fader ends here with nothing opened.
    if (! target.isValid() || editor == nullptr || source == nullptr)
        return;

    // A synced value cannot be typed. The sync state is asked for only once the type is known to
    // be syncable.
    if (core.getParameterType (target.slot, target.name) == kelvjuce::ParameterType::syncable && core.isParameterSynced (target.slot, target.name))
        return;

    const auto text = source->getText();
    // The editor starts from the text on display, and false keeps this from being announced as a
    // text change.
    editor->setText (text, false);
    editor->setVisible (true);

    // This comes after setVisible because a hidden component is never showing, and the focus would
    // then not be taken.
    if (editor->isShowing())
        editor->grabKeyboardFocus();

    // The whole text is selected: what is typed replaces the shown unit too, so that a
    // typed "4000ms" or a bare "2000" in a display showing kHz is read on its own.
    editor->selectAll();
}

void CoreEditor::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // The callback handles these value editors alone; Return in a text editor of another name has
    // no effect here. Kind words cover the page and smart editors, while the three level editors
    // go by their own names.
    static const char* const valueEditors[] = { Kind::paramEditor, Kind::smartEditor, WidgetNames::inLevel.editor,
                                                 WidgetNames::dryLevel.editor, WidgetNames::wetLevel.editor };

    const auto kind = kindOf (editor.getName());

    if (std::none_of (std::begin (valueEditors), std::end (valueEditors), [&kind] (const char* word) { return kind == word; }))
        return;

    const auto target = getEditorTarget (editor);
    // The editor closes whatever comes of the input. Hiding it does not clear its text, so the
    // text can still be read below.
    editor.setVisible (false);

    if (! target.isValid())
        return;

    // Text that is no value leaves the value, and so the display, as it was.
    if (const auto value = parseTypedValue (editor.getText(), core.getParameterUnit (target.slot, target.name)))
        core.performSetParameterUserValue (target.slot, target.name, *value);
}

void CoreEditor::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    // Closing without parsing discards the typed text; Return is what applies it.
    editor.setVisible (false);
}

void CoreEditor::textEditorFocusLost (juce::TextEditor& editor)
{
    // Clicking elsewhere cancels the edit just as Escape does. This also runs when a visible
    // editor loses the focus by being hidden.
    editor.setVisible (false);
}

//==============================================================================
void CoreEditor::actionListenerCallback (const juce::String& message)
{
    // Field 0 is the code. For parameter messages, fields 1 and 2 are the slot and the parameter
    // name; for smart fader messages, the reverb slot and the fader number. No value is taken from
    // a message: the update methods read the current one from the core.
    const kelvjuce::TokenList fields (message);
    const auto& code = fields.get (0);

    if (code == MessageCodes::editorRefresh || code == MessageCodes::presetLoaded)
    {
        refreshAll();
    }
    else if (code == MessageCodes::reverbChanged)
    {
        // The knobs on the pages need no update here, because updateParameterWidgets also sets the
        // pages of reverbs that are not on view. What changes is which faders, tabs and pages are
        // shown.
        updateSmartFaders();
        updateReverbCombo();
        updateTabs();
        updatePageVisibility();
        updateUndoButtons();
        updatePresetDirtyMark();
    }
    else if (code == MessageCodes::tabChanged)
    {
        updateTabs();
        updatePageVisibility();
        updateUndoButtons();
    }
    else if (code == MessageCodes::normalValueChanged || code == MessageCodes::boolValueChanged
             || code == MessageCodes::userValueChanged || code == MessageCodes::syncChanged)
    {
        const auto slot = fields.get (1).getIntValue();
        const auto& name = fields.get (2);

        // A sync change first sets the button and the knob's reset value, then goes on to the
        // value widgets like any other parameter change.
        if (code == MessageCodes::syncChanged)
            updateSyncState (slot, name);

        updateParameterWidgets (slot, name);
        updateUndoButtons();
        updatePresetDirtyMark();
    }
    else if (code == MessageCodes::smartFaderChanged)
    {
        // Fader links belong to a reverb. A change for one that is not on view leaves the fader
        // widgets alone, yet it still counts for undo and for the modified mark below.
        if (fields.get (1).getIntValue() == core.getReverbSlot())
        {
            const auto fader = fields.get (2).getIntValue();
            updateSmartFader (fader);
            updateSmartFaderSync (fader);
            updateSmartFaderValue (fader);
        }

        updateUndoButtons();
        updatePresetDirtyMark();
    }
    else if (code == MessageCodes::undoRedo)
    {
        updateUndoButtons();
        updatePresetDirtyMark();
    }
    else if (code == MessageCodes::modifiedChanged)
    {
        updatePresetDirtyMark();
    }
    else if (code == MessageCodes::presetNameChanged)
    {
        updatePresetName();
    }
    else if (code == MessageCodes::preferenceChanged)
    {
        updatePreferenceButtons();
        updateTooltipsButton();
    }
    else if (code == MessageCodes::audioConfigChanged)
    {
        updateSourceLabels();
    }
}

void CoreEditor::refreshAll()
{
    // Every effect slot is covered, not just the current reverb, so that pages hold the right
    // values before they are shown.
    for (int slot = 0; slot < numEffectSlots; ++slot)
    {
        for (int i = 0; i < core.getNumParameters (slot); ++i)
        {
            const auto name = core.getParameterName (slot, i);

            // Constant parameters are passed over and their widgets are not touched.
            if (core.isParameterConstant (slot, name))
                continue;

            updateParameterWidgets (slot, name);

            if (core.getParameterType (slot, name) == kelvjuce::ParameterType::syncable)
                updateSyncState (slot, name);
        }
    }

    updateSmartFaders();
    updateReverbCombo();
    updateTabs();
    updatePageVisibility();
    updateUndoButtons();
    updateDrawer();
    updatePresetDirtyMark();
    updatePresetName();
    updateSourceLabels();
    updatePreferenceButtons();
    updateTooltipsButton();
}

//==============================================================================
void CoreEditor::setSliderFromParameter (juce::Slider* slider, int slot, const juce::String& name)
{
    // A lookup that finds no widget gives null and is skipped, so callers can pass its result
    // straight in. The other setters below do the same.
    if (slider != nullptr)
        slider->setValue ((double) core.getParameterNormalValue (slot, name), juce::dontSendNotification);
}

void CoreEditor::setDisplayText (juce::Label* label, int slot, const juce::String& name, bool withUnit)
{
    if (label != nullptr)
        label->setText (core.getParameterText (slot, name, withUnit), juce::dontSendNotification);
}

void CoreEditor::setComboFromParameter (juce::ComboBox* combo, int slot, const juce::String& name)
{
    // Position 0 is item id 1, the reverse of setPageParameterFromCombo.
    if (combo != nullptr)
        combo->setSelectedId (core.getParameterCurrentIndex (slot, name) + 1, juce::dontSendNotification);
}

void CoreEditor::setSyncButtonFromParameter (juce::Button* button, int slot, const juce::String& name)
{
    if (button != nullptr)
        button->setToggleState (core.isParameterSynced (slot, name), juce::dontSendNotification);
}

void CoreEditor::setButtonFromParameter (juce::Button* button, int slot, const juce::String& name)
{
    if (button != nullptr)
        button->setToggleState (core.getParameterBoolValue (slot, name), juce::dontSendNotification);
}

void CoreEditor::updateParameterWidgets (int slot, const juce::String& name)
{
    if (slot == slotMaster)
    {
        // Level displays show the number without its unit, unlike the page displays, which ask for
        // it.
        for (const auto& level : WidgetNames::levelWidgets)
        {
            if (name == level.parameter)
            {
                setSliderFromParameter (getSlider (level.slider), slot, name);
                setDisplayText (getLabel (level.display), slot, name, false);
            }
        }

        for (const auto& pan : WidgetNames::panWidgets)
            if (name == pan.parameter)
                setSliderFromParameter (getSlider (pan.slider), slot, name);
    }
    else if ((slot == slotEq && name == "eq") || (slot == slotGate && name == "power"))
    {
        // These two switches sit on the tabs and not on a page, so they are caught before the page
        // branch builds a path for them.
        setButtonFromParameter (getButton (WidgetNames::composite (Kind::paramTabEnableButton, slot == slotEq ? eqTab : gateTab)), slot, name);
    }
    else if (isEffectSlot (slot))
    {
        // Only reverb slots are divided into groups. The equaliser and the gate have one page
        // each, whose path is built from an empty group name.
        const auto group = isReverbSlot (slot) ? core.getParameterGroup (slot, name) : juce::String();
        const auto pagePath = parameterComponentPath (slot, group);

        if (isSpacesSlot (slot) && group == "time")
        {
            // The component is the page itself. Whichever parameter changed, all four levels and
            // three crossovers are set again from the core, so its bands are never a mixture of
            // old and new values.
            if (auto* band = getComponentAs<BandComponent> (pagePath))
            {
                for (int i = 0; i < 4; ++i)
                    band->setBandLevel (i, core.getParameterNormalValue (slot, bandLevelParameters[i]), false);

                for (int i = 0; i < 3; ++i)
                    band->setCrossover (i, core.getParameterUserValue (slot, crossoverParameters[i]), false);
            }
        }
        else if (slot == slotSourceReverb && group == "early" && name != "ely_src1lev" && name != "ely_src2lev")
        {
            // Distance and angle share one position display. The two source levels are excluded
            // above because they have knobs of their own on the same page and go through the plain
            // branch; other parameters of this group change nothing here.
            if (auto* position = getComponentAs<SourcePositionComponent> (WidgetNames::pathBelow (pagePath, WidgetNames::sourcePosition)))
            {
                if (name == "ely_dist1" || name == "ely_dist2")
                    position->setSourceDistanceStep (name == "ely_dist2" ? 1 : 0, juce::roundToInt (core.getParameterUserValue (slot, name)));
                else if (name == "ely_radial1" || name == "ely_radial2")
                    position->setSourceAngle (name == "ely_radial2" ? 1 : 0, core.getParameterNormalValue (slot, name) * 2.0f - 1.0f);
            }
        }
        else
        {
            // A syncable parameter uses the same knob and display as a continuous one; its sync
            // button is set separately by updateSyncState. Types not named here have no widget to
            // set.
            const auto type = core.getParameterType (slot, name);

            if (type == kelvjuce::ParameterType::continuous || type == kelvjuce::ParameterType::syncable)
            {
                setSliderFromParameter (getSlider (WidgetNames::pathBelow (pagePath, WidgetNames::composite (Kind::paramSlider, name))), slot, name);
                setDisplayText (getLabel (WidgetNames::pathBelow (pagePath, WidgetNames::composite (Kind::paramDisplay, name))), slot, name, true);
            }
            else if (type == kelvjuce::ParameterType::discrete)
            {
                setComboFromParameter (getComboBox (WidgetNames::pathBelow (pagePath, WidgetNames::composite (Kind::paramCombo, name))), slot, name);
            }
        }
    }

    // This runs for every slot, since a smart fader linked to the parameter has to follow it. The
    // last argument is false for a change of value and true when updateSyncState reports a change
    // of sync.
    updateSmartFadersLinkedTo (slot, name, false);
}

void CoreEditor::updateSyncState (int slot, const juce::String& name)
{
    const auto group = isReverbSlot (slot) ? core.getParameterGroup (slot, name) : juce::String();
    const auto pagePath = parameterComponentPath (slot, group);

    setSyncButtonFromParameter (getButton (WidgetNames::pathBelow (pagePath, WidgetNames::composite (Kind::paramSyncButton, name))), slot, name);

    // The default's normal position is read again with each sync update, so that resetting the
    // knob goes to the default as the core now gives it.
    if (auto* knob = getProSlider (WidgetNames::pathBelow (pagePath, WidgetNames::composite (Kind::paramSlider, name))))
        knob->setResetValue ((double) core.getParameterDefaultNormalValue (slot, name));

    updateSmartFadersLinkedTo (slot, name, true);
}

void CoreEditor::updateTabs()
{
    const auto reverb = core.getReverbSlot();
    // As in applyTabRule, the last group gets no tab. A reverb with 4 groups shows tabs 0 to 2 and
    // hides tab 3 with an empty caption.
    const auto namedGroups = core.getNumParameterGroups (reverb) - 1;
    const auto isSource = reverb == slotSourceReverb;

    for (int i = 0; i < numTabs; ++i)
    {
        auto* tab = getButton (WidgetNames::composite (Kind::paramTabButton, i));

        if (tab == nullptr)
            continue;

        bool visible = true;
        juce::String caption;

        if (i < numReverbTabs)
        {
            visible = i < namedGroups;
            caption = visible ? core.getParameterGroupLabel (reverb, i) : juce::String();
        }
        else if (i == eqTab)
        {
            caption = "EQ";
        }
        else
        {
            // What remains is the gate tab, which the source reverb does not offer. Its enable
            // button is a separate component and has to be hidden separately below.
            visible = ! isSource;
            caption = visible ? "Gate" : "";
        }

        tab->setVisible (visible);
        tab->setButtonText (caption);
    }

    if (auto* gateEnable = getButton (WidgetNames::composite (Kind::paramTabEnableButton, gateTab)))
        gateEnable->setVisible (! isSource);

    if (auto* current = getButton (WidgetNames::composite (Kind::paramTabButton, core.getCurrentTab())))
        current->setToggleState (true, juce::dontSendNotification);
}

void CoreEditor::updatePageVisibility()
{
    const auto reverb = core.getReverbSlot();
    const auto tab = core.getCurrentTab();

    for (int slot = firstReverbSlot; slot <= lastReverbSlot; ++slot)
    {
        // The number of pages is held to the number of reverb tabs: 6 groups would give min (5, 4)
        // = 4.
        const auto pages = juce::jmin (core.getNumParameterGroups (slot) - 1, numReverbTabs);

        // All reverbs are walked so that the page of the one just left is hidden too. Groups here
        // stay below 4, so with the equaliser or gate tab selected none matches and every reverb
        // page is hidden.
        for (int group = 0; group < pages; ++group)
            if (auto* page = getComponent (parameterComponentPath (slot, core.getParameterGroupName (slot, group))))
                page->setVisible (slot == reverb && group == tab);
    }

    if (auto* eqPage = getComponent (parameterComponentPath (slotEq, {})))
        eqPage->setVisible (tab == eqTab);

    if (auto* gatePage = getComponent (parameterComponentPath (slotGate, {})))
        gatePage->setVisible (tab == gateTab);
}

void CoreEditor::updateReverbCombo()
{
    if (auto* combo = getComboBox (WidgetNames::algoCombo))
        combo->setSelectedId (core.getReverbSlot() + 1, juce::dontSendNotification);
}

void CoreEditor::updateUndoButtons()
{
    if (auto* undo = getButton (WidgetNames::pathBelow (bottomPanelName, WidgetNames::undoButton)))
        undo->setEnabled (core.canUndo());

    if (auto* redo = getButton (WidgetNames::pathBelow (bottomPanelName, WidgetNames::redoButton)))
        redo->setEnabled (core.canRedo());
}

void CoreEditor::updatePresetDirtyMark()
{
    if (presetIndicator != nullptr)
        presetIndicator->setDirty (core.isModified());
}

void CoreEditor::updatePresetName()
{
    if (presetIndicator != nullptr)
        presetIndicator->setName (core.getPresetName());
}

void CoreEditor::updateSourceLabels()
{
    if (auto* position = getComponentAs<SourcePositionComponent> (WidgetNames::pathBelow (parameterComponentPath (slotSourceReverb, "early"), WidgetNames::sourcePosition)))
    {
        // With one input a single source "S" remains and the second is hidden; otherwise the first
        // is called "L" and both are visible.
        const auto mono = core.getNumInputs() == 1;
        position->setSourceName (0, mono ? "S" : "L");
        position->setSourceVisible (1, ! mono);
    }
}

//==============================================================================
void CoreEditor::timerCallback (int timerId)
{
    if (timerId == meterTimerId)
    {
        // The levels are refreshed first because the pause check reads them back from the meters.
        refreshMeters();
        pauseMetersWhileNoAudioFlows();
    }
}

void CoreEditor::pauseMetersWhileNoAudioFlows()
{
    const auto calls = core.getNumProcessedCalls();
    // An unchanged count means that no audio was processed between the two ticks. The count is
    // stored before the early return, so the next tick compares with this one.
    const auto audioFlowed = calls != processedCallsAtLastTick;
    processedCallsAtLastTick = calls;

    // While a bar is still lit the timer keeps running, even without audio, so that the meters do
    // not freeze partway.
    if (audioFlowed || ! areMetersDark())
        return;

    // Without audio the peaks stay silent and dark meters stay as they are: nothing to
    // refresh until audio flows again (a device opened).
    core.callAfterNextProcessCall ([this] { resumeMeters(); });

    // Audio that came meanwhile may have missed the request: the meters go on.
    if (core.getNumProcessedCalls() != calls)
    {
        // The order closes the gap: a process call before the request shows up as a changed count,
        // and one after it triggers the request. If the count moved from 100 to 101 meanwhile, the
        // timer stays on and the pending request is withdrawn.
        core.cancelCallAfterNextProcessCall();
        return;
    }

    stopTimer (meterTimerId);
}

void CoreEditor::resumeMeters()
{
    // Starting a running JUCE timer again would restart its countdown, so one that is already
    // going is left alone.
    if (! isTimerRunning (meterTimerId))
        startTimer (meterTimerId, meterIntervalMs);
}

bool CoreEditor::areMetersDark() const
{
    // A meter that does not exist counts as dark, and a single bar above zero is enough to keep
    // the timer going.
    for (const auto* meter : { inMeter, outMeter })
        if (meter != nullptr)
            for (int bar = 0; bar < meter->getNumBars(); ++bar)
                if (meter->getLevel (bar) > 0.0f)
                    return false;

    return true;
}

void CoreEditor::refreshMeters()
{
    float inLeft = 0.0f, inRight = 0.0f, outLeft = 0.0f, outRight = 0.0f;
    core.getMeterLevels (inLeft, inRight, outLeft, outRight);

    // The core reports decibels, and meterLevelFromDecibels turns them into the bar levels that
    // areMetersDark compares with zero.
    if (inMeter != nullptr)
        inMeter->setLevels (meterLevelFromDecibels (inLeft), meterLevelFromDecibels (inRight));

    if (outMeter != nullptr)
        outMeter->setLevels (meterLevelFromDecibels (outLeft), meterLevelFromDecibels (outRight));
}
