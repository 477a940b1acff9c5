#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelvjuce
{

/** JUCE's desktop tooltip window, run only while the pointer is over one of the watched
    components (the program's windows), and the desktop's pointer polling stopped while
    the pointer is outside them.

    The tooltip window looks for the pointer all the time it exists: its own timer runs
    8 times a second and, as a global mouse listener, it keeps the desktop's 10 Hz timer
    going, and each of them asks the window system where the pointer is. A program left
    open with the pointer in another program's window pays for none of that here: the
    tooltip window is made when the pointer enters a watched component and deleted when
    it leaves them all, which JUCE's own enter and exit events tell without polling.
    Every juce::TextEditor is a global mouse listener too, for its whole life, and so
    keeps the desktop's timer asking 10 times a second where the pointer is. That timer
    only makes up moves for the global listeners while the pointer travels where no
    window of the program sees it, which none of JUCE's listeners here needs (a text
    editor hears only presses, which come with real events); so it is stopped when the
    pointer leaves the watched components, and JUCE starts it again with the next mouse
    event that reaches a window of the program. Message thread only. */
class HoverTooltips : private juce::MouseListener
{
public:
    HoverTooltips() = default;
    ~HoverTooltips() override;

    /** Tooltips on or off; on, the window runs at once when the pointer is over a watched component. */
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept                  { return enabled; }

    /** Follows the pointer's entering and leaving the component and its children; a
        watched component that is deleted drops out. */
    void watch (juce::Component& component);

    /** True while JUCE's tooltip window exists. */
    bool isRunning() const noexcept                  { return window != nullptr; }

private:
    void mouseEnter (const juce::MouseEvent&) override   { update(); }
    void mouseExit (const juce::MouseEvent&) override    { update(); }

    bool isPointerOverAWatchedComponent() const;
    void update();

    /** Stops the desktop's pointer poll until the next mouse event of a window of the program. */
    static void stopDesktopPointerPolling();

    bool enabled = false;
    juce::Array<juce::Component::SafePointer<juce::Component>> watched;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};

} // namespace kelvjuce
