#include "app/SingleInstanceLock.h"

#include "core/DataFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

juce::File SingleInstanceLock::getLockFile (const juce::String& applicationName)
{
    const auto runtimeFolder = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const auto fileName = applicationName + ".lock";

    if (runtimeFolder.startsWithChar ('/') && juce::File (runtimeFolder).isDirectory())
        return juce::File (runtimeFolder).getChildFile (fileName);

    return DataFolders::getUserConfigFolder().getChildFile (applicationName).getChildFile (fileName);
}

SingleInstanceLock::SingleInstanceLock (const juce::String& applicationName)
{
    const auto file = getLockFile (applicationName);
    file.getParentDirectory().createDirectory();

    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (descriptor < 0)
        return;

    int result = 0;

    do
        result = ::flock (descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    if (result != 0)
    {
        heldElsewhere = errno == EWOULDBLOCK;
        ::close (descriptor);
        descriptor = -1;
    }
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (descriptor >= 0)
        ::close (descriptor);
}
