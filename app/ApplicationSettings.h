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

    JUCE_DECLARE_SINGLETON (ApplicationSettings, false)
};
