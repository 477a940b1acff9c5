// A JACK client that checks the application's audio path end to end.
//
// It finds the other client with ports "in_1", "in_2", "out_1" and "out_2" (the
// application), connects its own outputs to that client's inputs and its inputs to that
// client's outputs, plays a known signal and records what comes back:
//   - an impulse of 0.5 on the left and of 0.25 on the right 100 ms later: each must come
//     back on its own side at the dry level (0 dB by default, pans hard left and right),
//     after the same latency, with nothing before it;
//   - a seeded noise burst of 0.5 s on both sides, then silence: the reverb's tail must
//     follow the burst and decay.
// Exit status 0 when every check passes, 1 when one fails or the probe's own connections
// fail, 2 when the set-up fails.
// Usage: sorvane_jack_probe [expected dry gain in dB] [file for the raw stereo recording]
//
// With --silent it checks an application set to let nothing through: it plays seeded noise
// of 0.5 on both sides until SIGTERM or SIGINT, and every sample that comes back must be
// exactly 0. The check begins once the output has been exactly 0 for half a second (a
// level just set glides to its end), then it prints "playing"; each new period length it
// is called with prints "period N", and "steady at N" once a second of it has been played.
// Exit status 0 when every checked sample was 0 (the first that was not is named), 1 when
// one was not or the server stopped calling, 2 when the set-up fails.
// Usage: sorvane_jack_probe --silent
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr float leftImpulse = 0.5f;
    constexpr float rightImpulse = 0.25f;
    constexpr float burstAmplitude = 0.25f;
    constexpr double leadInSeconds = 0.25;
    constexpr double rightImpulseDelaySeconds = 0.1;
    constexpr double burstStartSeconds = 1.0;
    constexpr double burstSeconds = 0.5;
    constexpr double totalSeconds = 4.5;
    constexpr double maximumLatencySeconds = 0.2;
    constexpr double dryToleranceDb = 0.25;

    struct Probe
    {
        jack_client_t* client = nullptr;
        jack_port_t* outputs[2] {};
        jack_port_t* inputs[2] {};
        std::vector<float> signal[2];
        std::vector<float> recording[2];
        std::atomic<bool> running { false };
        std::atomic<size_t> position { 0 };
    };

    int process (jack_nframes_t numFrames, void* arg)
    {
        auto& probe = *static_cast<Probe*> (arg);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (probe.outputs[ch], numFrames));
            std::memset (out, 0, sizeof (float) * numFrames);
        }

        if (! probe.running.load())
            return 0;

        const auto start = probe.position.load();
        const auto length = probe.signal[0].size();

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (probe.outputs[ch], numFrames));
            const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.inputs[ch], numFrames));

            for (jack_nframes_t i = 0; i < numFrames && start + i < length; ++i)
            {
                out[i] = probe.signal[ch][start + i];
                probe.recording[ch][start + i] = in[i];
            }
        }

        probe.position.store (start + numFrames);
        return 0;
    }

    /** A port of the application: a client that is neither us nor the system, with this short name. */
    std::string findApplicationPort (jack_client_t* client, const char* shortName, unsigned long flags)
    {
        std::string found;
        const std::string own = std::string (jack_get_client_name (client)) + ":";

        if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (int i = 0; ports[i] != nullptr && found.empty(); ++i)
            {
                const std::string name (ports[i]);
                const auto colon = name.rfind (':');

                if (colon != std::string::npos && name.compare (0, own.size(), own) != 0
                     && name.compare (0, 7, "system:") != 0 && name.substr (colon + 1) == shortName)
                    found = name;
            }

            jack_free (ports);
        }

        return found;
    }

    /** The probe's client; the server may still be starting, so it is asked for 10 s. Null when none answered. */
    jack_client_t* openClient()
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            jack_status_t status {};

            if (auto* client = jack_client_open ("sorvane-probe", JackNoStartServer, &status))
                return client;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        return nullptr;
    }

    /** Registers the probe's two outputs and two inputs, activates the client with `process`,
        waits for the application's ports and connects the probe's outputs to its inputs (in
        place of the system's capture) and its outputs to the probe's inputs. 0 when done,
        else the exit status: 2 when the set-up fails, 1 when a connection is refused. */
    int playIntoApplication (jack_client_t* client, jack_port_t* outputs[2], jack_port_t* inputs[2],
                             JackProcessCallback process, void* arg)
    {
        const char* outNames[] = { "out_1", "out_2" };
        const char* inNames[] = { "in_1", "in_2" };

        for (int ch = 0; ch < 2; ++ch)
        {
            outputs[ch] = jack_port_register (client, outNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            inputs[ch] = jack_port_register (client, inNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

            if (outputs[ch] == nullptr || inputs[ch] == nullptr)
                return std::fprintf (stderr, "cannot register the probe's ports\n"), 2;
        }

        jack_set_process_callback (client, process, arg);

        if (jack_activate (client) != 0)
            return std::fprintf (stderr, "cannot activate\n"), 2;

        // Wait for the application to open the device.
        std::string appIn[2], appOut[2];

        for (int attempt = 0; attempt < 300; ++attempt)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                appIn[ch] = findApplicationPort (client, inNames[ch], JackPortIsInput);
                appOut[ch] = findApplicationPort (client, outNames[ch], JackPortIsOutput);
            }

            if (! appIn[0].empty() && ! appIn[1].empty() && ! appOut[0].empty() && ! appOut[1].empty())
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        if (appIn[0].empty() || appIn[1].empty() || appOut[0].empty() || appOut[1].empty())
            return std::fprintf (stderr, "the application's ports did not appear\n"), 2;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto systemCapture = "system:capture_" + std::to_string (ch + 1);
            jack_disconnect (client, systemCapture.c_str(), appIn[ch].c_str());

            if (jack_connect (client, jack_port_name (outputs[ch]), appIn[ch].c_str()) != 0
                 || jack_connect (client, appOut[ch].c_str(), jack_port_name (inputs[ch])) != 0)
                // The application's ports are there, so its device opened; a connection the
                // server refuses means this probe lost the server (a busy machine can make a
                // client without real-time priority miss its cycles): a failed measurement.
                return std::fprintf (stderr, "cannot connect to the application\n"), 1;
        }

        std::printf ("application ports: %s %s -> %s %s at %u Hz\n",
                     appIn[0].c_str(), appIn[1].c_str(), appOut[0].c_str(), appOut[1].c_str(),
                     (unsigned int) jack_get_sample_rate (client));
        std::fflush (stdout);
        return 0;
    }

    double rms (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        to = std::min (to, x.size());

        for (auto i = from; i < to; ++i)
            sum += (double) x[i] * (double) x[i];

        return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
    }

    double toDb (double gain)    { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

    bool check (bool condition, const char* what)
    {
        std::printf ("%s: %s\n", condition ? "ok  " : "FAIL", what);
        return condition;
    }

    //==============================================================================
    // --silent: noise in, nothing but exact zeros out.
    constexpr float noiseAmplitude = 0.5f;
    constexpr double silentLeadInSeconds = 0.5;     // a level's glide ends well within it
    constexpr double leadInLimitSeconds = 10.0;
    constexpr double steadySeconds = 1.0;
    constexpr double callGapLimitSeconds = 10.0;    // the server stopped calling the probe
    constexpr double playLimitSeconds = 120.0;      // no stop came
    constexpr int maxPeriodsNoted = 16;

    /** What the process callback of the silence check keeps: each field is written by the
        process thread only, and read by the main thread while it runs or after it stopped. */
    struct SilenceCheck
    {
        jack_port_t* outputs[2] {};
        jack_port_t* inputs[2] {};
        std::uint64_t leadInFrames = 0, steadyFrames = 0;   // set before the client is activated
        unsigned int seed = 12345u;                         // the noise; process thread

        std::atomic<std::uint64_t> cycles { 0 };
        std::atomic<bool> checking { false };
        std::uint64_t silentRunFrames = 0;                  // process thread
        std::atomic<float> lastLeadInSample { 0.0f };
        std::atomic<std::uint64_t> checkedFrames { 0 };     // a side, since checking began
        std::atomic<std::uint64_t> nonZeroSamples { 0 };
        std::atomic<std::uint64_t> firstNonZeroFrame { 0 };
        std::atomic<int> firstNonZeroChannel { 0 };
        std::atomic<float> firstNonZeroValue { 0.0f };

        std::atomic<jack_nframes_t> period { 0 }, steadyPeriod { 0 };
        std::uint64_t framesAtPeriod = 0;                   // process thread
        jack_nframes_t periodsNoted[maxPeriodsNoted] {};
        std::atomic<int> numPeriodsNoted { 0 };
    };

    int processSilenceCheck (jack_nframes_t numFrames, void* arg)
    {
        auto& check = *static_cast<SilenceCheck*> (arg);
        check.cycles.fetch_add (1);

        // the period this cycle has: a new one counts afresh
        if (numFrames != check.period.load())
        {
            check.period.store (numFrames);
            check.framesAtPeriod = 0;

            const auto noted = check.numPeriodsNoted.load();

            if (noted < maxPeriodsNoted && std::find (check.periodsNoted, check.periodsNoted + noted, numFrames) == check.periodsNoted + noted)
            {
                check.periodsNoted[noted] = numFrames;
                check.numPeriodsNoted.store (noted + 1);
            }
        }

        check.framesAtPeriod += numFrames;

        if (check.framesAtPeriod >= check.steadyFrames)
            check.steadyPeriod.store (numFrames);

        // play
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (check.outputs[ch], numFrames));

            for (jack_nframes_t i = 0; i < numFrames; ++i)
            {
                check.seed = check.seed * 1664525u + 1013904223u;
                out[i] = noiseAmplitude * ((float) (check.seed >> 8) / 8388608.0f - 1.0f);
            }
        }

        // listen: anything but 0 (a NaN too) counts
        const bool checking = check.checking.load();
        const auto checkedBefore = check.checkedFrames.load();
        bool silent = true;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (check.inputs[ch], numFrames));

            for (jack_nframes_t i = 0; i < numFrames; ++i)
                if (in[i] != 0.0f)
                {
                    silent = false;

                    if (! checking)
                    {
                        check.lastLeadInSample.store (in[i]);
                    }
                    else if (check.nonZeroSamples.fetch_add (1) == 0)
                    {
                        check.firstNonZeroFrame.store (checkedBefore + i);
                        check.firstNonZeroChannel.store (ch);
                        check.firstNonZeroValue.store (in[i]);
                    }
                }
        }

        if (checking)
        {
            check.checkedFrames.store (checkedBefore + numFrames);
        }
        else
        {
            check.silentRunFrames = silent ? check.silentRunFrames + numFrames : 0;

            if (check.silentRunFrames >= check.leadInFrames)
                check.checking.store (true);
        }

        return 0;
    }

    volatile std::sig_atomic_t stopRequested = 0;

    void requestStop (int)    { stopRequested = 1; }

    /** The --silent mode; returns the exit status. */
    int checkSilence()
    {
        std::signal (SIGTERM, requestStop);
        std::signal (SIGINT, requestStop);

        SilenceCheck check;
        auto* client = openClient();

        if (client == nullptr)
            return std::fprintf (stderr, "no JACK server\n"), 2;

        const double rate = jack_get_sample_rate (client);
        check.leadInFrames = (std::uint64_t) (silentLeadInSeconds * rate);
        check.steadyFrames = (std::uint64_t) (steadySeconds * rate);

        if (const auto failed = playIntoApplication (client, check.outputs, check.inputs, processSilenceCheck, &check))
        {
            jack_client_close (client);
            return failed;
        }

        using Clock = std::chrono::steady_clock;
        const auto started = Clock::now();
        auto lastCycleAt = started;
        std::uint64_t lastCycles = 0;
        bool saidPlaying = false;
        jack_nframes_t saidPeriod = 0, saidSteady = 0;
        const char* failure = nullptr;

        while (stopRequested == 0 && failure == nullptr)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            const auto now = Clock::now();

            if (const auto cycles = check.cycles.load(); cycles != lastCycles)
            {
                lastCycles = cycles;
                lastCycleAt = now;
            }

            if (! saidPlaying && check.checking.load())
            {
                std::printf ("playing\n");
                saidPlaying = true;
            }

            if (const auto period = check.period.load(); period != saidPeriod)
            {
                std::printf ("period %u\n", (unsigned int) period);
                saidPeriod = period;
            }

            if (const auto steady = check.steadyPeriod.load(); steady != saidSteady)
            {
                std::printf ("steady at %u\n", (unsigned int) steady);
                saidSteady = steady;
            }

            std::fflush (stdout);

            if (! saidPlaying && now - started > std::chrono::duration<double> (leadInLimitSeconds))
                failure = "the output never stayed at 0 for the lead-in";
            else if (now - lastCycleAt > std::chrono::duration<double> (callGapLimitSeconds))
                failure = "the server stopped calling the probe";
            else if (now - started > std::chrono::duration<double> (playLimitSeconds))
                failure = "no stop came";
        }

        jack_deactivate (client);
        jack_client_close (client);

        std::printf ("checked %llu frames a side, in periods of", (unsigned long long) check.checkedFrames.load());

        for (int i = 0; i < check.numPeriodsNoted.load(); ++i)
            std::printf (" %u", (unsigned int) check.periodsNoted[i]);

        std::printf ("\n");

        if (failure != nullptr)
        {
            std::printf ("FAIL: %s (the last sample not 0 before the check: %.9g)\n", failure, (double) check.lastLeadInSample.load());
            return 1;
        }

        if (const auto nonZero = check.nonZeroSamples.load(); nonZero > 0)
        {
            std::printf ("FAIL: %llu samples came back not 0; the first at checked frame %llu on the %s: %.9g\n",
                         (unsigned long long) nonZero, (unsigned long long) check.firstNonZeroFrame.load(),
                         check.firstNonZeroChannel.load() == 0 ? "left" : "right", (double) check.firstNonZeroValue.load());
            return 1;
        }

        if (check.checkedFrames.load() == 0)
            return std::printf ("FAIL: nothing was checked\n"), 1;

        std::printf ("ok:   every sample came back as exactly 0\n");
        return 0;
    }
}

int main (int argc, char* argv[])
{
    const double expectedDryDb = argc > 1 ? std::strtod (argv[1], nullptr) : 0.0;
    const char* dumpPath = argc > 2 ? argv[2] : nullptr;

    if (argc > 1 && std::strcmp (argv[1], "--silent") == 0)
        return checkSilence();

    Probe probe;
    probe.client = openClient();

    if (probe.client == nullptr)
        return std::fprintf (stderr, "no JACK server\n"), 2;

    const double rate = jack_get_sample_rate (probe.client);
    const auto total = (size_t) (totalSeconds * rate);
    const auto leftImpulseAt = (size_t) (leadInSeconds * rate);
    const auto rightImpulseAt = leftImpulseAt + (size_t) (rightImpulseDelaySeconds * rate);
    const auto burstStart = (size_t) (burstStartSeconds * rate);
    const auto burstEnd = burstStart + (size_t) (burstSeconds * rate);

    for (int ch = 0; ch < 2; ++ch)
    {
        probe.signal[ch].assign (total, 0.0f);
        probe.recording[ch].assign (total, 0.0f);
    }

    probe.signal[0][leftImpulseAt] = leftImpulse;
    probe.signal[1][rightImpulseAt] = rightImpulse;

    {
        unsigned int seed = 12345u;

        for (auto i = burstStart; i < burstEnd; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                seed = seed * 1664525u + 1013904223u;
                probe.signal[ch][i] = burstAmplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
            }
    }

    if (const auto failed = playIntoApplication (probe.client, probe.outputs, probe.inputs, process, &probe))
        return failed;

    // Let the connections settle, then play.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    probe.running.store (true);

    // A server that stops calling the probe (or drops it) ends the measurement as failed,
    // rather than leaving the test to its time limit.
    const auto playDeadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (4.0 * totalSeconds + 10.0);

    while (probe.position.load() < total)
    {
        if (std::chrono::steady_clock::now() > playDeadline)
        {
            jack_client_close (probe.client);
            return std::fprintf (stderr, "the server stopped calling the probe\n"), 1;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    jack_deactivate (probe.client);
    jack_client_close (probe.client);

    if (dumpPath != nullptr)
        if (auto* file = std::fopen (dumpPath, "wb"))
        {
            for (size_t i = 0; i < total; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    std::fwrite (&probe.recording[ch][i], sizeof (float), 1, file);

            std::fclose (file);
        }

    // Analysis. The latency is where the left impulse first shows.
    const auto& left = probe.recording[0];
    const auto& right = probe.recording[1];
    size_t arrival = 0;

    for (size_t i = 0; i < total && arrival == 0; ++i)
        if (std::abs (left[i]) > 0.05f)
            arrival = i;

    const auto latency = (long) arrival - (long) leftImpulseAt;
    std::printf ("latency %ld samples\n", latency);

    bool passed = check (latency >= 0 && latency <= (long) (maximumLatencySeconds * rate), "the left impulse comes back");

    if (! passed)
        return 1;

    const auto lag = (size_t) latency;
    const auto expectedGain = std::pow (10.0, expectedDryDb / 20.0);
    const auto leftDryDb = toDb ((double) std::abs (left[leftImpulseAt + lag]) / (double) leftImpulse);
    const auto rightDryDb = toDb ((double) std::abs (right[rightImpulseAt + lag]) / (double) rightImpulse);
    const auto crossDb = toDb ((double) std::abs (right[leftImpulseAt + lag]) / (double) leftImpulse);
    const auto silence = rms (left, 0, leftImpulseAt + lag) + rms (right, 0, leftImpulseAt + lag);
    std::printf ("dry left %.3f dB, dry right %.3f dB (expected %.3f dB), left into right %.1f dB, before %.3g\n",
                 leftDryDb, rightDryDb, toDb (expectedGain), crossDb, silence);

    passed &= check (std::abs (leftDryDb - expectedDryDb) < dryToleranceDb, "left dry level");
    passed &= check (std::abs (rightDryDb - expectedDryDb) < dryToleranceDb, "right dry level");
    passed &= check (crossDb < expectedDryDb - 20.0, "the left dry signal stays on the left");
    passed &= check (silence < 1.0e-4, "nothing comes out before the signal");

    // The tail: after the burst has passed the output (plus 50 ms), two windows of 200 ms.
    const auto burstRms = rms (probe.signal[0], burstStart, burstEnd);
    const auto tailStart = burstEnd + lag + (size_t) (0.05 * rate);
    const auto windowLength = (size_t) (0.2 * rate);
    const auto lateStart = tailStart + (size_t) (1.0 * rate);
    const auto early = 0.5 * (rms (left, tailStart, tailStart + windowLength) + rms (right, tailStart, tailStart + windowLength));
    const auto late = 0.5 * (rms (left, lateStart, lateStart + windowLength) + rms (right, lateStart, lateStart + windowLength));
    std::printf ("tail %.1f dB then %.1f dB one second later, relative to the burst\n",
                 toDb (early / burstRms), toDb (late / burstRms));

    passed &= check (std::isfinite (early) && std::isfinite (late), "the tail is finite");
    passed &= check (toDb (early / burstRms) > -40.0, "a reverb tail follows the burst");
    passed &= check (toDb (early / burstRms) < 6.0, "the tail is not louder than plausible");
    passed &= check (late < 0.7 * early && late > 0.0, "the tail decays");

    return passed ? 0 : 1;
}
