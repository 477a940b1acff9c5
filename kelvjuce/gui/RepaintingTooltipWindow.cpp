#include "kelvjuce/gui/RepaintingTooltipWindow.h"

namespace kelvjuce
{

void RepaintingTooltipWindow::visibilityChanged()
{
    juce::TooltipWindow::visibilityChanged();
    followBounds();
}

void RepaintingTooltipWindow::moved()
{
    juce::TooltipWindow::moved();
    followBounds();
}

void RepaintingTooltipWindow::resized()
{
    juce::TooltipWindow::resized();
    followBounds();
}

void RepaintingTooltipWindow::parentHierarchyChanged()
{
    juce::TooltipWindow::parentHierarchyChanged();
    followBounds();
}

void RepaintingTooltipWindow::followBounds()
{
    // JUCE takes the tip off the desktop before it hides it: a tip hidden, or taken off
    // the desktop while still flagged visible, leaves the area last seen.
    juce::Rectangle<int> nowShown;

    if (isVisible())
    {
        if (! isOnDesktop())
            return;

        nowShown = getScreenBounds();
    }

    if (nowShown == shownArea)
        return;

    const auto uncovered = shownArea;
    shownArea = nowShown;

    if (! uncovered.isEmpty())
        repaintWindowsUnder (uncovered);
}

void RepaintingTooltipWindow::repaintWindowsUnder (juce::Rectangle<int> screenArea)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent (i);

        if (window == nullptr || window == this || ! window->isShowing())
            continue;

        const auto local = window->getLocalArea (nullptr, screenArea).getIntersection (window->getLocalBounds());

        if (! local.isEmpty())
            window->repaint (local);
    }
}

} // namespace kelvjuce
