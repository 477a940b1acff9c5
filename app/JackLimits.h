#pragma once

#include <algorithm>
#include <cmath>

/**
    How long the program gives a JACK server, from the period the server reports (its
    buffer size at its sample rate): a call into the library may take that long before it
    counts as unanswered, and a playing client may go that long without a process cycle
    before it counts as lost. A server does its work once a period, so a slow one with
    long periods (8192 frames at 8000 Hz is a second each) is given a few of them; the
    floor covers a loaded machine with short periods.
*/
struct JackLimits
{
    int callTimeoutMs = floorMs;
    int silenceTimeoutMs = floorMs;

    /** The limits for periods of bufferSizeFrames at sampleRateHz; the floor when either is unknown. */
    static JackLimits forPeriod (int bufferSizeFrames, double sampleRateHz) noexcept
    {
        if (bufferSizeFrames <= 0 || ! (sampleRateHz > 0.0))
            return {};

        const auto periodMs = 1000.0 * bufferSizeFrames / sampleRateHz;
        const auto limitMs = std::max (floorMs, (int) std::ceil (periodsPerLimit * periodMs));
        return { limitMs, limitMs };
    }

    bool operator== (const JackLimits& other) const noexcept
    {
        return callTimeoutMs == other.callTimeoutMs && silenceTimeoutMs == other.silenceTimeoutMs;
    }

    /** A second: a server that answers at all opens, connects or closes a client within a
        few of its periods, and a person notices a longer wait. */
    static constexpr int floorMs = 1000;

    /** The server takes a graph change (a client activated, connected, deactivated) at a
        period's end, and one open makes several; eight periods cover them and a late
        wake-up, and still tell a stopped server within seconds at the longest periods. */
    static constexpr int periodsPerLimit = 8;
};
