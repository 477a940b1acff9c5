/*
 * Creates the panel's widgets, gives them names, bounds, looks and tooltips, and hands them to the
 * container, with a path naming the parent where they sit inside a page or panel. The constructor
 * builds everything first, then registers with the core and the preferences, refreshes itself and
 * starts the meter timer; the destructor undoes the registrations. Small add functions hold the
 * set-up that widgets of a kind share, and the build functions adjust it. Names composed of a kind
 * and an index or parameter tie a widget to what it controls.
 */
#include "ui/CoreEditor.h"

#include "core/Core.h"
#include "core/PreferencesManager.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "kelvjuce/gui/BarMeter.h"
#include "kelvjuce/gui/DrawableSprite.h"
#include "kelvjuce/gui/GuiHelpers.h"
#include "kelvjuce/gui/ProSlider.h"
#include "ui/CoreEditorLayout.h"
#include "ui/ProductFonts.h"

// Construction and layout of the panel. What the widgets do is in CoreEditorEdits.cpp,
// the smart faders, drawer and preferences in CoreEditorSmartFaders.cpp.

using namespace CoreEditorLayout;

namespace
{
    const juce::Colour displayRed (0xffff3333);
    const juce::Colour grey (0xff999999);

    // addSlider() gives this modifier to the sliders it makes; the alt modifier below is set on
    // the pans alone.
    constexpr int resetModifierCtrl = juce::ModifierKeys::ctrlModifier;
    constexpr int snapBypassModifierAlt = juce::ModifierKeys::altModifier;

    // The level sliders move in 520 steps over 520 pixels.
    const double levelSliderInterval = (double) (1.0f / 520.0f);
    constexpr int levelDragPixels = 520;
    constexpr int panDragPixels = 170;

    // Pans snap to the centre within about 8 % of it.
    const double panSnapLow = (double) 0.42f;
    const double panSnapHigh = (double) 0.58f;

    // Meter bars: 31 segments of 6 pixels from the bottom, the overload lamp at the top.
    constexpr int meterSegments = 31;
    constexpr float meterDecayPerSecond = 0.67f;

    // Can return null, for want of the shared resources or because the lookup gave null. Test the
    // result before using the image.
    juce::Image* findImage (const juce::String& key)
    {
        auto* shared = SharedRes::getInstance();
        return shared != nullptr ? shared->getImage (key) : nullptr;
    }

    // The result is never null: with no image found the drawable stays empty, so callers may pass
    // it on without a check.
    std::unique_ptr<juce::Drawable> imageDrawable (const juce::String& key)
    {
        auto drawable = std::make_unique<juce::DrawableImage>();

        if (auto* image = findImage (key))
            drawable->setImage (*image);

        return drawable;
    }

    // Goes down through the whole tree of children. The parent it is first called with keeps its
    // own setting.
    void clearLookAndFeels (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            child->setLookAndFeel (nullptr);
            clearLookAndFeels (*child);
        }
    }

    // Makes one frame for each image key, in the order of the keys. The caller gets a raw pointer
    // and has to pass it to addComponent().
    kelvjuce::DrawableSprite* makeImageSprite (const juce::String& name, const juce::StringArray& frameImages)
    {
        auto* sprite = new kelvjuce::DrawableSprite (name, frameImages.size());

        for (int i = 0; i < frameImages.size(); ++i)
        {
            // This drawable is destroyed at the end of each pass, so the frame cannot rely on the
            // pointer afterwards.
            const auto drawable = imageDrawable (frameImages[i]);
            sprite->setFrame (i, drawable.get(), 0.0f, 0.0f);
        }

        return sprite;
    }
}

// Serves both as the name of a page and as the parent path for what is put on it, so both sides
// must build it here. EQ and gate pass an empty group name, and their path ends in the semicolon.
juce::String parameterComponentPath (int effectSlot, const juce::String& groupName)
{
    return WidgetNames::composite (WidgetNames::Kind::page, effectSlot) + ";" + groupName;
}

// Joins the points with straight lines, which gives the loud end more of the scale: 36 dB fill the
// lowest fifth, 6 dB the highest. For -48 dB the piece from -60 to -36 gives 0.2 + 12 * 0.2 / 24 =
// 0.3. Above 0 dB the last line continues, so +6 dB gives 1.2; the result is not capped at 1.
float meterLevelFromDecibels (float decibels) noexcept
{
    static constexpr float points[][2] = { { -96.0f, 0.0f }, { -60.0f, 0.2f }, { -36.0f, 0.4f },
                                           { -18.0f, 0.6f }, { -6.0f, 0.8f }, { 0.0f, 1.0f } };
    constexpr int numPoints = (int) (sizeof (points) / sizeof (points[0]));

    // Written as a negation so that NaN, for which any comparison is false, also gives 0, as do
    // minus infinity and -96 itself.
    if (! (decibels > points[0][0]))
        return 0.0f;

    // Each piece holds the values above its left point up to its right one; the last goes on.
    int piece = 0;

    // Stops at numPoints - 2, the last index that still has a right-hand point, so piece + 1 stays
    // inside the table.
    while (piece < numPoints - 2 && decibels > points[piece + 1][0])
        ++piece;

    const auto* a = points[piece];
    const auto* b = points[piece + 1];
    return a[1] + (decibels - a[0]) * (b[1] - a[1]) / (b[0] - a[0]);
}

//==============================================================================
CoreEditor::CoreEditor (const juce::String& name, Core& coreToUse, PresetIndicatorComponent* indicator)
    : kelvjuce::ComponentContainer (name),
      core (coreToUse),
      presetIndicator (indicator)
{
    // The widgets come before the registrations and the timer, so no callback from those can find
    // a half-built panel.
    buildRootWidgets();

    setWantsKeyboardFocus (true);
    core.addActionListener (this);
    // Calls the handler directly instead of sending a message, so the refresh is done before the
    // constructor goes on.
    actionListenerCallback (MessageCodes::editorRefresh);

    if (auto* preferences = getPreferences())
        preferences->addActionListener (this);

    // Starts from the present count, so the first tick is compared with this moment and not with
    // the core's whole life.
    processedCallsAtLastTick = core.getNumProcessedCalls();
    startTimer (meterTimerId, meterIntervalMs);
}

// Closes the sources of callbacks first and touches the widgets last, while they still exist. What
// the constructor starts or registers has to be ended here.
CoreEditor::~CoreEditor()
{
    stopTimer (meterTimerId);
    // A call still waiting in the core would otherwise reach an editor that is gone.
    core.cancelCallAfterNextProcessCall();

    // Looked up afresh and tested, as the preferences may be absent by now.
    if (auto* preferences = getPreferences())
        preferences->removeActionListener (this);

    core.removeActionListener (this);

    // The look-and-feels belong to the shared resources: no widget keeps a pointer to one.
    clearLookAndFeels (*this);
}

PreferencesManager* CoreEditor::getPreferences() const
{
    return SharedRes::findPreferences();
}

juce::File CoreEditor::getManualFile()
{
    auto* shared = SharedRes::getInstance();
    // The folder can be found without a shared instance too, through the static function. The file
    // is not checked for existence here.
    const auto folder = shared != nullptr ? shared->getCommonDataFolder() : SharedRes::findCommonDataFolder();
    return folder.getChildFile (manualFileName);
}

//==============================================================================
void CoreEditor::setLook (juce::Component& component, const juce::String& look) const
{
    // Without shared resources the component keeps the look it has. The component does not own the
    // look, which is why the destructor clears these pointers.
    if (auto* shared = SharedRes::getInstance())
        component.setLookAndFeel (shared->getLookAndFeel (look));
}

// Makes a centred red label that starts empty; callers that need fixed text set it on the returned
// pointer.
juce::Label* CoreEditor::addLabel (const juce::String& labelName, juce::Rectangle<int> bounds, float fontHeight,
                                   const juce::String& parentPath)
{
    auto* label = new juce::Label (labelName, {});
    label->setFont (getProductFont (fontHeight));
    label->setColour (juce::Label::textColourId, displayRed);
    label->setJustificationType (juce::Justification::centred);
    label->setBounds (bounds);
    addComponent (label, true, parentPath);
    return label;
}

juce::TextEditor* CoreEditor::addValueEditor (const juce::String& editorName, juce::Rectangle<int> bounds, float fontHeight,
                                              const juce::String& parentPath)
{
    // Ownership leaves the unique_ptr here because addComponent() takes a raw pointer. From this
    // line until that call nothing else would delete the editor.
    auto* editor = kelvjuce::createTextEditor (editorName).release();
    editor->addListener (this);
    editor->setFont (getProductFont (fontHeight));
    editor->setColour (juce::TextEditor::textColourId, displayRed);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    editor->setColour (juce::CaretComponent::caretColourId, displayRed);
    editor->setColour (juce::TextEditor::outlineColourId, displayRed);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, displayRed);
    editor->setColour (juce::TextEditor::highlightColourId, displayRed);
    editor->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    editor->setJustification (juce::Justification::centred);
    editor->setBounds (bounds);
    addComponent (editor, false, parentPath);
    return editor;
}

// Holds what the sliders have in common. Callers change the range, the drag behaviour or the reset
// value afterwards through the returned pointer, and an empty look name leaves the default look.
kelvjuce::ProSlider* CoreEditor::addSlider (const juce::String& sliderName, juce::Rectangle<int> bounds, const juce::String& look,
                                            juce::Slider::SliderStyle style, const juce::String& parentPath)
{
    auto* slider = new kelvjuce::ProSlider (sliderName);
    slider->setSliderStyle (style);
    // Values are normalised to 0..1, and interval 0 means no steps. The level sliders replace this
    // with a stepped range.
    slider->setRange (0.0, 1.0, 0.0);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider->setResetModifiers (resetModifierCtrl);
    slider->setUnboundedDrag (true);
    slider->setPopupMenuEnabled (false);

    if (look.isNotEmpty())
        setLook (*slider, look);

    // Registered after the settings above, so none of them can trigger the editor's own slider
    // callback.
    slider->addListener (this);
    slider->setBounds (bounds);
    addComponent (slider, true, parentPath);
    return slider;
}

//==============================================================================
void CoreEditor::buildRootWidgets()
{
    // 1. the hardware picture behind everything
    auto* hardware = makeImageSprite (hardwareSpriteName, { "images/hw-closed", "images/hw-open" });
    hardware->setBounds (hardwareSpriteBounds);
    addComponent (hardware, true);

    // 2. meters
    for (auto isInput : { true, false })
    {
        // Input and output meters differ in name, unlit picture and bounds; the bars, the lit
        // picture and the decay are the same. The last statement of the loop picks the member that
        // keeps the pointer.
        auto* meter = new kelvjuce::BarMeter (isInput ? "inMeter" : "outMeter",
                                              findImage (isInput ? "images/vmeter-off-left" : "images/vmeter-off-right"), {},
                                              findImage ("images/vmeter-on"), {});
        meter->addBar ({ leftMeterBarX, meterBarBottom }, { meterSegmentWidth, meterSegmentStep }, { 0, meterSegmentStep },
                       meterSegments, leftOverloadBounds);
        // The width is negative where the left bar's is positive, which mirrors the right bar.
        meter->addBar ({ rightMeterBarX, meterBarBottom }, { -meterSegmentWidth, meterSegmentStep }, { 0, meterSegmentStep },
                       meterSegments, rightOverloadBounds);
        meter->setDecayRate (meterDecayPerSecond);
        meter->setBounds (isInput ? inMeterBounds : outMeterBounds);
        addComponent (meter, true);
        (isInput ? inMeter : outMeter) = meter;
    }

    // 3. algorithm and tabs
    auto* algoCombo = new juce::ComboBox (WidgetNames::algoCombo);
    setLook (*algoCombo, "interface");

    // Item ids are the slot plus 1, because a combo box uses id 0 for no selection. Code that
    // reads the choice has to take the 1 off again.
    for (int slot = firstReverbSlot; slot <= lastReverbSlot; ++slot)
        algoCombo->addItem (reverbSelectorName (slot).toUpperCase(), slot + 1);

    algoCombo->addListener (this);
    algoCombo->setBounds (algoComboBounds);
    addComponent (algoCombo, true);

    for (int i = 0; i < numTabs; ++i)
    {
        auto* tab = new juce::TextButton (WidgetNames::composite (WidgetNames::Kind::paramTabButton, i));
        setLook (*tab, "tab-button");
        // Together with the shared radio group this makes the tabs exclude each other: switching
        // one on switches its siblings off.
        tab->setClickingTogglesState (true);
        tab->setRadioGroupId (1);
        tab->addListener (this);
        tab->setBounds (tabButtonBounds (i));
        addComponent (tab, true);

        // EQ and gate can be switched as a whole. This button takes the place of their "eq" and
        // "power" parameters, which buildPages() leaves off the pages.
        if (i == eqTab || i == gateTab)
        {
            auto* enable = new juce::TextButton (WidgetNames::composite (WidgetNames::Kind::paramTabEnableButton, i));
            setLook (*enable, "tab-enable-button");
            enable->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            enable->setClickingTogglesState (true);
            enable->setTooltip (i == eqTab ? core.getParameterTooltip (slotEq, "eq") : core.getParameterTooltip (slotGate, "power"));
            enable->addListener (this);
            enable->setBounds (tabEnableButtonBounds (i));
            addComponent (enable, true);
        }
    }

    // 4. parameter pages
    buildPages();

    // 5. levels and pans
    buildLevelGroup (WidgetNames::inLevel, inLevelBounds, nullptr);
    // The pan table holds pairs: entries 0 and 1 belong to the dry level, 2 and 3 to the wet
    // level. The input level has no pans and passes null.
    buildLevelGroup (WidgetNames::dryLevel, dryLevelBounds, &WidgetNames::panWidgets[0]);
    buildLevelGroup (WidgetNames::wetLevel, wetLevelBounds, &WidgetNames::panWidgets[2]);

    // 6. preferences, 7. smart faders, 8. drawer and bottom bar
    buildPreferencesPanel();
    buildSmartFaders();

    auto* drawerButton = new juce::TextButton (WidgetNames::drawerButton);
    setLook (*drawerButton, "drawer-button");
    drawerButton->setClickingTogglesState (true);
    drawerButton->setBounds (drawerButtonBounds);
    addComponent (drawerButton, true);

    buildBottomPanel();
}

// Builds the value label, the editor and the slider of one master parameter, then its pans if
// there are some. A pans pointer that is not null must point to two entries in a row, left before
// right.
void CoreEditor::buildLevelGroup (const WidgetNames::LevelWidgets& level, const CoreEditorLayout::LevelGroupBounds& bounds,
                                  const WidgetNames::PanWidget* pans)
{
    const auto tooltip = core.getParameterTooltip (slotMaster, level.parameter);

    auto* display = addLabel (level.display, bounds.display, 14.0f);
    display->setTooltip (tooltip);
    // A label has no click callback of its own to the editor, so its mouse events are listened to
    // directly. The false leaves out events of nested components.
    display->addMouseListener (this, false);

    // The editor gets the same bounds as the label, so the two lie exactly on top of each other.
    addValueEditor (level.editor, bounds.display, 14.0f);

    auto* slider = addSlider (level.slider, bounds.slider, "slider-big", juce::Slider::LinearVertical);
    // A press leaves the value where it is and the drag moves it from there, instead of the level
    // jumping to the pointer.
    slider->setSliderSnapsToMousePosition (false);
    // Replaces the stepless range set by addSlider(), so values fall on multiples of 1/520, about
    // 0.0019.
    slider->setRange (0.0, 1.0, levelSliderInterval);
    slider->setDragSensitivity (levelDragPixels);
    // Taken in normalised form to match the slider's 0..1 range.
    slider->setResetValue ((double) core.getParameterDefaultNormalValue (slotMaster, level.parameter));
    slider->enableDragAndDrop (slider->getName(), nullptr);
    slider->setTooltip (tooltip);

    if (pans == nullptr)
        return;

    // the left pan above the right
    for (int side = 0; side < 2; ++side)
    {
        const auto panParameter = pans[side].parameter;
        auto* pan = addSlider (pans[side].slider, panSliderBounds (bounds.panX, side),
                               "slider-balance", juce::Slider::LinearHorizontal);
        pan->setSliderSnapsToMousePosition (false);
        pan->setDragSensitivity (panDragPixels);
        pan->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        pan->setResetValue ((double) core.getParameterDefaultNormalValue (slotMaster, panParameter));
        // A pan of 0.45 lies between the two limits and goes to 0.5, while 0.40 lies outside them
        // and stays. Alt is the modifier set to bypass this.
        pan->addSnapRange (0.5, panSnapLow, panSnapHigh);
        pan->setSnapBypassModifiers (snapBypassModifierAlt);
        pan->setTooltip (core.getParameterTooltip (slotMaster, panParameter));
    }
}

//==============================================================================
void CoreEditor::buildPages()
{
    // Makes one page for each parameter group of a reverb. The pages share the same bounds and so
    // lie on top of each other. Two groups get a graphical editor; the rest are grids of cells.
    for (int slot = firstReverbSlot; slot <= lastReverbSlot; ++slot)
    {
        for (int group = 0; group < core.getNumParameterGroups (slot); ++group)
        {
            const auto groupName = core.getParameterGroupName (slot, group);
            const auto pagePath = parameterComponentPath (slot, groupName);

            // For the two Spaces reverbs the decay times are edited in a graph, and that component
            // is the page itself, carrying the page path as its name.
            if ((slot == slotSpacesSmall || slot == slotSpacesLarge) && groupName == "time")
            {
                auto* band = new BandComponent (pagePath, 4);
                band->setBackgroundImage (findImage ("images/bg-graph"), centredNotResized);
                // The ranges are set before the labels and before any level or crossover, since
                // those are measured or clamped against them.
                band->setXRange (20.0f, 20000.0f);
                band->setYRange (0.0f, 1.0f);
                band->setAxisLabels (true, 20.0f, 10.0f, 12.0f, "Hz");
                // The neighbours of 0.5 would be 1.5 and -0.5, both outside the range, so this
                // draws a single middle line. Font height 0 leaves it unlabelled, and its start is
                // also where the bars begin, at the multiplier of 1.
                band->setAxisLabels (false, 0.5f, 1.0f, 0.0f, {});
                band->setValueSuffix (12.0f, 2, "x");
                band->addListener (this);
                band->setBounds (pageBounds);
                addComponent (band, false);
            }
            else if (slot == slotSourceReverb && groupName == "early")
            {
                // A plain page is needed here as a parent, because the position field shares it
                // with two parameter cells.
                auto* page = new juce::Component (pagePath);
                page->setBounds (pageBounds);
                addComponent (page, false);

                auto* position = new SourcePositionComponent (WidgetNames::sourcePosition, 2, 7);
                position->setBackgroundImage (findImage ("images/bg-source"), centredNotResized);
                position->setMargins (5.0f, 5.0f, 10.0f);
                position->setMinDistance (0.5f);
                position->setMaxDistance (1.0f);
                position->setSourceName (0, "L");
                position->setSourceName (1, "R");
                position->setMarkerRadius (7.0f);
                position->addListener (this);
                position->setBounds (sourcePositionBounds);
                addComponent (position, true, pagePath);

                // These two cells have fixed places beside the position field, so they skip the
                // running count and the empty fillers of buildParameterPage().
                buildParameterCell (slot, "ely_src1lev", pagePath, sourceLevelCells[0]);
                buildParameterCell (slot, "ely_src2lev", pagePath, sourceLevelCells[1]);
            }
            else
            {
                buildParameterPage (pagePath, slot, core.getParameterGroupMembers (slot, group));
            }
        }
    }

    // The on switches of EQ and gate are the tab enable buttons.
    for (auto [slot, onSwitch] : { std::pair<int, const char*> { slotEq, "eq" }, { slotGate, "power" } })
    {
        // This is a local copy, so removing the switch does not alter the core's own list. Group 0
        // is the one read here, and it goes on a single page.
        auto members = core.getParameterGroupMembers (slot, 0);
        members.removeString (onSwitch);
        buildParameterPage (parameterComponentPath (slot, {}), slot, members);
    }
}

// Places the members from cell 0 in the order given. Nothing here checks that they fit, so a group
// must not need more than cellsPerPage cells.
void CoreEditor::buildParameterPage (const juce::String& pagePath, int slot, const juce::StringArray& members)
{
    auto* page = new juce::Component (pagePath);
    page->setBounds (pageBounds);
    addComponent (page, false);

    int cell = 0;

    // A constant parameter gets no cell and leaves no gap. The returned width moves the count on:
    // after a double cell at 2, the next parameter starts at 4.
    for (const auto& member : members)
        if (! core.isParameterConstant (slot, member))
            cell += buildParameterCell (slot, member, pagePath, cell);

    // Fills the cells left over with single empty backgrounds, so the grid looks complete. If the
    // page is already full the loop does nothing.
    for (; cell < cellsPerPage; ++cell)
        addCellBackground (pagePath, cell, 1, false);
}

// Builds the widgets of one parameter and returns how many cells they take, 1 or 2, for the caller
// to advance by. The layout bounds are those of a cell at the origin and are shifted by the cell's
// own origin. Knob types get a knob, a display and an editor, discrete ones a combo box; the name
// label and background come with any type.
int CoreEditor::buildParameterCell (int slot, const juce::String& name, const juce::String& pagePath, int cell)
{
    const auto origin = cellOrigin (cell);
    const auto type = core.getParameterType (slot, name);
    const auto tooltip = core.getParameterTooltip (slot, name);
    const auto syncable = type == kelvjuce::ParameterType::syncable;
    int cells = 1;

    if (type == kelvjuce::ParameterType::continuous || syncable)
    {
        // Created before the knob and the display, so it lies behind them wherever they should
        // overlap.
        if (syncable)
        {
            auto* sync = new juce::TextButton (WidgetNames::composite (WidgetNames::Kind::paramSyncButton, name));
            setLook (*sync, "parameter-knob-sync-button");
            sync->setClickingTogglesState (true);
            sync->setTooltip (tooltip);
            sync->addListener (this);
            sync->setBounds (paramSyncButtonBounds + origin);
            addComponent (sync, true, pagePath);
        }

        auto* knob = addSlider (WidgetNames::composite (WidgetNames::Kind::paramSlider, name), paramSliderBounds + origin, "parameter-knob",
                                juce::Slider::RotaryVerticalDrag, pagePath);
        knob->setResetValue ((double) core.getParameterDefaultNormalValue (slot, name));
        knob->enableDragAndDrop (knob->getName(), nullptr);
        knob->setTooltip (tooltip);

        // The text gets the display's whole width. The narrow display of a syncable value
        // ends where its sync button starts (4 pixels left of the knob's other displays'
        // left edge): "10.0 ms" then shows at its font's width, clear of the button, where
        // the label's side borders would squeeze it to look like a smaller font.
        auto* display = addLabel (WidgetNames::composite (WidgetNames::Kind::paramDisplay, name),
                                  (syncable ? syncableParamDisplayBounds : paramDisplayBounds) + origin, 12.0f, pagePath);
        display->setBorderSize ({ 1, 0, 1, 0 });
        display->setTooltip (tooltip);
        display->addMouseListener (this, false);

        addValueEditor (WidgetNames::composite (WidgetNames::Kind::paramEditor, name), (syncable ? syncableParamEditorBounds : paramEditorBounds) + origin, 12.0f, pagePath);
    }
    else if (type == kelvjuce::ParameterType::discrete)
    {
        // Decided by parameter name and slot together: "ely_type" in another reverb gets the
        // ordinary single cell without arrows.
        const auto doubleCell = name == "ely_type" && (slot == slotSpacesSmall || slot == slotSpacesLarge);

        if (doubleCell)
        {
            cells = 2;
            auto* shared = SharedRes::getInstance();

            for (auto increment : { false, true })
            {
                auto* arrow = new juce::DrawableButton (WidgetNames::composite (increment ? WidgetNames::Kind::incParamButton : WidgetNames::Kind::decParamButton, name),
                                                        juce::DrawableButton::ImageOnButtonBackground);
                arrow->setImages (shared != nullptr ? shared->getDrawable (increment ? "param-inc-arrow" : "param-dec-arrow") : nullptr);
                arrow->setEdgeIndent (7);
                setLook (*arrow, "interface");
                // Each arrow is joined on the side facing the other, so the pair looks like one
                // control.
                arrow->setConnectedEdges (increment ? juce::Button::ConnectedOnLeft : juce::Button::ConnectedOnRight);
                arrow->addListener (this);

                if (increment)
                    arrow->setTooltip (tooltip);

                arrow->setBounds ((increment ? incParamButtonBounds : decParamButtonBounds) + origin);
                addComponent (arrow, true, pagePath);
            }
        }

        auto* combo = new juce::ComboBox (WidgetNames::composite (WidgetNames::Kind::paramCombo, name));
        setLook (*combo, "interface");

        // Ids start at 1, since 0 stands for no selection: position 0 is item 1.
        for (int position = 0; position < core.getParameterNumPositions (slot, name); ++position)
            combo->addItem (core.getParameterPositionLabel (slot, name, position), position + 1);

        combo->setTooltip (tooltip);
        combo->addListener (this);
        combo->setBounds ((doubleCell ? doubleParamComboBounds : paramComboBounds) + origin);
        addComponent (combo, true, pagePath);
    }

    auto* label = addLabel (WidgetNames::composite (WidgetNames::Kind::paramLabel, name), paramLabelBounds (cells) + origin, 12.0f, pagePath);
    label->setText (core.getParameterLabel (slot, name), juce::dontSendNotification);
    label->setTooltip (tooltip);

    // Any type that is not discrete gets the knob picture. The width is passed on so that a double
    // cell has one wide background and not two.
    addCellBackground (pagePath, cell, cells, type != kelvjuce::ParameterType::discrete);
    return cells;
}

// The width chooses between the combo pictures and has no say in the knob picture, but it sets the
// bounds in both cases. The name carries the cell number, so a double cell at 2 uses 2 and leaves
// 3 unused.
void CoreEditor::addCellBackground (const juce::String& pagePath, int cell, int widthInCells, bool knob)
{
    const auto image = knob ? "images/parameter-knob-bg"
                            : widthInCells == 2 ? "images/parameter-combo-bg-double" : "images/parameter-combo-bg-single";
    auto* background = makeImageSprite (WidgetNames::composite (WidgetNames::Kind::paramBackground, cell), { image });
    background->setBounds (cellBounds (cell, widthInCells));

    // The background is added after the cell's widgets and would cover them if it stayed in front.
    // It is moved only when addComponent() reports success.
    if (addComponent (background, true, pagePath))
        background->toBack();
}

//==============================================================================
void CoreEditor::buildPreferencesPanel()
{
    auto* panel = makeImageSprite (preferencesPanelName, { "images/bg-preferences" });
    panel->setBounds (preferencesPanelBounds);
    // Added before the buttons below, which name this panel as their parent.
    addComponent (panel, false);

    const struct { const char* name; const char* text; juce::Rectangle<int> bounds; bool toggle; } buttons[] = {
        { WidgetNames::confirmLosingChangesButton, "Ask confirmation when losing unsaved changes", confirmLosingChangesButtonBounds, true },
        { WidgetNames::ignoreMasterParametersWithPresetButton, "Don't change IN, DRY and WET upon preset loading", ignoreMasterParametersWithPresetButtonBounds, true },
        { WidgetNames::resetSlidersButton, "Restore Smart Faders factory associations", resetSlidersButtonBounds, false },
        { WidgetNames::restoreFactoryPresetsButton, "Restore factory presets", restoreFactoryPresetsButtonBounds, false },
        { WidgetNames::closePreferencesButton, "X", closePreferencesButtonBounds, false },
    };

    // The toggle column decides the class of button: a tick box for a lasting setting, a plain
    // text button for an action. Both kinds report to this editor.
    for (const auto& b : buttons)
    {
        juce::Button* button = nullptr;

        if (b.toggle)
        {
            button = new juce::ToggleButton (b.name);
            button->setColour (juce::ToggleButton::textColourId, grey);
            // An alpha of 0 makes the colour fully transparent, so a look that uses it to outline
            // a focused button draws nothing visible.
            button->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
        }
        else
        {
            button = new juce::TextButton (b.name);
        }

        // The String makes this a comparison of characters; two plain char pointers would be
        // compared by address.
        if (juce::String (b.name) == WidgetNames::closePreferencesButton)
            button->setColour (juce::TextButton::textColourOffId, displayRed);

        button->setButtonText (b.text);
        button->addListener (this);
        button->setBounds (b.bounds);
        addComponent (button, true, preferencesPanelName);
    }
}

// Gives each fader a label, a display with a knob, a sync button, an editor and the fader itself.
// They carry the same index n in their names, which is what links them.
void CoreEditor::buildSmartFaders()
{
    const auto numFaders = PreferencesManager::numSmartFaders;

    for (int n = 0; n < numFaders; ++n)
    {
        addLabel (WidgetNames::composite (WidgetNames::Kind::smartLabel, n), smartLabelBounds (n), 12.0f);
        addLabel (WidgetNames::composite (WidgetNames::Kind::smartDisplay, n), smartDisplayBounds (n), 17.0f);

        // Added after the display, so where the two overlap the knob is in front and gets the
        // mouse.
        auto* knob = addSlider (WidgetNames::composite (WidgetNames::Kind::smartDisplaySlider, n), smartDisplaySliderBounds (n), "transparent-knob",
                                juce::Slider::RotaryVerticalDrag);
        knob->enableDragAndDrop (knob->getName(), findImage ("images/smart-display-drag"));
        // Besides the slider callbacks that addSlider() sets up, the editor also needs the raw
        // mouse events of this knob.
        knob->addMouseListener (this, false);

        auto* sync = new juce::TextButton (WidgetNames::composite (WidgetNames::Kind::smartSyncButton, n));
        setLook (*sync, "smart-sync-button");
        sync->setClickingTogglesState (true);
        sync->addListener (this);
        sync->setBounds (smartSyncButtonBounds (n));
        addComponent (sync, true);

        addValueEditor (WidgetNames::composite (WidgetNames::Kind::smartEditor, n), smartEditorBounds (n), 17.0f);

        // The look's name ends in the index, "slider-smart0" for the first, so a further fader
        // also needs a look of its own in the shared resources.
        auto* fader = addSlider (WidgetNames::composite (WidgetNames::Kind::smartSlider, n), smartSliderBounds (n), "slider-smart" + juce::String (n),
                                 juce::Slider::LinearVertical);
        fader->enableDragAndDrop (fader->getName(), nullptr);
    }
}

void CoreEditor::buildBottomPanel()
{
    auto* bottomPanel = new juce::Component (bottomPanelName);
    // Just the size is set here; resized() supplies the position. The buttons' bounds are relative
    // to this panel and move with it.
    bottomPanel->setSize (bottomPanelWidth, bottomPanelHeight);
    addComponent (bottomPanel, true);

    // The edges column joins the row into one strip: the first button is joined on its right, the
    // middle ones on both sides, the last on its left. A button added at either end needs its
    // neighbour's edges changed as well.
    const struct { const char* name; const char* text; juce::Rectangle<int> bounds; bool toggles, listens; int edges; } buttons[] = {
        { WidgetNames::preferencesButton, "Preferences", preferencesButtonBounds, true, true, juce::Button::ConnectedOnRight },
        { WidgetNames::manualButton, "Manual", manualButtonBounds, false, true, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight },
        { WidgetNames::showAboutButton, "About", showAboutButtonBounds, false, false, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight },
        { WidgetNames::tooltipsButton, "?", tooltipsButtonBounds, true, true, juce::Button::ConnectedOnLeft },
    };

    for (const auto& b : buttons)
    {
        auto* button = new juce::TextButton (b.name);
        setLook (*button, "interface");
        button->setButtonText (b.text);
        button->setClickingTogglesState (b.toggles);
        button->setConnectedEdges (b.edges);

        // showAboutButton is the one row that does not report to this editor.
        if (b.listens)
            button->addListener (this);

        button->setBounds (b.bounds);
        addComponent (button, true, bottomPanelName);
    }

    for (auto redo : { false, true })
    {
        auto* button = new juce::DrawableButton (redo ? WidgetNames::redoButton : WidgetNames::undoButton, juce::DrawableButton::ImageOnButtonBackground);
        setLook (*button, "interface");
        button->setEdgeIndent (7);
        const auto image = imageDrawable (redo ? "images/button-redo" : "images/button-undo");
        // The button makes its own copy of the drawable, so the local one may be destroyed at the
        // end of the pass.
        button->setImages (image.get());
        button->setConnectedEdges (redo ? juce::Button::ConnectedOnLeft : juce::Button::ConnectedOnRight);
        button->addListener (this);
        button->setBounds (redo ? redoButtonBounds : undoButtonBounds);
        addComponent (button, true, bottomPanelName);
    }
}

//==============================================================================
void CoreEditor::resized()
{
    updateDrawer();

    // The panel keeps its size and is moved so that its lower edge meets the editor's: in an
    // editor 600 high, a panel of 40 goes to y 560. The lookup is by name and is tested before
    // use.
    if (auto* bottomPanel = getComponent (bottomPanelName))
        bottomPanel->setTopLeftPosition (0, getHeight() - bottomPanel->getHeight());
}
