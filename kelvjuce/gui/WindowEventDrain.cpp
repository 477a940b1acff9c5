// JUCE's X11 declarations come with its GUI module only when asked for before it is first included.
#if defined (__linux__) || defined (__FreeBSD__) || defined (__NetBSD__) || defined (__OpenBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "kelvjuce/gui/WindowEventDrain.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 // The drain calls JUCE's internal reader of the X connection and relies on how JUCE 7.0.5
 // reads X events (only when the socket turns readable) and drives a peer's frame callback
 // (a timer at the display's rate, minimised or not). Another version may read the queue
 // itself, drop the internal call or stop the frames: check the mend again (the test
 // app.TemporaryWindows shows the fault it mends), then change the version here.
 #if JUCE_MAJOR_VERSION != 7 || JUCE_MINOR_VERSION != 0 || JUCE_BUILDNUMBER != 5
  #error "kelvjuce::WindowEventDrain was checked against JUCE 7.0.5 only: check the mend against this JUCE version again"
 #endif
#endif

namespace kelvjuce
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** The program's X connection, or null before JUCE has opened one. */
    ::Display* openDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }
}
#endif

WindowEventDrain::WindowEventDrain (juce::Component& windowToFollow)
    : frames (&windowToFollow, [] { drainHeldEvents(); })
{
}

void WindowEventDrain::dispatchEverythingSentSoFar()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = openDisplay();

    if (display == nullptr)
        return;

    {
        // The round trip leaves in Xlib's queue whatever the server sent before its reply.
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }

    drainHeldEvents();
   #endif
}

void WindowEventDrain::drainHeldEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = openDisplay();

    if (display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    int held = 0;
    int connection = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        held = x11->xEventsQueued (display, QueuedAlready);    // looks into the queue, reads nothing
        connection = x11->xConnectionNumber (display);
    }

    if (held <= 0)
        return;

    // JUCE's own reader of the connection: it takes every event Xlib holds, in order.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
   #endif
}

} // namespace kelvjuce
