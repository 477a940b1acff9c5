#include "app/JackDeviceType.h"

namespace
{
    // How often a library call that has not come back, or a late answer, is looked at.
    constexpr int watchIntervalMs = 250;

    juce::uint32 nowMs() noexcept
    {
        return juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
    }

    juce::String clientOf (const juce::String& portName)    { return portName.upToFirstOccurrenceOf (":", false, false); }
    juce::String channelOf (const juce::String& portName)   { return portName.fromFirstOccurrenceOf (":", false, false); }

    /** The clients of the ports, each once, in the server's order, without the program's own. */
    juce::StringArray clientsOf (const juce::StringArray& ports)
    {
        juce::StringArray clients;

        for (const auto& port : ports)
            if (! JackDeviceType::isOwnClientName (clientOf (port)))
                clients.addIfNotAlreadyThere (clientOf (port));

        return clients;
    }

    juce::StringArray channelsOf (const juce::String& client, const juce::StringArray& ports)
    {
        juce::StringArray channels;

        if (client.isNotEmpty())
            for (const auto& port : ports)
                if (clientOf (port) == client)
                    channels.add (channelOf (port));

        return channels;
    }

    /** True for NAME and the server's unique forms of it ("NAME-01"). */
    bool isFormOf (const juce::String& clientName, const juce::String& name)
    {
        if (clientName == name)
            return true;

        const auto prefix = name + "-";
        return clientName.startsWith (prefix) && clientName.length() > prefix.length()
            && clientName.substring (prefix.length()).containsOnly ("0123456789");
    }
}

JackDeviceType::JackDeviceType (const JackLibrary& library, ServerQuestion askServer)
    : juce::AudioIODeviceType (jackTypeName),
      jack (library),
      serverQuestion (std::move (askServer)),
      worker (std::make_shared<AudioLibraryWorker> (JackLimits::floorMs))
{
    static_assert (lateAnswerWaitMs < AudioLibraryWorker::stoppedAnsweringMs,
                   "a late answer is looked for only while its child may still give it");
    watch.look = [this] { lookAgain(); };
}

JackDeviceType::JackDeviceType()
    : JackDeviceType (JackLibrary::system(),
                      [probe = std::make_shared<JackServerProbe>()] (int timeoutMs) { return probe->ask (timeoutMs); })
{
}

JackDeviceType::~JackDeviceType()
{
    *alive = false;
    watch.stopTimer();
}

bool JackDeviceType::isOwnClientName (const juce::String& clientName)
{
    return isFormOf (clientName, JackLibrary::clientName) || isFormOf (clientName, JackServerProbe::probeClientName);
}

bool JackDeviceType::ask (JackServerProbe::Answer& answer) const
{
    // The program's own client waits for the server: it does not answer now.
    if (worker->isStuck())
    {
        answer = {};
        return false;
    }

    answer = serverQuestion (JackLimits::forPeriod (lastAnswer.bufferSizeFrames, lastAnswer.sampleRateHz).callTimeoutMs);
    return answer.answered;
}

void JackDeviceType::takeLists (const JackServerProbe::Answer& answer) const
{
    // A server that did not say where it is keeps the last period known.
    if (answer.serverAnswers || ! lastAnswer.serverAnswers)
        lastAnswer = answer;
    else
        lastAnswer.sourcePorts = lastAnswer.sinkPorts = {};

    inputNames = clientsOf (answer.sourcePorts);
    outputNames = clientsOf (answer.sinkPorts);
}

void JackDeviceType::awaitLateAnswer() const
{
    if (answerLateSinceMs == 0 && ! worker->isStuck())
    {
        answerLateSinceMs = nowMs();
        watch.startTimer (watchIntervalMs);
    }
}

void JackDeviceType::scanForDevices()
{
    scan();
}

void JackDeviceType::scan() const
{
    JackServerProbe::Answer answer;

    // A server that did not answer in time keeps the last lists; its answer is looked for
    // (not while a call of the device's own holds the library).
    if (! ask (answer))
    {
        unansweredScanAtMs = nowMs();
        awaitLateAnswer();
        return;
    }

    answerLateSinceMs = 0;
    unansweredScanAtMs = answer.serverAnswers ? 0 : nowMs();
    takeLists (answer);
}

juce::StringArray JackDeviceType::getDeviceNames (bool wantInputNames) const
{
    if (unansweredScanAtMs != 0 && nowMs() - unansweredScanAtMs >= (juce::uint32) rescanIntervalMs)
        scan();

    return wantInputNames ? inputNames : outputNames;
}

int JackDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* jackDevice = dynamic_cast<JackDevice*> (device))
        return getDeviceNames (asInput).indexOf (asInput ? jackDevice->setup.inputClientName : jackDevice->setup.outputClientName);

    return -1;
}

bool JackDeviceType::hasSeparateInputsAndOutputs() const
{
    return true;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    if (! (outputNames.contains (outputDeviceName) || inputNames.contains (inputDeviceName)))
        return nullptr;

    // A call that has not come back holds the library: nothing more is asked of it.
    if (worker->isStuck())
    {
        watchLibrary();
        return nullptr;
    }

    JackServerProbe::Answer answer;

    if (! ask (answer))
    {
        awaitLateAnswer();
        deviceRefusedWhileLate = answerLateSinceMs != 0;
        return nullptr;
    }

    if (! answer.serverAnswers)
        return nullptr;

    takeLists (answer);

    if (answer.ownNameTaken)
    {
        // The device manager closes its device before it makes a new one: a client of our
        // name now is a stale one, which the server drops once it notices.
        const auto now = nowMs();

        if (nameTakenSinceMs == 0)
            nameTakenSinceMs = now;

        if (now - nameTakenSinceMs < (juce::uint32) staleNameGraceMs)
            return nullptr;
    }

    nameTakenSinceMs = 0;

    // A name not on the lists (one of the program's own clients) opens no side.
    JackDevice::Setup setup;
    setup.inputClientName = inputNames.contains (inputDeviceName) ? inputDeviceName : juce::String();
    setup.outputClientName = outputNames.contains (outputDeviceName) ? outputDeviceName : juce::String();

    if (setup.inputClientName.isEmpty() && setup.outputClientName.isEmpty())
        return nullptr;

    setup.inputChannelNames = channelsOf (setup.inputClientName, answer.sourcePorts);
    setup.outputChannelNames = channelsOf (setup.outputClientName, answer.sinkPorts);
    setup.sampleRateHz = answer.sampleRateHz;
    setup.bufferSizeFrames = answer.bufferSizeFrames;

    // The device's connections changed: the device manager looks at its lists again, later.
    auto tellListeners = [this, token = std::weak_ptr<bool> (alive)]
    {
        juce::MessageManager::callAsync ([this, token]
        {
            if (token.lock() != nullptr)
                callDeviceChangeListeners();
        });
    };

    return new JackDevice (jack, worker, std::move (setup), std::move (tellListeners));
}

void JackDeviceType::watchLibrary()
{
    if (! watch.isTimerRunning())
        watch.startTimer (watchIntervalMs);
}

void JackDeviceType::lookAgain()
{
    auto tell = false, cameLate = false;

    if (answerLateSinceMs != 0)
    {
        const auto lateSinceMs = answerLateSinceMs;
        const auto inputsBefore = inputNames, outputsBefore = outputNames;
        scan();

        if (answerLateSinceMs == 0)
        {
            const auto hasDevices = ! (inputNames.isEmpty() && outputNames.isEmpty());
            tell = inputNames != inputsBefore || outputNames != outputsBefore;
            cameLate = hasDevices && lastAnswer.serverAnswers
                        && (deviceRefusedWhileLate || (inputsBefore.isEmpty() && outputsBefore.isEmpty()));
            deviceRefusedWhileLate = false;
        }
        else if (nowMs() - lateSinceMs >= (juce::uint32) lateAnswerWaitMs || worker->isStuck())
        {
            answerLateSinceMs = 0;
            deviceRefusedWhileLate = false;
        }
    }

    const auto hasStopped = AudioLibraryWorker::hasAudioLibraryStoppedAnswering();

    if (hasStopped != libraryReportedStopped)
    {
        libraryReportedStopped = hasStopped;
        tell = true;
    }

    if (answerLateSinceMs == 0 && ! worker->isStuck())
        watch.stopTimer();

    if (tell)
        callDeviceChangeListeners();

    if (cameLate && onDevicesCameLate != nullptr)
        onDevicesCameLate();
}
