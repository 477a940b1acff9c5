#include "app/GuardedJackDeviceType.h"

#include <atomic>

namespace
{
    // How often a playing device is looked at for audio callbacks.
    constexpr int watchdogIntervalMs = 250;

    juce::uint32 nowMs() noexcept
    {
        return juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
    }

    /** The callback JUCE's device plays into, for as long as that device lives: it passes
        everything on to the callback the wrapper has now (none before start and after stop,
        when the outputs are silent), and notes when the last audio callback came. */
    class CallbackForwarder : public juce::AudioIODeviceCallback
    {
    public:
        /** Passes on to newTarget (or to none), as from the device outer; returns the one
            before. Message thread. */
        juce::AudioIODeviceCallback* setTarget (juce::AudioIODeviceCallback* newTarget, juce::AudioIODevice* outer)
        {
            const juce::ScopedLock hold (lock);
            device = outer;
            lastCallbackMs.store (nowMs(), std::memory_order_relaxed);
            return std::exchange (target, newTarget);
        }

        juce::AudioIODeviceCallback* getTarget() const
        {
            const juce::ScopedLock hold (lock);
            return target;
        }

        /** Counts the time without audio callbacks from now. */
        void restartSilence() noexcept       { lastCallbackMs.store (nowMs(), std::memory_order_relaxed); }

        /** When the last audio callback came, or the target was set. */
        juce::uint32 getLastCallbackMs() const noexcept     { return lastCallbackMs.load (std::memory_order_relaxed); }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                               float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override
        {
            lastCallbackMs.store (nowMs(), std::memory_order_relaxed);
            const juce::ScopedLock hold (lock);

            if (target != nullptr)
            {
                target->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
                return;
            }

            for (int i = 0; i < numOutputs; ++i)
                if (outputs[i] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[i], numSamples);
        }

        // JUCE's device restarts itself when its connections change, and stops when its server quits.
        void audioDeviceAboutToStart (juce::AudioIODevice*) override
        {
            lastCallbackMs.store (nowMs(), std::memory_order_relaxed);
            const juce::ScopedLock hold (lock);

            if (target != nullptr)
                target->audioDeviceAboutToStart (device);
        }

        void audioDeviceStopped() override
        {
            const juce::ScopedLock hold (lock);

            if (target != nullptr)
                target->audioDeviceStopped();
        }

        void audioDeviceError (const juce::String& message) override
        {
            const juce::ScopedLock hold (lock);

            if (target != nullptr)
                target->audioDeviceError (message);
        }

    private:
        juce::CriticalSection lock;
        juce::AudioIODeviceCallback* target = nullptr;
        juce::AudioIODevice* device = nullptr;
        std::atomic<juce::uint32> lastCallbackMs { 0 };
    };

    /** JUCE's device with what must outlive it, shared by the wrapper and the calls on the
        worker: the last owner deletes it, on the worker. Destroyed in reverse order. */
    struct HeldDevice
    {
        explicit HeldDevice (std::shared_ptr<juce::AudioIODeviceType> typeOfDevice)
            : type (std::move (typeOfDevice)) {}

        std::shared_ptr<juce::AudioIODeviceType> type;      // JUCE's device calls its type
        CallbackForwarder forwarder;
        std::unique_ptr<juce::AudioIODevice> device;
    };
}

//==============================================================================
/** JUCE's JACK device, each of whose calls that can reach the server runs on the worker.
    One whose call was not answered in time is left to the worker and is a dead device
    from then on: closed, not playing, with no channels. Message thread only. */
class GuardedJackDeviceType::Device : public juce::AudioIODevice,
                                      private juce::Timer
{
public:
    Device (std::shared_ptr<HeldDevice> heldDevice, std::shared_ptr<AudioLibraryWorker> libraryWorker,
            int silenceTimeoutMsToUse, const juce::String& inputName, const juce::String& outputName)
        : juce::AudioIODevice (heldDevice->device->getName(), heldDevice->device->getTypeName()),
          inputDeviceName (inputName),
          outputDeviceName (outputName),
          held (std::move (heldDevice)),
          worker (std::move (libraryWorker)),
          silenceTimeoutMs (silenceTimeoutMsToUse)
    {
    }

    ~Device() override
    {
        stop();

        // Deleting JUCE's device closes its client: on the worker, where it waits for a
        // server that does not answer.
        worker->hand ([device = std::move (held)] () mutable { device.reset(); });
    }

    juce::StringArray getOutputChannelNames() override      { return isLeft ? juce::StringArray() : held->device->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override       { return isLeft ? juce::StringArray() : held->device->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override  { return isLeft ? juce::Array<double>() : held->device->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override     { return isLeft ? juce::Array<int>() : held->device->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override                     { return isLeft ? 0 : held->device->getDefaultBufferSize(); }
    int getCurrentBufferSizeSamples() override              { return isLeft ? 0 : held->device->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override                  { return isLeft ? 0.0 : held->device->getCurrentSampleRate(); }
    int getCurrentBitDepth() override                       { return isLeft ? 0 : held->device->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override   { return isLeft ? juce::BigInteger() : held->device->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override    { return isLeft ? juce::BigInteger() : held->device->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override                { return isLeft ? 0 : held->device->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override                 { return isLeft ? 0 : held->device->getInputLatencyInSamples(); }
    int getXRunCount() const noexcept override              { return isLeft ? 0 : held->device->getXRunCount(); }
    juce::String getLastError() override                    { return lastError; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override
    {
        // JUCE's device closes itself first, and plays into the forwarder from here until it is closed again.
        stop();
        auto error = std::make_shared<juce::String>();

        if (isLeft || ! worker->call ([device = held, error, inputChannels, outputChannels, sampleRate, bufferSizeSamples]
                                      {
                                          *error = device->device->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);

                                          if (error->isEmpty())
                                              device->device->start (&device->forwarder);
                                      }))
        {
            leaveToWorker();
            return lastError = TRANS (noAnswerError);
        }

        lastError = *error;
        isDeviceOpen = lastError.isEmpty();
        isLost = false;
        return lastError;
    }

    void close() override
    {
        stop();

        if (isDeviceOpen && ! isLeft && ! worker->call ([device = held] { device->device->close(); }))
            leaveToWorker();

        isDeviceOpen = false;
    }

    bool isOpen() override
    {
        return isDeviceOpen && ! isLeft && held->device->isOpen();
    }

    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (! isOpen() || callback == nullptr)
        {
            stop();
            return;
        }

        if (callback == held->forwarder.getTarget())
            return;

        callback->audioDeviceAboutToStart (this);

        if (auto* previous = held->forwarder.setTarget (callback, this))
            previous->audioDeviceStopped();

        isLost = false;
        startTimer (watchdogIntervalMs);
    }

    void stop() override
    {
        stopTimer();

        if (isLeft)
            return;

        if (auto* previous = held->forwarder.setTarget (nullptr, this))
            previous->audioDeviceStopped();
    }

    bool isPlaying() override
    {
        return ! isLeft && ! isLost && held->forwarder.getTarget() != nullptr && held->device->isPlaying();
    }

    const juce::String inputDeviceName, outputDeviceName;

private:
    /** A call was not answered in time: JUCE's device belongs to the worker from now on. */
    void leaveToWorker()
    {
        stop();
        isLeft = true;
        isDeviceOpen = false;
    }

    /** The watchdog: a playing device whose server stopped gets no audio callbacks, and
        JUCE's device does not notice. JUCE calls back only while a port is connected. */
    void timerCallback() override
    {
        if (! held->device->isPlaying())
        {
            // it stopped on its own (its server quit), and said so
            stopTimer();
            return;
        }

        if (held->device->getActiveInputChannels().isZero() && held->device->getActiveOutputChannels().isZero())
        {
            held->forwarder.restartSilence();
            return;
        }

        if (nowMs() - held->forwarder.getLastCallbackMs() < (juce::uint32) silenceTimeoutMs)
            return;

        isLost = true;
        stop();
    }

    std::shared_ptr<HeldDevice> held;
    std::shared_ptr<AudioLibraryWorker> worker;
    const int silenceTimeoutMs;
    juce::String lastError;
    bool isDeviceOpen = false;
    bool isLeft = false;        // a call was not answered in time
    bool isLost = false;        // it played but got no audio callbacks

    JUCE_DECLARE_NON_COPYABLE (Device)
};

//==============================================================================
GuardedJackDeviceType::GuardedJackDeviceType (std::unique_ptr<juce::AudioIODeviceType> jackType,
                                              ServerQuestion askServer, Limits limits)
    : juce::AudioIODeviceType (jackType->getTypeName()),
      jack (std::move (jackType)),
      serverQuestion (std::move (askServer)),
      timing (limits),
      worker (std::make_shared<AudioLibraryWorker> (limits.callTimeoutMs))
{
    // JUCE's device tells its type when its connections change; the device manager listens here.
    jack->addListener (this);
}

GuardedJackDeviceType::GuardedJackDeviceType (std::unique_ptr<juce::AudioIODeviceType> jackType)
    : GuardedJackDeviceType (std::move (jackType), &JackServerProbe::ask, Limits())
{
}

GuardedJackDeviceType::~GuardedJackDeviceType()
{
    jack->removeListener (this);
}

bool GuardedJackDeviceType::isOwnClientName (const juce::String& clientName)
{
    const juce::String ownName (JUCE_JACK_CLIENT_NAME);

    if (clientName == ownName)
        return true;

    // the server's unique form of the name: "SORVANE 2-01"
    const auto prefix = ownName + "-";
    return clientName.startsWith (prefix) && clientName.length() > prefix.length()
        && clientName.substring (prefix.length()).containsOnly ("0123456789");
}

void GuardedJackDeviceType::scanForDevices()
{
    scan();
}

void GuardedJackDeviceType::scan() const
{
    struct Found
    {
        JackServerProbe::Answer answer;
        juce::StringArray inputNames, outputNames;
    };

    auto found = std::make_shared<Found>();

    const auto answered = worker->call ([found, type = jack, ask = serverQuestion]
    {
        found->answer = ask();

        if (! found->answer.serverAnswers)
            return;

        type->scanForDevices();

        for (auto isInput : { true, false })
            for (const auto& name : type->getDeviceNames (isInput))
                if (! isOwnClientName (name))
                    (isInput ? found->inputNames : found->outputNames).add (name);
    });

    // A server that did not answer in time keeps the last lists.
    if (! answered || ! found->answer.serverAnswers)
    {
        unansweredScanAtMs = nowMs();

        if (! answered)
            return;
    }
    else
    {
        unansweredScanAtMs = 0;
    }

    inputNames = found->inputNames;
    outputNames = found->outputNames;
}

juce::StringArray GuardedJackDeviceType::getDeviceNames (bool wantInputNames) const
{
    if (unansweredScanAtMs != 0
         && juce::Time::getMillisecondCounter() - unansweredScanAtMs >= (juce::uint32) rescanIntervalMs)
        scan();

    return wantInputNames ? inputNames : outputNames;
}

int GuardedJackDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int GuardedJackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* guarded = dynamic_cast<Device*> (device))
        return getDeviceNames (asInput).indexOf (asInput ? guarded->inputDeviceName : guarded->outputDeviceName);

    return -1;
}

bool GuardedJackDeviceType::hasSeparateInputsAndOutputs() const
{
    return jack->hasSeparateInputsAndOutputs();
}

bool GuardedJackDeviceType::serverAnswersAndNameIsFree()
{
    auto answer = std::make_shared<JackServerProbe::Answer>();

    if (! worker->call ([answer, ask = serverQuestion] { *answer = ask(); }) || ! answer->serverAnswers)
        return false;

    if (! answer->ownNameTaken)
    {
        nameTakenSinceMs = 0;
        return true;
    }

    // The device manager closes its device before it makes a new one: a client of our name
    // now is a stale one, which the server drops once it notices.
    const auto now = nowMs();

    if (nameTakenSinceMs == 0)
        nameTakenSinceMs = now;

    return now - nameTakenSinceMs >= (juce::uint32) staleNameGraceMs;
}

juce::AudioIODevice* GuardedJackDeviceType::createDevice (const juce::String& outputDeviceName,
                                                          const juce::String& inputDeviceName)
{
    if (! (outputNames.contains (outputDeviceName) || inputNames.contains (inputDeviceName))
         || ! serverAnswersAndNameIsFree())
        return nullptr;

    nameTakenSinceMs = 0;

    // A name not on the lists (one of the program's own clients) opens no side.
    const auto output = outputNames.contains (outputDeviceName) ? outputDeviceName : juce::String();
    const auto input = inputNames.contains (inputDeviceName) ? inputDeviceName : juce::String();

    // A device made too late is deleted on the worker with the call.
    auto held = std::make_shared<HeldDevice> (jack);

    if (! worker->call ([held, output, input] { held->device.reset (held->type->createDevice (output, input)); })
         || held->device == nullptr)
        return nullptr;

    return new Device (std::move (held), worker, timing.silenceTimeoutMs, input, output);
}

void GuardedJackDeviceType::audioDeviceListChanged()
{
    // JUCE's device reports from the worker while it opens.
    if (juce::MessageManager::existsAndIsCurrentThread())
        callDeviceChangeListeners();
    else
        triggerAsyncUpdate();
}

void GuardedJackDeviceType::handleAsyncUpdate()
{
    callDeviceChangeListeners();
}
