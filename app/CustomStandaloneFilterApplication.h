#pragma once

#include "app/CustomStandaloneFilterWindow.h"
#include "app/SingleInstanceLock.h"
#include "app/TerminationSignalWatcher.h"

/** The application object: sets up the application settings, opens the main window
    and deletes it at shut-down. Every JUCE window the program shows, the notices of a
    start before the main window included, is drawn in the product's look. One instance
    per user: a second start ends at once and changes nothing (the running one would
    ignore its command line anyway). Message thread only.
*/
class CustomStandaloneFilterApplication : public juce::JUCEApplication
{
public:
    CustomStandaloneFilterApplication();
    ~CustomStandaloneFilterApplication() override;

    /** Configures the settings storage, then builds and shows the main window; the
        command line is not looked at. */
    void initialise (const juce::String& commandLine) override;

    /** Deletes the main window, which stores the settings. */
    void shutdown() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** True for JUCE, whose own lock would be machine-wide: the single-instance check is
        the per-user SingleInstanceLock taken first thing in initialise. */
    bool moreThanOneInstanceAllowed() override;

    /** Ignores the other instance's command line. */
    void anotherInstanceStarted (const juce::String& commandLine) override;

private:
    std::unique_ptr<SingleInstanceLock> instanceLock;
    std::unique_ptr<juce::LookAndFeel> dialogLookAndFeel;   // JUCE's default from the start to the end
    std::unique_ptr<CustomStandaloneFilterWindow> mainWindow;
    std::unique_ptr<TerminationSignalWatcher> signalWatcher;

    JUCE_DECLARE_NON_COPYABLE (CustomStandaloneFilterApplication)
};
