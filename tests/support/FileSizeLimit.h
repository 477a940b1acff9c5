#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{

/** Runs the action in a child process whose files may not grow past limitBytes, as on a
    full disk: writes past it fail with EFBIG (SIGXFSZ is ignored). Returns the text the
    action returned, or a text in <angle brackets> when the child could not run it. */
template <typename Action>
juce::String runWithFileSizeLimit (rlim_t limitBytes, Action action)
{
    int channel[2];

    if (::pipe (channel) != 0)
        return "<no pipe>";

    const pid_t child = ::fork();

    if (child == 0)
    {
        ::close (channel[0]);
        std::signal (SIGXFSZ, SIG_IGN);
        const rlimit limit { limitBytes, limitBytes };
        const juce::String text = ::setrlimit (RLIMIT_FSIZE, &limit) == 0 ? action() : juce::String ("<no limit>");
        const auto written = ::write (channel[1], text.toRawUTF8(), text.getNumBytesAsUTF8());
        ::_exit (written == (ssize_t) text.getNumBytesAsUTF8() ? 0 : 1);
    }

    ::close (channel[1]);
    juce::MemoryOutputStream text;
    char buffer[512];

    for (ssize_t n; (n = ::read (channel[0], buffer, sizeof (buffer))) > 0;)
        text.write (buffer, (size_t) n);

    ::close (channel[0]);
    int status = 0;

    if (child < 0 || ::waitpid (child, &status, 0) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return "<child failed>";

    return text.toString();
}

} // namespace testsupport
