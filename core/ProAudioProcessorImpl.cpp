/*
 * Connects a plugin host to the core: audio blocks, a fixed list of numbered parameters, MIDI
 * controllers, saved state and the editor. The first live instance sets up the shared resources
 * and the last one removes them. A host index is turned into an effect slot and a parameter name
 * at each use, so a fader follows the selected reverb. The message thread reads values and texts
 * straight from the core; other threads get copies, which are rebuilt on every action message from
 * the core or the preferences.
 */
#include "core/ProAudioProcessorImpl.h"

#include "core/PreferencesManager.h"
#include "core/SharedRes.h"
#include "core/StateBlock.h"
#include "core/UserPrompts.h"

#include <atomic>
#include <clocale>

namespace
{
    // The host addresses parameters by these indices, and the fader arithmetic below needs the
    // faders to come last, without gaps.
    enum HostParameterIndex
    {
        dryParameter = 0,
        wetParameter = 1,
        firstFaderParameter = 2
    };

    // MIDI controllers mapped to the level controls and the smart faders.
    constexpr int inputLevelController = 30;
    constexpr int dryController = 31;
    constexpr int wetController = 91;
    // Fader n, counted from 0, listens to controller 32 + n.
    constexpr int firstFaderController = 32;

    /** Stands in for the catalogue when the shared resources could not provide one, so a
        processor without resources stays safe (an empty sound). */
    const kelvjuce::Catalog& getEmptyCatalog()
    {
        // Static, so it outlives every sound that keeps a reference to it.
        static const kelvjuce::Catalog catalog;
        return catalog;
    }
}

//==============================================================================
void initialiseFirstInstance()
{
    // Makes C library number conversion use a decimal point whatever the user's language; the
    // setting holds for the whole process, host included.
    std::setlocale (LC_ALL, "C");

    auto* shared = SharedRes::getInstance();

    if (shared == nullptr)
        return;

    if (auto* preferences = shared->getPreferences())
    {
        // A disk that stops taking writes is told once, at the first write that fails (the
        // attach itself writes missing keys); a folder already told unwritable needs no more.
        if (shared->isUserDataFolderWritable())
            preferences->setWriteFailureHandler ([] (const juce::Result& failure)
            {
                UserPrompts::notify ("Storage error", failure.getErrorMessage() + "\nThe preferences are not saved.");
            });

        // Attached only after the handler is set, or a write that fails during the attach would go
        // untold.
        const auto file = shared->getPreferencesFile();
        preferences->setPropertiesFile (&file);

        // Said once, here: the broken file is kept for the user, the defaults go on.
        if (const auto& unreadable = preferences->getUnreadableFile(); unreadable != juce::File())
        {
            // An empty path here means that the broken file could not be moved aside, which
            // selects the second wording.
            const auto& copy = preferences->getSetAsideFile();
            UserPrompts::notify ("Preferences error",
                                 "The preferences file could not be read:\n" + unreadable.getFullPathName()
                                     + (copy != juce::File() ? "\nIt is kept as " + copy.getFullPathName()
                                                                   + "\nThe preferences start again from their defaults."
                                                             : "\nIt cannot be moved aside and is left as it is."
                                                               "\nThe preferences start from their defaults and are not saved in this session."));
        }
    }

    shared->setTooltipsEnabled (true);
}

juce::AudioProcessor* createPluginFilter()
{
    return new ProAudioProcessorImpl();
}

//==============================================================================
ProAudioProcessorImpl::ProAudioProcessorImpl()
    : ProAudioProcessor (productName, numHostParameters)
{
    // Must be asked before this instance creates its own core, otherwise the count could not be
    // zero for the first one.
    if (Core::getNumLiveCores() == 0)
        initialiseFirstInstance();

    const kelvjuce::Catalog* catalog = nullptr;

    if (auto* shared = SharedRes::getInstance())
    {
        catalog = shared->getCatalog();
        preferences = shared->getPreferences();
    }

    core = std::make_unique<Core> (catalog != nullptr ? *catalog : getEmptyCatalog(), preferences);

    core->addActionListener (this);

    if (preferences != nullptr)
        preferences->addActionListener (this);

    // Fills the copies once now, so that another thread asking before the first action message
    // gets real values.
    refreshHostParameterCopies();
}

ProAudioProcessorImpl::~ProAudioProcessorImpl()
{
    // The order matters: callbacks stop before the core they read goes away, and the core goes
    // before the count is taken and before the shared catalogue and preferences it was given are
    // deleted.
    if (preferences != nullptr)
        preferences->removeActionListener (this);

    core->removeActionListener (this);
    core.reset();

    if (Core::getNumLiveCores() == 0)
        SharedRes::deleteInstance();
}

//==============================================================================
void ProAudioProcessorImpl::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The flag is exchanged only when preparing fails: the first failure finds false and goes on
    // to the message, later ones find true and return. The callback captures nothing, so it may
    // run after this processor is gone.
    if (core->prepare (sampleRate, samplesPerBlock, getTotalNumInputChannels(), getTotalNumOutputChannels())
        || missingMemoryReported.exchange (true))
        return;

    // Said once, on the message thread (a host may prepare on its audio device's thread).
    juce::MessageManager::callAsync ([]
    {
        UserPrompts::notify ("Audio engine error",
                             "The audio engine could not get all the memory it needs, so the reverb is silent;"
                             " the dry signal passes as set.\nClose other programs and start "
                                 + juce::String (productName) + " again.");
    });
}

// Frees nothing, so the core stays as it was prepared when the host stops playback.
void ProAudioProcessorImpl::releaseResources()
{
}

void ProAudioProcessorImpl::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Decaying reverb tails reach denormal numbers, which can slow the processor greatly.
    const juce::ScopedNoDenormals noDenormals;

    core->process (buffer, this);
    queueMidi (midiMessages, buffer.getNumSamples());
}

//==============================================================================
namespace
{
    // One factory for all instances; until it is set, the processor reports that it has no editor.
    std::atomic<ProAudioProcessorImpl::EditorFactory> editorFactory { nullptr };
}

void ProAudioProcessorImpl::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

juce::AudioProcessorEditor* ProAudioProcessorImpl::createEditor()
{
    // Loaded once, so the pointer tested is also the one called if another thread replaces it
    // meanwhile.
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

bool ProAudioProcessorImpl::hasEditor() const
{
    return editorFactory.load() != nullptr;
}

//==============================================================================
bool ProAudioProcessorImpl::getHostParameterTarget (int index, int& slot, juce::String& parameterName) const
{
    // Dry and Wet have fixed targets in the master slot. On false, slot and parameterName are left
    // as the caller set them.
    switch (index)
    {
        case dryParameter:  slot = slotMaster; parameterName = "dry_level"; return true;
        case wetParameter:  slot = slotMaster; parameterName = "wet_level"; return true;
        default: break;
    }

    if (index < firstFaderParameter || index >= numHostParameters || preferences == nullptr)
        return false;

    // Index 5 is fader 3, counted from 0, and its target is the one stored for the currently
    // selected reverb.
    const int reverbSlot = core->getReverbSlot();
    const int fader = index - firstFaderParameter;

    // An unconnected fader has no target, so it reads as 0 with an empty text and ignores writes.
    if (preferences->isSmartFaderUnconnected (reverbSlot, fader))
        return false;

    const auto connection = preferences->getSmartFaderConnection (reverbSlot, fader);
    slot = connection.effectSlot;
    parameterName = connection.parameterName;
    return true;
}

juce::String ProAudioProcessorImpl::getHostParameterName (int index)
{
    switch (index)
    {
        case dryParameter:  return "Dry";
        case wetParameter:  return "Wet";
        default: break;
    }

    // Named by position, not by connection, so the name stays the same when the reverb changes;
    // index 2 gives "Fader 1".
    if (index >= firstFaderParameter && index < numHostParameters)
        return "Fader " + juce::String (index - firstFaderParameter + 1);

    return {};
}

float ProAudioProcessorImpl::readHostParameterValue (int index) const
{
    int slot = -1;
    juce::String parameterName;
    return getHostParameterTarget (index, slot, parameterName) ? core->getParameterNormalValue (slot, parameterName) : 0.0f;
}

juce::String ProAudioProcessorImpl::readHostParameterText (int index) const
{
    int slot = -1;
    juce::String parameterName;
    return getHostParameterTarget (index, slot, parameterName) ? core->getParameterText (slot, parameterName, true) : juce::String();
}

void ProAudioProcessorImpl::refreshHostParameterCopies()
{
    for (int i = 0; i < numHostParameters; ++i)
    {
        // Relaxed order is enough because each value stands alone; a reader may briefly pair a new
        // value with the old text.
        hostValueCopies[(size_t) i].store (readHostParameterValue (i), std::memory_order_relaxed);
        // Built before the lock is taken, so that the lock covers only a swap. The old string ends
        // up in text, which is destroyed after the lock is released.
        auto text = readHostParameterText (i);

        const juce::SpinLock::ScopedLockType sl (hostTextLock);
        hostTextCopies[(size_t) i].swapWith (text);
    }
}

void ProAudioProcessorImpl::actionListenerCallback (const juce::String&)
{
    // The message is ignored and everything is refreshed, since a change of reverb or connection
    // can give several faders new targets at once.
    refreshHostParameterCopies();
}

float ProAudioProcessorImpl::getHostParameterValue (int index)
{
    if (index < 0 || index >= numHostParameters)
        return 0.0f;

    // The copies lag until the next action message, so the message thread reads the core to see a
    // value it has just set.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return readHostParameterValue (index);

    return hostValueCopies[(size_t) index].load (std::memory_order_relaxed);
}

juce::String ProAudioProcessorImpl::getHostParameterText (int index)
{
    if (index < 0 || index >= numHostParameters)
        return {};

    if (juce::MessageManager::existsAndIsCurrentThread())
        return readHostParameterText (index);

    // The returned string is made before the lock is released, so a refresh cannot swap it
    // halfway.
    const juce::SpinLock::ScopedLockType sl (hostTextLock);
    return hostTextCopies[(size_t) index];
}

bool ProAudioProcessorImpl::isHostParameterMeta (int)
{
    return true;
}

void ProAudioProcessorImpl::setParameterOnMessageThread (int index, float value)
{
    // The target is looked up when this runs, so a fader writes to whatever it is connected to at
    // that moment.
    int slot = -1;
    juce::String parameterName;

    if (getHostParameterTarget (index, slot, parameterName))
        core->performSetParameterNormalValue (slot, parameterName, value);
}

void ProAudioProcessorImpl::handleMidiMessage (const juce::MidiMessage& message)
{
    if (! message.isController())
        return;

    const int controller = message.getControllerNumber();
    // Maps 0..127 to 0..1, so 127 gives 1.0 and 64 about 0.504.
    const float value = juce::jlimit (0.0f, 1.0f, (float) message.getControllerValue() / 127.0f);

    // The input level has no host index, so it goes straight to the core; the others go through
    // the host call so that the host learns of the change. Controller 34 becomes index 2 + 34 - 32
    // = 4, the third fader.
    if (controller == inputLevelController)
        core->performSetParameterNormalValue (slotMaster, "in_level", value);
    else if (controller == dryController)
        setParameterNotifyingHost (dryParameter, value);
    else if (controller == wetController)
        setParameterNotifyingHost (wetParameter, value);
    else if (controller >= firstFaderController && controller < firstFaderController + PreferencesManager::numSmartFaders)
        setParameterNotifyingHost (firstFaderParameter + controller - firstFaderController, value);
}

//==============================================================================
bool ProAudioProcessorImpl::readState (const void* data, int sizeInBytes, int purpose)
{
    // The document is owned here and lives until the core has finished loading from it.
    const auto element = StateBlock::read (data, sizeInBytes);
    return core->loadPresetXml (element.get(), purpose);
}

void ProAudioProcessorImpl::writeState (juce::MemoryBlock& destination, int)
{
    // The document is written the same way for every purpose; its temporary owner lives until the
    // write returns.
    StateBlock::write (*core->createPresetXml(), destination);
}

// The name and the modified flag are kept in the core alone, so there is no second copy here to
// keep in step.
void ProAudioProcessorImpl::setModified (bool modified)       { core->setModified (modified); }
bool ProAudioProcessorImpl::isModified()                      { return core->isModified(); }
void ProAudioProcessorImpl::setPresetName (const juce::String& newName) { core->setPresetName (newName); }
juce::String ProAudioProcessorImpl::getPresetName()           { return core->getPresetName(); }
