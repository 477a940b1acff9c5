#include "app/CustomStandaloneFilterApplication.h"

#include "app/ApplicationSettings.h"
#include "app/AudioLibraryWorker.h"
#include "core/ProAudioProcessorImpl.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "kelvjuce/CheckedFileWriter.h"
#include "ui/EditorComponent.h"
#include "ui/ProductLookAndFeelSetup.h"

#include <cstdlib>

CustomStandaloneFilterApplication::CustomStandaloneFilterApplication() = default;

CustomStandaloneFilterApplication::~CustomStandaloneFilterApplication()
{
    if (dialogLookAndFeel != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == dialogLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void CustomStandaloneFilterApplication::initialise (const juce::String&)
{
    // Another instance of this user runs: end before anything is read or written.
    instanceLock = std::make_unique<SingleInstanceLock> (getApplicationName());

    if (instanceLock->isHeldByAnotherInstance())
    {
        instanceLock = nullptr;
        quit();
        return;
    }

    // JUCE's own look would put an alert's icon across the box's top-left corner, under its title.
    dialogLookAndFeel = createDialogLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (dialogLookAndFeel.get());

    // No other instance writes these files now: what a killed write of an earlier run left
    // beside them goes.
    if (instanceLock->isHeld())
    {
        kelvjuce::removeLeftoverTemporaries (ApplicationSettings::getStorageOptions().getDefaultFile());
        SharedRes::removeLeftoverTemporaries();
    }

    ApplicationSettings::getInstance()->openStorage();

    // SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGUSR1 end the program as the close button does, dialogs included.
    signalWatcher = std::make_unique<TerminationSignalWatcher> ([]
    {
        if (auto* modalManager = juce::ModalComponentManager::getInstanceWithoutCreating())
            modalManager->cancelAllModalComponents();

        juce::JUCEApplication::quit();
    });

    SharedRes::setProductLookAndFeelFactory (&registerProductLookAndFeels);
    ProAudioProcessorImpl::setEditorFactory (&EditorComponent::createForProcessor);

    mainWindow = std::make_unique<CustomStandaloneFilterWindow> (productName, ProductColours::background);
    mainWindow->setVisible (true);
}

void CustomStandaloneFilterApplication::shutdown()
{
    // The instance lock stays until the process ends, after the settings file is written.
    mainWindow = nullptr;
    signalWatcher = nullptr;

    // The audio library is stuck (a JACK server that stopped answering), and would hold
    // JUCE's clean-up too: the process ends here, its settings written.
    if (AudioLibraryWorker::isAudioLibraryStuck())
    {
        ApplicationSettings::getInstance()->saveAtExit();
        std::_Exit (0);
    }
}

const juce::String CustomStandaloneFilterApplication::getApplicationName()
{
    return productName;
}

const juce::String CustomStandaloneFilterApplication::getApplicationVersion()
{
    return productVersion;
}

bool CustomStandaloneFilterApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void CustomStandaloneFilterApplication::anotherInstanceStarted (const juce::String&)
{
}
