#pragma once

#include "core/ProductConstants.h"
#include "kelvjuce/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iterator>

/** Names, places and sizes of the reverb panel's widgets that more than one of its
    files needs. */
namespace CoreEditorLayout
{
    constexpr const char* hardwareSpriteName = "hardwareSprite";
    constexpr const char* preferencesPanelName = "preferencesPanel";
    constexpr const char* bottomPanelName = "bottomPanel";
    constexpr const char* manualFileName = "SORVANE 2 Manual.pdf";

    const juce::Rectangle<int> hardwareSpriteBounds (30, 0, 618, 719);
    const juce::Rectangle<int> inMeterBounds (58, 109, 32, 206);
    const juce::Rectangle<int> outMeterBounds (575, 109, 32, 206);
    const juce::Rectangle<int> algoComboBounds (145, 88, 329, 25);
    const juce::Rectangle<int> pageBounds (148, 141, 324, 172);
    const juce::Rectangle<int> preferencesPanelBounds (47, 75, 570, 302);
    const juce::Rectangle<int> drawerButtonBounds (66, 399, 16, 15);

    constexpr int bottomPanelWidth = 668;
    constexpr int bottomPanelHeight = 35;

    /** Tabs 0..3 show the reverb's own pages, 4 the equaliser, 5 the gate. */
    constexpr int numTabs = 6;
    constexpr int numReverbTabs = 4;
    constexpr int eqTab = 4;
    constexpr int gateTab = 5;

    /** A page is a grid of 3 x 2 cells. */
    constexpr int cellWidth = 108;
    constexpr int cellHeight = 86;
    constexpr int cellsPerPage = 6;

    /** Backgrounds centred in their component, at their own size. */
    const juce::RectanglePlacement centredNotResized (juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);

    /** Meter bars, in the meter: where the lowest segment of each channel lies, a segment's
        size and the step to the next one up, and the overload lamp. */
    constexpr int meterBarBottom = 202;
    constexpr int leftMeterBarX = 4;
    constexpr int rightMeterBarX = 28;
    constexpr int meterSegmentWidth = 12;
    constexpr int meterSegmentStep = -6;
    const juce::Rectangle<int> leftOverloadBounds (0, 0, 16, 16);
    const juce::Rectangle<int> rightOverloadBounds (16, 0, 16, 16);

    /** Tab i and the enable button at its top right corner (tabs 4 and 5 only). */
    inline juce::Rectangle<int> tabButtonBounds (int i)        { return { 146 + 55 * i, 118, 52, 20 }; }
    inline juce::Rectangle<int> tabEnableButtonBounds (int i)  { return { 189 + 55 * i, 119, 8, 8 }; }

    /** A level group: its numeric display (and value editor on top of it), its slider and
        the x of its two pan sliders (none for IN). */
    struct LevelGroupBounds
    {
        juce::Rectangle<int> display, slider;
        int panX;
    };

    const LevelGroupBounds inLevelBounds { { 94, 112, 42, 22 }, { 104, 144, 22, 169 }, 0 };
    const LevelGroupBounds dryLevelBounds { { 484, 113, 42, 22 }, { 494, 144, 22, 139 }, 488 };
    const LevelGroupBounds wetLevelBounds { { 528, 113, 42, 22 }, { 538, 144, 22, 139 }, 532 };

    /** The left pan slider (side 0) above the right one (side 1). */
    inline juce::Rectangle<int> panSliderBounds (int panX, int side)  { return { panX, side == 0 ? 294 : 302, 34, 6 }; }

    /** The source page: the position display over cells 0, 1, 3 and 4, the two source
        levels in the cells on its right. */
    const juce::Rectangle<int> sourcePositionBounds (0, 0, 216, 172);
    constexpr int sourceLevelCells[] = { 2, 5 };

    /** Top left corner of page cell c, in the page. */
    inline juce::Point<int> cellOrigin (int cell)  { return { (cell % 3) * cellWidth, (cell / 3) * cellHeight }; }

    /** The area of widthInCells cells starting at cell c, in the page. */
    inline juce::Rectangle<int> cellBounds (int cell, int widthInCells)
    {
        return juce::Rectangle<int> (widthInCells * cellWidth, cellHeight) + cellOrigin (cell);
    }

    /** Widgets of a knob cell, in the cell. A syncable value's display and editor are
        narrower, clear of its sync button at the knob's lower right. */
    const juce::Rectangle<int> paramSyncButtonBounds (63, 57, 17, 17);
    const juce::Rectangle<int> paramSliderBounds (35, 18, 36, 38);
    const juce::Rectangle<int> paramDisplayBounds (24, 61, 57, 12);
    const juce::Rectangle<int> syncableParamDisplayBounds (20, 61, 43, 12);
    const juce::Rectangle<int> paramEditorBounds (22, 57, 61, 20);
    const juce::Rectangle<int> syncableParamEditorBounds (22, 57, 46, 20);

    /** Widgets of a combo cell, in the cell. The double cell's combo leaves room on its
        right for the decrement and increment arrows. */
    const juce::Rectangle<int> paramComboBounds (5, 30, 98, 25);
    const juce::Rectangle<int> doubleParamComboBounds (5, 30, 165, 25);
    const juce::Rectangle<int> decParamButtonBounds (172, 30, 19, 25);
    const juce::Rectangle<int> incParamButtonBounds (190, 30, 19, 25);

    /** The parameter's name along the top of its cells. */
    inline juce::Rectangle<int> paramLabelBounds (int widthInCells)  { return { 0, 6, cellWidth * widthInCells, 12 }; }

    /** Controls of the preferences panel, in the panel. */
    const juce::Rectangle<int> confirmLosingChangesButtonBounds (117, 50, 340, 30);
    const juce::Rectangle<int> ignoreMasterParametersWithPresetButtonBounds (117, 85, 340, 30);
    const juce::Rectangle<int> resetSlidersButtonBounds (117, 130, 335, 30);
    const juce::Rectangle<int> restoreFactoryPresetsButtonBounds (117, 170, 335, 30);
    const juce::Rectangle<int> closePreferencesButtonBounds (540, 5, 25, 25);

    /** Horizontal offsets of smart fader n's knob group and of its drawer fader. */
    constexpr int smartKnobOffset (int n) noexcept      { return 463 * n / 5; }
    constexpr int smartFaderOffset (int n) noexcept     { return 454 * n / 5; }

    /** Smart fader n's knob group (its name, value display, the knob over both, sync button
        and value editor) and its fader in the drawer. */
    inline juce::Rectangle<int> smartLabelBounds (int n)         { return { 56 + smartKnobOffset (n), 337, 89, 16 }; }
    inline juce::Rectangle<int> smartDisplayBounds (int n)       { return { 56 + smartKnobOffset (n), 353, 89, 14 }; }
    inline juce::Rectangle<int> smartDisplaySliderBounds (int n) { return { 56 + smartKnobOffset (n), 337, 89, 32 }; }
    inline juce::Rectangle<int> smartSyncButtonBounds (int n)    { return { 128 + smartKnobOffset (n), 337, 17, 17 }; }
    inline juce::Rectangle<int> smartEditorBounds (int n)        { return { 58 + smartKnobOffset (n), 349, 86, 21 }; }
    inline juce::Rectangle<int> smartSliderBounds (int n)        { return { 84 + smartFaderOffset (n), 452, 42, 200 }; }

    /** The areas lit while something is dragged over smart fader n: around its knob group
        and, with the drawer open, around its fader. */
    inline juce::Rectangle<int> smartKnobHighlightBounds (int n)  { return { 56 + smartKnobOffset (n), 336, 90, 36 }; }
    inline juce::Rectangle<int> smartFaderHighlightBounds (int n) { return { 75 + smartFaderOffset (n), 447, 70, 200 }; }

    /** Buttons of the bottom bar, in the bar: all one height on its top edge. */
    constexpr int bottomButtonHeight = 25;
    inline juce::Rectangle<int> bottomButtonBounds (int x, int width)  { return { x, 0, width, bottomButtonHeight }; }

    const juce::Rectangle<int> preferencesButtonBounds = bottomButtonBounds (352, 91);
    const juce::Rectangle<int> manualButtonBounds = bottomButtonBounds (442, 71);
    const juce::Rectangle<int> showAboutButtonBounds = bottomButtonBounds (512, 71);
    const juce::Rectangle<int> tooltipsButtonBounds = bottomButtonBounds (582, 26);
    const juce::Rectangle<int> undoButtonBounds = bottomButtonBounds (610, 26);
    const juce::Rectangle<int> redoButtonBounds = bottomButtonBounds (635, 26);
}
