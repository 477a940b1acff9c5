#include "kelvjuce/ProAudioProcessor.h"

#include "kelvjuce/HostParameter.h"

namespace kelvjuce
{

namespace
{
    // Room for the parameter pairs of an ordinary automation burst, so queueing does not allocate.
    constexpr int reservedParameterChanges = 1024;

    // Room for the MIDI of a few dense blocks (an event takes 6 bytes plus its data),
    // so the audio thread does not allocate while queueing.
    constexpr size_t reservedMidiBytes = 65536;
}

MidiAsyncUpdater::MidiAsyncUpdater (ProAudioProcessor* owner)
    : wake ([owner] { owner->dispatchQueuedMidi(); })
{
}

void AutomationAsyncUpdater::handleAsyncUpdate()
{
    processor->applyQueuedParameterChanges();
}

//==============================================================================
ProAudioProcessor::ProAudioProcessor (const juce::String& processorName, int numHostParameters)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      name (processorName),
      midiUpdater (std::make_unique<MidiAsyncUpdater> (this)),
      automationUpdater (std::make_unique<AutomationAsyncUpdater> (this))
{
    midiQueue.ensureSize (reservedMidiBytes);
    midiBeingDispatched.ensureSize (reservedMidiBytes);
    parameterQueue.ensureStorageAllocated (reservedParameterChanges);
    parametersBeingApplied.ensureStorageAllocated (reservedParameterChanges);

    for (int i = 0; i < numHostParameters; ++i)
        addParameter (new HostParameter (*this, i));
}

ProAudioProcessor::~ProAudioProcessor()
{
    automationUpdater->cancelPendingUpdate();
    midiUpdater->cancelPendingUpdate();
}

//==============================================================================
const juce::String ProAudioProcessor::getName() const                         { return name; }
const juce::String ProAudioProcessor::getInputChannelName (int channelIndex) const  { return "Input " + juce::String (channelIndex); }
const juce::String ProAudioProcessor::getOutputChannelName (int channelIndex) const { return "Output " + juce::String (channelIndex); }
bool ProAudioProcessor::isInputChannelStereoPair (int) const                   { return true; }
bool ProAudioProcessor::isOutputChannelStereoPair (int) const                  { return true; }
bool ProAudioProcessor::acceptsMidi() const                                    { return acceptsMidiFlag; }
bool ProAudioProcessor::producesMidi() const                                   { return producesMidiFlag; }
double ProAudioProcessor::getTailLengthSeconds() const                         { return 0.0; }
bool ProAudioProcessor::hasEditor() const                                      { return true; }

int ProAudioProcessor::getNumPrograms()                                        { return 0; }
int ProAudioProcessor::getCurrentProgram()                                     { return 0; }
void ProAudioProcessor::setCurrentProgram (int)                                {}
const juce::String ProAudioProcessor::getProgramName (int)                     { return {}; }
void ProAudioProcessor::changeProgramName (int, const juce::String&)           {}

void ProAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, hostStatePurpose);
}

void ProAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readState (data, sizeInBytes, hostStatePurpose);
}

juce::String ProAudioProcessor::getHostParameterName (int)   { return {}; }
float ProAudioProcessor::getHostParameterValue (int)         { return 0.0f; }
juce::String ProAudioProcessor::getHostParameterText (int)   { return {}; }
bool ProAudioProcessor::isHostParameterMeta (int)            { return false; }

//==============================================================================
bool ProAudioProcessor::toHostValue (float value, float& clamped) noexcept
{
    if (! std::isfinite (value))
        return false;

    clamped = juce::jlimit (0.0f, 1.0f, value);
    return true;
}

void ProAudioProcessor::setParameter (int parameterIndex, float newValue)
{
    float value = 0.0f;

    if (! toHostValue (newValue, value))
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        setParameterOnMessageThread (parameterIndex, value);
    else
        queueParameterChange (parameterIndex, value);
}

void ProAudioProcessor::setParameterNotifyingHost (int parameterIndex, float newValue)
{
    float value = 0.0f;

    if (! toHostValue (newValue, value))
        return;

    if (auto* parameter = getParameters()[parameterIndex])
        parameter->setValueNotifyingHost (value);
}

void ProAudioProcessor::queueParameterChange (int index, float value)
{
    float clamped = 0.0f;

    if (! toHostValue (value, clamped))
        return;

    {
        const juce::ScopedLock sl (parameterLock);
        parameterQueue.add ({ index, clamped });
    }

    automationUpdater->triggerAsyncUpdate();
}

void ProAudioProcessor::applyQueuedParameterChanges()
{
    // A nested call (from a modal loop inside a handler) leaves the work to the outer pass.
    if (applyingParameters)
        return;

    const juce::ScopedValueSetter<bool> applying (applyingParameters, true);

    // Take the queue out under its lock and apply it without the lock, so a thread that
    // queues meanwhile never waits on message-thread work. Changes queued during a pass
    // are applied by the same pass.
    for (;;)
    {
        {
            const juce::ScopedLock sl (parameterLock);

            if (parameterQueue.isEmpty())
                break;

            parametersBeingApplied.swapWith (parameterQueue);
        }

        for (const auto& change : parametersBeingApplied)
            setParameterOnMessageThread (change.index, change.value);

        parametersBeingApplied.clearQuick();
    }
}

//==============================================================================
void ProAudioProcessor::queueMidi (juce::MidiBuffer& events, int numSamples)
{
    if (events.isEmpty())
        return;

    {
        const juce::ScopedLock sl (midiLock);

        // Positions count from the first block queued since the queue was last emptied.
        if (midiQueue.isEmpty())
            runningSampleCount = 0;

        midiQueue.addEvents (events, 0, numSamples, runningSampleCount);
        runningSampleCount += numSamples;
    }

    midiUpdater->triggerAsyncUpdate();
}

void ProAudioProcessor::dispatchQueuedMidi()
{
    if (dispatchingMidi)
        return;

    {
        const juce::ScopedLock sl (midiLock);
        midiBeingDispatched.swapWith (midiQueue);
    }

    {
        const juce::ScopedValueSetter<bool> dispatching (dispatchingMidi, true);

        for (const auto metadata : midiBeingDispatched)
            handleMidiMessage (metadata.getMessage());

        midiBeingDispatched.clear();
    }

    // Events queued while a nested call was refused are delivered by the next update.
    const juce::ScopedLock sl (midiLock);

    if (! midiQueue.isEmpty())
        midiUpdater->triggerAsyncUpdate();
}

} // namespace kelvjuce
