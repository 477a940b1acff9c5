#include "ui/CoreEditor.h"

#include "core/Core.h"
#include "core/PreferencesManager.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "kelvjuce/ProAudioProcessor.h"
#include "kelvjuce/TokenList.h"
#include "kelvjuce/gui/BarMeter.h"
#include "kelvjuce/gui/DrawableSprite.h"
#include "kelvjuce/gui/ProSlider.h"
#include "ui/CoreEditorLayout.h"
#include "ui/PresetIndicatorComponent.h"

#include <cmath>

// How the panel's widgets edit the model, and how the model's messages set them again.

using namespace CoreEditorLayout;

namespace
{
    // Host parameters: 0 dry, 1 wet, 2 + n smart fader n.
    constexpr int dryHostParameter = 0;
    constexpr int wetHostParameter = 1;
    constexpr int firstFaderHostParameter = 2;

    const char* const bandLevelParameters[] = { "lo_decay", "lo_mid_decay", "hi_mid_decay", "hi_decay" };
    const char* const crossoverParameters[] = { "lo_xover", "mid_xover", "hi_xover" };

    juce::String kindOf (const juce::String& widgetName)
    {
        return kelvjuce::TokenList (widgetName).get (0);
    }

    juce::String fieldOf (const juce::String& text, int index)
    {
        return kelvjuce::TokenList (text).get (index);
    }

    bool isSpacesSlot (int slot) noexcept       { return slot == slotSpacesSmall || slot == slotSpacesLarge; }
}

//==============================================================================
float CoreEditor::parseTypedValue (const juce::String& text, const juce::String& unit)
{
    auto kept = text;

    if (unit.isNotEmpty())
    {
        const auto unitStart = text.lastIndexOfIgnoreCase (unit);

        if (unitStart >= 0)
            kept = text.substring (0, unitStart);
    }

    kept = kept.trim();

    if (unit == "dB" && kept.startsWithIgnoreCase ("-oo"))
        return -1000.0f;

    double multiplier = 1.0;

    if (kept.endsWithChar ('m'))
        multiplier = 0.001;
    else if (kept.endsWithChar ('k') || kept.endsWithChar ('K'))
        multiplier = 1000.0;

    return (float) (kept.getDoubleValue() * multiplier);
}

//==============================================================================
juce::AudioProcessor* CoreEditor::getProcessor() const
{
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return &editor->processor;

    return nullptr;
}

void CoreEditor::setHostParameter (int index, float value)
{
    if (auto* processor = dynamic_cast<kelvjuce::ProAudioProcessor*> (getProcessor()))
        processor->setParameterNotifyingHost (index, value);
}

void CoreEditor::beginGesture (int index)
{
    if (auto* processor = getProcessor())
        if (auto* parameter = processor->getParameters()[index])
        {
            parameter->beginChangeGesture();
            heldGestures.add (index);
        }
}

void CoreEditor::endGesture (int index)
{
    if (! heldGestures.contains (index))
        return;

    heldGestures.removeFirstMatchingValue (index);

    if (auto* processor = getProcessor())
        if (auto* parameter = processor->getParameters()[index])
            parameter->endChangeGesture();
}

int CoreEditor::getGestureIndex (const juce::Slider& slider) const
{
    const auto& name = slider.getName();

    if (name == "dryLevelSlider")
        return dryHostParameter;

    if (name == "wetLevelSlider")
        return wetHostParameter;

    if (kindOf (name) == "smartSlider")
        return firstFaderHostParameter + fieldOf (name, 1).getIntValue();

    return -1;
}

juce::String CoreEditor::getMasterParameterName (const juce::String& widgetName)
{
    static const std::pair<const char*, const char*> names[] = {
        { "inLevelSlider", "in_level" }, { "inLevelDisplay", "in_level" }, { "inLevelEditor", "in_level" },
        { "dryLevelSlider", "dry_level" }, { "dryLevelDisplay", "dry_level" }, { "dryLevelEditor", "dry_level" },
        { "wetLevelSlider", "wet_level" }, { "wetLevelDisplay", "wet_level" }, { "wetLevelEditor", "wet_level" },
        { "dryLPanSlider", "dry_L_pan" }, { "dryRPanSlider", "dry_R_pan" },
        { "wetLPanSlider", "wet_L_pan" }, { "wetRPanSlider", "wet_R_pan" },
    };

    for (const auto& [widget, parameter] : names)
        if (widgetName == widget)
            return parameter;

    return {};
}

int CoreEditor::getPageSlot (const juce::Component& widget) const
{
    if (auto* page = widget.getParentComponent())
        if (kindOf (page->getName()) == "pp")
            return fieldOf (page->getName(), 1).getIntValue();

    return -1;
}

//==============================================================================
void CoreEditor::sliderValueChanged (juce::Slider* slider)
{
    const auto& name = slider->getName();
    const auto kind = kindOf (name);
    const auto value = (float) slider->getValue();

    if (kind == "paramSlider")
        core.performSetParameterNormalValue (getPageSlot (*slider), fieldOf (name, 1), value);
    else if (name == "dryLevelSlider")
        setHostParameter (dryHostParameter, value);
    else if (name == "wetLevelSlider")
        setHostParameter (wetHostParameter, value);
    else if (kind == "smartSlider" || kind == "smartDisplaySlider")
        setHostParameter (firstFaderHostParameter + fieldOf (name, 1).getIntValue(), value);
    else if (const auto parameter = getMasterParameterName (name); parameter.isNotEmpty())
        core.performSetParameterNormalValue (slotMaster, parameter, value);
}

void CoreEditor::sliderDragStarted (juce::Slider* slider)
{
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

    const auto& name = comboBox->getName();
    const auto selected = comboBox->getSelectedId() - 1;

    if (name == "algoCombo")
    {
        if (core.performSetReverbSlot (selected))
            applyTabRule (selected);
    }
    else if (kindOf (name) == "paramCombo")
    {
        core.performSetParameterUserValue (getPageSlot (*comboBox), fieldOf (name, 1), (float) selected);
    }
}

void CoreEditor::applyTabRule (int newReverbSlot)
{
    const auto namedGroups = core.getNumParameterGroups (newReverbSlot) - 1;
    const auto tab = core.getCurrentTab();
    const auto keep = tab < namedGroups || tab == eqTab || (tab == gateTab && newReverbSlot != slotSourceReverb);

    // The correction belongs to the reverb change: one undo step restores both.
    if (! keep)
        core.performSetCurrentTab (0, true);
}

void CoreEditor::buttonClicked (juce::Button* button)
{
    if (isShowing())
        grabKeyboardFocus();

    const auto& name = button->getName();
    const auto kind = kindOf (name);
    const auto on = button->getToggleState();

    if (kind == "paramTabButton")
    {
        core.performSetCurrentTab (fieldOf (name, 1).getIntValue());
    }
    else if (kind == "paramTabEnableButton")
    {
        if (fieldOf (name, 1).getIntValue() == eqTab)
            core.performSetParameterBoolValue (slotEq, "eq", on);
        else
            core.performSetParameterBoolValue (slotGate, "power", on);
    }
    else if (kind == "paramSyncButton")
    {
        core.performSetParameterSynced (getPageSlot (*button), fieldOf (name, 1), on);
    }
    else if (kind == "decParamButton" || kind == "incParamButton")
    {
        const auto slot = getPageSlot (*button);
        const auto parameter = fieldOf (name, 1);
        const auto step = kind == "incParamButton" ? 1 : -1;
        const auto position = juce::jlimit (0, juce::jmax (0, core.getParameterNumPositions (slot, parameter) - 1),
                                            core.getParameterCurrentIndex (slot, parameter) + step);
        core.performSetParameterUserValue (slot, parameter, (float) position);
    }
    else if (name == "undoButton")
    {
        core.undo();
    }
    else if (name == "redoButton")
    {
        core.redo();
    }
    else if (kind == "smartSyncButton")
    {
        const auto target = getSmartFaderTarget (fieldOf (name, 1).getIntValue());

        if (target.isValid())
            core.performSetParameterSynced (target.slot, target.name, on);
    }
    else
    {
        handlePreferenceButton (name, *button);
    }
}

//==============================================================================
void CoreEditor::bandLevelChanged (BandComponent* component, int bandIndex, float newValue)
{
    if (kindOf (component->getName()) == "pp" && juce::isPositiveAndBelow (bandIndex, 4))
        core.performSetParameterNormalValue (fieldOf (component->getName(), 1).getIntValue(), bandLevelParameters[bandIndex], newValue);
}

void CoreEditor::crossoverChanged (BandComponent* component, int crossoverIndex, float newValue)
{
    if (kindOf (component->getName()) == "pp" && juce::isPositiveAndBelow (crossoverIndex, 3))
        core.performSetParameterUserValue (fieldOf (component->getName(), 1).getIntValue(), crossoverParameters[crossoverIndex], newValue);
}

void CoreEditor::sourcePositionChanged (SourcePositionComponent*, int sourceIndex, int distanceStep, float angle)
{
    const auto second = sourceIndex == 1;
    core.performSetParameterUserValue (slotSourceReverb, second ? "ely_dist2" : "ely_dist1", (float) distanceStep);
    core.performSetParameterNormalValue (slotSourceReverb, second ? "ely_radial2" : "ely_radial1", (angle + 1.0f) * 0.5f);
}

//==============================================================================
CoreEditor::Target CoreEditor::getEditorTarget (const juce::String& editorName) const
{
    const auto kind = kindOf (editorName);

    if (kind == "smartEditor")
        return getSmartFaderTarget (fieldOf (editorName, 1).getIntValue());

    if (const auto parameter = getMasterParameterName (editorName); parameter.isNotEmpty())
        return { slotMaster, parameter };

    return {};
}

void CoreEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;

    if (source == nullptr || source == this)
        return;

    const auto& name = source->getName();
    const auto kind = kindOf (name);

    if (kind == "paramDisplay")
    {
        const auto slot = getPageSlot (*source);
        const auto parameter = fieldOf (name, 1);
        const auto pagePath = source->getParentComponent()->getName();
        openValueEditor ({ slot, parameter }, getTextEditor (pagePath + "/paramEditor;" + parameter), dynamic_cast<juce::Label*> (source));
    }
    else if (kind == "smartDisplaySlider")
    {
        const auto fader = fieldOf (name, 1);
        openValueEditor (getSmartFaderTarget (fader.getIntValue()), getTextEditor ("smartEditor;" + fader),
                         getLabel ("smartDisplay;" + fader));
    }
    else if (name == "inLevelDisplay" || name == "dryLevelDisplay" || name == "wetLevelDisplay")
    {
        const auto prefix = name.upToFirstOccurrenceOf ("LevelDisplay", false, false);
        openValueEditor ({ slotMaster, getMasterParameterName (name) }, getTextEditor (prefix + "LevelEditor"),
                         dynamic_cast<juce::Label*> (source));
    }
}

void CoreEditor::openValueEditor (const Target& target, juce::TextEditor* editor, const juce::Label* source)
{
    if (! target.isValid() || editor == nullptr || source == nullptr)
        return;

    if (core.getParameterType (target.slot, target.name) == syncableType && core.isParameterSynced (target.slot, target.name))
        return;

    const auto text = source->getText();
    editor->setText (text, false);
    editor->setVisible (true);

    if (editor->isShowing())
        editor->grabKeyboardFocus();

    const auto blank = text.indexOfChar (' ');
    editor->setHighlightedRegion ({ 0, blank >= 0 ? blank : text.length() });
}

void CoreEditor::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    const auto& name = editor.getName();
    const auto kind = kindOf (name);
    Target target;

    if (kind == "paramEditor")
        target = { getPageSlot (editor), fieldOf (name, 1) };
    else if (kind == "smartEditor" || kind == "inLevelEditor" || kind == "dryLevelEditor" || kind == "wetLevelEditor")
        target = getEditorTarget (name);
    else
        return;

    editor.setVisible (false);

    if (! target.isValid())
        return;

    // A number too large for the value type ("1e999") is no value.
    const auto value = parseTypedValue (editor.getText(), core.getParameterUnit (target.slot, target.name));

    if (std::isfinite (value))
        core.performSetParameterUserValue (target.slot, target.name, value);
}

void CoreEditor::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    editor.setVisible (false);
}

void CoreEditor::textEditorFocusLost (juce::TextEditor& editor)
{
    editor.setVisible (false);
}

//==============================================================================
void CoreEditor::actionListenerCallback (const juce::String& message)
{
    const kelvjuce::TokenList fields (message);
    const auto& code = fields.get (0);

    if (code == MessageCodes::editorRefresh || code == MessageCodes::presetLoaded)
    {
        refreshAll();
    }
    else if (code == MessageCodes::reverbChanged)
    {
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

        if (code == MessageCodes::syncChanged)
            updateSyncState (slot, name);

        updateParameterWidgets (slot, name);
        updateUndoButtons();
        updatePresetDirtyMark();
    }
    else if (code == MessageCodes::smartFaderChanged)
    {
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
    for (int slot = 0; slot < numEffectSlots; ++slot)
    {
        for (int i = 0; i < core.getNumParameters (slot); ++i)
        {
            const auto name = core.getParameterName (slot, i);

            if (core.isParameterConstant (slot, name))
                continue;

            updateParameterWidgets (slot, name);

            if (core.getParameterType (slot, name) == syncableType)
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
        for (auto prefix : { "in", "dry", "wet" })
        {
            if (name == juce::String (prefix) + "_level")
            {
                setSliderFromParameter (getSlider (juce::String (prefix) + "LevelSlider"), slot, name);
                setDisplayText (getLabel (juce::String (prefix) + "LevelDisplay"), slot, name, false);
            }
        }

        for (auto pan : { "dryLPanSlider", "dryRPanSlider", "wetLPanSlider", "wetRPanSlider" })
            if (getMasterParameterName (pan) == name)
                setSliderFromParameter (getSlider (pan), slot, name);
    }
    else if ((slot == slotEq && name == "eq") || (slot == slotGate && name == "power"))
    {
        setButtonFromParameter (getButton ("paramTabEnableButton;" + juce::String (slot == slotEq ? eqTab : gateTab)), slot, name);
    }
    else if (isEffectSlot (slot))
    {
        const auto group = isReverbSlot (slot) ? core.getParameterGroup (slot, name) : juce::String();
        const auto pagePath = parameterComponentPath (slot, group);

        if (isSpacesSlot (slot) && group == "time")
        {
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
            if (auto* position = getComponentAs<SourcePositionComponent> (pagePath + "/sourcePosition"))
            {
                if (name == "ely_dist1" || name == "ely_dist2")
                    position->setSourceDistanceStep (name == "ely_dist2" ? 1 : 0, juce::roundToInt (core.getParameterUserValue (slot, name)));
                else if (name == "ely_radial1" || name == "ely_radial2")
                    position->setSourceAngle (name == "ely_radial2" ? 1 : 0, core.getParameterNormalValue (slot, name) * 2.0f - 1.0f);
            }
        }
        else
        {
            const auto type = core.getParameterType (slot, name);

            if (type == continuousType || type == syncableType)
            {
                setSliderFromParameter (getSlider (pagePath + "/paramSlider;" + name), slot, name);
                setDisplayText (getLabel (pagePath + "/paramDisplay;" + name), slot, name, true);
            }
            else if (type == discreteType)
            {
                setComboFromParameter (getComboBox (pagePath + "/paramCombo;" + name), slot, name);
            }
        }
    }

    updateSmartFadersLinkedTo (slot, name, false);
}

void CoreEditor::updateSyncState (int slot, const juce::String& name)
{
    const auto group = isReverbSlot (slot) ? core.getParameterGroup (slot, name) : juce::String();
    const auto pagePath = parameterComponentPath (slot, group);

    setSyncButtonFromParameter (getButton (pagePath + "/paramSyncButton;" + name), slot, name);

    if (auto* knob = getProSlider (pagePath + "/paramSlider;" + name))
        knob->setResetValue ((double) core.getParameterDefaultNormalValue (slot, name));

    updateSmartFadersLinkedTo (slot, name, true);
}

void CoreEditor::updateTabs()
{
    const auto reverb = core.getReverbSlot();
    const auto namedGroups = core.getNumParameterGroups (reverb) - 1;
    const auto isSource = reverb == slotSourceReverb;

    for (int i = 0; i < numTabs; ++i)
    {
        auto* tab = getButton ("paramTabButton;" + juce::String (i));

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
            visible = ! isSource;
            caption = visible ? "Gate" : "";
        }

        tab->setVisible (visible);
        tab->setButtonText (caption);
    }

    if (auto* gateEnable = getButton ("paramTabEnableButton;" + juce::String (gateTab)))
        gateEnable->setVisible (! isSource);

    if (auto* current = getButton ("paramTabButton;" + juce::String (core.getCurrentTab())))
        current->setToggleState (true, juce::dontSendNotification);
}

void CoreEditor::updatePageVisibility()
{
    const auto reverb = core.getReverbSlot();
    const auto tab = core.getCurrentTab();

    for (int slot = firstReverbSlot; slot <= lastReverbSlot; ++slot)
    {
        const auto pages = juce::jmin (core.getNumParameterGroups (slot) - 1, numReverbTabs);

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
    if (auto* combo = getComboBox ("algoCombo"))
        combo->setSelectedId (core.getReverbSlot() + 1, juce::dontSendNotification);
}

void CoreEditor::updateUndoButtons()
{
    if (auto* undo = getButton ("bottomPanel/undoButton"))
        undo->setEnabled (core.canUndo());

    if (auto* redo = getButton ("bottomPanel/redoButton"))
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
    if (auto* position = getComponentAs<SourcePositionComponent> (parameterComponentPath (slotSourceReverb, "early") + "/sourcePosition"))
    {
        const auto mono = core.getNumInputs() == 1;
        position->setSourceName (0, mono ? "S" : "L");
        position->setSourceVisible (1, ! mono);
    }
}

//==============================================================================
void CoreEditor::timerCallback (int timerId)
{
    if (timerId == meterTimerId)
        refreshMeters();
}

void CoreEditor::refreshMeters()
{
    float inLeft = 0.0f, inRight = 0.0f, outLeft = 0.0f, outRight = 0.0f;
    core.getMeterLevels (inLeft, inRight, outLeft, outRight);

    if (inMeter != nullptr)
        inMeter->setLevels (meterLevelFromDecibels (inLeft), meterLevelFromDecibels (inRight));

    if (outMeter != nullptr)
        outMeter->setLevels (meterLevelFromDecibels (outLeft), meterLevelFromDecibels (outRight));
}
