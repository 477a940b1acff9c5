#include "app/SingleInstanceLock.h"

#include "core/DataFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** How often a lock whose file was deleted or replaced between opening and locking is
        taken again before giving up: each try loses only to another rename or delete. */
    constexpr int maxTakeAttempts = 8;

    constexpr int renewIntervalMs = 1000;

    /** The file at the path, made when missing, or the folder that stands at the path;
        -1 when neither can be opened. The file is opened for writing, as an exclusive lock
        on NFS needs it; where writing is refused (a read-only file) it is opened for
        reading, which a local lock needs only. */
    int openForLocking (const juce::File& path)
    {
        const auto* name = path.getFullPathName().toRawUTF8();
        auto fd = ::open (name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);

        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::open (name, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);

        if (fd < 0 && errno == EISDIR)
            fd = ::open (name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        return fd;
    }

    bool lockExclusively (int fd)
    {
        int result = 0;

        do
            result = ::flock (fd, LOCK_EX | LOCK_NB);
        while (result != 0 && errno == EINTR);

        return result == 0;
    }

    /** True when the path names the open file (the same device and inode). */
    bool namesOpenFile (const juce::File& path, int fd)
    {
        struct stat ofPath {}, ofFile {};
        return ::stat (path.getFullPathName().toRawUTF8(), &ofPath) == 0 && ::fstat (fd, &ofFile) == 0
            && ofPath.st_dev == ofFile.st_dev && ofPath.st_ino == ofFile.st_ino;
    }
}

juce::File SingleInstanceLock::getLockFile (const juce::String& applicationName)
{
    return DataFolders::getUserConfigFolder().getChildFile (applicationName).getChildFile (applicationName + ".lock");
}

SingleInstanceLock::SingleInstanceLock (const juce::String& applicationName)
    : lockFile (getLockFile (applicationName))
{
    lockFile.getParentDirectory().createDirectory();
    const auto outcome = take();
    heldElsewhere = outcome == Outcome::heldElsewhere;

    if (outcome == Outcome::unavailable)
        juce::Logger::writeToLog ("Neither " + lockFile.getFullPathName() + " nor its folder can be locked: "
                                  "a second instance would not be stopped");

    if (isHeld() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (renewIntervalMs);
}

SingleInstanceLock::~SingleInstanceLock()
{
    stopTimer();

    if (descriptor >= 0)
        ::close (descriptor);
}

SingleInstanceLock::Outcome SingleInstanceLock::take()
{
    for (int attempt = 0; attempt < maxTakeAttempts; ++attempt)
    {
        // A configuration folder in which the file cannot be made: every start locks the folder.
        lockedPath = lockFile;
        auto fd = openForLocking (lockedPath);

        if (fd < 0)
        {
            lockedPath = lockFile.getParentDirectory();
            fd = openForLocking (lockedPath);
        }

        if (fd < 0)
            return Outcome::unavailable;

        if (! lockExclusively (fd))
        {
            const auto error = errno;
            ::close (fd);
            return error == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::unavailable;
        }

        // Deleted or replaced between opening and locking: the next start would lock the new file.
        if (namesOpenFile (lockedPath, fd))
        {
            descriptor = fd;
            return Outcome::held;
        }

        ::close (fd);
    }

    return Outcome::unavailable;
}

bool SingleInstanceLock::renew()
{
    if (descriptor < 0)
        return false;

    if (namesOpenFile (lockedPath, descriptor))
        return true;

    // The old lock is kept until the new one is taken, so no start finds neither.
    const auto previous = descriptor;
    descriptor = -1;
    lockFile.getParentDirectory().createDirectory();
    const auto outcome = take();
    ::close (previous);

    if (outcome != Outcome::held)
    {
        stopTimer();
        juce::Logger::writeToLog ("The lock file " + lockFile.getFullPathName() + " was removed and could not be taken again");
    }

    return outcome == Outcome::held;
}
