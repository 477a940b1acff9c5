/*
 * Computes the program's folder paths without creating any of them. One overload of
 * findCommonDataFolder gathers the inputs of this process and passes them to the other, which
 * chooses among them.
 */
#include "core/DataFolders.h"

#include "core/ProductConstants.h"

#ifndef SORVANE_COMMON_DATA_DIR
 #define SORVANE_COMMON_DATA_DIR "/usr/local/share/sorvane2"
#endif

namespace DataFolders
{

juce::File getUserConfigFolder()
{
    // JUCE's user application-data folder is always ~/.config on Linux; the XDG base
    // directories let the user move it, and relative paths are to be ignored.
    const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    // An unset variable reads as an empty string, which is not absolute, so it falls through to
    // the home folder.
    if (juce::File::isAbsolutePath (configured))
        return juce::File (configured);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}

juce::File getUserDataFolder()
{
    return getUserConfigFolder().getChildFile (makerName).getChildFile (productName);
}

juce::File findCommonDataFolder()
{
    return findCommonDataFolder (juce::SystemStats::getEnvironmentVariable (commonDataFolderVariable, {}),
                                 juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                                 juce::File (SORVANE_COMMON_DATA_DIR));
}

juce::File findCommonDataFolder (const juce::String& variableValue, const juce::File& executable,
                                 const juce::File& installedFolder)
{
    // The named folder is not tested for existence: a set variable wins even when nothing is
    // there.
    if (variableValue.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (variableValue);

    // For an executable /opt/bin/app the candidate is /opt/share/sorvane2.
    const auto besideExecutable = executable.getParentDirectory().getSiblingFile ("share").getChildFile ("sorvane2");

    if (executable != juce::File() && besideExecutable.isDirectory())
        return besideExecutable;

    return installedFolder;
}

} // namespace DataFolders
