// The floor of bench/idle-cpu: what JUCE itself costs with one window open and nothing in
// it, on the same JUCE build and display as the program. A document window with JUCE's
// own title bar, as the program's main window has, the size of the program's editor.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    constexpr int windowWidth = 890;
    constexpr int windowHeight = 509;

    class BareWindowApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override      { return "sorvane_bare_window"; }
        const juce::String getApplicationVersion() override   { return "1"; }
        bool moreThanOneInstanceAllowed() override            { return true; }

        void initialise (const juce::String&) override
        {
            window = std::make_unique<juce::DocumentWindow> ("bare window", juce::Colours::black,
                                                             juce::DocumentWindow::minimiseButton
                                                                 | juce::DocumentWindow::closeButton);
            window->setUsingNativeTitleBar (false);
            window->setResizable (false, false);
            window->centreWithSize (windowWidth, windowHeight);
            window->setVisible (true);
        }

        void shutdown() override                              { window = nullptr; }

    private:
        std::unique_ptr<juce::DocumentWindow> window;
    };

    juce::JUCEApplicationBase* createApplication()            { return new BareWindowApplication(); }
}

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
