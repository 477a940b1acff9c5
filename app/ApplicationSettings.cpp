#include "app/ApplicationSettings.h"

#include "core/DataFolders.h"
#include "core/ProductConstants.h"

JUCE_IMPLEMENT_SINGLETON (ApplicationSettings)

ApplicationSettings::ApplicationSettings() = default;

ApplicationSettings::~ApplicationSettings()
{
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
    if (! file.existsAsFile() || file.getSize() == 0)
        return true;

    if (file.getSize() > maxFileBytes)
        return false;

    juce::FileInputStream stream (file);
    return stream.openedOk() && stream.readInt() == (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
}

void ApplicationSettings::openStorage()
{
    auto storage = getStorageOptions();
    const auto file = storage.getDefaultFile();

    // A file that cannot be moved aside either is neither read nor replaced: this run keeps
    // its settings in memory only, in a folder that does not exist.
    if (! isReadableFile (file) && ! file.moveFileTo (file.getSiblingFile (file.getFileName() + ".broken")))
    {
        storage.folderName = file.getSiblingFile ("unreadable-settings-not-used").getFullPathName();
        storage.doNotSave = true;
    }

    setStorageParameters (storage);
}
