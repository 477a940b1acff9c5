#pragma once

#include "core/Preset.h"
#include "kelvjuce/RealtimeWake.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class PreferencesManager;

/**
    The edit model of one processor: the sound, the audio configuration and host tempo,
    the preset name, the editor's current tab and the undo history.

    Views change the sound only through the perform operations, each recorded as an
    undoable action; consecutive value edits of one (effect slot, parameter name) form
    one undo step. Every change is announced by a model-to-view message (a token list,
    code first) that listeners receive later on the message thread, in the order posted.

    Threads: process runs on the audio thread and neither allocates, posts nor waits on a
    lock; prepare runs on the thread that starts the device, under this object's lock;
    everything else belongs to the message thread.
*/
class Core : public juce::ActionBroadcaster
{
public:
    /** Builds the sound from the catalogue and prepares it for 44100 Hz, 2 in, 2 out.
        The preferences decide whether a stored preset loads the master section; without
        them it does not. Both must outlive the Core. Message thread; allocates. */
    Core (const kelvjuce::Catalog& catalog, const PreferencesManager* preferences);

    ~Core() override;

    /** The number of live Core objects in the process. */
    static int getNumLiveCores();

    //==============================================================================
    int getReverbSlot() const noexcept                  { return preset.getReverbSlot(); }
    bool isModified() const noexcept                    { return preset.isModified(); }
    int getCurrentTab() const noexcept                  { return currentTab; }
    const juce::String& getPresetName() const noexcept  { return presetName; }
    int getNumInputs() const noexcept                   { return numInputs.load (std::memory_order_relaxed); }
    int getNumOutputs() const noexcept                  { return numOutputs.load (std::memory_order_relaxed); }
    float getSampleRate() const;
    float getTempo() const noexcept                     { return tempoBpm.load (std::memory_order_relaxed); }

    /** Reads and clears the four peak meters (in dB): input left and right, output left and right. */
    void getMeterLevels (float& inLeft, float& inRight, float& outLeft, float& outRight) noexcept;

    /** Any thread: how many times process has run (counting on after wrapping round), for
        a view that asks whether audio still flows. */
    juce::uint32 getNumProcessedCalls() const noexcept  { return processedCalls.load(); }

    /** Message thread: has the function called once on the message thread soon after the
        next process call, in place of an earlier request; for a view that stops
        its refresh while no audio flows. Where audio flowed since the count was last read,
        that call may already have been made: compare the count after asking. Allocates. */
    void callAfterNextProcessCall (std::function<void()> function);

    /** Message thread: drops the request of callAfterNextProcessCall, if it is still waiting. */
    void cancelCallAfterNextProcessCall();

    int getNumParameters (int slot) const                                       { return preset.getNumParameters (slot); }
    juce::String getParameterName (int slot, int index) const                   { return preset.getParameterName (slot, index); }
    int getNumParameterGroups (int slot) const                                  { return preset.getNumParameterGroups (slot); }
    juce::String getParameterGroupName (int slot, int group) const              { return preset.getParameterGroupName (slot, group); }
    juce::String getParameterGroupLabel (int slot, int group) const             { return preset.getParameterGroupLabel (slot, group); }
    juce::StringArray getParameterGroupMembers (int slot, int group) const      { return preset.getParameterGroupMembers (slot, group); }
    int getParameterType (int slot, const juce::String& name) const             { return preset.getParameterType (slot, name); }
    juce::String getParameterLabel (int slot, const juce::String& name) const   { return preset.getParameterLabel (slot, name); }
    juce::String getParameterTooltip (int slot, const juce::String& name) const { return preset.getParameterTooltip (slot, name); }
    juce::String getParameterGroup (int slot, const juce::String& name) const   { return preset.getParameterGroup (slot, name); }
    bool isParameterConstant (int slot, const juce::String& name) const         { return preset.isParameterConstant (slot, name); }
    float getParameterUserValue (int slot, const juce::String& name) const      { return preset.getParameterUserValue (slot, name); }
    float getParameterNormalValue (int slot, const juce::String& name) const    { return preset.getParameterNormalValue (slot, name); }
    float getParameterDefaultNormalValue (int slot, const juce::String& name) const { return preset.getParameterDefaultNormalValue (slot, name); }
    bool getParameterBoolValue (int slot, const juce::String& name) const       { return preset.getParameterBoolValue (slot, name); }
    bool isParameterSynced (int slot, const juce::String& name) const           { return preset.isParameterSynced (slot, name); }
    juce::String getParameterText (int slot, const juce::String& name, bool withUnit) const { return preset.getParameterText (slot, name, withUnit); }
    juce::String getParameterUnit (int slot, const juce::String& name) const    { return preset.getParameterUnit (slot, name); }
    int getParameterNumPositions (int slot, const juce::String& name) const     { return preset.getParameterNumPositions (slot, name); }
    int getParameterCurrentIndex (int slot, const juce::String& name) const     { return preset.getParameterCurrentIndex (slot, name); }
    juce::String getParameterPositionLabel (int slot, const juce::String& name, int position) const { return preset.getParameterPositionLabel (slot, name, position); }

    bool canUndo() const                                { return undoManager.canUndo(); }
    bool canRedo() const                                { return undoManager.canRedo(); }

    //==============================================================================
    /** Setters, not undoable: the undo actions and the processor call them. Each returns
        whether something changed and then posts its message ("cd", "cn", "ct", "cr", "pu",
        "pn", "pb", "ps"); the parameter and reverb setters also mark the sound modified,
        without posting "cd". */
    bool setModified (bool shouldBeModified);
    bool setPresetName (const juce::String& newName);
    bool setCurrentTab (int newTab);
    bool setReverbSlot (int slot);
    bool setParameterUserValue (int slot, const juce::String& name, float userValue);
    bool setParameterNormalValue (int slot, const juce::String& name, float normalised);
    bool setParameterBoolValue (int slot, const juce::String& name, bool value);
    bool setParameterSynced (int slot, const juce::String& name, bool shouldBeSynced);

    //==============================================================================
    /** Undoable edits. A slot outside 0..9, a name the slot's effect lacks, a parameter
        the operation does not serve, a constant parameter, a non-finite value or a reverb
        slot outside 3..9 is refused: false, no undo step, no message. Value edits (user
        or normalised) of the (slot, name) edited last join its undo step. */
    bool performSetParameterNormalValue (int slot, const juce::String& name, float normalised);
    bool performSetParameterUserValue (int slot, const juce::String& name, float userValue);
    bool performSetParameterBoolValue (int slot, const juce::String& name, bool value);
    bool performSetParameterSynced (int slot, const juce::String& name, bool shouldBeSynced);
    bool performSetReverbSlot (int slot);
    /** With joinLastStep the tab change becomes part of the last undo step (a tab
        correction that follows a reverb change) instead of a step of its own. */
    bool performSetCurrentTab (int tab, bool joinLastStep = false);

    /** Undoes the last step and posts "ur"; false when there is nothing to undo. */
    bool undo();

    /** Redoes the next step and posts "ur"; false when there is nothing to redo. */
    bool redo();

    //==============================================================================
    /** The sound's preset document, owned by the caller. */
    std::unique_ptr<juce::XmlElement> createPresetXml() const     { return preset.createXml(); }

    /** Loads a preset document, all or nothing; a missing element is a failed load. Purpose
        1 (preset content) loads the master section only when the preferences ask for it,
        any other purpose always. On success the undo history is cleared and "cs" posted;
        on failure nothing changes and nothing is posted. */
    bool loadPresetXml (const juce::XmlElement* element, int purpose);

    //==============================================================================
    /** Adopts a new rate or channel counts (the block size is not used): prepares the sound
        and posts "cw" when any of them changed. False when the sound's engine lacks memory
        (its wet output is silence), changed or not. Not while process runs. */
    bool prepare (double sampleRate, int blockSize, int numInputs, int numOutputs);

    /** Audio thread: processes the buffer in place, in one engine call, and follows the play
        head's tempo of the processor, when one is given. While the call runs the buffer's
        channels hold finished output or silence, never the input (the engine takes the
        input in first, up to BlockFifo::maxSliceFrames frames at a time). Allocates
        nothing, takes no lock, posts nothing. */
    void process (juce::AudioBuffer<float>& buffer, juce::AudioProcessor* processor) noexcept;

    /** The sound, for inspection. */
    Preset& getPreset() noexcept                        { return preset; }

    /** The undo history, for inspection. */
    const juce::UndoManager& getUndoManager() const noexcept    { return undoManager; }

private:
    /** Marks the sound modified and tells the views that a parameter changed. */
    void markParameterChanged (const char* code, int slot, const juce::String& name);
    void postParameterMessage (const char* code, int slot, const juce::String& name);
    void beginValueEdit (int slot, const juce::String& name);
    void beginOtherEdit();
    bool acceptsEdit (int slot, const juce::String& name, std::initializer_list<int> types) const;
    void followHostTempo (juce::AudioProcessor& processor) noexcept;

    std::atomic<float> tempoBpm { 120.0f };
    float sampleRate = 44100.0f;
    std::atomic<int> numInputs { 2 };
    std::atomic<int> numOutputs { 2 };
    juce::CriticalSection lock;
    const PreferencesManager* preferences;
    Preset preset;
    juce::String presetName;
    int currentTab = 0;
    int lastEditedSlot = -1;
    juce::String lastEditedParameter;
    juce::UndoManager undoManager;

    // Posts "cb" on the message thread after the audio thread saw a new host tempo.
    kelvjuce::RealtimeWake tempoNotifier;

    // The process calls so far, and a view's request to hear of the next one: the audio
    // thread counts, then takes a waiting request and wakes the message thread, which
    // calls the function (sequentially consistent, so a request made while a call counts
    // is either taken by it or sees its count).
    std::atomic<juce::uint32> processedCalls { 0 };
    std::atomic<bool> processCallWanted { false };
    std::function<void()> afterProcessCall;
    kelvjuce::RealtimeWake processCallNotifier;

    JUCE_DECLARE_NON_COPYABLE (Core)
};
