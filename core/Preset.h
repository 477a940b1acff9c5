#pragma once

#include "core/ProductConstants.h"
#include "engine/ReverbEngine.h"
#include "kelvjuce/Catalog.h"

#include <array>
#include <memory>

/**
    The sound: ten effects, one per effect slot, each a copy of its catalogue entry,
    bound to the ReverbEngine it owns. Every value change goes through here so that the
    user value, the normalised value and the engine agree: the engine converts through
    its taper and the converted value is stored back.

    Parameters are addressed by (effect slot, parameter name). A slot outside 0..9 or a
    name the slot's effect lacks makes queries answer 0, false or the empty text and
    setters change nothing and return false.

    Threads: process and setTempo belong to the audio thread, prepare runs while the
    audio thread is stopped; everything else runs on the message thread. Parameter
    writes reach the engine without a lock; it picks them up at its next block.
*/
class Preset
{
public:
    /** Clones the ten effects from the catalogue, pushes every default into the engine
        and selects the Hall reverb. A slot whose id the catalogue lacks stays empty and
        answers as an unknown slot. The catalogue must outlive the sound. Allocates. */
    explicit Preset (const kelvjuce::Catalog& catalog);

    virtual ~Preset();

    //==============================================================================
    /** Prepares the engine for a rate clamped to 11025..192000 Hz and the channel counts;
        false when the engine lacks memory (its wet output is silence). */
    bool prepare (float sampleRate, int numInputs, int numOutputs) noexcept;

    /** Audio thread: runs the engine over the frames; does not allocate or lock. */
    void process (float* const* outputs, const float* const* inputs, int numFrames) noexcept;

    /** Audio thread: the host tempo in beats per minute. */
    void setTempo (float bpm) noexcept;

    /** Reads and clears the peak meters: input left, input right, output left, output right, in dB. */
    void getMeterLevels (float& inLeft, float& inRight, float& outLeft, float& outRight) noexcept;

    //==============================================================================
    int getReverbSlot() const noexcept                  { return reverbSlot; }

    /** Selects the reverb of a slot 3..9 in the engine; true when the slot changed. */
    bool setReverbSlot (int slot);

    bool isModified() const noexcept                    { return modified; }

    /** True when the flag changed. */
    bool setModified (bool shouldBeModified) noexcept;

    //==============================================================================
    /** True when the slot's effect has a parameter of that name. */
    bool hasParameter (int slot, const juce::String& name) const;

    int getNumParameters (int slot) const;
    juce::String getParameterName (int slot, int index) const;
    int getNumParameterGroups (int slot) const;
    juce::String getParameterGroupName (int slot, int groupIndex) const;
    juce::String getParameterGroupLabel (int slot, int groupIndex) const;
    juce::StringArray getParameterGroupMembers (int slot, int groupIndex) const;

    /** 1 continuous, 2 on/off, 3 discrete, 5 syncable; 0 for an unknown parameter. */
    int getParameterType (int slot, const juce::String& name) const;
    juce::String getParameterLabel (int slot, const juce::String& name) const;
    juce::String getParameterTooltip (int slot, const juce::String& name) const;
    juce::String getParameterGroup (int slot, const juce::String& name) const;
    bool isParameterConstant (int slot, const juce::String& name) const;
    float getParameterUserValue (int slot, const juce::String& name) const;
    float getParameterNormalValue (int slot, const juce::String& name) const;
    float getParameterDefaultNormalValue (int slot, const juce::String& name) const;
    bool getParameterBoolValue (int slot, const juce::String& name) const;
    bool isParameterSynced (int slot, const juce::String& name) const;
    juce::String getParameterText (int slot, const juce::String& name, bool withUnit) const;
    juce::String getParameterUnit (int slot, const juce::String& name) const;
    int getParameterNumPositions (int slot, const juce::String& name) const;
    int getParameterCurrentIndex (int slot, const juce::String& name) const;
    juce::String getParameterPositionLabel (int slot, const juce::String& name, int position) const;

    //==============================================================================
    /** Each setter hands the value to the engine (also when it is unchanged) and returns
        whether the stored value changed. */
    bool setParameterUserValue (int slot, const juce::String& name, float userValue);
    bool setParameterNormalValue (int slot, const juce::String& name, float normalised);
    bool setParameterBoolValue (int slot, const juce::String& name, bool value);
    bool setParameterSynced (int slot, const juce::String& name, bool shouldBeSynced);

    /** Copies every value of an effect into the slot of its id and into the engine;
        an effect of no slot's id is ignored. */
    void applyEffect (const kelvjuce::Effect& source);

    //==============================================================================
    /** The preset document: "preset" version 1 with the reverb's id and the ten effects. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Loads a preset document, all or nothing: the whole document is checked before any
        of it is applied, so a refused document changes nothing. The master section is
        applied only with loadMaster. Touches neither the modified flag nor anything
        outside the sound. */
    bool loadFromXml (const juce::XmlElement* element, bool loadMaster);

    /** True when loadFromXml would accept the element: the same checks, made against the
        catalogue alone, without a sound to load into. */
    static bool isLoadableXml (const juce::XmlElement& element, const kelvjuce::Catalog& catalog);

    /** The engine, for inspection. */
    ReverbEngine& getEngine() noexcept                  { return engine; }

private:
    kelvjuce::Effect* getEffect (int slot) const noexcept;
    kelvjuce::Parameter* findParameter (int slot, const juce::String& name) const;

    /** The user value the engine row of a module actually takes for a requested one. */
    float engineUserValue (int moduleId, int engineIndex, float userValue) const noexcept;

    void computeDefaultNormals (kelvjuce::Effect& effect, int moduleId);

    ReverbEngine engine;
    const kelvjuce::Catalog& catalog;
    bool modified = false;
    int reverbSlot = defaultReverbSlot;
    std::array<std::unique_ptr<kelvjuce::Effect>, numEffectSlots> effects;

    JUCE_DECLARE_NON_COPYABLE (Preset)
};
