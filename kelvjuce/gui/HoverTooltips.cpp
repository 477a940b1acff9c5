#include "kelvjuce/gui/HoverTooltips.h"

// The desktop's pointer poll is the timer that juce::Desktop keeps as a private base while
// any global mouse listener exists (JUCE 7.0.5: its callback only makes up mouse moves for
// those listeners, and each mouse event a component receives starts it again). Another
// version may poll elsewhere or need the made-up moves: check the stop again (the test
// HoverFixture.NothingAsksWhereThePointerIs... counts the window system's pointer queries),
// then change the version here.
#if JUCE_MAJOR_VERSION != 7 || JUCE_MINOR_VERSION != 0 || JUCE_BUILDNUMBER != 5
 #error "kelvjuce::HoverTooltips stops juce::Desktop's timer as JUCE 7.0.5 runs it: check it against this JUCE version again"
#endif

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
    const auto pointerOver = isPointerOverAWatchedComponent();
    const auto shouldRun = enabled && pointerOver;

    if (shouldRun && window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (nullptr, 0);
    else if (! shouldRun)
        window = nullptr;

    // After the tooltip window went: removing a global listener starts the timer again.
    if (! pointerOver)
        stopDesktopPointerPolling();
}

void HoverTooltips::stopDesktopPointerPolling()
{
    // The cast notation reaches the private base (a plain static_cast would not compile).
    auto& desktopPoll = (juce::Timer&) juce::Desktop::getInstance();
    desktopPoll.stopTimer();
}

} // namespace kelvjuce
