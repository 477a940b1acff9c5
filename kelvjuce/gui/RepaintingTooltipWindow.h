#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvjuce
{

/** JUCE's tooltip window, which has the windows beneath it repaint what it covered when it
    hides or moves away. On an X display without a compositor, the pixels of a hidden tooltip
    otherwise stay on the window under it until that part is painted again for some other
    reason. Message thread only. */
class RepaintingTooltipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;

    void visibilityChanged() override;
    void moved() override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    /** Asks every other window on the desktop to repaint its part of the area. */
    void repaintWindowsUnder (juce::Rectangle<int> screenArea);

    /** Keeps where the tip is on the screen, and repaints what it leaves. */
    void followBounds();

    juce::Rectangle<int> shownArea;
};

} // namespace kelvjuce
