#include "kelvjuce/ProAudioProcessor.h"

#include "kelvjuce/HostParameter.h"

#include <limits>

namespace kelvjuce
{

namespace
{
    // Room for the parameter pairs of an ordinary automation burst, so queueing does not allocate.
    constexpr int reservedParameterChanges = 1024;

    // Events the MIDI queue holds between two dispatches on the message thread: a second
    // of the densest stream a MIDI cable carries (about 1000 three-byte messages) several
    // times over, for a message thread held up by a dialog opening or a file being read.
    constexpr int midiQueueEvents = 8192;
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
      midiQueue (midiQueueEvents),
      midiUpdater (std::make_unique<MidiAsyncUpdater> (this)),
      automationUpdater (std::make_unique<AutomationAsyncUpdater> (this))
{
    midiBeingDispatched.reserve ((size_t) midiQueue.getCapacity());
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

    // Positions count from the first block queued since the message thread last took
    // the queue's events.
    if (midiQueue.isEmpty())
        runningSampleCount = 0;

    for (const auto metadata : events)
        if (metadata.samplePosition >= 0 && metadata.samplePosition < numSamples)
            midiQueue.push (metadata.data, metadata.numBytes, metadata.samplePosition + runningSampleCount);

    // (saturated: a message thread that never takes the queue must not wrap the positions round)
    runningSampleCount = (int) juce::jmin ((juce::int64) runningSampleCount + numSamples,
                                           (juce::int64) std::numeric_limits<int>::max() / 2);

    midiUpdater->triggerAsyncUpdate();
}

void ProAudioProcessor::dispatchQueuedMidi()
{
    if (dispatchingMidi)
        return;

    // The events are taken out before any is handled, so a block queued while the
    // handlers run starts its positions again from its own.
    midiBeingDispatched.clear();

    MidiFifo::Event event;

    for (int room = midiQueue.getCapacity(); --room >= 0 && midiQueue.pop (event);)
        midiBeingDispatched.push_back (event);

    {
        const juce::ScopedValueSetter<bool> dispatching (dispatchingMidi, true);

        for (const auto& queued : midiBeingDispatched)
            handleMidiMessage (queued.toMessage());

        midiBeingDispatched.clear();
    }

    // Events queued while a nested call was refused are delivered by the next update.
    if (! midiQueue.isEmpty())
        midiUpdater->triggerAsyncUpdate();
}

} // namespace kelvjuce
