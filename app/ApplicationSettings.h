#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** The process-wide application settings (window position, audio set-up, processor
    state). Created on first use and deleted with JUCE's other shut-down objects after
    the application's shutdown, which writes any change not yet saved. JUCE reads the
    file; this class writes it, in JUCE's binary form, through kelvjuce::writeFileChecked,
    so a write that fails (a full disk) leaves the file of the last run. Message thread only.
*/
class ApplicationSettings : public juce::ApplicationProperties,
                            private juce::DeletedAtShutdown,
                            private juce::ChangeListener,
                            private juce::Timer
{
public:
    ApplicationSettings();

    /** Writes what is not yet saved (saveAtExit). */
    ~ApplicationSettings() override;

    /** The storage of "SORVANE 2.bin" in the per-user application-data folder, subfolder
        "SORVANE 2", binary form, written a second after a change. */
    static juce::PropertiesFile::Options getStorageOptions();

    /** Takes the storage of getStorageOptions(), first moving a settings file this program
        would not have written (see isReadableFile) aside under a name of its own
        (kelvjuce::setAsideUnreadableFile), telling the user: the program then starts with
        its default settings, and what the user had is kept. When it cannot be moved, it
        is left as it is and this run's settings are neither read from it nor saved. Call
        before the settings are first read. */
    void openStorage();

    /** Writes the settings when they changed since the last write. */
    juce::Result saveIfChanged();

    /** As saveIfChanged, telling a failure on standard error: at exit no window is left
        to tell it in. */
    void saveAtExit();

    /** Most the settings file may hold: the stored sound is at most a few megabytes of text. */
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

    /** True when no file is there, and for one in the plain binary form this program writes
        (JUCE's "PROP"), whole and within maxFileBytes. An empty or cut-short file is not:
        it would read as no settings at all. JUCE would also read its compressed form,
        which unpacks to any size whatever the file's, and its XML form, without the guard
        for outside XML: neither is read. */
    static bool isReadableFile (const juce::File& file);

    JUCE_DECLARE_SINGLETON (ApplicationSettings, false)

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::File settingsFile;    // null when this run's settings are not saved
    int millisecondsBeforeSaving = 0;
    bool opened = false;
    bool lastWriteFailed = false;
};
