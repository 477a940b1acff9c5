#pragma once

#include "kelvjuce/CheckedPropertiesFile.h"

#include <functional>

namespace kelvjuce
{

/**
    The base of a product's preferences: owns the preferences file (XML, case-sensitive
    keys, written to disk at every change or batch of changes) and synchronises in-memory values with it.

    A derived class keeps its values as members and reads them in reloadPreferences, one
    sync call per preference. All operations run on the message thread. While no file is
    attached the sync operations change nothing and return false.
*/
class PreferencesManagerBase
{
public:
    /** The key of the remembered dialog folder. */
    static const char* const lastDialogDirectoryKey;

    PreferencesManagerBase() = default;

    /** The derived class announces that one preference changed. */
    virtual void preferenceChanged (const juce::String& key) = 0;

    /** The derived class reads all its values from the file, announcing changes when notify is true. */
    virtual void reloadPreferences (bool notify) = 0;

    /** Deletes the properties file, which writes anything pending. */
    virtual ~PreferencesManagerBase();

    /** The options the preferences file is read and written with. */
    static juce::PropertiesFile::Options getFileOptions();

    /** True when the file passes the guard for outside XML and holds a properties file. */
    static bool isReadableFile (const juce::File& file);

    /** Attaches a new properties file (or none for null) and reloads without announcements.
        A file that is not a readable properties file (corrupt, truncated, refused by the
        guard for outside XML) is first moved aside (setAsideUnreadableFile), so the
        defaults written next never overwrite what the user had; when it cannot be moved,
        no file is attached and it is neither read nor written. Every write goes through
        writeFileChecked: a failed one leaves the old file. */
    void setPropertiesFile (const juce::File* file);

    /** The file the last attach found unreadable; empty when it found none. */
    const juce::File& getUnreadableFile() const noexcept       { return unreadableFile; }

    /** Where the last attach moved an unreadable file; empty when it found none, or when
        it could not be moved. */
    const juce::File& getSetAsideFile() const noexcept         { return setAsideFile; }

    /** Called with the failure when writing the file fails after the last write
        succeeded (once for a disk that stays full). */
    void setWriteFailureHandler (std::function<void (const juce::Result&)> handler);

    /** The attached properties file, or null. */
    juce::PropertiesFile* getPropertiesFile() const noexcept   { return properties.get(); }

    /** Reads a text preference; a missing key is written with the current value. Returns whether the value changed. */
    bool syncStringValue (juce::String& value, const juce::String& key);

    /** Reads an integer preference; as syncStringValue. */
    bool syncIntValue (int& value, const juce::String& key);

    /** Reads a boolean preference; as syncStringValue. */
    bool syncBoolValue (bool& value, const juce::String& key);

    /** Reads the remembered dialog folder; a stored path is used only if it is absolute. */
    bool syncLastDialogDirectory (juce::File& value);

    /** Remembers a new dialog folder and writes its full path at once when it differs. */
    void setLastDialogDirectory (juce::File& value, const juce::File& newFolder);

protected:
    /** The changes made while the returned batch lives are written once, as it ends (see
        CheckedPropertiesFile::WriteBatch); does nothing while no file is attached. The
        attach's reload runs in one batch of its own. */
    CheckedPropertiesFile::WriteBatch batchWrites() const       { return CheckedPropertiesFile::WriteBatch (properties.get()); }

private:
    template <typename ValueType, typename Reader>
    bool syncValue (ValueType& value, const juce::String& key, Reader read);

    std::function<void (const juce::Result&)> writeFailureHandler;   // before the file, which may call it as it goes
    std::unique_ptr<CheckedPropertiesFile> properties;
    juce::File unreadableFile, setAsideFile;

    JUCE_DECLARE_NON_COPYABLE (PreferencesManagerBase)
};

} // namespace kelvjuce
