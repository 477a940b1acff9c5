#pragma once

#include "core/ProductConstants.h"
#include "kelvjuce/EngineContinuousParameter.h"
#include "kelvjuce/EngineDiscreteParameter.h"
#include "kelvjuce/EngineSyncableParameter.h"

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

    /** An item of the algorithm selector: the reverb slot it selects (item id = slot + 1). */
    struct ReverbItem
    {
        EffectSlot slot;
        const char* text;
    };

    /** The algorithm selector's items, one per reverb slot, in slot order. */
    constexpr ReverbItem reverbItems[] = {
        { slotHall, "HALL" },
        { slotPlate, "PLATE" },
        { slotRoom, "ROOM" },
        { slotInverse, "INVERSE" },
        { slotSpacesSmall, "SPACES SMALL" },
        { slotSpacesLarge, "SPACES LARGE" },
        { slotSourceReverb, "SOURCE" }
    };

    constexpr bool reverbItemsAreInSlotOrder() noexcept
    {
        if (std::size (reverbItems) != lastReverbSlot - firstReverbSlot + 1)
            return false;

        for (size_t i = 0; i < std::size (reverbItems); ++i)
            if (reverbItems[i].slot != firstReverbSlot + (int) i)
                return false;

        return true;
    }

    static_assert (reverbItemsAreInSlotOrder(), "one item per reverb slot, in slot order");

    /** Tabs 0..3 show the reverb's own pages, 4 the equaliser, 5 the gate. */
    constexpr int numTabs = 6;
    constexpr int numReverbTabs = 4;
    constexpr int eqTab = 4;
    constexpr int gateTab = 5;

    /** A page is a grid of 3 x 2 cells. */
    constexpr int cellWidth = 108;
    constexpr int cellHeight = 86;
    constexpr int cellsPerPage = 6;

    constexpr int continuousType = kelvjuce::EngineContinuousParameter::typeId;
    constexpr int discreteType = kelvjuce::EngineDiscreteParameter::typeId;
    constexpr int syncableType = kelvjuce::EngineSyncableParameter::typeId;

    /** Backgrounds centred in their component, at their own size. */
    const juce::RectanglePlacement centredNotResized (juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize);

    /** Horizontal offsets of smart fader n's knob group and of its drawer fader. */
    constexpr int smartKnobOffset (int n) noexcept      { return 463 * n / 5; }
    constexpr int smartFaderOffset (int n) noexcept     { return 454 * n / 5; }
}
