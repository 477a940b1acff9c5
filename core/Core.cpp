/*
 * Ties one editable sound to its undo history, its audio setup and the views that watch it. An
 * edit enters through a perform method, which checks it, opens or continues an undo transaction
 * and hands the undo manager an action holding both old and new value; the plain setters change
 * the state and post the message. The audio path runs separately: prepare fixes the rate and
 * channel counts, then process feeds the engine and follows the host tempo. What process has to
 * tell the message thread travels through two wake objects, because posting a message directly
 * would allocate.
 */
#include "core/Core.h"

#include "core/CoreActions.h"
#include "core/PreferencesManager.h"
#include "kelvjuce/Parameter.h"
#include "kelvjuce/ProAudioProcessor.h"
#include "kelvjuce/TokenList.h"

#include <cmath>

namespace
{
    // The undo history keeps at most this many units (10 per action) but never fewer
    // than the minimum number of steps.
    constexpr int maxUndoUnits = 30000;
    constexpr int minUndoTransactions = 30;

    // The channels the engine processes; more are silenced.
    constexpr int maxEngineChannels = 2;


    namespace ParameterType = kelvjuce::ParameterType;

    /** The process-wide list of live cores. */
    struct CoreRegistry
    {
        // Guards the list, since cores may be created and destroyed on different threads.
        juce::CriticalSection lock;
        juce::Array<Core*> cores;
    };

    CoreRegistry& getRegistry()
    {
        // Built on first use, inside the first Core's constructor, so even a Core with static
        // lifetime is destroyed before the registry it must leave.
        static CoreRegistry registry;
        return registry;
    }
}

//==============================================================================
Core::Core (const kelvjuce::Catalog& catalog, const PreferencesManager* preferencesToUse)
    : preferences (preferencesToUse),
      preset (catalog),
      undoManager (maxUndoUnits, minUndoTransactions),
      tempoNotifier ([this] { sendActionMessage (MessageCodes::tempoChanged); }),
      processCallNotifier ([this]
      {
          // The member is emptied before the call, so the function may ask for another call
          // without its new request being wiped afterwards. A wake that finds no function does
          // nothing.
          if (auto function = std::exchange (afterProcessCall, nullptr))
              function();
      })
{
    {
        // The extra scope releases the process-wide lock before the sound is prepared below.
        auto& registry = getRegistry();
        const juce::ScopedLock sl (registry.lock);
        registry.cores.add (this);
    }

    // Uses the members' starting values, so a later prepare with the same rate and channel counts
    // finds nothing to change.
    preset.prepare (sampleRate, numInputs.load(), numOutputs.load());
}

Core::~Core()
{
    auto& registry = getRegistry();
    const juce::ScopedLock sl (registry.lock);
    registry.cores.removeFirstMatchingValue (this);
}

int Core::getNumLiveCores()
{
    auto& registry = getRegistry();
    const juce::ScopedLock sl (registry.lock);
    return registry.cores.size();
}

float Core::getSampleRate() const
{
    // The rate is a plain float that prepare may be writing on another thread, unlike the channel
    // counts, which are atomic and read without the lock.
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

void Core::getMeterLevels (float& inLeft, float& inRight, float& outLeft, float& outRight) noexcept
{
    preset.getMeterLevels (inLeft, inRight, outLeft, outRight);
}

void Core::callAfterNextProcessCall (std::function<void()> function)
{
    // The function must be in place before the flag is raised, because the audio thread may take
    // the request at once. An empty function leaves the flag down.
    afterProcessCall = std::move (function);
    processCallWanted.store (afterProcessCall != nullptr);
}

void Core::cancelCallAfterNextProcessCall()
{
    // The flag falls first so that process starts no new wake, then a waiting wake is dropped,
    // then the function. A wake that still slips through finds the function empty.
    processCallWanted.store (false);
    processCallNotifier.cancel();
    afterProcessCall = nullptr;
}

//==============================================================================
void Core::markParameterChanged (const char* code, int slot, const juce::String& name)
{
    // Goes to the preset directly rather than through setModified, so listeners get the
    // parameter's message alone and have to take the modified state from that.
    preset.setModified (true);
    postParameterMessage (code, slot, name);
}

void Core::postParameterMessage (const char* code, int slot, const juce::String& name)
{
    // The message names the parameter but carries no value; a listener reads the current one back
    // from the Core.
    kelvjuce::TokenList message;
    message.add (code);
    message.add (juce::String (slot));
    message.add (name);
    sendActionMessage (message.toString());
}

bool Core::setModified (bool shouldBeModified)
{
    if (! preset.setModified (shouldBeModified))
        return false;

    sendActionMessage (MessageCodes::modifiedChanged);
    return true;
}

bool Core::setPresetName (const juce::String& newName)
{
    if (newName == presetName)
        return false;

    presetName = newName;
    sendActionMessage (MessageCodes::presetNameChanged);
    return true;
}

bool Core::setCurrentTab (int newTab)
{
    if (newTab == currentTab)
        return false;

    currentTab = newTab;
    sendActionMessage (MessageCodes::tabChanged);
    return true;
}

bool Core::setReverbSlot (int slot)
{
    // Only a change the preset reports marks the sound modified and reaches the views.
    if (! preset.setReverbSlot (slot))
        return false;

    preset.setModified (true);
    sendActionMessage (MessageCodes::reverbChanged);
    return true;
}

bool Core::setParameterUserValue (int slot, const juce::String& name, float userValue)
{
    if (! preset.setParameterUserValue (slot, name, userValue))
        return false;

    markParameterChanged (MessageCodes::userValueChanged, slot, name);
    return true;
}

bool Core::setParameterNormalValue (int slot, const juce::String& name, float normalised)
{
    if (! preset.setParameterNormalValue (slot, name, normalised))
        return false;

    markParameterChanged (MessageCodes::normalValueChanged, slot, name);
    return true;
}

bool Core::setParameterBoolValue (int slot, const juce::String& name, bool value)
{
    if (! preset.setParameterBoolValue (slot, name, value))
        return false;

    markParameterChanged (MessageCodes::boolValueChanged, slot, name);
    return true;
}

bool Core::setParameterSynced (int slot, const juce::String& name, bool shouldBeSynced)
{
    if (! preset.setParameterSynced (slot, name, shouldBeSynced))
        return false;

    markParameterChanged (MessageCodes::syncChanged, slot, name);
    return true;
}

//==============================================================================
bool Core::acceptsEdit (int slot, const juce::String& name, std::initializer_list<int> types) const
{
    // Existence is tested first, so the constant flag and the type are asked only of a parameter
    // the slot has.
    if (! preset.hasParameter (slot, name) || preset.isParameterConstant (slot, name))
        return false;

    const int type = preset.getParameterType (slot, name);

    for (auto t : types)
        if (t == type)
            return true;

    return false;
}

void Core::beginValueEdit (int slot, const juce::String& name)
{
    // Leaving the transaction open is what merges a drag: moving one parameter from 0.2 to 0.3 and
    // then to 0.5 gives one step, and undoing it returns to 0.2. Normalised and user edits share
    // this key, so they merge with each other too.
    if (slot == lastEditedSlot && name == lastEditedParameter)
        return;

    lastEditedSlot = slot;
    lastEditedParameter = name;
    undoManager.beginNewTransaction();
}

void Core::beginOtherEdit()
{
    // No editable slot is -1, so the next value edit is sure to open a step of its own, even on
    // the parameter edited last.
    lastEditedSlot = -1;
    lastEditedParameter.clear();
    undoManager.beginNewTransaction();
}

bool Core::performSetParameterNormalValue (int slot, const juce::String& name, float normalised)
{
    // Refusal comes before beginValueEdit, so a rejected value neither splits nor ends the step in
    // progress.
    if (! std::isfinite (normalised)
         || ! acceptsEdit (slot, name, { ParameterType::continuous, ParameterType::boolean,
                                         ParameterType::discrete, ParameterType::syncable }))
        return false;

    beginValueEdit (slot, name);
    // Read before perform, which applies the action at once; afterwards the value to go back to
    // would be gone.
    const float oldValue = preset.getParameterNormalValue (slot, name);
    return undoManager.perform (new SetParameterNormalValueAction (this, slot, name, normalised, oldValue));
}

bool Core::performSetParameterUserValue (int slot, const juce::String& name, float userValue)
{
    // Booleans are left out here, though the normalised edit takes them.
    if (! std::isfinite (userValue) || ! acceptsEdit (slot, name, { ParameterType::continuous, ParameterType::discrete, ParameterType::syncable }))
        return false;

    beginValueEdit (slot, name);
    const float oldValue = preset.getParameterUserValue (slot, name);
    return undoManager.perform (new SetParameterUserValueAction (this, slot, name, userValue, oldValue));
}

bool Core::performSetParameterBoolValue (int slot, const juce::String& name, bool value)
{
    if (! acceptsEdit (slot, name, { ParameterType::boolean }))
        return false;

    // Switches never merge: turning one on and off again takes two undos.
    beginOtherEdit();
    const bool oldValue = preset.getParameterBoolValue (slot, name);
    return undoManager.perform (new SetParameterBoolValueAction (this, slot, name, value, oldValue));
}

bool Core::performSetParameterSynced (int slot, const juce::String& name, bool shouldBeSynced)
{
    if (! acceptsEdit (slot, name, { ParameterType::syncable }))
        return false;

    beginOtherEdit();
    const bool oldValue = preset.isParameterSynced (slot, name);
    return undoManager.perform (new SetParameterSyncedAction (this, slot, name, shouldBeSynced, oldValue));
}

bool Core::performSetReverbSlot (int slot)
{
    if (! isReverbSlot (slot))
        return false;

    beginOtherEdit();
    return undoManager.perform (new SetReverbSlotAction (this, preset.getReverbSlot(), slot));
}

bool Core::performSetCurrentTab (int tab, bool joinLastStep)
{
    if (joinLastStep)
    {
        // No new transaction is begun, so the tab change lands in the open one and a single undo
        // reverts it together with the reverb change before it. Forgetting the last parameter
        // keeps a later value edit from joining that step as well.
        lastEditedSlot = -1;
        lastEditedParameter.clear();
    }
    else
    {
        beginOtherEdit();
    }

    return undoManager.perform (new SetCurrentTabAction (this, currentTab, tab));
}

bool Core::undo()
{
    if (! undoManager.undo())
        return false;

    // Follows the messages of the setters that the undone actions called, so listeners hear of the
    // single changes first.
    sendActionMessage (MessageCodes::undoRedo);
    return true;
}

bool Core::redo()
{
    if (! undoManager.redo())
        return false;

    sendActionMessage (MessageCodes::undoRedo);
    return true;
}

//==============================================================================
bool Core::loadPresetXml (const juce::XmlElement* element, int purpose)
{
    const bool loadMaster = purpose != kelvjuce::ProAudioProcessor::presetContentPurpose
                             || (preferences != nullptr && preferences->getLoadMasterParametersWithPreset());

    if (! preset.loadFromXml (element, loadMaster))
        return false;

    // The recorded actions hold values of the replaced sound, and undoing them would write those
    // into the new one. The last edited parameter is forgotten too, so the first edit after a load
    // opens its own step.
    undoManager.clearUndoHistory();
    lastEditedSlot = -1;
    lastEditedParameter.clear();
    sendActionMessage (MessageCodes::presetLoaded);
    return true;
}

//==============================================================================
bool Core::prepare (double newSampleRate, int /*blockSize*/, int newNumInputs, int newNumOutputs)
{
    // Keeps getSampleRate from reading a half-finished change. It does not hold off process, which
    // takes no lock.
    const juce::ScopedLock sl (lock);

    const auto rate = (float) newSampleRate;
    newNumInputs = juce::jmax (0, newNumInputs);
    newNumOutputs = juce::jmax (0, newNumOutputs);

    // Both sides went through the same cast to float, so exact comparison is sound. An unchanged
    // setup skips the preparation but still reports whether the engine has its memory.
    if (rate == sampleRate && newNumInputs == numInputs.load() && newNumOutputs == numOutputs.load())
        return preset.getEngine().hasAllMemory();

    sampleRate = rate;
    // The full counts are stored and only the engine's share is capped: with 8 outputs,
    // getNumOutputs gives 8 while the preset is prepared for 2.
    numInputs.store (newNumInputs);
    numOutputs.store (newNumOutputs);

    const bool whole = preset.prepare (sampleRate, juce::jmin (maxEngineChannels, newNumInputs),
                                       juce::jmin (maxEngineChannels, newNumOutputs));
    sendActionMessage (MessageCodes::audioConfigChanged);
    return whole;
}

void Core::process (juce::AudioBuffer<float>& buffer, juce::AudioProcessor* processor) noexcept
{
    const int numFrames = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    // The buffer may have fewer channels than were prepared, so its own count limits both numbers.
    const int ins = juce::jmin (maxEngineChannels, numInputs.load (std::memory_order_relaxed), numChannels);
    const int outs = juce::jmin (maxEngineChannels, numOutputs.load (std::memory_order_relaxed), numChannels);

    // In place and in one call: the engine takes the whole input in before it touches the
    // channels and silences them before its first block, so that whatever reads the buffer
    // while the call runs (an audio server collecting a late period) never finds the input
    // there. A channel the buffer lacks is null: silence in, not written out.
    const float* inputs[maxEngineChannels] {};
    float* outputs[maxEngineChannels] {};

    for (int c = 0; c < ins; ++c)
        inputs[c] = buffer.getReadPointer (c);

    for (int c = 0; c < outs; ++c)
        outputs[c] = buffer.getWritePointer (c);

    // channels the engine does not write carry no input through: silenced at once where
    // the engine does not read them either, after it where it does
    for (int c = juce::jmax (outs, ins); c < numChannels; ++c)
        buffer.clear (c, 0, numFrames);

    preset.process (outputs, inputs, numFrames);

    // With 2 inputs, 1 output and 4 channels, channels 2 and 3 were cleared before the engine ran,
    // channel 0 holds its output, and channel 1 is cleared only now because the engine had to read
    // it.
    for (int c = outs; c < ins; ++c)
        buffer.clear (c, 0, numFrames);

    // Has to come before the flag is looked at; the other way round, a request could miss this
    // call and also see the old count.
    processedCalls.fetch_add (1);

    // The plain load spares blocks without a request the costlier exchange, and the exchange lets
    // each request trigger one wake.
    if (processCallWanted.load() && processCallWanted.exchange (false))
        processCallNotifier.trigger();

    // Runs after the engine call, so a new tempo shapes the sound from the next call on.
    if (processor != nullptr)
        followHostTempo (*processor);
}

void Core::followHostTempo (juce::AudioProcessor& processor) noexcept
{
    auto* playHead = processor.getPlayHead();

    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();

    if (! position.hasValue())
        return;

    const auto bpm = position->getBpm();
    const auto signature = position->getTimeSignature();

    // The time signature serves only as a check that the host's position is usable; its values go
    // nowhere. An incomplete position keeps the last tempo.
    if (! bpm.hasValue() || ! signature.hasValue() || signature->numerator < 1 || signature->denominator < 1)
        return;

    const auto tempo = (float) *bpm;

    // NaN equals nothing, so without the finite test it would pass as a new tempo in every block.
    // From the initial 120, a host at 128 gets through once and later blocks at 128 stop here.
    if (! std::isfinite (tempo) || tempo <= 0.0f || tempo == tempoBpm.load (std::memory_order_relaxed))
        return;

    // Stored before the wake, so a listener that reacts to the message reads the new tempo.
    tempoBpm.store (tempo, std::memory_order_relaxed);
    preset.setTempo (tempo);
    tempoNotifier.trigger();
}
