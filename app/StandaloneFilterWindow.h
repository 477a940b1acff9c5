#pragma once

#include "app/AudioFilterStreamingDeviceManager.h"
#include "app/AudioSetupKeeper.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/**
    The application's top-level window: hosts the processor as if it were a plug-in.

    It creates the processor, streams the sound card and the enabled MIDI inputs through
    it, shows its editor as content (the window follows the editor's size), offers the
    "Audio Settings" dialog from the "Options" button in its own title bar, and keeps its
    position, the audio set-up and the processor state in the application settings:
    "windowX", "windowY", "audioSetup" and "filterState". A stored set-up whose device is
    missing at start, or goes away while running, is kept and opened when the device
    appears; while no audio device is open, the title bar says "No audio device". Message
    thread only; the device manager's callbacks run from the constructor's device set-up
    until the destructor has deleted the device manager.
*/
class StandaloneFilterWindow : public juce::DocumentWindow,
                               public juce::Button::Listener
{
public:
    /** Builds the processor, the device manager and the editor, restores the stored
        state and places the window; asks the application to quit when no device manager
        could be built. */
    StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour);

    /** Stores the window position, the audio set-up and the processor state, then
        deletes the device manager before the editor and the processor. */
    ~StandaloneFilterWindow() override;

    /** Shows the modal "Audio Settings" dialog (1 or 2 inputs, 2 outputs, the MIDI inputs)
        centred on this window; returns when it is closed. */
    virtual void showAudioSettingsDialog (juce::Colour backgroundColour, int width, int height);

    /** The user settings of the process-wide application settings; nullptr when there are none. */
    virtual juce::PropertySet* getGlobalSettings();

    void resized() override;

    /** Asks the application to quit; the destructor stores the settings. */
    void closeButtonPressed() override;

    /** The Options button: a menu of the audio settings and the state file commands. */
    void buttonClicked (juce::Button* button) override;

    juce::AudioProcessor* getFilter() const noexcept                            { return filter.get(); }
    AudioFilterStreamingDeviceManager* getDeviceManager() const noexcept        { return deviceManager.get(); }

    /** The settings keys. */
    static constexpr const char* windowXKey = "windowX";
    static constexpr const char* windowYKey = "windowY";
    static constexpr const char* audioSetupKey = "audioSetup";
    static constexpr const char* filterStateKey = "filterState";
    static constexpr const char* lastStateFileKey = "lastStateFile";

    /** The stored coordinate that asks for a centred window. */
    static constexpr int centredPosition = -100;

    /** The title-bar notice's widths: "No audio device", and the longer text that says the
        JACK library no longer answers. Both end left of the centred title. */
    static constexpr int deviceNoticeWidth = 140;
    static constexpr int libraryNoticeWidth = 270;

private:
    void restoreWindowPosition (juce::PropertySet* settings);
    void showNoDeviceNotice (bool shouldShow);
    void deleteFilter();
    void deleteDeviceManager();
    void resetFilter();
    void saveState();
    void loadState();
    juce::File getLastStateFile();

    std::unique_ptr<juce::AudioProcessor> filter;
    std::unique_ptr<AudioFilterStreamingDeviceManager> deviceManager;
    std::unique_ptr<juce::TextButton> optionsButton;
    std::unique_ptr<juce::Label> noDeviceNotice;
    std::unique_ptr<AudioSetupKeeper> audioSetupKeeper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};
