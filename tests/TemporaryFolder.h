#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace sorvanetest
{

/** A folder of one test's own under the system's temporary folder, named by the process
    id and a random UUID, so tests running in parallel processes never share one (a fixed
    name, even with JUCE's "next free name", lets two processes pick the same folder and
    delete each other's files). Created at once, deleted with everything in it. */
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix = "sorvane-test")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + "-" + juce::String ((int) ::getpid()) + "-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder()                                          { folder.deleteRecursively(); }

    const juce::File& getFolder() const noexcept                { return folder; }
    juce::File getChildFile (const juce::String& name) const    { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

} // namespace sorvanetest
