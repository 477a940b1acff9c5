#pragma once

#include "app/AudioLibraryWorker.h"
#include "app/JackLibrary.h"
#include "app/JackLimits.h"
#include "app/JackWatchdog.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

/**
    A JACK device: one client of the program's own name on the server, with a port for
    each port of the chosen clients, connected to those of the channels asked for.

    The client is opened in open and closed in close (or when the device goes), each on the
    AudioLibraryWorker with the limits of the server's period; no other call waits for the
    server. An open the server does not answer in time fails, and the client is closed on
    the worker after it; a close that never returns is left to the library, and the client
    is never touched again.

    The client's own callbacks only note what happened in atomics, and its process callback
    takes no lock and allocates nothing: it passes the port buffers on to the callback the
    device was started with, read through an atomic pointer (silence before start and after
    stop). stop clears that pointer and waits, a bounded time, until the process callback
    has left the old callback, which is then told it stopped. A playing device whose
    server quits or that gets no process cycle for the silence limit stops by itself
    (JackWatchdog), as a device whose hardware went does.

    The channels are those the active ones were asked for, whether or not a port is
    connected now. Message thread only, apart from the client's callbacks.
*/
class JackDevice : public juce::AudioIODevice,
                   private JackWatchdog::Listener
{
public:
    /** What a device is made with: the clients it connects to, as the server's last answer showed them. */
    struct Setup
    {
        juce::String inputClientName, outputClientName;     // either may be empty
        juce::StringArray inputChannelNames;                // the input client's ports, without the client's name
        juce::StringArray outputChannelNames;
        double sampleRateHz = 0.0;                          // the server's, as last asked
        int bufferSizeFrames = 0;
    };

    /** Made with no client yet; allocates. changeListener is called (message thread) when
        the client's connections change; library and worker outlive the device's calls on the worker. */
    JackDevice (const JackLibrary& library, std::shared_ptr<AudioLibraryWorker> worker, Setup setup,
                std::function<void()> onConnectionsChanged);
    ~JackDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;
    juce::String getLastError() override;

    /** Opens the client (the rate and buffer size are the server's, whatever is asked). */
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;

    /** The limits now given to the server. */
    JackLimits getLimits() const noexcept       { return limits; }

    const Setup setup;

    /** The error an open reports when the server does not answer in time. */
    static constexpr const char* noAnswerError = "The JACK server does not answer";

    /** The error an open reports when no client could be opened. */
    static constexpr const char* noServerError = "No JACK server is running";

private:
    struct Client;

    void clientLost() override;
    void periodChanged (JackLimits newLimits) override;
    void connectionsChanged() override;
    JackWatchdog::Signs readSigns() const;

    const JackLibrary& jack;
    std::shared_ptr<AudioLibraryWorker> worker;
    std::function<void()> connectionsChangedCallback;
    std::shared_ptr<Client> client;         // while open; shared with the calls on the worker
    JackLimits limits;
    JackWatchdog watchdog;
    juce::AudioIODeviceCallback* startedCallback = nullptr;
    juce::BigInteger activeInputs, activeOutputs;
    juce::String lastError;
    bool isLost = false;

    JUCE_DECLARE_NON_COPYABLE (JackDevice)
};
