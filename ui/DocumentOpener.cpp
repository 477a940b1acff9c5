#include "ui/DocumentOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

extern char** environ;

namespace
{
    constexpr const char* openerName = "xdg-open";
}

juce::String DocumentOpener::Failure::describe() const
{
    switch (cause)
    {
        case Cause::notStarted:     return juce::String (openerName) + " could not be started";
        case Cause::exitStatus:     return juce::String (openerName) + " ended with status " + juce::String (code);
        case Cause::signal:         return juce::String (openerName) + " was ended by signal " + juce::String (code);
    }

    return {};
}

DocumentOpener::DocumentOpener (FailureHandler handler)
    : onFailure (std::move (handler))
{
}

DocumentOpener::~DocumentOpener()
{
    for (auto& opener : running)
    {
        opener.watch = nullptr;
        close (opener.descriptor);
    }
}

void DocumentOpener::open (const juce::File& file)
{
    // The path is one argument of its own: no shell ever reads it.
    const auto path = file.getFullPathName();
    std::string program (openerName);
    char* arguments[] = { program.data(), const_cast<char*> (path.toRawUTF8()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t child = 0;
    const auto result = posix_spawnp (&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy (&actions);

    if (result != 0)
    {
        onFailure ({ file, Failure::Cause::notStarted, 0 });
        return;
    }

    // The descriptor turns readable when the opener ends, also when it ended already
    // (it stays a zombie until reaped). Without one (a kernel older than 5.3), a plain
    // thread of its own reaps it, unwatched.
    // (called by its number: glibc 2.36's <sys/pidfd.h> declares it without C linkage)
    const int descriptor = (int) syscall (SYS_pidfd_open, child, 0);

    if (descriptor < 0)
    {
        std::thread ([child] { waitpid (child, nullptr, 0); }).detach();
        return;
    }

    running.push_back ({ file, (int) child, descriptor,
                         std::make_unique<kelvjuce::DescriptorWatch> (descriptor, [this, descriptor] { openerEnded (descriptor); }) });
}

void DocumentOpener::openerEnded (int descriptor)
{
    const auto found = std::find_if (running.begin(), running.end(),
                                     [descriptor] (const Running& r) { return r.descriptor == descriptor; });

    if (found == running.end())
        return;

    const auto endedFile = found->file;
    const auto endedProcessId = found->processId;
    running.erase (found);     // (its watch first, then the descriptor)
    close (descriptor);

    // (it has ended: the wait returns at once)
    int status = 0;

    if (waitpid ((pid_t) endedProcessId, &status, 0) != endedProcessId)
        return;

    // (the handler may show a modal notice, during which this object may go: a copy is called)
    const auto handler = onFailure;

    if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
        handler ({ endedFile, Failure::Cause::exitStatus, WEXITSTATUS (status) });
    else if (WIFSIGNALED (status))
        handler ({ endedFile, Failure::Cause::signal, WTERMSIG (status) });
}
