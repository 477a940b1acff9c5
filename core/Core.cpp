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

    // Frames handed to the sound per call: a multiple of the engine's 32-frame block,
    // so whole-block calls stay whole-block calls.
    constexpr int sliceFrames = 1024;

    namespace ParameterType = kelvjuce::ParameterType;

    /** The process-wide list of live cores. */
    struct CoreRegistry
    {
        juce::CriticalSection lock;
        juce::Array<Core*> cores;
    };

    CoreRegistry& getRegistry()
    {
        static CoreRegistry registry;
        return registry;
    }
}

//==============================================================================
Core::Core (const kelvjuce::Catalog& catalog, const PreferencesManager* preferencesToUse)
    : preferences (preferencesToUse),
      preset (catalog),
      undoManager (maxUndoUnits, minUndoTransactions),
      silence ((size_t) sliceFrames, 0.0f),
      discard ((size_t) sliceFrames, 0.0f),
      tempoNotifier ([this] { sendActionMessage (MessageCodes::tempoChanged); })
{
    {
        auto& registry = getRegistry();
        const juce::ScopedLock sl (registry.lock);
        registry.cores.add (this);
    }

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
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

void Core::getMeterLevels (float& inLeft, float& inRight, float& outLeft, float& outRight) noexcept
{
    preset.getMeterLevels (inLeft, inRight, outLeft, outRight);
}

//==============================================================================
void Core::markParameterChanged (const char* code, int slot, const juce::String& name)
{
    preset.setModified (true);
    postParameterMessage (code, slot, name);
}

void Core::postParameterMessage (const char* code, int slot, const juce::String& name)
{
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
    if (slot == lastEditedSlot && name == lastEditedParameter)
        return;

    lastEditedSlot = slot;
    lastEditedParameter = name;
    undoManager.beginNewTransaction();
}

void Core::beginOtherEdit()
{
    lastEditedSlot = -1;
    lastEditedParameter.clear();
    undoManager.beginNewTransaction();
}

bool Core::performSetParameterNormalValue (int slot, const juce::String& name, float normalised)
{
    if (! std::isfinite (normalised)
         || ! acceptsEdit (slot, name, { ParameterType::continuous, ParameterType::boolean,
                                         ParameterType::discrete, ParameterType::syncable }))
        return false;

    beginValueEdit (slot, name);
    const float oldValue = preset.getParameterNormalValue (slot, name);
    return undoManager.perform (new SetParameterNormalValueAction (this, slot, name, normalised, oldValue));
}

bool Core::performSetParameterUserValue (int slot, const juce::String& name, float userValue)
{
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

    undoManager.clearUndoHistory();
    lastEditedSlot = -1;
    lastEditedParameter.clear();
    sendActionMessage (MessageCodes::presetLoaded);
    return true;
}

//==============================================================================
bool Core::prepare (double newSampleRate, int /*blockSize*/, int newNumInputs, int newNumOutputs)
{
    const juce::ScopedLock sl (lock);

    const auto rate = (float) newSampleRate;
    newNumInputs = juce::jmax (0, newNumInputs);
    newNumOutputs = juce::jmax (0, newNumOutputs);

    if (rate == sampleRate && newNumInputs == numInputs.load() && newNumOutputs == numOutputs.load())
        return preset.getEngine().hasAllMemory();

    sampleRate = rate;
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
    const int ins = juce::jmin (maxEngineChannels, numInputs.load (std::memory_order_relaxed));
    const int outs = juce::jmin (maxEngineChannels, numOutputs.load (std::memory_order_relaxed));

    // In place: inputs and outputs are the same channels. The engine always gets two
    // valid pointers each way: silence for an input the buffer lacks, a scratch area
    // for an output it lacks.
    for (int offset = 0; offset < numFrames; offset += sliceFrames)
    {
        const int frames = juce::jmin (sliceFrames, numFrames - offset);
        const float* inputs[maxEngineChannels];
        float* outputs[maxEngineChannels];

        for (int c = 0; c < maxEngineChannels; ++c)
        {
            const bool hasInput = c < ins && c < numChannels;
            const bool hasOutput = c < outs && c < numChannels;
            inputs[c] = hasInput ? buffer.getReadPointer (c, offset) : silence.data();
            outputs[c] = hasOutput ? buffer.getWritePointer (c, offset) : discard.data();
        }

        preset.process (outputs, inputs, frames);
    }

    // channels the engine does not write carry no input through
    for (int c = juce::jmax (0, outs); c < numChannels; ++c)
        buffer.clear (c, 0, numFrames);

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

    if (! bpm.hasValue() || ! signature.hasValue() || signature->numerator < 1 || signature->denominator < 1)
        return;

    const auto tempo = (float) *bpm;

    if (! std::isfinite (tempo) || tempo <= 0.0f || tempo == tempoBpm.load (std::memory_order_relaxed))
        return;

    tempoBpm.store (tempo, std::memory_order_relaxed);
    preset.setTempo (tempo);
    tempoNotifier.trigger();
}
