#pragma once

#include "core/Core.h"
#include "kelvjuce/ProAudioProcessor.h"

#include <array>
#include <atomic>

class PreferencesManager;

/**
    The product's processor: owns one Core and maps the processor interface onto it.

    Host parameters (normalised 0..1, all meta-parameters): 0 "Dry" and 1 "Wet" of the
    master section, 2..7 "Fader 1".."Fader 6", the smart-fader connections of the current
    reverb slot; an unconnected fader reads 0 and empty text and ignores changes. MIDI
    controllers on any channel: 30 input level, 31 dry, 91 wet, 32..37 faders 1 to 6.
    Both states (preset content and host state) are the same state block.

    Hosts read parameter values and texts on threads of their own, while the sound
    belongs to the message thread: such reads answer from a copy of the eight values and
    texts, which the message thread refreshes on every message of the Core and of the
    preferences (the smart-fader connections). On the message thread they read the Core.

    The first processor of the process sets up the shared resources; the last one to go
    deletes them.
*/
class ProAudioProcessorImpl : public kelvjuce::ProAudioProcessor,
                              private juce::ActionListener
{
public:
    static constexpr int numHostParameters = 8;

    /** Message thread: the first processor also runs the first-instance set-up. */
    ProAudioProcessorImpl();

    /** Message thread: the last processor also deletes the shared resources. */
    ~ProAudioProcessorImpl() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    /** Audio thread: the Core's audio path, then the block's MIDI is queued for the message thread. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    /** Builds a processor's editor; the user interface installs it (without one there is no editor). */
    using EditorFactory = juce::AudioProcessorEditor* (*) (ProAudioProcessorImpl&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    /** Message thread: a new editor from the installed factory, or nullptr. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    juce::String getHostParameterName (int index) override;
    float getHostParameterValue (int index) override;
    juce::String getHostParameterText (int index) override;
    bool isHostParameterMeta (int index) override;

    /** Loads a state block through Core::loadPresetXml; false (nothing changed) for a bad block. */
    bool readState (const void* data, int sizeInBytes, int purpose) override;

    /** Replaces the block with the state block of the current sound (the same for both purposes). */
    void writeState (juce::MemoryBlock& destination, int purpose) override;

    void handleMidiMessage (const juce::MidiMessage& message) override;
    void setParameterOnMessageThread (int index, float value) override;

    void setModified (bool modified) override;
    bool isModified() override;
    void setPresetName (const juce::String& newName) override;
    juce::String getPresetName() override;

    Core& getCore() noexcept                            { return *core; }

private:
    /** The (effect slot, parameter name) a host parameter reaches now; false for none. */
    bool getHostParameterTarget (int index, int& slot, juce::String& parameterName) const;

    /** Message thread: the host parameter's value and text as the Core holds them now. */
    float readHostParameterValue (int index) const;
    juce::String readHostParameterText (int index) const;

    /** Message thread: copies every host parameter's value and text for other threads. */
    void refreshHostParameterCopies();

    /** Message thread: a message of the Core or of the preferences. */
    void actionListenerCallback (const juce::String& message) override;

    PreferencesManager* preferences = nullptr;
    std::unique_ptr<Core> core;
    std::atomic<bool> missingMemoryReported { false };   // said once per processor

    // The copies other threads read; the lock guards the texts only and is never taken
    // on the audio thread (which reads no parameter).
    std::array<std::atomic<float>, numHostParameters> hostValueCopies {};
    std::array<juce::String, numHostParameters> hostTextCopies;
    mutable juce::SpinLock hostTextLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProAudioProcessorImpl)
};

/** The set-up the first processor of the process runs before it creates its Core: the C
    locale, the shared resources, the preferences file and the tooltip window. */
void initialiseFirstInstance();

/** Creates the product's processor, owned by the caller. */
juce::AudioProcessor* createPluginFilter();
