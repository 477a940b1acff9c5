/*
 * Runs both sides of a question to the JACK server: the program starts itself again as a child,
 * and the child writes what it finds to a pipe as lines of text. ask() starts the child,
 * readUntil() gathers its text up to a deadline, and finish() turns a complete text into an
 * answer. A late child is parked in asking and read again by the next ask(), while one that
 * answered but still runs waits in closingChildren to be reaped. Every started child must be
 * reaped exactly once, as its id may be reused afterwards.
 */
#include "app/JackServerProbe.h"

#include "app/AudioLibraryWorker.h"
#include "app/JackLibrary.h"
#include "app/JackLimits.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    juce::String ownExecutable()
    {
        char path[4096];
        // readlink writes no terminating zero, so the length it returns marks the end of the path.
        // A failure returns -1 and becomes an empty string, on which startChild() gives up.
        const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
        return length > 0 ? juce::String::fromUTF8 (path, (int) length) : juce::String();
    }

    /** Starts the probe child with its standard output into a pipe; the child's id, or -1.
        readEnd gets the pipe's end to read. */
    pid_t startChild (int& readEnd)
    {
        const auto executable = ownExecutable();
        int ends[2];

        // With O_CLOEXEC, another process the program starts does not inherit the write end, which
        // would hold back the end of file that tells this child has gone.
        if (executable.isEmpty() || pipe2 (ends, O_CLOEXEC) != 0)
            return -1;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The duplicate does not carry the close-on-exec flag, so it stays open as the child's
        // standard output. This must come before the close below, which also takes in the pipe's
        // own descriptors.
        posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

        // The child starts with no signal blocked and every signal at its default.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        // Without these flags the mask and the default set above would be ignored.
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        char* const arguments[] { const_cast<char*> (executable.toRawUTF8()), const_cast<char*> (JackServerProbe::probeArgument), nullptr };
        pid_t pid = -1;

        if (posix_spawn (&pid, executable.toRawUTF8(), &actions, &attributes, arguments, environ) != 0)
            pid = -1;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        // The parent must give up its write end: while it is open, read() would never report the
        // end of file when the child exits.
        close (ends[1]);

        if (pid < 0)
            close (ends[0]);
        else
            readEnd = ends[0];

        return pid;
    }

    // SIGKILL cannot be caught or blocked, so the wait that follows does not depend on the child's
    // cooperation. The id must be that of a child not yet reaped.
    void killAndReap (int pid)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

JackServerProbe::~JackServerProbe()
{
    endChild (asking);

    for (auto pid : closingChildren)
        killAndReap (pid);
}

void JackServerProbe::endChild (std::unique_ptr<Child>& child)
{
    if (child == nullptr)
        return;

    close (child->readEnd);
    killAndReap (child->pid);
    child = nullptr;
}

// Parses the whole text again on each pass, so a line split between two reads does no harm. True
// does not mean a complete answer: a child that closed its end also gives true, and finish() tells
// the two apart.
bool JackServerProbe::readUntil (Child& child, int timeoutMs)
{
    for (;;)
    {
        const auto answer = parse (child.text.toString());

        if (answer.answered)
            return true;

        // The server's time counts from the child's first line; a server of long periods
        // takes a few of them to answer in full.
        auto untilMs = (juce::uint32) 0;

        if (timeoutMs > 0)
        {
            // With timeoutMs 500, a silent child has until 5000 ms after its start. Once it is
            // asking it has 1000 ms, the floor while no period is known; a reported period of 8192
            // frames at 8000 Hz is 1024 ms, so eight of them raise that to 8192 ms.
            if (child.askingAtMs == 0)
                untilMs = child.startedAtMs + (juce::uint32) juce::jmax (timeoutMs, childStartLimitMs);
            else
                untilMs = child.askingAtMs + (juce::uint32) juce::jmax (timeoutMs, JackLimits::forPeriod (answer.bufferSizeFrames,
                                                                                                       answer.sampleRateHz).callTimeoutMs);
        }

        const auto now = juce::Time::getMillisecondCounter();
        const auto waitMs = untilMs > now ? (int) (untilMs - now) : 0;
        pollfd reading { child.readEnd, POLLIN, 0 };
        const auto ready = poll (&reading, 1, waitMs);

        // The deadline is worked out from fixed starting times, so an interrupted wait is not
        // lengthened by starting over.
        if (ready < 0 && errno == EINTR)
            continue;

        if (ready <= 0)
            return false;

        char chunk[4096];
        const auto numRead = read (child.readEnd, chunk, sizeof (chunk));

        if (numRead < 0 && (errno == EINTR || errno == EAGAIN))
            continue;

        // Gone, with its answer or without.
        if (numRead <= 0)
            return true;

        child.text.write (chunk, (size_t) numRead);

        // Zero stands for "no first line yet", so a counter that happens to read 0 is stored as 1.
        if (child.askingAtMs == 0 && child.text.toString().startsWith ("asking\n"))
            child.askingAtMs = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
    }
}

// Closes the read end but leaves the Child object to the caller, which must drop it without
// endChild(), or the descriptor would be closed twice.
JackServerProbe::Answer JackServerProbe::finish (Child& child)
{
    close (child.readEnd);
    const auto answer = parse (child.text.toString());

    if (! answer.answered)
    {
        // Gone without a word, or cut short.
        killAndReap (child.pid);
        return {};
    }

    // It closes its client on its own; one still at it at the next question is ended then.
    if (waitpid (child.pid, nullptr, WNOHANG) == 0)
        closingChildren.push_back (child.pid);

    return answer;
}

JackServerProbe::Answer JackServerProbe::ask (int timeoutMs)
{
    // waitpid with WNOHANG reaps a child that has exited and returns 0 for one still running; only
    // the latter is killed.
    for (auto pid : closingChildren)
        if (waitpid (pid, nullptr, WNOHANG) == 0)
            killAndReap (pid);

    closingChildren.clear();

    // A child that was late: its answer if it has come, else none at once.
    if (asking != nullptr)
    {
        if (readUntil (*asking, 0))
        {
            const auto answer = finish (*asking);
            asking = nullptr;
            return answer;
        }

        // Unsigned subtraction gives the right age even when the millisecond counter has wrapped.
        // After the child is ended, the next question starts a new one.
        if (juce::Time::getMillisecondCounter() - asking->startedAtMs >= (juce::uint32) AudioLibraryWorker::stoppedAnsweringMs)
            endChild (asking);

        return {};
    }

    auto child = std::make_unique<Child>();
    child->pid = startChild (child->readEnd);

    // A failed start must not reach killAndReap(), since kill() with -1 addresses every process
    // the program may signal.
    if (child->pid < 0)
        return {};

    child->startedAtMs = juce::Time::getMillisecondCounter();

    // At least 1, because 0 tells readUntil() not to wait at all, and a new child would then get
    // no time to start.
    if (! readUntil (*child, juce::jmax (1, timeoutMs)))
    {
        asking = std::move (child);
        return {};
    }

    return finish (*child);
}

// Accepts a text cut off anywhere; answered stays false until the end line has come. "none"
// followed by "end" is a full answer that there is no server, unlike no answer. Other words, such
// as "asking", are passed over.
JackServerProbe::Answer JackServerProbe::parse (const juce::String& text)
{
    Answer answer;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // Only the first space splits the line, so port names keep theirs: "source My Synth:out 1"
        // gives the port "My Synth:out 1".
        const auto word = line.upToFirstOccurrenceOf (" ", false, false);
        const auto rest = line.fromFirstOccurrenceOf (" ", false, false);

        if (word == "none")
        {
            answer.serverAnswers = false;
        }
        else if (word == "period")
        {
            answer.serverAnswers = true;
            answer.bufferSizeFrames = rest.upToFirstOccurrenceOf (" ", false, false).getIntValue();
            answer.sampleRateHz = rest.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        }
        else if (word == "taken")
        {
            answer.ownNameTaken = true;
        }
        else if (word == "source" && rest.contains (":"))
        {
            answer.sourcePorts.add (rest);
        }
        else if (word == "sink" && rest.contains (":"))
        {
            answer.sinkPorts.add (rest);
        }
        else if (word == "end" && text.endsWithChar ('\n'))
        {
            answer.answered = true;
            break;
        }
    }

    return answer;
}

int JackServerProbe::answerInChild()
{
    // Started: from here on the time is the server's.
    std::fputs ("asking\n", stdout);
    // Output to a pipe is buffered in blocks, so without the flush the parent would not see the
    // line yet and would go on counting the time to start.
    std::fflush (stdout);

    const auto& jack = JackLibrary::system();

    if (! jack.isLoaded())
    {
        std::fputs ("none\nend\n", stdout);
        return 0;
    }

    jack_status_t status {};
    auto* client = jack.clientOpen (probeClientName, JackNoStartServer, &status);

    if (client == nullptr)
    {
        std::fputs ("none\nend\n", stdout);
        return 0;
    }

    // The period first: the program gives a server of long periods more time from here on.
    std::printf ("period %u %u\n", (unsigned) jack.getBufferSize (client), (unsigned) jack.getSampleRate (client));
    std::fflush (stdout);

    // The lookup returns null when no client has the name. In a library without this function
    // nothing is written, and ownNameTaken stays false.
    if (jack.uuidForClientName != nullptr)
    {
        if (auto* uuid = jack.uuidForClientName (client, JackLibrary::clientName))
        {
            std::fputs ("taken\n", stdout);
            jack.free (uuid);
        }
    }

    for (auto [flag, word] : { std::pair<unsigned long, const char*> { JackPortIsOutput, "source" },
                               std::pair<unsigned long, const char*> { JackPortIsInput, "sink" } })
    {
        // The result is null when no port matches, otherwise an array ended by a null pointer and
        // released with the library's own free.
        if (auto** ports = jack.getPorts (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flag))
        {
            for (auto** port = ports; *port != nullptr; ++port)
                std::printf ("%s %s\n", word, *port);

            jack.free (ports);
        }
    }

    // Flushed before the client is closed, so the parent has its answer even if the close takes
    // long.
    std::fputs ("end\n", stdout);
    std::fflush (stdout);
    jack.clientClose (client);
    return 0;
}
