#include "app/JackDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

/** One client on the server, shared by the device and the calls on the worker: the
    handle and the ports are the worker's (the ports are set before the client is
    activated, and only read by the process callback after); the rest is atomics that
    the callbacks set and the message thread reads. A client whose close never returns
    stays with that call, so its callbacks never meet a deleted object. */
struct JackDevice::Client
{
    explicit Client (const JackLibrary& library) : jack (library) {}

    /** Opens the client with ports for the channels given and connects them; an error, or
        nothing. Worker. */
    juce::String open (const Setup& clients, const juce::Array<int>& inputChannels, const juce::Array<int>& outputChannels)
    {
        // One client per process: the library keeps one state for all of them.
        if (numOpenClients.load() > 0)
            return TRANS ("Another JACK client of the program is still open");

        jack_status_t status {};
        handle = jack.clientOpen (JackLibrary::clientName, JackNoStartServer, &status);

        if (handle == nullptr)
            return TRANS (noServerError);

        ++numOpenClients;

        for (auto channel : inputChannels)
            inputPorts.push_back (jack.portRegister (handle, ("in_" + juce::String (channel + 1)).toRawUTF8(),
                                                     JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

        for (auto channel : outputChannels)
            outputPorts.push_back (jack.portRegister (handle, ("out_" + juce::String (channel + 1)).toRawUTF8(),
                                                      JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

        if (std::find (inputPorts.begin(), inputPorts.end(), nullptr) != inputPorts.end()
             || std::find (outputPorts.begin(), outputPorts.end(), nullptr) != outputPorts.end())
        {
            close();
            return TRANS ("The JACK server refused the program's ports");
        }

        inputBuffers.assign (inputPorts.size(), nullptr);
        outputBuffers.assign (outputPorts.size(), nullptr);

        jack.setProcessCallback (handle, processCallback, this);
        jack.onShutdown (handle, shutdownCallback, this);
        jack.setXRunCallback (handle, xrunCallback, this);
        jack.setPortConnectCallback (handle, portConnectCallback, this);
        jack.setBufferSizeCallback (handle, bufferSizeCallback, this);
        jack.setSampleRateCallback (handle, sampleRateCallback, this);
        bufferSizeFrames.store (jack.getBufferSize (handle));
        sampleRateHz.store (jack.getSampleRate (handle));

        if (jack.activate (handle) != 0)
        {
            close();
            return TRANS ("The JACK server did not start the program's client");
        }

        isActive = true;

        // A connection the server refuses leaves that port unconnected, as a person may leave it.
        for (size_t i = 0; i < inputPorts.size(); ++i)
        {
            const auto source = clients.inputClientName + ":" + clients.inputChannelNames[inputChannels[(int) i]];
            jack.connect (handle, source.toRawUTF8(), jack.portName (inputPorts[i]));
        }

        for (size_t i = 0; i < outputPorts.size(); ++i)
        {
            const auto destination = clients.outputClientName + ":" + clients.outputChannelNames[outputChannels[(int) i]];
            jack.connect (handle, jack.portName (outputPorts[i]), destination.toRawUTF8());
        }

        return {};
    }

    /** Closes the client, if it was opened. A client whose server quit is only closed: the
        library has already let go of its process thread. Worker. */
    void close()
    {
        if (handle == nullptr)
            return;

        if (isActive && ! serverGone.load())
            jack.deactivate (handle);

        jack.clientClose (handle);
        handle = nullptr;
        isActive = false;
        --numOpenClients;
    }

    /** Passes the audio on to newTarget (or to none) from the next cycle, and waits at most
        timeoutMs for a cycle that is running the old one to end: true once no cycle runs
        the old target. Message thread. */
    bool setTarget (juce::AudioIODeviceCallback* newTarget, int timeoutMs)
    {
        target.exchange (newTarget);
        const auto lastEntered = entered.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (left.load() < lastEntered)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        return true;
    }

    /** The server's cycle: no lock, no allocation. */
    int process (jack_nframes_t numFrames) noexcept
    {
        const juce::ScopedNoDenormals noDenormals;
        cycles.fetch_add (1, std::memory_order_relaxed);

        for (size_t i = 0; i < inputPorts.size(); ++i)
            inputBuffers[i] = static_cast<const float*> (jack.portGetBuffer (inputPorts[i], numFrames));

        for (size_t i = 0; i < outputPorts.size(); ++i)
            outputBuffers[i] = static_cast<float*> (jack.portGetBuffer (outputPorts[i], numFrames));

        // Entering before reading the target: a stop that cleared it after this read waits for the leave below.
        const auto ticket = entered.fetch_add (1) + 1;

        if (auto* callback = target.load())
        {
            callback->audioDeviceIOCallbackWithContext (inputBuffers.data(), (int) inputBuffers.size(),
                                                        outputBuffers.data(), (int) outputBuffers.size(),
                                                        (int) numFrames, {});
        }
        else
        {
            for (auto* output : outputBuffers)
                if (output != nullptr)
                    std::fill (output, output + numFrames, 0.0f);
        }

        left.store (ticket);
        return 0;
    }

    static int processCallback (jack_nframes_t numFrames, void* client)
    {
        return static_cast<Client*> (client)->process (numFrames);
    }

    static void shutdownCallback (void* client)
    {
        static_cast<Client*> (client)->serverGone.store (true);
    }

    static int xrunCallback (void* client)
    {
        static_cast<Client*> (client)->xruns.fetch_add (1, std::memory_order_relaxed);
        return 0;
    }

    static void portConnectCallback (jack_port_id_t, jack_port_id_t, int, void* client)
    {
        static_cast<Client*> (client)->connectionChanges.fetch_add (1);
    }

    static int bufferSizeCallback (jack_nframes_t numFrames, void* client)
    {
        static_cast<Client*> (client)->bufferSizeFrames.store (numFrames);
        return 0;
    }

    static int sampleRateCallback (jack_nframes_t rateHz, void* client)
    {
        static_cast<Client*> (client)->sampleRateHz.store (rateHz);
        return 0;
    }

    // The clients of the process that are open or whose close has not come back. Worker.
    static inline std::atomic<int> numOpenClients { 0 };

    const JackLibrary& jack;
    jack_client_t* handle = nullptr;
    bool isActive = false;
    std::vector<jack_port_t*> inputPorts, outputPorts;
    std::vector<const float*> inputBuffers;     // the process callback's, sized at open
    std::vector<float*> outputBuffers;

    std::atomic<juce::AudioIODeviceCallback*> target { nullptr };
    std::atomic<std::uint64_t> entered { 0 }, left { 0 };
    std::atomic<std::uint64_t> cycles { 0 }, connectionChanges { 0 };
    std::atomic<int> xruns { 0 };
    std::atomic<bool> serverGone { false };
    std::atomic<jack_nframes_t> bufferSizeFrames { 0 }, sampleRateHz { 0 };
};

//==============================================================================
JackDevice::JackDevice (const JackLibrary& library, std::shared_ptr<AudioLibraryWorker> libraryWorker, Setup setupToUse,
                        std::function<void()> onConnectionsChanged)
    : juce::AudioIODevice (setupToUse.outputClientName.isNotEmpty() ? setupToUse.outputClientName : setupToUse.inputClientName, "JACK"),
      setup (std::move (setupToUse)),
      jack (library),
      worker (std::move (libraryWorker)),
      connectionsChangedCallback (std::move (onConnectionsChanged)),
      limits (JackLimits::forPeriod (setup.bufferSizeFrames, setup.sampleRateHz)),
      watchdog ([this] { return readSigns(); }, *this)
{
}

JackDevice::~JackDevice()
{
    close();
}

juce::StringArray JackDevice::getOutputChannelNames()      { return setup.outputChannelNames; }
juce::StringArray JackDevice::getInputChannelNames()       { return setup.inputChannelNames; }
juce::Array<double> JackDevice::getAvailableSampleRates()  { return { getCurrentSampleRate() }; }
juce::Array<int> JackDevice::getAvailableBufferSizes()     { return { getCurrentBufferSizeSamples() }; }
int JackDevice::getDefaultBufferSize()                     { return getCurrentBufferSizeSamples(); }
int JackDevice::getCurrentBitDepth()                       { return 32; }
juce::BigInteger JackDevice::getActiveOutputChannels() const   { return client != nullptr ? activeOutputs : juce::BigInteger(); }
juce::BigInteger JackDevice::getActiveInputChannels() const    { return client != nullptr ? activeInputs : juce::BigInteger(); }
int JackDevice::getOutputLatencyInSamples()                { return 0; }
int JackDevice::getInputLatencyInSamples()                 { return 0; }
int JackDevice::getXRunCount() const noexcept              { return client != nullptr ? client->xruns.load() : 0; }
juce::String JackDevice::getLastError()                    { return lastError; }
bool JackDevice::isOpen()                                  { return client != nullptr; }
bool JackDevice::isPlaying()                               { return startedCallback != nullptr; }

int JackDevice::getCurrentBufferSizeSamples()
{
    return client != nullptr ? (int) client->bufferSizeFrames.load() : setup.bufferSizeFrames;
}

double JackDevice::getCurrentSampleRate()
{
    return client != nullptr ? (double) client->sampleRateHz.load() : setup.sampleRateHz;
}

juce::String JackDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double, int)
{
    close();
    isLost = false;
    activeInputs.clear();
    activeOutputs.clear();
    juce::Array<int> inputs, outputs;

    for (int i = 0; i < setup.inputChannelNames.size(); ++i)
        if (setup.inputClientName.isNotEmpty() && inputChannels[i])
            inputs.add (i);

    for (int i = 0; i < setup.outputChannelNames.size(); ++i)
        if (setup.outputClientName.isNotEmpty() && outputChannels[i])
            outputs.add (i);

    auto opening = std::make_shared<Client> (jack);
    auto error = std::make_shared<juce::String>();

    if (! worker->call ([opening, error, openSetup = setup, inputs, outputs] { *error = opening->open (openSetup, inputs, outputs); },
                        limits.callTimeoutMs))
    {
        // The open goes on where it was left, or never began: its client is closed right after it.
        worker->hand ([opening] { opening->close(); }, 0);
        return lastError = TRANS (noAnswerError);
    }

    lastError = *error;

    if (lastError.isNotEmpty())
        return lastError;

    client = std::move (opening);

    for (auto i : inputs)
        activeInputs.setBit (i);

    for (auto i : outputs)
        activeOutputs.setBit (i);

    limits = JackLimits::forPeriod ((int) client->bufferSizeFrames.load(), (double) client->sampleRateHz.load());
    return {};
}

void JackDevice::close()
{
    stop();

    if (client == nullptr)
        return;

    // A close the server does not answer in time goes on on the worker, before anything else there.
    worker->hand ([closing = std::move (client)] { closing->close(); }, limits.callTimeoutMs);
    client = nullptr;
}

void JackDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (client == nullptr || isLost || callback == nullptr)
    {
        stop();
        return;
    }

    if (callback == startedCallback)
        return;

    callback->audioDeviceAboutToStart (this);
    auto* previous = std::exchange (startedCallback, callback);
    client->setTarget (callback, limits.callTimeoutMs);

    if (previous != nullptr)
        previous->audioDeviceStopped();

    watchdog.watch (limits);
}

void JackDevice::stop()
{
    watchdog.stopWatching();
    auto* previous = std::exchange (startedCallback, nullptr);

    if (previous == nullptr)
        return;

    if (client != nullptr)
        client->setTarget (nullptr, limits.callTimeoutMs);

    previous->audioDeviceStopped();
}

void JackDevice::clientLost()
{
    isLost = true;
    stop();
}

void JackDevice::periodChanged (JackLimits newLimits)
{
    limits = newLimits;

    // The callback is prepared again for the new buffer size.
    if (auto* callback = startedCallback)
    {
        stop();
        start (callback);
    }
}

void JackDevice::connectionsChanged()
{
    if (connectionsChangedCallback != nullptr)
        connectionsChangedCallback();
}

JackWatchdog::Signs JackDevice::readSigns() const
{
    if (client == nullptr)
        return {};

    return { client->cycles.load(), client->serverGone.load(), (int) client->bufferSizeFrames.load(),
             (double) client->sampleRateHz.load(), client->connectionChanges.load() };
}
