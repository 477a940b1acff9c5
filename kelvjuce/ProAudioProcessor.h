#pragma once

#include "kelvjuce/MidiFifo.h"
#include "kelvjuce/RealtimeWake.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelvjuce
{

class ProAudioProcessor;
class HostParameter;

/** Delivers the MIDI queued on the audio thread to its processor on the message thread.

    The audio thread only raises a wake (posting a message could lock and allocate); the
    message thread wakes for it alone and dispatches, and sleeps while no MIDI comes.
*/
class MidiAsyncUpdater
{
public:
    /** Message thread: ready for triggers. */
    explicit MidiAsyncUpdater (ProAudioProcessor* owner);

    /** Any thread, lock- and allocation-free: asks for a dispatch on the message thread. */
    void triggerAsyncUpdate() noexcept          { wake.trigger(); }

    /** Drops a requested dispatch that has not run yet. */
    void cancelPendingUpdate() noexcept         { wake.cancel(); }

private:
    RealtimeWake wake;
};

/** Applies host parameter changes queued on other threads on the message thread. */
class AutomationAsyncUpdater : public juce::AsyncUpdater
{
public:
    explicit AutomationAsyncUpdater (ProAudioProcessor* owner) : processor (owner) {}

    /** Message thread: calls ProAudioProcessor::applyQueuedParameterChanges. */
    void handleAsyncUpdate() override;

private:
    ProAudioProcessor* processor;
};

//==============================================================================
/**
    The base of a product's processor: stereo buses, no programs, MIDI in, the host
    state through readState/writeState, and two hand-offs from the real-time side to
    the message thread (host parameter changes and the MIDI of each audio block).

    Host parameters are juce::AudioProcessorParameter objects (HostParameter), one per
    index, created by the constructor; they answer through the getHostParameter...
    operations below and send every value to setParameter. This is the only place that
    touches JUCE's deprecated index-based parameter interface, so derived classes never
    override a deprecated function.

    State purposes: 1 is a preset's content, 2 is the host state.
*/
class ProAudioProcessor : public juce::AudioProcessor
{
public:
    /** The purposes of readState and writeState. */
    enum StatePurpose
    {
        presetContentPurpose = 1,
        hostStatePurpose = 2
    };

    /** Message thread: a processor with the given name and number of host parameters. */
    explicit ProAudioProcessor (const juce::String& processorName, int numHostParameters = 0);

    /** Message thread: undelivered parameter changes and MIDI are dropped. */
    ~ProAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    /** "Input " followed by the index counted from 0. */
    const juce::String getInputChannelName (int channelIndex) const override;

    /** "Output " followed by the index counted from 0. */
    const juce::String getOutputChannelName (int channelIndex) const override;

    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    double getTailLengthSeconds() const override;
    bool hasEditor() const override;

    /** Any thread: the parameter hand-off. On the message thread the value reaches
        setParameterOnMessageThread before this returns; from any other thread it is
        queued and applied later on the message thread, in order. Non-finite values are
        dropped, others clamped to 0..1. JUCE's legacy entry point, the host parameter
        objects and setParameterNotifyingHost all end here. */
    void setParameter (int parameterIndex, float newValue) override;

    /** Any thread: sets a host parameter through the hand-off and tells the host's
        listeners (the parameter-object form of JUCE's legacy call of this name). */
    void setParameterNotifyingHost (int parameterIndex, float newValue);

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** Message thread: writeState (destData, hostStatePurpose). */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Message thread: readState (data, sizeInBytes, hostStatePurpose). */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Message thread: loads a state block; returns whether it was accepted. */
    virtual bool readState (const void* data, int sizeInBytes, int purpose) = 0;

    /** Message thread: replaces the block's content with the current state. */
    virtual void writeState (juce::MemoryBlock& destination, int purpose) = 0;

    /** Message thread: one queued MIDI message; its time stamp is its queued position in samples. */
    virtual void handleMidiMessage (const juce::MidiMessage& message) = 0;

    /** Message thread: applies a host parameter value (0..1). */
    virtual void setParameterOnMessageThread (int index, float value) = 0;

    virtual void setModified (bool modified) = 0;
    virtual bool isModified() = 0;
    virtual void setPresetName (const juce::String& name) = 0;
    virtual juce::String getPresetName() = 0;

    //==============================================================================
    /** The host parameter's name (any thread the host asks on); empty by default. */
    virtual juce::String getHostParameterName (int index);

    /** The host parameter's current normalised value; 0 by default. */
    virtual float getHostParameterValue (int index);

    /** The text of the host parameter's current value; empty by default. */
    virtual juce::String getHostParameterText (int index);

    /** Whether the host parameter changes other parameters; false by default. */
    virtual bool isHostParameterMeta (int index);

    //==============================================================================
    /** Any thread: appends a change to the parameter queue and triggers the automation updater. */
    void queueParameterChange (int index, float value);

    /** Audio thread (one thread at a time): queues the block's MIDI for the message
        thread through a fixed queue. Takes no lock and allocates nothing; events that
        find the queue full are dropped and counted (getNumDroppedMidiEvents). */
    void queueMidi (juce::MidiBuffer& events, int numSamples);

    /** Message thread: applies every queued parameter change in order, one call each. */
    void applyQueuedParameterChanges();

    /** Message thread: hands every queued MIDI message to handleMidiMessage in order. */
    void dispatchQueuedMidi();

    /** Any thread: the MIDI events queueMidi dropped because the queue was full. */
    std::uint64_t getNumDroppedMidiEvents() const noexcept    { return midiQueue.getNumDropped(); }

    /** Message thread: state of the editor that outlives the editor (case-sensitive keys). */
    juce::PropertySet& getEditorProperties() noexcept                 { return editorProperties; }
    const juce::PropertySet& getEditorProperties() const noexcept     { return editorProperties; }

private:
    struct ParameterChange
    {
        int index;
        float value;
    };

    static bool toHostValue (float value, float& clamped) noexcept;

    juce::String name;
    bool acceptsMidiFlag = true;
    bool producesMidiFlag = false;

    int runningSampleCount = 0;                         // audio thread only
    MidiFifo midiQueue;
    std::vector<MidiFifo::Event> midiBeingDispatched;   // message thread only
    bool dispatchingMidi = false;
    std::unique_ptr<MidiAsyncUpdater> midiUpdater;

    juce::Array<ParameterChange> parameterQueue;
    juce::Array<ParameterChange> parametersBeingApplied;
    bool applyingParameters = false;
    juce::CriticalSection parameterLock;
    std::unique_ptr<AutomationAsyncUpdater> automationUpdater;

    juce::PropertySet editorProperties { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProAudioProcessor)
};

} // namespace kelvjuce
