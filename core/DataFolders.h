#pragma once

#include <juce_core/juce_core.h>

/**
    Where the program keeps its files.

    The per-user configuration folder follows the XDG base directories: $XDG_CONFIG_HOME
    when it is set to an absolute path, else ~/.config. It holds "SORVANE 2/SORVANE 2.bin"
    (the application settings) and "Kelvane/SORVANE 2/" (presets and preferences).

    The read-only data folder ("factory-presets.db", the manual) is, in this order: the
    folder named by $SORVANE_COMMON_DATA_DIR; "../share/sorvane2" beside the executable
    when it exists (the installed layout, and the same layout in the build tree); the
    folder of the install prefix chosen at build time.
*/
namespace DataFolders
{
    /** The environment variable that names the read-only data folder. */
    constexpr const char* commonDataFolderVariable = "SORVANE_COMMON_DATA_DIR";

    /** $XDG_CONFIG_HOME when absolute, else ~/.config. */
    juce::File getUserConfigFolder();

    /** The per-user data folder: the configuration folder / maker name / product name. */
    juce::File getUserDataFolder();

    /** The read-only data folder of this process (environment, executable, install prefix). */
    juce::File findCommonDataFolder();

    /** The lookup itself: the variable's value (may be empty), the running executable and
        the compiled-in install folder. */
    juce::File findCommonDataFolder (const juce::String& variableValue, const juce::File& executable,
                                     const juce::File& installedFolder);
}
