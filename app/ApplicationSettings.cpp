#include "app/ApplicationSettings.h"

#include "core/DataFolders.h"
#include "core/ProductConstants.h"
#include "core/UserPrompts.h"
#include "kelvjuce/CheckedFileWriter.h"
#include "kelvjuce/CheckedPropertiesFile.h"

#include <iostream>

JUCE_IMPLEMENT_SINGLETON (ApplicationSettings)

namespace
{
    constexpr const char* notSavedText = "The window position, audio set-up and sound of this session are not saved.";

    /** Tells the user once the main window is up, and on standard error at once. */
    void tellLater (const juce::String& title, const juce::String& message)
    {
        std::cerr << title << ": " << message << std::endl;
        juce::MessageManager::callAsync ([title, message] { UserPrompts::notify (title, message); });
    }
}

ApplicationSettings::ApplicationSettings() = default;

ApplicationSettings::~ApplicationSettings()
{
    stopTimer();

    if (opened)
    {
        saveAtExit();
        getUserSettings()->removeChangeListener (this);
    }

    clearSingletonInstance();
}

juce::PropertiesFile::Options ApplicationSettings::getStorageOptions()
{
    // On Linux JUCE would put a bare folder name straight into the home folder, and its
    // application-data folder is always ~/.config: the full path of the user's configuration
    // folder ($XDG_CONFIG_HOME when set, else ~/.config) keeps the file where the user expects.
    const auto folder = DataFolders::getUserConfigFolder().getChildFile (productName);

    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = "bin";
    options.folderName = folder.getFullPathName();
    options.millisecondsBeforeSaving = 1000;
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    return options;
}

bool ApplicationSettings::isReadableFile (const juce::File& file)
{
    return ! file.existsAsFile() || kelvjuce::CheckedPropertiesFile::isCompleteBinaryFile (file, maxFileBytes);
}

void ApplicationSettings::openStorage()
{
    auto storage = getStorageOptions();
    settingsFile = storage.getDefaultFile();
    millisecondsBeforeSaving = storage.millisecondsBeforeSaving;

    if (! isReadableFile (settingsFile))
    {
        const auto copy = kelvjuce::setAsideUnreadableFile (settingsFile);
        const auto found = "The settings file could not be read:\n" + settingsFile.getFullPathName() + "\n";

        if (copy != juce::File())
        {
            tellLater ("Settings error", found + "It is kept as " + copy.getFullPathName()
                                             + "\nThe window position, audio set-up and sound start again from their defaults.");
        }
        else
        {
            // Neither read nor replaced: this run keeps its settings in memory only, in a
            // folder that does not exist.
            tellLater ("Settings error", found + "It cannot be moved aside and is left as it is.\n" + notSavedText);
            storage.folderName = settingsFile.getSiblingFile ("unreadable-settings-not-used").getFullPathName();
            settingsFile = juce::File();
        }
    }

    // JUCE's own save would put a file cut short by a full disk in place of the good one.
    storage.doNotSave = true;
    setStorageParameters (storage);
    getUserSettings()->addChangeListener (this);
    opened = true;
}

juce::Result ApplicationSettings::saveIfChanged()
{
    if (! opened || settingsFile == juce::File() || ! getUserSettings()->needsToBeSaved())
        return juce::Result::ok();

    return kelvjuce::CheckedPropertiesFile::writeChecked (*getUserSettings(), juce::PropertiesFile::storeAsBinary);
}

void ApplicationSettings::saveAtExit()
{
    if (const auto result = saveIfChanged(); result.failed())
        std::cerr << "Storage error: " << result.getErrorMessage() << "\n" << notSavedText << std::endl;
}

void ApplicationSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    startTimer (millisecondsBeforeSaving);
}

void ApplicationSettings::timerCallback()
{
    stopTimer();
    const auto result = saveIfChanged();

    // Told once while the disk stays full; the next change tries again.
    if (result.failed() && ! lastWriteFailed)
        UserPrompts::notify ("Storage error", result.getErrorMessage() + "\n" + notSavedText);

    lastWriteFailed = result.failed();
}
