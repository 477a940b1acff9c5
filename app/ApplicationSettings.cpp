#include "app/ApplicationSettings.h"

#include "core/ProductConstants.h"

JUCE_IMPLEMENT_SINGLETON (ApplicationSettings)

ApplicationSettings::ApplicationSettings() = default;

ApplicationSettings::~ApplicationSettings()
{
    clearSingletonInstance();
}

juce::PropertiesFile::Options ApplicationSettings::getStorageOptions()
{
    // On Linux JUCE would put a bare folder name straight into the home folder; the full path
    // of the per-user application-data folder (~/.config or XDG_CONFIG_HOME) keeps it there.
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile (productName);

    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = "bin";
    options.folderName = folder.getFullPathName();
    options.millisecondsBeforeSaving = 1000;
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    return options;
}
