#include "kelvjuce/gui/HoverTooltips.h"

namespace kelvjuce
{

HoverTooltips::~HoverTooltips()
{
    for (auto& component : watched)
        if (component != nullptr)
            component->removeMouseListener (this);
}

void HoverTooltips::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    update();
}

void HoverTooltips::watch (juce::Component& component)
{
    watched.removeIf ([] (auto& c) { return c == nullptr; });

    for (auto& c : watched)
        if (c == &component)
            return;

    watched.add (&component);
    component.addMouseListener (this, true);
    update();
}

bool HoverTooltips::isPointerOverAWatchedComponent() const
{
    // JUCE sets the component under the pointer before it sends the exit from the old one,
    // so this is where the pointer is now. No window-system call.
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

    if (under == nullptr)
        return false;

    for (auto& component : watched)
        if (component != nullptr && (component == under || component->isParentOf (under)))
            return true;

    return false;
}

void HoverTooltips::update()
{
    const auto shouldRun = enabled && isPointerOverAWatchedComponent();

    if (shouldRun && window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (nullptr, 0);
    else if (! shouldRun)
        window = nullptr;
}

} // namespace kelvjuce
