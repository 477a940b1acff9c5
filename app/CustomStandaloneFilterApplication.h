#pragma once

#include "app/CustomStandaloneFilterWindow.h"
#include "app/TerminationSignalWatcher.h"

/** The application object: sets up the application settings, opens the main window
    and deletes it at shut-down. One instance per machine: a second start hands its
    command line to the running one, which ignores it, and ends. Message thread only.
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
    bool moreThanOneInstanceAllowed() override;

    /** Ignores the other instance's command line. */
    void anotherInstanceStarted (const juce::String& commandLine) override;

private:
    std::unique_ptr<CustomStandaloneFilterWindow> mainWindow;
    std::unique_ptr<TerminationSignalWatcher> signalWatcher;

    JUCE_DECLARE_NON_COPYABLE (CustomStandaloneFilterApplication)
};
