#pragma once

#include "app/JackLimits.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>

/**
    Watches a playing JACK client from the message thread through what its callbacks
    noted: a client whose server quit (its shutdown callback ran), or that got no process
    cycle for the silence limit, counts as lost; a new period (the server's buffer size or
    rate changed) re-arms the limits; a change of port connections is passed on. It reads
    only counters the callbacks set, so it never waits for the server. Message thread only.
*/
class JackWatchdog : private juce::Timer
{
public:
    /** What the client's callbacks have noted so far. */
    struct Signs
    {
        std::uint64_t cycles = 0;          // process cycles so far
        bool serverGone = false;
        int bufferSizeFrames = 0;
        double sampleRateHz = 0.0;
        std::uint64_t connectionChanges = 0;
    };

    /** Who is told. Called on the message thread, from the watchdog's timer. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void clientLost() = 0;
        virtual void periodChanged (JackLimits newLimits) = 0;
        virtual void connectionsChanged() = 0;
    };

    /** Reads the signs with readSigns and tells listener (not owned, outliving this). */
    JackWatchdog (std::function<Signs()> readSigns, Listener& listener);
    ~JackWatchdog() override;

    /** Starts watching from now, with the limits of the period the client opened with. */
    void watch (JackLimits limits);

    /** Stops watching: nothing is told until watch is called again. */
    void stopWatching();

    bool isWatching() const noexcept        { return isTimerRunning(); }

    JackLimits getLimits() const noexcept   { return currentLimits; }

    /** How often the signs are read: a few times within the shortest limit. */
    static constexpr int intervalMs = 250;

private:
    void timerCallback() override;

    std::function<Signs()> read;
    Listener& told;
    JackLimits currentLimits;
    Signs last;
    juce::uint32 lastCycleAtMs = 0;

    JUCE_DECLARE_NON_COPYABLE (JackWatchdog)
};
