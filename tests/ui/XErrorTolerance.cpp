// JUCE applications install an X error handler that reports and carries on; a test
// program is no JUCE application, so Xlib's default handler would end it at the first
// error. A display without a window manager lacks atoms a window manager makes (such as
// WM_STATE), which JUCE's windows read: the tests tolerate those errors as the program does.
#include <X11/Xlib.h>

namespace
{
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    const auto previousHandler = XSetErrorHandler (ignoreXError);
}
