/*
 * Compares the signs at each timer tick with those of the tick before and tells the listener what
 * changed. watch() takes the first reading and starts the timer; a lost client stops it, so the
 * loss is told once until watch() is called again.
 */
#include "app/JackWatchdog.h"

JackWatchdog::JackWatchdog (std::function<Signs()> readSigns, Listener& listener)
    : read (std::move (readSigns)), told (listener)
{
}

JackWatchdog::~JackWatchdog()
{
    stopTimer();
}

void JackWatchdog::watch (JackLimits limits)
{
    currentLimits = limits;
    // Counts from before this moment become the baseline and are not told as changes.
    last = read();
    lastCycleAtMs = juce::Time::getMillisecondCounter();
    startTimer (intervalMs);
}

void JackWatchdog::stopWatching()
{
    stopTimer();
}

void JackWatchdog::timerCallback()
{
    const auto signs = read();
    const auto now = juce::Time::getMillisecondCounter();

    if (signs.serverGone)
    {
        stopTimer();
        told.clientLost();
        return;
    }

    if (signs.cycles != last.cycles)
        lastCycleAtMs = now;

    const auto periodChanged = signs.bufferSizeFrames != last.bufferSizeFrames || signs.sampleRateHz != last.sampleRateHz;
    const auto connectionsChanged = signs.connectionChanges != last.connectionChanges;
    last = signs;

    if (periodChanged)
    {
        // Counted afresh with the new period's limits.
        currentLimits = JackLimits::forPeriod (signs.bufferSizeFrames, signs.sampleRateHz);
        lastCycleAtMs = now;
        told.periodChanged (currentLimits);
    }
    else if (now - lastCycleAtMs >= (juce::uint32) currentLimits.silenceTimeoutMs)
    {
        // Stopped before the listener is told, so a watch() called from within clientLost() stays
        // in force.
        stopTimer();
        told.clientLost();
        return;
    }

    if (connectionsChanged)
        told.connectionsChanged();
}
