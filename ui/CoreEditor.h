#pragma once

#include "kelvjuce/gui/ComponentContainer.h"
#include "ui/BandComponent.h"
#include "ui/DocumentOpener.h"
#include "ui/SourcePositionComponent.h"
#include "ui/WidgetNames.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class Core;
class PresetIndicatorComponent;
class PreferencesManager;

namespace kelvjuce
{
    class BarMeter;
    class DrawableSprite;
    class ProSlider;
}

namespace CoreEditorLayout
{
    struct LevelGroupBounds;
}

/** The path of an effect's parameter page: "pp;3;general", or "pp;2;" for an unnamed group. */
juce::String parameterComponentPath (int effectSlot, const juce::String& groupName);

/** The meter level 0..1.2 of a peak level in dB: piecewise linear through (-96, 0),
    (-60, 0.2), (-36, 0.4), (-18, 0.6), (-6, 0.8), (0, 1), the last piece going on above 0 dB. */
float meterLevelFromDecibels (float decibels) noexcept;

/**
    The reverb panel: the 667-pixel-wide right part of the editor. It holds the algorithm
    selector, six tabs with the parameter pages of every effect (generated from the
    catalogue, all built at once and shown or hidden), the IN, DRY and WET level sliders
    with the four pans and their value displays, two meters, six smart faders (a knob in
    the main area and a fader in the drawer, each linked to any parameter by dragging the
    parameter's control onto it with the right button), the drawer with the hardware
    picture, the preferences panel and the bottom bar.

    Widgets are found by their paths ("algoCombo", "pp;3;general/paramSlider;time",
    "bottomPanel/undoButton"); handlers dispatch on the sender's name. Every edit goes to
    the Core (or, for DRY, WET and the faders, to the processor's host parameters) and the
    widgets are set again, without notification, when the model's message arrives.
    The drawer is open while the panel is taller than 625 pixels. Message thread only.
*/
class CoreEditor : public kelvjuce::ComponentContainer,
                   public juce::Slider::Listener,
                   public juce::Button::Listener,
                   public juce::ComboBox::Listener,
                   public juce::ActionListener,
                   public juce::DragAndDropContainer,
                   public juce::DragAndDropTarget,
                   public juce::MultiTimer,
                   public juce::TextEditor::Listener,
                   public BandComponentListener,
                   public SourcePositionComponentListener
{
public:
    static constexpr int panelWidth = 667;

    /** Heights above this one mean the drawer is open. */
    static constexpr int drawerClosedMaximumHeight = 625;

    static constexpr int meterTimerId = 1;
    static constexpr int meterIntervalMs = 50;

    /** Builds every widget, shows the model and starts the meters. The Core must outlive
        the panel; the indicator may be null. */
    CoreEditor (const juce::String& name, Core& core, PresetIndicatorComponent* presetIndicator);
    ~CoreEditor() override;

    bool isDrawerOpen() const noexcept                      { return getHeight() > drawerClosedMaximumHeight; }
    bool arePreferencesShown() const noexcept               { return preferencesShown; }
    int getDropHighlightSlot() const noexcept               { return dropHighlightSlot; }
    bool getDropHighlightCross() const noexcept             { return dropHighlightCross; }

    /** The user value of typed text for a parameter of that unit (kelvjuce::parseParameterText):
        a typed unit or multiplier ("10ms", "2k") counts; "-oo" means -1000 for "dB"; text
        without a number, or with a unit or multiplier that is not known, gives no value. */
    static std::optional<float> parseTypedValue (const juce::String& text, const juce::String& unit);

    /** The file the manual button opens: "SORVANE 2 Manual.pdf" of the install data folder. */
    static juce::File getManualFile();

    /** Says in a notice that the manual could not be opened and why, with its full path
        to copy, so that it can be opened by hand. */
    static void reportManualNotOpened (const DocumentOpener::Failure& failure);

    //==============================================================================
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback (int timerId) override;

    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void bandLevelChanged (BandComponent* component, int bandIndex, float newValue) override;
    void crossoverChanged (BandComponent* component, int crossoverIndex, float newValue) override;
    void sourcePositionChanged (SourcePositionComponent* component, int sourceIndex, int distanceStep, float angle) override;

    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** Reads the four peak meters of the Core and feeds the two meters. */
    void refreshMeters();

    /** True while the meter timer runs: from construction on, except while no audio flows
        and both meters are dark (they would show nothing new); the first processed audio
        starts it again. */
    bool areMetersRunning() const                       { return isTimerRunning (meterTimerId); }

    /** Sets the highlight of a smart fader's areas (-1: none), with or without the unlink cross. */
    void setDropHighlight (int fader, bool cross);

private:
    struct Target
    {
        int slot = -1;
        juce::String name;

        bool isValid() const noexcept       { return slot >= 0 && name.isNotEmpty(); }
    };

    // construction
    void buildRootWidgets();
    void buildLevelGroup (const WidgetNames::LevelWidgets& level, const CoreEditorLayout::LevelGroupBounds& bounds,
                          const WidgetNames::PanWidget* pans);
    void buildPages();
    void buildParameterPage (const juce::String& pagePath, int slot, const juce::StringArray& members);
    int buildParameterCell (int slot, const juce::String& name, const juce::String& pagePath, int cell);
    void addCellBackground (const juce::String& pagePath, int cell, int widthInCells, bool knob);
    void buildPreferencesPanel();
    void buildSmartFaders();
    void buildBottomPanel();
    juce::Label* addLabel (const juce::String& name, juce::Rectangle<int> bounds, float fontHeight,
                           const juce::String& parentPath = {});
    juce::TextEditor* addValueEditor (const juce::String& name, juce::Rectangle<int> bounds, float fontHeight,
                                      const juce::String& parentPath = {});
    kelvjuce::ProSlider* addSlider (const juce::String& name, juce::Rectangle<int> bounds, const juce::String& look,
                                    juce::Slider::SliderStyle style, const juce::String& parentPath = {});
    void setLook (juce::Component& component, const juce::String& look) const;

    // dispatch
    juce::AudioProcessor* getProcessor() const;
    void setHostParameter (int index, float value);
    void beginGesture (int index);
    void endGesture (int index);
    int getGestureIndex (const juce::Slider& slider) const;
    static juce::String getMasterParameterName (const juce::String& widgetName);
    int getPageSlot (const juce::Component& widget) const;
    void applyTabRule (int newReverbSlot);
    Target getEditorTarget (const juce::TextEditor& editor) const;
    void openValueEditor (const Target& target, juce::TextEditor* editor, const juce::Label* source);
    void handlePreferenceButton (const juce::String& name, juce::Button& button);

    // the edits, one per widget kind (the tables in the listener callbacks name them)
    void setPageParameterFromSlider (juce::Slider&);
    void setDryHostParameterFromSlider (juce::Slider&);
    void setWetHostParameterFromSlider (juce::Slider&);
    void setFaderHostParameterFromSlider (juce::Slider&);
    void setReverbFromCombo (juce::ComboBox&);
    void setPageParameterFromCombo (juce::ComboBox&);
    void selectTabFromButton (juce::Button&);
    void setTabEnableFromButton (juce::Button&);
    void setPageSyncFromButton (juce::Button&);
    void stepPageParameterDown (juce::Button&);
    void stepPageParameterUp (juce::Button&);
    void stepPageParameter (juce::Button&, int step);
    void undoFromButton (juce::Button&);
    void redoFromButton (juce::Button&);
    void setFaderSyncFromButton (juce::Button&);

    // refresh
    void refreshAll();
    void updateParameterWidgets (int slot, const juce::String& name);
    void updateSyncState (int slot, const juce::String& name);
    void updateTabs();
    void updatePageVisibility();
    void updateReverbCombo();
    void updateUndoButtons();
    void updatePresetDirtyMark();
    void updatePresetName();
    void updateSourceLabels();
    void updateDrawer();
    void updatePreferenceButtons();
    void updateTooltipsButton();
    void showPreferences();
    void setSliderFromParameter (juce::Slider* slider, int slot, const juce::String& name);
    void setDisplayText (juce::Label* label, int slot, const juce::String& name, bool withUnit);
    void setComboFromParameter (juce::ComboBox* combo, int slot, const juce::String& name);
    void setSyncButtonFromParameter (juce::Button* button, int slot, const juce::String& name);
    void setButtonFromParameter (juce::Button* button, int slot, const juce::String& name);

    // smart faders
    Target getSmartFaderTarget (int fader) const;
    void updateSmartFaders();
    void updateSmartFader (int fader);
    void updateSmartFaderValue (int fader);
    void updateSmartFaderSync (int fader);
    void updateSmartFadersLinkedTo (int slot, const juce::String& name, bool syncToo);
    static int getSmartWidgetFader (const juce::Component* component);
    juce::Component* findDropComponent (juce::Point<int> position);

    PreferencesManager* getPreferences() const;

    Core& core;
    PresetIndicatorComponent* presetIndicator;
    /** After a meter tick: stops the meters while no audio flowed since the last tick and
        both are dark, until the Core processes audio again. */
    void pauseMetersWhileNoAudioFlows();
    void resumeMeters();
    bool areMetersDark() const;

    kelvjuce::BarMeter* inMeter = nullptr;
    kelvjuce::BarMeter* outMeter = nullptr;
    juce::uint32 processedCallsAtLastTick = 0;
    int dropHighlightSlot = -1;
    bool dropHighlightCross = false;
    bool preferencesShown = false;
    juce::Array<int> heldGestures;
    DocumentOpener manualOpener { &CoreEditor::reportManualNotOpened };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoreEditor)
};
