#include "app/GuardedJackDeviceType.h"

GuardedJackDeviceType::GuardedJackDeviceType (std::unique_ptr<juce::AudioIODeviceType> jackType)
    : juce::AudioIODeviceType (jackType->getTypeName()),
      jack (std::move (jackType))
{
    // JUCE's device tells its type when its connections change; the device manager listens here.
    jack->addListener (this);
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
    inputNames.clear();
    outputNames.clear();

    if (! probe.probe (probeTimeoutMs).serverAnswers)
    {
        unansweredScanAtMs = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
        return;
    }

    unansweredScanAtMs = 0;

    jack->scanForDevices();

    for (auto isInput : { true, false })
    {
        auto& names = isInput ? inputNames : outputNames;

        for (const auto& name : jack->getDeviceNames (isInput))
            if (! isOwnClientName (name))
                names.add (name);
    }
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
    // JUCE's index is into its own list, which has the program's clients too.
    const auto index = jack->getIndexOfDevice (device, asInput);
    return index >= 0 ? getDeviceNames (asInput).indexOf (jack->getDeviceNames (asInput)[index]) : -1;
}

bool GuardedJackDeviceType::hasSeparateInputsAndOutputs() const
{
    return jack->hasSeparateInputsAndOutputs();
}

bool GuardedJackDeviceType::serverAnswersAndNameIsFree()
{
    const auto answer = probe.probe (probeTimeoutMs);

    if (! answer.serverAnswers)
        return false;

    if (! answer.ownNameTaken)
    {
        nameTakenSinceMs = 0;
        return true;
    }

    // The device manager closes its device before it makes a new one: a client of our name
    // now is a stale one, which the server drops once it notices.
    const auto nowMs = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());

    if (nameTakenSinceMs == 0)
        nameTakenSinceMs = nowMs;

    return nowMs - nameTakenSinceMs >= (juce::uint32) staleNameGraceMs;
}

juce::AudioIODevice* GuardedJackDeviceType::createDevice (const juce::String& outputDeviceName,
                                                          const juce::String& inputDeviceName)
{
    if (! (outputNames.contains (outputDeviceName) || inputNames.contains (inputDeviceName))
         || ! serverAnswersAndNameIsFree())
        return nullptr;

    nameTakenSinceMs = 0;

    // A name not on the lists (one of the program's own clients) opens no side.
    return jack->createDevice (outputNames.contains (outputDeviceName) ? outputDeviceName : juce::String(),
                               inputNames.contains (inputDeviceName) ? inputDeviceName : juce::String());
}

void GuardedJackDeviceType::audioDeviceListChanged()
{
    callDeviceChangeListeners();
}
