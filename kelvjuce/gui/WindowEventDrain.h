#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
    Xlib's queue at each vertical blank of the window it follows (JUCE's own frame callback,
    so it adds no wake-up of its own) and lets JUCE dispatch what it finds there, for every
    window of the program at once. Where the windows are not X windows it does nothing.
    It reaches into JUCE's Linux event loop, so the build stops on a JUCE version it was not
    checked against. Message thread only. */
class WindowEventDrain
{
public:
    /** Drains at the frames of the given window (the program's main window), which must
        outlive the drain. */
    explicit WindowEventDrain (juce::Component& windowToFollow);

    /** Waits until the server has dealt with every request made so far, then dispatches
        every event it sent meanwhile: for code that drives the windows itself (a test's
        window) and needs what its last requests set going handled before it goes on. */
    static void dispatchEverythingSentSoFar();

private:
    /** Dispatches the events Xlib holds now. */
    static void drainHeldEvents();

    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE (WindowEventDrain)
};

} // namespace kelvjuce
