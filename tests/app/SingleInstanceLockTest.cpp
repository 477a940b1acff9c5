/*
 * Checks which starts of one application are stopped while another holds its SingleInstanceLock,
 * with real processes and real folders. Each test redirects the product's folders into a temporary
 * one, takes a lock in the test process, then forks a child that tries for the same lock and
 * reports through its exit code. The environment is the shared state: the child inherits it as it
 * stands at the fork, so folders and variables have to be in place before either start. A table of
 * cases spoils the folders before or during the first start, and the last test reads the lock
 * file's open mode from /proc.
 */
#include "app/SingleInstanceLock.h"

#include "tests/support/ProductFolders.h"
#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace
{
    // The same name goes into every lock here, so the starts compete; the runtime folder's lock
    // path is built from it too, as "SORVANE 2.lock".
    const juce::String applicationName ("SORVANE 2");

    // "runs" means the lock was got; "unguarded" means it was neither got nor found held
    // elsewhere, so such a start is told apart from a properly locked one.
    enum class StartResult { runs, stopped, unguarded, failed };

    /** A second start, as a new process of the same user and folders would make it: a lock
        taken in a child process, which reports what it found and ends. */
    StartResult startAnotherProcess()
    {
        const auto child = ::fork();

        if (child < 0)
            return StartResult::failed;

        if (child == 0)
        {
            // Exit codes carry the result: 0 held, 1 held by another, 2 neither. _exit skips
            // destructors and exit handlers, so the child doesn't tear down its copies of the
            // parent's lock, folders and test framework.
            const SingleInstanceLock lock (applicationName);
            ::_exit (lock.isHeld() ? 0 : (lock.isHeldByAnotherInstance() ? 1 : 2));
        }

        int status = 0;

        // Waiting here also means the child is gone before the test goes on. A child killed by a
        // signal has no exit code and counts as failed.
        if (::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
            return StartResult::failed;

        switch (WEXITSTATUS (status))
        {
            case 0:     return StartResult::runs;
            case 1:     return StartResult::stopped;
            case 2:     return StartResult::unguarded;
            default:    return StartResult::failed;
        }
    }

    // Words instead of enumerators, so a failed EXPECT_STREQ prints a readable result.
    const char* describe (StartResult result)
    {
        switch (result)
        {
            case StartResult::runs:         return "runs";
            case StartResult::stopped:      return "stopped";
            case StartResult::unguarded:    return "runs unguarded";
            case StartResult::failed:       return "failed";
        }

        return "?";
    }

    bool makeReadOnly (const juce::File& folder)
    {
        // 0500 lets the owner list and enter the folder but not create files in it; root isn't
        // held back by it.
        return ::chmod (folder.getFullPathName().toRawUTF8(), 0500) == 0;
    }

    // Holds the layout by reference, so it must not outlive the ScopedProductFolders it came from.
    struct Folders
    {
        const testsupport::ProductFolderLayout& layout;
        juce::File lockFile;
    };

    // One row of the table: both steps return false when their setup or check failed, which ends
    // the test.
    struct LockCase
    {
        const char* name;
        std::function<bool (const Folders&)> beforeFirstStart;                          // false: could not lay out
        std::function<bool (const Folders&, SingleInstanceLock& first)> whileFirstRuns;
    };

    bool nothing (const Folders&)                               { return true; }
    bool nothingWhileRunning (const Folders&, SingleInstanceLock&) { return true; }

    /** Points XDG_RUNTIME_DIR at the folder for the rest of the case (the case restores it). */
    juce::File pointRuntimeFolderAt (const juce::File& folder)
    {
        setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
        return folder;
    }

    // The first seven cases spoil a folder before the first start; the last three disturb the lock
    // file under a running one.
    const LockCase lockCases[] = {
        { "a runtime folder made after the first start",
          [] (const Folders& f) { pointRuntimeFolderAt (f.layout.root.getChildFile ("missing-run")); return true; },
          [] (const Folders& f, SingleInstanceLock&)
          {
              // The first start found no such folder, the second does: a lock place chosen by what
              // exists at the moment would let the two miss each other.
              const auto folder = f.layout.root.getChildFile ("missing-run");
              return folder.getChildFile ("dconf").createDirectory().wasOk();
          } },
        { "no runtime folder at all",
          [] (const Folders&) { unsetenv ("XDG_RUNTIME_DIR"); return true; },
          nothingWhileRunning },
        { "a runtime folder that is a file",
          [] (const Folders& f) { return pointRuntimeFolderAt (f.layout.root.getChildFile ("run-file")).replaceWithText ("x"); },
          nothingWhileRunning },
        { "a read-only runtime folder",
          [] (const Folders& f) { return makeReadOnly (f.layout.runtime); },
          nothingWhileRunning },
        { "a folder at the runtime folder's lock path",
          [] (const Folders& f) { return f.layout.runtime.getChildFile (applicationName + ".lock").createDirectory().wasOk(); },
          nothingWhileRunning },
        { "a folder at the lock file's path",
          [] (const Folders& f) { return f.lockFile.createDirectory().wasOk(); },
          nothingWhileRunning },
        { "a file where the lock file's folder belongs",
          [] (const Folders& f) { return f.layout.config.createDirectory().wasOk() && f.lockFile.getParentDirectory().replaceWithText ("x"); },
          nothingWhileRunning },
        { "the lock file deleted while the first runs",
          nothing,
          [] (const Folders& f, SingleInstanceLock& first) { return f.lockFile.deleteFile() && first.renew() && f.lockFile.existsAsFile(); } },
        { "the lock file replaced while the first runs",
          nothing,
          [] (const Folders& f, SingleInstanceLock& first)
          {
              // The path now names a different file from the one the first start opened, so
              // renew() has to succeed before the second start looks there.
              const auto other = f.lockFile.getSiblingFile ("other");
              return other.replaceWithText ("x") && other.moveFileTo (f.lockFile) && first.renew();
          } },
        { "the lock file's folder deleted while the first runs",
          nothing,
          [] (const Folders& f, SingleInstanceLock& first) { return f.lockFile.getParentDirectory().deleteRecursively() && first.renew(); } },
    };
}

TEST (SingleInstanceLock, aSecondStartOfTheSameUserAndFoldersIsStoppedWhateverTheFoldersHold)
{
    for (const auto& lockCase : lockCases)
    {
        SCOPED_TRACE (lockCase.name);
        const testsupport::TemporaryFolder temporary;
        const testsupport::ScopedProductFolders folders (temporary.getFolder());
        ASSERT_TRUE (folders.wereCreated());
        const testsupport::ScopedEnvironmentVariable runtimeVariable ("XDG_RUNTIME_DIR", folders.getLayout().runtime.getFullPathName());
        // Asked for only once the folders are redirected; the check below ends the test before a
        // case could delete or replace anything outside the temporary folder.
        const Folders f { folders.getLayout(), SingleInstanceLock::getLockFile (applicationName) };
        ASSERT_TRUE (f.lockFile.isAChildOf (temporary.getFolder())) << "the lock stays in the test's folder";
        ASSERT_TRUE (lockCase.beforeFirstStart (f));

        {
            // The block bounds the first start's life: its closing brace releases the lock.
            SingleInstanceLock first (applicationName);
            ASSERT_TRUE (first.isHeld());
            EXPECT_FALSE (first.isHeldByAnotherInstance());
            ASSERT_TRUE (lockCase.whileFirstRuns (f, first));
            EXPECT_STREQ (describe (startAnotherProcess()), describe (StartResult::stopped)) << "a second start while the first runs";
            EXPECT_TRUE (first.renew()) << "the first keeps its lock";
        }

        // The case's folders are still spoiled here, yet "runs unguarded" would fail: the new
        // start has to get the lock.
        EXPECT_STREQ (describe (startAnotherProcess()), describe (StartResult::runs)) << "a start after the first has ended";

        // Let the folder be removed.
        ::chmod (folders.getLayout().runtime.getFullPathName().toRawUTF8(), 0700);
    }
}

TEST (SingleInstanceLock, anotherConfigurationFolderIsAnotherInstance)
{
    const testsupport::TemporaryFolder temporary;
    const testsupport::ScopedProductFolders folders (temporary.getFolder());
    ASSERT_TRUE (folders.wereCreated());
    const SingleInstanceLock first (applicationName);
    ASSERT_TRUE (first.isHeld());

    // Only this variable differs between the two starts, so a lock keyed by name alone would stop
    // the child.
    const testsupport::ScopedEnvironmentVariable otherConfig ("XDG_CONFIG_HOME", temporary.getChildFile ("other-config").getFullPathName());
    EXPECT_STREQ (describe (startAnotherProcess()), describe (StartResult::runs));
}

namespace
{
    /** The access mode (O_RDONLY, O_RDWR...) of this process's descriptor open on the file,
        as the kernel reports it; -1 when no descriptor is open on it. */
    int accessModeOfOpenFile (const juce::File& file)
    {
        // Each entry is a link named after a descriptor number and pointing at what it has open;
        // the first one matching the file decides.
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
        {
            if (entry.getFile().getLinkedTarget() != file)
                continue;

            const auto info = juce::File ("/proc/self/fdinfo").getChildFile (entry.getFile().getFileName()).loadFileAsString();

            // The kernel writes the flags in octal, hence base 8: "0100002" masked with O_ACCMODE
            // leaves 2, which is O_RDWR.
            for (const auto& line : juce::StringArray::fromLines (info))
                if (line.startsWith ("flags:"))
                    return (int) (std::strtol (line.fromFirstOccurrenceOf (":", false, false).trim().toRawUTF8(), nullptr, 8) & O_ACCMODE);
        }

        return -1;
    }
}

// An exclusive lock on NFS needs its file open for writing: the lock file is opened so
// wherever the user may write it, and a read-only one is still locked.
TEST (SingleInstanceLock, theLockFileIsOpenForWritingWhereverItMayBe)
{
    for (const bool readOnly : { false, true })
    {
        SCOPED_TRACE (readOnly ? "a read-only lock file" : "a new lock file");
        const testsupport::TemporaryFolder temporary;
        const testsupport::ScopedProductFolders folders (temporary.getFolder());
        ASSERT_TRUE (folders.wereCreated());
        const auto lockFile = SingleInstanceLock::getLockFile (applicationName);

        // In the other round the file isn't made here, so the lock has to create it.
        if (readOnly)
        {
            ASSERT_TRUE (lockFile.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (lockFile.replaceWithText (""));
            ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), 0400), 0);
        }

        const SingleInstanceLock lock (applicationName);
        ASSERT_TRUE (lock.isHeld());
        // Asks the kernel instead of trusting readOnly, since root may write even a 0400 file. For
        // an ordinary user that file gives false, so O_RDONLY is expected.
        const bool writable = ::access (lockFile.getFullPathName().toRawUTF8(), W_OK) == 0;
        EXPECT_EQ (accessModeOfOpenFile (lockFile), writable ? O_RDWR : O_RDONLY) << "writable: " << writable;
        EXPECT_STREQ (describe (startAnotherProcess()), describe (StartResult::stopped));
    }
}
