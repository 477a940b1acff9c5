#pragma once

#include "kelvjuce/DescriptorWatch.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

/**
    Opens files with the desktop's opener (xdg-open, looked up on PATH), each file's path
    its one argument, and tells the owner when an opener could not start or ended with a
    failure: xdg-open ends with a non-zero status when nothing takes the file (3 when no
    program for its type is installed). Each opener's end is watched through a process
    descriptor in JUCE's event loop, so nothing waits or polls on the message thread, and
    every opener that ends while watched is reaped. Message thread only.
*/
class DocumentOpener
{
public:
    /** Why a file was not opened. */
    struct Failure
    {
        enum class Cause
        {
            notStarted,     // the opener could not be started (not installed, no resources)
            exitStatus,     // it ended with a non-zero status: `code`
            signal          // it was ended by the signal `code`
        };

        juce::File file;
        Cause cause = Cause::notStarted;
        int code = 0;

        /** What went wrong, as a clause for a sentence ("xdg-open ended with status 3"). */
        juce::String describe() const;
    };

    /** Called on the message thread, once per file that was not opened. */
    using FailureHandler = std::function<void (const Failure&)>;

    explicit DocumentOpener (FailureHandler onFailure);

    /** Stops watching: an opener still running is left to end on its own (the program is
        ending, the only time its editor goes). */
    ~DocumentOpener();

    /** Starts the opener for the file; a failure to start reaches the handler at once. */
    void open (const juce::File& file);

    /** How many openers are running and watched. */
    int getNumRunning() const noexcept              { return (int) running.size(); }

private:
    struct Running
    {
        juce::File file;
        int processId;
        int descriptor;
        std::unique_ptr<kelvjuce::DescriptorWatch> watch;
    };

    void openerEnded (int descriptor);

    FailureHandler onFailure;
    std::vector<Running> running;

    JUCE_DECLARE_NON_COPYABLE (DocumentOpener)
};
