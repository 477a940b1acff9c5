// Widget and panel tests run in real windows on a server without a window manager, which
// lacks some atoms JUCE reads. JUCE reports such X errors and goes on only in a stand-alone
// application (without one, Xlib's default handler ends the process), so this test
// program counts as one. The factory is never called: no application object is made.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    juce::JUCEApplicationBase* noApplication()      { return nullptr; }

    [[maybe_unused]] const bool standalone = []
    {
        juce::JUCEApplicationBase::createInstance = &noApplication;
        return true;
    }();
}
