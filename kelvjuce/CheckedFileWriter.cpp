#include "kelvjuce/CheckedFileWriter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvjuce
{

namespace
{
    /** As the kernel's own limit on links followed in one path (SYMLOOP_MAX on Linux). */
    constexpr int maxLinkHops = 40;

    /** Names tried for one temporary before the write gives up: each taken one is a
        leftover of this very process (a start removes the others) or a write to the same
        file on another thread. */
    constexpr int maxTemporaryAttempts = 100;

    /** Names tried for one set-aside copy in the same second. */
    constexpr int maxSetAsideNumbers = 1000;

    /** RENAME_NOREPLACE of <linux/fs.h>, for a libc that does not declare it. */
    constexpr unsigned int renameNoReplace = 1u << 0;

    juce::Result failure (const juce::File& target, const juce::String& what)
    {
        return juce::Result::fail (target.getFullPathName() + " could not be written: " + what);
    }

    juce::String describeError (int error)
    {
        return juce::String (std::strerror (error));
    }

    /** The current UTC time as 20261231T235959Z. */
    juce::String utcStamp()
    {
        const std::time_t now = std::time (nullptr);
        std::tm parts {};
        char text[32] = {};

        if (gmtime_r (&now, &parts) == nullptr || std::strftime (text, sizeof (text), "%Y%m%dT%H%M%SZ", &parts) == 0)
            return "unknown-time";

        return text;
    }

    std::string folderOf (const std::string& path)
    {
        const auto slash = path.rfind ('/');

        if (slash == std::string::npos)
            return ".";

        return slash == 0 ? std::string ("/") : path.substr (0, slash);
    }

    std::string nameOf (const std::string& path)
    {
        const auto slash = path.rfind ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    std::string joined (const std::string& folder, const std::string& name)
    {
        return folder == "/" ? "/" + name : folder + "/" + name;
    }

    /** Follows the links the path's last part names, by the kernel's rules (a relative
        link from the link's own folder). False for a loop of links or one unreadable. */
    bool followLinks (std::string& path)
    {
        for (int hop = 0; hop <= maxLinkHops; ++hop)
        {
            struct stat status {};

            if (::lstat (path.c_str(), &status) != 0 || ! S_ISLNK (status.st_mode))
                return true;

            if (hop == maxLinkHops)
                return false;

            char text[PATH_MAX];
            const auto length = ::readlink (path.c_str(), text, sizeof (text));

            if (length <= 0 || (size_t) length >= sizeof (text))
                return false;

            const std::string leadsTo (text, (size_t) length);
            path = leadsTo.front() == '/' ? leadsTo : joined (folderOf (path), leadsTo);
        }

        return false;
    }

    /** The link-resolved file with its folder made canonical (the folder is made first
        when missing); empty with the reason in `why` when that cannot be done. */
    std::string resolveForWriting (const juce::File& target, juce::String& why)
    {
        std::string path (target.getFullPathName().toRawUTF8());

        if (! followLinks (path))
        {
            why = describeError (ELOOP);
            return {};
        }

        const auto folder = folderOf (path);

        if (const auto made = juce::File (juce::String (juce::CharPointer_UTF8 (folder.c_str()))).createDirectory(); made.failed())
        {
            why = "its folder could not be made (" + made.getErrorMessage() + ")";
            return {};
        }

        char canonical[PATH_MAX];

        if (::realpath (folder.c_str(), canonical) == nullptr)
        {
            why = "its folder could not be found (" + describeError (errno) + ")";
            return {};
        }

        return joined (canonical, nameOf (path));
    }

    juce::File toFile (const std::string& path)
    {
        return juce::File (juce::String (juce::CharPointer_UTF8 (path.c_str())));
    }

    std::string temporaryPathFor (const std::string& resolved, int attempt)
    {
        auto name = "." + nameOf (resolved) + ".tmp" + std::to_string ((long) ::getpid());

        if (attempt > 1)
            name += "-" + std::to_string (attempt);

        return joined (folderOf (resolved), name);
    }

    /** Writes every byte, through interrupted and partial writes; 0 or the error. */
    int writeAll (int fd, const void* data, size_t numBytes)
    {
        const auto* position = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto written = ::write (fd, position, numBytes);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return errno;
            }

            if (written == 0)
                return EIO;

            position += written;
            numBytes -= (size_t) written;
        }

        return 0;
    }

    /** Makes the rename that just happened in the folder last through a power cut; 0 or
        the error. A file system that cannot sync a folder (EINVAL) has nothing to sync. */
    int syncFolder (const std::string& folder)
    {
        const auto fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd < 0)
            return errno;

        const auto result = ::fsync (fd) == 0 || errno == EINVAL ? 0 : errno;
        ::close (fd);
        return result;
    }

    /** Renames without ever replacing a file at the new name: 0, EEXIST when the name is
        taken, or another error. A file system without the no-replace rename gets a hard
        link and an unlink, which refuses a taken name as well. */
    int renameWithoutReplacing (const std::string& from, const std::string& to)
    {
        if (::syscall (SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), renameNoReplace) == 0)
            return 0;

        if (errno != EINVAL && errno != ENOSYS)
            return errno;

        if (::link (from.c_str(), to.c_str()) != 0)
            return errno;

        if (::unlink (from.c_str()) != 0)
        {
            const auto error = errno;
            ::unlink (to.c_str());
            return error;
        }

        return 0;
    }
}

juce::File resolveLinkedFile (const juce::File& target)
{
    std::string path (target.getFullPathName().toRawUTF8());
    followLinks (path);
    return toFile (path);
}

juce::File getTemporaryFileFor (const juce::File& resolvedTarget, int attempt)
{
    return toFile (temporaryPathFor (resolvedTarget.getFullPathName().toRawUTF8(), attempt));
}

bool isTemporaryFileOf (const juce::File& file, const juce::File& resolvedTarget)
{
    if (file.getParentDirectory() != resolvedTarget.getParentDirectory())
        return false;

    const auto name = file.getFileName();
    const auto onlyOf = [] (const juce::String& text, const char* allowed)
    {
        return text.isNotEmpty() && text.containsOnly (allowed);
    };

    // writeFileChecked's: "." + name + ".tmp" + process id, maybe "-" + attempt.
    const auto ours = "." + resolvedTarget.getFileName() + ".tmp";

    if (name.startsWith (ours))
    {
        const auto rest = name.substring (ours.length());
        const auto dash = rest.indexOfChar ('-');

        return dash < 0 ? onlyOf (rest, "0123456789")
                        : onlyOf (rest.substring (0, dash), "0123456789") && onlyOf (rest.substring (dash + 1), "0123456789");
    }

    // JUCE's temporary file: stem + "_temp" + hexadecimal (+ a number) + extension.
    const auto juceStem = resolvedTarget.getFileNameWithoutExtension() + "_temp";
    const auto extension = resolvedTarget.getFileExtension();

    if (name.startsWith (juceStem) && name.endsWith (extension) && name.length() > juceStem.length() + extension.length())
        return onlyOf (name.substring (juceStem.length(), name.length() - extension.length()), "0123456789abcdef");

    return false;
}

juce::Array<juce::File> removeLeftoverTemporaries (const juce::File& target)
{
    juce::Array<juce::File> removed;

    if (target == juce::File())
        return removed;

    // Beside the file a link leads to, where the temporaries are made, and beside the link
    // itself, where JUCE's temporary file made them.
    juce::Array<juce::File> targets { resolveLinkedFile (target) };
    targets.addIfNotAlreadyThere (target);

    for (const auto& file : targets)
    {
        // (hidden files included: the writer's temporaries are hidden)
        for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
        {
            const auto candidate = entry.getFile();

            if (isTemporaryFileOf (candidate, file) && ::unlink (candidate.getFullPathName().toRawUTF8()) == 0)
                removed.add (candidate);
        }
    }

    return removed;
}

juce::Result writeFileChecked (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File())
        return juce::Result::fail ("No file to write to");

    juce::String why;
    const auto resolved = resolveForWriting (target, why);

    if (resolved.empty())
        return failure (target, why);

    struct stat old {};
    const bool hadOldFile = ::stat (resolved.c_str(), &old) == 0;

    if (hadOldFile && S_ISDIR (old.st_mode))
        return failure (target, "a folder has that name");

    // A new temporary, never one that is there already (a leftover, another thread's).
    std::string temporary;
    int fd = -1;

    // Made no more open than the old file from the start; its exact mode is set below.
    const mode_t creationMode = hadOldFile ? (old.st_mode & 0666) : 0666;

    for (int attempt = 1; attempt <= maxTemporaryAttempts && fd < 0; ++attempt)
    {
        temporary = temporaryPathFor (resolved, attempt);
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, creationMode);

        if (fd < 0 && errno != EEXIST && errno != EINTR)
            return failure (target, "its temporary file could not be made (" + describeError (errno) + ")");
    }

    if (fd < 0)
        return failure (target, "every name for its temporary file is taken");

    const auto abandon = [&] (const juce::String& what)
    {
        if (fd >= 0)
            ::close (fd);

        ::unlink (temporary.c_str());
        return failure (target, what);
    };

    // The old file's owner (allowed to root only, unless it is already the user's) and mode.
    if (hadOldFile)
    {
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
        {
            [[maybe_unused]] const auto owned = ::fchown (fd, old.st_uid, old.st_gid);
        }

        if (::fchmod (fd, old.st_mode & 07777) != 0)
            return abandon ("its mode could not be kept (" + describeError (errno) + ")");
    }

    if (const auto error = writeAll (fd, data, numBytes); error != 0)
        return abandon (describeError (error));

    if (::fsync (fd) != 0)
        return abandon ("the data could not be synced to disk (" + describeError (errno) + ")");

    struct stat written {};

    if (::fstat (fd, &written) != 0 || written.st_size != (off_t) numBytes)
        return abandon ("only " + juce::String ((juce::int64) written.st_size) + " of "
                            + juce::String ((juce::int64) numBytes) + " bytes reached the disk");

    const auto closed = ::close (fd);
    fd = -1;

    if (closed != 0)
        return abandon (describeError (errno));

    if (::rename (temporary.c_str(), resolved.c_str()) != 0)
        return abandon ("the old file could not be replaced (" + describeError (errno) + ")");

    if (const auto error = syncFolder (folderOf (resolved)); error != 0)
        return failure (target, "it was replaced, but its folder could not be synced to disk (" + describeError (error) + ")");

    return juce::Result::ok();
}

juce::Result writeTextFileChecked (const juce::File& target, const juce::String& text)
{
    return writeFileChecked (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result writeXmlFileChecked (const juce::File& target, const juce::XmlElement& xml,
                                  const juce::XmlElement::TextFormat& format)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, format);
    return writeFileChecked (target, text.getData(), text.getDataSize());
}

juce::File setAsideUnreadableFile (const juce::File& file)
{
    std::string resolved (file.getFullPathName().toRawUTF8());

    if (! followLinks (resolved))
        return {};

    const auto stem = resolved + ".broken-" + utcStamp().toStdString();

    for (int number = 1; number <= maxSetAsideNumbers; ++number)
    {
        const auto copy = number == 1 ? stem : stem + "-" + std::to_string (number);
        const auto error = renameWithoutReplacing (resolved, copy);

        if (error == 0)
        {
            syncFolder (folderOf (resolved));
            return toFile (copy);
        }

        if (error != EEXIST)
            return {};
    }

    return {};
}

} // namespace kelvjuce
