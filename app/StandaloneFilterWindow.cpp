#include "app/StandaloneFilterWindow.h"

#include "app/ApplicationSettings.h"
#include "core/ProAudioProcessorImpl.h"
#include "core/SharedRes.h"
#include "core/UserPrompts.h"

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
                savedAudioSetup = settings->getXmlValue (audioSetupKey);

            // A device that fails to open leaves the window working without audio; the error is not shown here.
            deviceManager->initialise (defaultNumChannels, defaultNumChannels, savedAudioSetup.get(), true, {}, nullptr);

            if (settings != nullptr)
            {
                juce::MemoryBlock state;

                if (state.fromBase64Encoding (settings->getValue (filterStateKey)) && state.getSize() > 0)
                    filter->setStateInformation (state.getData(), (int) state.getSize());
            }

            setContentOwned (filter->createEditorIfNeeded(), true);
            restoreWindowPosition (settings);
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
            const auto audioSetup = deviceManager->createStateXml();
            settings->setValue (audioSetupKey, audioSetup != nullptr ? audioSetup->toString (juce::XmlElement::TextFormat().singleLine())
                                                                     : juce::String());
        }

        deviceManager = nullptr;
    }

    if (filter != nullptr && settings != nullptr)
    {
        juce::MemoryBlock state;
        filter->getStateInformation (state);
        settings->setValue (filterStateKey, state.toBase64Encoding());
    }

    deleteFilter();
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

    juce::DialogWindow::showModalDialog (TRANS ("Audio Settings"), &selector, this, backgroundColour,
                                         true, true, true);
}

void StandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();

    if (optionsButton != nullptr)
        optionsButton->setBounds (8, 6, 60, getTitleBarHeight() - 8);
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

    if (x == centredPosition || y == centredPosition || ! isTitleBarOnSomeDisplay (stored, getTitleBarHeight()))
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

    if (! chooser.getResult().replaceWithData (state.getData(), state.getSize()))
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
