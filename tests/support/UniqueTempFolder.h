#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace testsupport
{

/** Creates a new, empty folder in the system's temporary folder and returns it.

    The folder is created atomically (mkdtemp), so test processes running side by side
    never share one, whatever their prefix. Returns a nonexistent file if creation fails.
*/
inline juce::File createUniqueTempFolder (const juce::String& prefix)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    std::string pattern = base.getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return base.getChildFile (prefix + "-failed");

    return juce::File (juce::String (pattern));
}

/** A folder of one test's own (createUniqueTempFolder), deleted with everything in it
    when the object goes. */
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix = "sorvane-test")
        : folder (createUniqueTempFolder (prefix)) {}

    ~TemporaryFolder()                                          { folder.deleteRecursively(); }

    const juce::File& getFolder() const noexcept                { return folder; }
    juce::File getChildFile (const juce::String& name) const    { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

} // namespace testsupport
