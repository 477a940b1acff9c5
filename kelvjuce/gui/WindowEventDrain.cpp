#include "kelvjuce/gui/WindowEventDrain.h"

#if JUCE_LINUX || JUCE_BSD
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace kelvjuce
{

namespace
{
    constexpr int checksPerSecond = 60;
}

WindowEventDrain::WindowEventDrain()
{
    startTimerHz (checksPerSecond);
}

WindowEventDrain::~WindowEventDrain()
{
    stopTimer();
}

void WindowEventDrain::timerCallback()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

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
