#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/**
    Asks the JACK server whether it answers, in a short-lived child process: the program
    started again with probeArgument, which opens a client of its own name (never starting a
    server), writes what it found and closes it. A server that does not answer holds only
    that child, which is ended when its time is up; no client of the probe ever lives in the
    program, so the library's state in the program is its own device's alone.

    The answer holds the server's period and its audio ports, and whether some client holds
    the program's own JACK name. The child writes one line at a time: "asking" once it has
    started, then "period FRAMES RATE", "taken", "source PORT", "sink PORT", then "end";
    "none" when no server answers. The time given to the server counts from "asking": a
    child's own start (a process and its libraries, slow on a loaded machine) is given up
    to childStartLimitMs besides.
*/
class JackServerProbe
{
public:
    struct Answer
    {
        bool answered = false;          // the child said all it had to say in time
        bool serverAnswers = false;     // a client could be opened on the server
        bool ownNameTaken = false;      // a client of the program's own name is on the server
        int bufferSizeFrames = 0;       // the server's period
        double sampleRateHz = 0.0;
        juce::StringArray sourcePorts;  // "client:port" of every audio port that plays into others
        juce::StringArray sinkPorts;    // and of every one that is played into
    };

    JackServerProbe() = default;

    /** Ends a child still asking. */
    ~JackServerProbe();

    /** Asks the server in a child process, waiting at most timeoutMs, or the limits of the
        period the child reports when they are longer. A child that is late goes on asking
        on its own: until it has its answer, asking again returns at once with no answer,
        and its answer, once there, is the next one given; one that asks for longer than
        AudioLibraryWorker::stoppedAnsweringMs is ended. Message thread; allocates. */
    Answer ask (int timeoutMs);

    /** The child's side, called from main before anything else when the program is started
        with probeArgument: asks the server and writes the answer to the standard output.
        Returns the exit status. */
    static int answerInChild();

    /** Reads what a child wrote (the whole text, or as far as it came). */
    static Answer parse (const juce::String& text);

    /** The argument that starts the program as a probe. */
    static constexpr const char* probeArgument = "--ask-jack-server";

    /** How long a child may take to start before its question counts as late. */
    static constexpr int childStartLimitMs = 5000;

    /** The name of the probe's own client, which never has ports. */
    static constexpr const char* probeClientName = "SORVANE 2 probe";

private:
    struct Child
    {
        int pid = -1;
        int readEnd = -1;
        juce::uint32 startedAtMs = 0;
        juce::uint32 askingAtMs = 0;        // when its first line came; 0 before
        juce::MemoryOutputStream text;
    };

    /** Reads what the child has written, waiting for more while the child is within its
        time to start and then within timeoutMs of asking, or the limits of the period it
        reported (0: reads what is there, waiting for nothing); true once it is all there or
        the child has gone. */
    static bool readUntil (Child& child, int timeoutMs);
    Answer finish (Child& child);
    void endChild (std::unique_ptr<Child>& child);

    std::unique_ptr<Child> asking;                  // a child that was late
    std::vector<int> closingChildren;               // children that answered and close their client

    JUCE_DECLARE_NON_COPYABLE (JackServerProbe)
};
