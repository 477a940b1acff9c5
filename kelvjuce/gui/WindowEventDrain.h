#pragma once

#include <juce_events/juce_events.h>

namespace kelvjuce
{

/** Has JUCE dispatch the window-system events that Xlib already holds in its own queue.

    JUCE reads X events when the server connection's socket turns readable. Every round trip
    made elsewhere (the XSync that follows the destruction of a window, a geometry query, the
    look for a finished shared-memory blit) moves whatever the server has sent by then into
    Xlib's queue, where it waits, unseen, until the server sends something more. Among those
    events is the Expose that a closed popup menu, file dialog, alert or tooltip sends the
    window beneath it: on a display without a compositor the closed window's pixels then stay
    on the screen until that part is painted for some other reason. The drain looks into
    Xlib's queue once a frame and lets JUCE dispatch what it finds there, for every window of
    the program at once. Where the windows are not X windows it does nothing.
    Message thread only. */
class WindowEventDrain : private juce::Timer
{
public:
    WindowEventDrain();
    ~WindowEventDrain() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (WindowEventDrain)
};

} // namespace kelvjuce
