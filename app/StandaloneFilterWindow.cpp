#include "app/StandaloneFilterWindow.h"

#include "app/ApplicationSettings.h"
#include "app/AudioLibraryWorker.h"
#include "core/ProAudioProcessorImpl.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "core/UserPrompts.h"
#include "kelvjuce/CheckedFileWriter.h"
#include "kelvjuce/XmlGuard.h"

namespace
{
    // The play configuration the processor starts with, until a device is opened.
    constexpr int defaultNumChannels = 2;
    constexpr double defaultSampleRateHz = 44100.0;
    constexpr int defaultBlockSizeSamples = 512;

    // A stored position counts as on screen when this much of the title bar shows on a display.
    constexpr int minimumVisibleTitleBarWidth = 64;
    constexpr int minimumVisibleTitleBarHeight = 8;

    bool isTitleBarOnSomeDisplay (juce::Rectangle<int> windowBounds, int titleBarHeight)
    {
        const auto titleBar = windowBounds.withHeight (juce::jmax (titleBarHeight, minimumVisibleTitleBarHeight));

        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        {
            const auto visible = titleBar.getIntersection (display.userArea);

            if (visible.getWidth() >= juce::jmin (minimumVisibleTitleBarWidth, windowBounds.getWidth())
                 && visible.getHeight() >= minimumVisibleTitleBarHeight)
                return true;
        }

        return false;
    }

    // A stored sound larger than this is no state block of ours (the preset store's content limit).
    constexpr size_t maxStoredStateBytes = (size_t) 16 * 1024 * 1024;

    /** Decodes JUCE's memory-block text ("size.characters") strictly: the size a plain
        decimal within the limit, exactly as many characters of the alphabet as that size
        needs. Anything else (a negative or huge size, a stray character) is refused before
        a byte is allocated. */
    bool decodeStoredState (const juce::String& text, juce::MemoryBlock& state)
    {
        const auto dot = text.indexOfChar ('.');
        const auto sizeText = text.substring (0, dot);

        if (dot <= 0 || dot > 9 || ! sizeText.containsOnly ("0123456789"))
            return false;

        const auto numBytes = (size_t) sizeText.getLargeIntValue();
        const auto characters = text.substring (dot + 1);

        if (numBytes == 0 || numBytes > maxStoredStateBytes
             || (size_t) characters.length() != (numBytes * 8 + 5) / 6
             || ! characters.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"))
            return false;

        return state.fromBase64Encoding (text) && state.getSize() == numBytes;
    }

    /** The longest channel list a stored audio set-up may give. JUCE writes a list as one
        binary digit per channel up to the last one used ("audioDeviceInChans",
        "audioDeviceOutChans") and reads it shifting a number by one digit at a time, in time
        of the square of the list's length; devices have a few hundred channels at most. */
    constexpr int maxChannelListLength = 4096;

    /** The stored audio set-up, through the guard for outside XML; null when absent or refused. */
    std::unique_ptr<juce::XmlElement> readStoredAudioSetup (const juce::PropertySet& settings, const juce::String& key)
    {
        const auto text = settings.getValue (key);
        auto setup = text.isNotEmpty() ? kelvjuce::xml::parseOutsideText (text) : nullptr;

        if (setup != nullptr)
            for (const auto* list : { "audioDeviceInChans", "audioDeviceOutChans" })
                if (setup->getStringAttribute (list).length() > maxChannelListLength)
                    return nullptr;

        return setup;
    }

    juce::Rectangle<int> centredOnMainDisplay (juce::Rectangle<int> windowBounds)
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

        if (display == nullptr)
            return windowBounds.withPosition (0, 0);

        const auto area = display->userArea;
        const auto centred = area.withSizeKeepingCentre (windowBounds.getWidth(), windowBounds.getHeight());

        // A window larger than the display keeps its title bar on it.
        return centred.withPosition (juce::jmax (area.getX(), centred.getX()), juce::jmax (area.getY(), centred.getY()));
    }
}

//==============================================================================
StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour)
    : juce::DocumentWindow (title, backgroundColour,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (false);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    setResizable (false, false);

    optionsButton = std::make_unique<juce::TextButton> ("Options");
    optionsButton->setTooltip ({});
    juce::Component::addAndMakeVisible (optionsButton.get());
    optionsButton->addListener (this);
    optionsButton->setTriggeredOnMouseDown (true);

    noDeviceNotice = std::make_unique<juce::Label> ("noDeviceNotice", TRANS ("No audio device"));
    noDeviceNotice->setColour (juce::Label::textColourId, ProductColours::accent);
    noDeviceNotice->setTooltip (TRANS ("No audio device is open: choose one under Options"));
    juce::Component::addChildComponent (noDeviceNotice.get());

    try
    {
        filter.reset (createPluginFilter());

        if (filter != nullptr)
        {
            // Resources the program cannot run without: say so once and build nothing more.
            if (auto* shared = SharedRes::getInstance(); shared != nullptr && shared->getStartupError().isNotEmpty())
            {
                UserPrompts::notify ("Start-up error", shared->getStartupError());
                deleteFilter();
            }
        }

        if (filter != nullptr)
        {
            filter->setPlayConfigDetails (defaultNumChannels, defaultNumChannels, defaultSampleRateHz, defaultBlockSizeSamples);

            auto* settings = getGlobalSettings();

            deviceManager = std::make_unique<AudioFilterStreamingDeviceManager>();
            deviceManager->setFilter (filter.get());

            std::unique_ptr<juce::XmlElement> savedAudioSetup;

            if (settings != nullptr)
                savedAudioSetup = readStoredAudioSetup (*settings, audioSetupKey);

            // A device that fails to open leaves the window working without audio; the error is not shown here.
            deviceManager->initialise (defaultNumChannels, defaultNumChannels, savedAudioSetup.get(), true, {}, nullptr);

            // A stored device that is missing now (a JACK server not yet running) is kept.
            audioSetupKeeper = std::make_unique<AudioSetupKeeper> (*deviceManager, std::move (savedAudioSetup),
                                                                   [this] (bool deviceOpen) { showNoDeviceNotice (! deviceOpen); });

            if (settings != nullptr)
            {
                juce::MemoryBlock state;

                // A stored sound that fails in any way leaves the initial sound, never a window without its editor.
                try
                {
                    if (decodeStoredState (settings->getValue (filterStateKey), state))
                        filter->setStateInformation (state.getData(), (int) state.getSize());
                }
                catch (...)
                {
                }
            }

            setContentOwned (filter->createEditorIfNeeded(), true);
            restoreWindowPosition (settings);

            if (auto* shared = SharedRes::getInstance())
                shared->watchForTooltips (*this);
        }
    }
    catch (...)
    {
    }

    if (deviceManager == nullptr)
        juce::JUCEApplication::quit();
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    auto* settings = getGlobalSettings();

    if (settings != nullptr)
    {
        settings->setValue (windowXKey, getX());
        settings->setValue (windowYKey, getY());
    }

    optionsButton = nullptr;

    if (deviceManager != nullptr)
    {
        if (settings != nullptr)
        {
            const auto audioSetup = audioSetupKeeper != nullptr ? audioSetupKeeper->createStateXml()
                                                                : deviceManager->createStateXml();
            settings->setValue (audioSetupKey, audioSetup != nullptr ? audioSetup->toString (juce::XmlElement::TextFormat().singleLine())
                                                                     : juce::String());
        }

        audioSetupKeeper = nullptr;
        deleteDeviceManager();
    }

    if (filter != nullptr && settings != nullptr)
    {
        juce::MemoryBlock state;
        filter->getStateInformation (state);
        settings->setValue (filterStateKey, state.toBase64Encoding());
    }

    deleteFilter();
}

void StandaloneFilterWindow::deleteDeviceManager()
{
    // No audio or MIDI callback reaches the processor from here on, whatever the device does.
    deviceManager->setFilter (nullptr);

    // A JACK client the server does not let go of is left to the audio library (JackDevice).
    deviceManager = nullptr;
}

//==============================================================================
juce::PropertySet* StandaloneFilterWindow::getGlobalSettings()
{
    return ApplicationSettings::getInstance()->getUserSettings();
}

void StandaloneFilterWindow::showAudioSettingsDialog (juce::Colour backgroundColour, int width, int height)
{
    if (deviceManager == nullptr)
        return;

    juce::AudioDeviceSelectorComponent selector (*deviceManager,
                                                 1, 2,          // audio inputs
                                                 2, 2,          // audio outputs
                                                 true,          // MIDI inputs
                                                 false,         // MIDI output
                                                 false,         // channels as stereo pairs
                                                 false);        // advanced options behind a button
    selector.setSize (width, height);

    // the dialog's input level meter and "Test" tone need the device manager's own callback
    deviceManager->setSettingsDialogShown (true);
    juce::DialogWindow::showModalDialog (TRANS ("Audio Settings"), &selector, this, backgroundColour,
                                         true, true, true);
    deviceManager->setSettingsDialogShown (false);

    // A device the user now has open replaces a stored one still waiting for its device.
    if (audioSetupKeeper != nullptr && audioSetupKeeper->isDeviceOpen())
        audioSetupKeeper->forget();
}

void StandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();

    if (optionsButton != nullptr)
        optionsButton->setBounds (8, 6, 60, getTitleBarHeight() - 8);

    if (noDeviceNotice != nullptr)
        noDeviceNotice->setBounds (76, 4, noDeviceNotice->getWidth() > 0 ? noDeviceNotice->getWidth() : deviceNoticeWidth,
                                   getTitleBarHeight() - 4);
}

void StandaloneFilterWindow::showNoDeviceNotice (bool shouldShow)
{
    if (noDeviceNotice == nullptr)
        return;

    // A call into the JACK library that never came back holds it for the rest of the run.
    if (shouldShow && AudioLibraryWorker::hasAudioLibraryStoppedAnswering())
    {
        noDeviceNotice->setText (TRANS ("JACK does not answer: restart the program"), juce::dontSendNotification);
        noDeviceNotice->setTooltip (TRANS ("The audio server library no longer answers: restart the program to use JACK again"));
        noDeviceNotice->setSize (libraryNoticeWidth, noDeviceNotice->getHeight());
    }
    else
    {
        noDeviceNotice->setText (TRANS ("No audio device"), juce::dontSendNotification);
        noDeviceNotice->setTooltip (TRANS ("No audio device is open: choose one under Options"));
        noDeviceNotice->setSize (deviceNoticeWidth, noDeviceNotice->getHeight());
    }

    noDeviceNotice->setVisible (shouldShow);
}

void StandaloneFilterWindow::closeButtonPressed()
{
    juce::JUCEApplication::quit();
}

void StandaloneFilterWindow::buttonClicked (juce::Button*)
{
    if (filter == nullptr)
        return;

    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Audio Settings..."));
    menu.addSeparator();
    menu.addItem (2, TRANS ("Save current state..."));
    menu.addItem (3, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (4, TRANS ("Reset to default state"));

    switch (menu.showAt (optionsButton.get()))
    {
        case 1:  showAudioSettingsDialog (juce::Colour (0xffd3d3d3), 500, 450); break;
        case 2:  saveState(); break;
        case 3:  loadState(); break;
        case 4:  resetFilter(); break;
        default: break;
    }
}

//==============================================================================
void StandaloneFilterWindow::restoreWindowPosition (juce::PropertySet* settings)
{
    const auto x = settings != nullptr ? settings->getIntValue (windowXKey, centredPosition) : centredPosition;
    const auto y = settings != nullptr ? settings->getIntValue (windowYKey, centredPosition) : centredPosition;
    const auto stored = getBounds().withPosition (x, y);

    // A far edge past the integer limit would wrap round to the other side of the screen.
    const auto edgesFit = (juce::int64) x + getWidth() <= std::numeric_limits<int>::max()
                       && (juce::int64) y + getHeight() <= std::numeric_limits<int>::max();

    if (x == centredPosition || y == centredPosition || ! edgesFit || ! isTitleBarOnSomeDisplay (stored, getTitleBarHeight()))
        setBounds (centredOnMainDisplay (getBounds()));
    else
        setBoundsConstrained (stored);
}

void StandaloneFilterWindow::deleteFilter()
{
    if (deviceManager != nullptr)
        deviceManager->setFilter (nullptr);

    if (filter != nullptr && getContentComponent() != nullptr)
    {
        filter->editorBeingDeleted (dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()));
        clearContentComponent();
    }

    filter = nullptr;
}

void StandaloneFilterWindow::resetFilter()
{
    deleteFilter();

    filter.reset (createPluginFilter());

    if (filter != nullptr)
    {
        filter->setPlayConfigDetails (defaultNumChannels, defaultNumChannels, defaultSampleRateHz, defaultBlockSizeSamples);

        if (deviceManager != nullptr)
            deviceManager->setFilter (filter.get());

        setContentOwned (filter->createEditorIfNeeded(), true);
    }

    if (auto* settings = getGlobalSettings())
        settings->removeValue (filterStateKey);
}

juce::File StandaloneFilterWindow::getLastStateFile()
{
    auto* settings = getGlobalSettings();
    return settings != nullptr ? juce::File (settings->getValue (lastStateFileKey)) : juce::File();
}

void StandaloneFilterWindow::saveState()
{
    juce::FileChooser chooser (TRANS ("Save current state"), getLastStateFile());

    if (! chooser.browseForFileToSave (true))
        return;

    juce::MemoryBlock state;
    filter->getStateInformation (state);

    if (kelvjuce::writeFileChecked (chooser.getResult(), state.getData(), state.getSize()).failed())
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS ("Error whilst saving"),
                                           TRANS ("Couldn't write to the specified file!"));
}

void StandaloneFilterWindow::loadState()
{
    juce::FileChooser chooser (TRANS ("Load a saved state"), getLastStateFile());

    if (! chooser.browseForFileToOpen())
        return;

    juce::MemoryBlock state;

    if (chooser.getResult().loadFileAsData (state))
        filter->setStateInformation (state.getData(), (int) state.getSize());
    else
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS ("Error whilst loading"),
                                           TRANS ("Couldn't read from the specified file!"));
}
