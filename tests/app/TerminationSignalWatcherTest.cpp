#include "app/TerminationSignalWatcher.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace
{
    /** The numbers of the descriptors this process has open. */
    std::set<int> openDescriptors()
    {
        std::set<int> numbers;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
            numbers.insert (entry.getFile().getFileName().getIntValue());

        return numbers;
    }

    /** Fills every pipe opened for writing among the descriptors, so that the next write
        into one fails (EAGAIN); false when there is none. */
    bool fillPipesAmong (const std::set<int>& descriptors)
    {
        bool filled = false;

        for (const auto fd : descriptors)
        {
            const auto flags = ::fcntl (fd, F_GETFL);

            if (flags < 0 || (flags & O_ACCMODE) != O_WRONLY
                || ! juce::File ("/proc/self/fd/" + juce::String (fd)).getLinkedTarget().getFileName().startsWith ("pipe:"))
                continue;

            ::fcntl (fd, F_SETFL, flags | O_NONBLOCK);
            const char bytes[4096] = {};

            while (::write (fd, bytes, sizeof (bytes)) > 0 || errno == EINTR)
            {
            }

            filled = errno == EAGAIN;
        }

        return filled;
    }
}

// A signal may come between a failed call and the read of its errno: the handler leaves
// errno as it found it, even when its own write fails (here into a pipe made full), and
// the signal still reaches the message thread.
TEST (TerminationSignalWatcher, errnoIsKeptAcrossTheHandler)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    for (const int signal : { SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1 })
    {
        SCOPED_TRACE (signal);
        int calls = 0;
        const auto before = openDescriptors();
        TerminationSignalWatcher watcher ([&calls] { ++calls; });

        std::set<int> added;

        for (const auto fd : openDescriptors())
            if (before.count (fd) == 0)
                added.insert (fd);

        ASSERT_TRUE (fillPipesAmong (added)) << "the watcher's wake has no pipe to fill";

        errno = EDOM;
        ASSERT_EQ (::raise (signal), 0);
        EXPECT_EQ (errno, EDOM);

        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (calls == 0 && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        EXPECT_EQ (calls, 1);
    }
}
