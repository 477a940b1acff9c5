#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The process-wide application settings (window position, audio set-up, processor
    state). Created on first use and deleted with JUCE's other shut-down objects after
    the application's shutdown, which writes any change not yet saved. Message thread only.
*/
class ApplicationSettings : public juce::ApplicationProperties,
                            private juce::DeletedAtShutdown
{
public:
    ApplicationSettings();
    ~ApplicationSettings() override;

    /** The storage of "SORVANE 2.bin" in the per-user application-data folder, subfolder
        "SORVANE 2", binary form, written a second after a change. */
    static juce::PropertiesFile::Options getStorageOptions();

    /** Takes the storage of getStorageOptions(), first moving a settings file this program
        would not have written (see isReadableFile) aside to its name + ".broken", replacing
        an older one: the program then starts with its default settings, and what the user
        had is kept. When it cannot be moved, it is left as it is and this run's settings
        are not saved. Call before the settings are first read. */
    void openStorage();

    /** Most the settings file may hold: the stored sound is at most a few megabytes of text. */
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

    /** True for a missing or empty file, and for one in the plain binary form this program
        writes (JUCE's "PROP") within maxFileBytes. JUCE would also read its compressed form,
        which unpacks to any size whatever the file's, and its XML form, without the guard
        for outside XML: neither is read. */
    static bool isReadableFile (const juce::File& file);

    JUCE_DECLARE_SINGLETON (ApplicationSettings, false)
};
