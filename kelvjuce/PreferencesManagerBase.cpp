#include "kelvjuce/PreferencesManagerBase.h"

#include "kelvjuce/CheckedFileWriter.h"
#include "kelvjuce/XmlGuard.h"

namespace kelvjuce
{

const char* const PreferencesManagerBase::lastDialogDirectoryKey = "lastDialogDirectory";

PreferencesManagerBase::~PreferencesManagerBase() = default;

juce::PropertiesFile::Options PreferencesManagerBase::getFileOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 0; // every change is written at once
    return options;
}

bool PreferencesManagerBase::isReadableFile (const juce::File& file)
{
    const auto root = xml::parseOutsideFile (file);
    return root != nullptr && root->hasTagName ("PROPERTIES");
}

void PreferencesManagerBase::setPropertiesFile (const juce::File* file)
{
    properties.reset();
    unreadableFile = juce::File();
    setAsideFile = juce::File();

    if (file == nullptr)
        return;

    // JUCE's reader would take an unreadable file for an empty one, and the first write
    // would replace it: keep it beside instead. An empty file holds nothing to keep. One
    // that cannot be moved is neither read nor written: the preferences of this run stay
    // in memory.
    if (file->existsAsFile() && file->getSize() > 0 && ! isReadableFile (*file))
    {
        unreadableFile = *file;
        setAsideFile = setAsideUnreadableFile (*file);

        if (setAsideFile == juce::File())
            return;
    }

    properties = std::make_unique<CheckedPropertiesFile> (*file, getFileOptions());
    properties->onWriteFailed = [this] (const juce::Result& failure)
    {
        if (writeFailureHandler != nullptr)
            writeFailureHandler (failure);
    };

    // Every key a first start fills in goes to disk in one write.
    const auto batch = batchWrites();
    reloadPreferences (false);
}

void PreferencesManagerBase::setWriteFailureHandler (std::function<void (const juce::Result&)> handler)
{
    writeFailureHandler = std::move (handler);
}

template <typename ValueType, typename Reader>
bool PreferencesManagerBase::syncValue (ValueType& value, const juce::String& key, Reader read)
{
    if (properties == nullptr)
        return false;

    const ValueType stored = read (*properties, key, value);

    if (! properties->containsKey (key))
        properties->setValue (key, juce::var (stored));

    if (stored == value)
        return false;

    value = stored;
    return true;
}

bool PreferencesManagerBase::syncStringValue (juce::String& value, const juce::String& key)
{
    return syncValue (value, key, [] (juce::PropertiesFile& file, const juce::String& k, const juce::String& current)
                                  { return file.getValue (k, current); });
}

bool PreferencesManagerBase::syncIntValue (int& value, const juce::String& key)
{
    return syncValue (value, key, [] (juce::PropertiesFile& file, const juce::String& k, int current)
                                  { return file.getIntValue (k, current); });
}

bool PreferencesManagerBase::syncBoolValue (bool& value, const juce::String& key)
{
    return syncValue (value, key, [] (juce::PropertiesFile& file, const juce::String& k, bool current)
                                  { return file.getBoolValue (k, current); });
}

bool PreferencesManagerBase::syncLastDialogDirectory (juce::File& value)
{
    juce::String path (value.getFullPathName());

    if (! syncStringValue (path, lastDialogDirectoryKey))
        return false;

    // A relative or empty path from the file would resolve against the working folder.
    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File stored (path);

    if (stored == value)
        return false;

    value = stored;
    return true;
}

void PreferencesManagerBase::setLastDialogDirectory (juce::File& value, const juce::File& newFolder)
{
    if (newFolder == value)
        return;

    value = newFolder;

    if (properties != nullptr)
        properties->setValue (lastDialogDirectoryKey, newFolder.getFullPathName());
}

} // namespace kelvjuce
