/*
 * Holds the preferences and smart-fader targets in memory and mirrors changes to a properties file
 * when one is attached. The constructor fills the connections from the factory table, and
 * reloadPreferences later syncs the members with the file. A setter returns early when nothing
 * changes; otherwise it updates the member, then the file, and sends its message, if it has one,
 * last. Connections are read through getSmartFaderConnection, which hides stored targets that do
 * not exist.
 */
#include "core/PreferencesManager.h"

#include "core/ProductConstants.h"
#include "kelvjuce/TokenList.h"

namespace
{
    // These strings are the keys in the file, and three of them are also sent in change messages.
    // Renaming one loses the value users have saved under the old key.
    const char* const drawerOpenAtStartupKey = "drawerOpenAtStartup";
    const char* const loadMasterParametersWithPresetKey = "loadMasterParametersWithPreset";
    const char* const confirmLosingChangesKey = "confirmLosingChanges";
    const char* const showTooltipsKey = "showTooltips";
    const char* const factoryPresetsSeededKey = "factoryPresetsSeeded";

    /** The slot of a fader the factory leaves unconnected. */
    constexpr int noConnection = -1;

    struct FactoryConnection
    {
        int effectSlot;
        const char* parameterName;
    };

    // The factory targets of the six faders of each reverb slot 3..9. Fader 0 is
    // always the master wet level; the Source reverb's fader 1 is the master dry level.
    const FactoryConnection factoryConnections[lastReverbSlot - firstReverbSlot + 1][PreferencesManager::numSmartFaders] = {
        { { slotMaster, "wet_level" }, { slotHall, "time" }, { slotHall, "shape" }, { slotHall, "predelay" }, { slotHall, "high" }, { slotHall, "damping" } },
        { { slotMaster, "wet_level" }, { slotPlate, "time" }, { slotPlate, "shape" }, { slotPlate, "predelay" }, { slotPlate, "high" }, { slotPlate, "RtHC" } },
        { { slotMaster, "wet_level" }, { slotRoom, "time" }, { slotRoom, "decay" }, { slotRoom, "predelay" }, { slotRoom, "high" }, { slotRoom, "damping" } },
        { { slotMaster, "wet_level" }, { slotInverse, "time" }, { slotInverse, "predelay" }, { slotInverse, "high" }, { slotInverse, "low" }, { noConnection, "" } },
        { { slotMaster, "wet_level" }, { slotSpacesSmall, "ely_level" }, { slotSpacesSmall, "time" }, { slotSpacesSmall, "ely_color" }, { slotSpacesSmall, "rev_diffuse" }, { slotSpacesSmall, "hi_cut" } },
        { { slotMaster, "wet_level" }, { slotSpacesLarge, "ely_level" }, { slotSpacesLarge, "time" }, { slotSpacesLarge, "ely_color" }, { slotSpacesLarge, "rev_diffuse" }, { slotSpacesLarge, "hi_cut" } },
        { { slotMaster, "wet_level" }, { slotMaster, "dry_level" }, { slotSourceReverb, "ely_level" }, { slotSourceReverb, "time" }, { slotSourceReverb, "ely_radial1" }, { slotSourceReverb, "ely_radial2" } },
    };

    juce::String faderKey (const char* word, int reverbSlot, int fader)
    {
        // The key is built by the same TokenList as the messages, so a change to its text format
        // would also change the names of saved settings.
        kelvjuce::TokenList key;
        key.add (word);
        key.add (juce::String (reverbSlot));
        key.add (juce::String (fader));
        return key.toString();
    }

    juce::String slotKey (int reverbSlot, int fader)         { return faderKey ("smartConnectedSlot", reverbSlot, fader); }
    juce::String parameterKey (int reverbSlot, int fader)    { return faderKey ("smartConnectedParameter", reverbSlot, fader); }
}

void PreferencesManager::postFaderChanged (int reverbSlot, int fader)
{
    // The message names the fader but not its new target; a listener has to read that back through
    // getSmartFaderConnection.
    kelvjuce::TokenList message;
    message.add (MessageCodes::smartFaderChanged);
    message.add (juce::String (reverbSlot));
    message.add (juce::String (fader));
    sendActionMessage (message.toString());
}

void PreferencesManager::setParameterValidator (ParameterValidator newValidator)
{
    // Affects later reads only: stored connections are neither erased nor announced when the
    // validator changes.
    parameterValidator = std::move (newValidator);
}

PreferencesManager::PreferencesManager()
    : lastDialogDirectory (juce::File::getSpecialLocation (juce::File::userHomeDirectory))
{
    // Creates the map entry of each reverb slot. getSmartFaderConnection is const and uses at(),
    // which would throw for a missing entry.
    for (int reverbSlot = firstReverbSlot; reverbSlot <= lastReverbSlot; ++reverbSlot)
        connections[reverbSlot] = {};

    resetSmartFaderConnections (false);
}

PreferencesManager::~PreferencesManager() = default;

void PreferencesManager::preferenceChanged (const juce::String& key)
{
    kelvjuce::TokenList message;
    message.add (MessageCodes::preferenceChanged);
    message.add (key);
    sendActionMessage (message.toString());
}

void PreferencesManager::reloadPreferences (bool notify)
{
    // The |= operator evaluates its right side even when changed is already true, so every value
    // is synced; || would stop at the first change.
    bool changed = false;

    changed |= syncBoolValue (drawerOpenAtStartup, drawerOpenAtStartupKey);
    changed |= syncBoolValue (loadMasterParametersWithPreset, loadMasterParametersWithPresetKey);
    changed |= syncBoolValue (confirmLosingChanges, confirmLosingChangesKey);
    changed |= syncBoolValue (showTooltips, showTooltipsKey);
    changed |= syncLastDialogDirectory (lastDialogDirectory);

    for (auto& [reverbSlot, faders] : connections)
    {
        for (int fader = 0; fader < numSmartFaders; ++fader)
        {
            auto& connection = faders[(size_t) fader];
            changed |= syncIntValue (connection.effectSlot, slotKey (reverbSlot, fader));
            changed |= syncStringValue (connection.parameterName, parameterKey (reverbSlot, fader));
        }
    }

    // One message with the key "all" stands for any number of changes, connections included; no
    // separate fader messages are sent from here.
    if (changed && notify)
        preferenceChanged ("all");

    // Written only once true: a file without the key has never seen a seeded store.
    if (factoryPresetsSeeded)
        if (auto* file = getPropertiesFile())
            file->setValue (factoryPresetsSeededKey, true);
}

void PreferencesManager::recordFactoryPresetsSeeded()
{
    // The member keeps the fact while no file is attached, and the end of reloadPreferences writes
    // it once there is one.
    factoryPresetsSeeded = true;

    if (auto* file = getPropertiesFile())
        file->setValue (factoryPresetsSeededKey, true);
}

bool PreferencesManager::wereFactoryPresetsSeeded (const juce::File& file)
{
    if (! file.existsAsFile() || ! isReadableFile (file))
        return false;

    // The temporary PropertiesFile is only read. Nothing is set on it, so its destructor has
    // nothing to save.
    return juce::PropertiesFile (file, getFileOptions()).getBoolValue (factoryPresetsSeededKey, false);
}

void PreferencesManager::setDrawerOpenAtStartup (bool shouldBeOpen)
{
    // An unchanged value causes no write. This setter posts no message, unlike the three that
    // follow.
    if (shouldBeOpen == drawerOpenAtStartup)
        return;

    drawerOpenAtStartup = shouldBeOpen;

    if (auto* file = getPropertiesFile())
        file->setValue (drawerOpenAtStartupKey, shouldBeOpen);
}

void PreferencesManager::setLoadMasterParametersWithPreset (bool shouldLoad)
{
    if (shouldLoad == loadMasterParametersWithPreset)
        return;

    loadMasterParametersWithPreset = shouldLoad;

    if (auto* file = getPropertiesFile())
        file->setValue (loadMasterParametersWithPresetKey, shouldLoad);

    // Sent last, so that a listener reading the preference back finds the new value.
    preferenceChanged (loadMasterParametersWithPresetKey);
}

void PreferencesManager::setConfirmLosingChanges (bool shouldConfirm)
{
    if (shouldConfirm == confirmLosingChanges)
        return;

    confirmLosingChanges = shouldConfirm;

    if (auto* file = getPropertiesFile())
        file->setValue (confirmLosingChangesKey, shouldConfirm);

    preferenceChanged (confirmLosingChangesKey);
}

void PreferencesManager::setShowTooltips (bool shouldShow)
{
    if (shouldShow == showTooltips)
        return;

    showTooltips = shouldShow;

    if (auto* file = getPropertiesFile())
        file->setValue (showTooltipsKey, shouldShow);

    preferenceChanged (showTooltipsKey);
}

void PreferencesManager::setLastDialogDirectory (const juce::File& folder)
{
    // The qualifier is needed: this class's one-argument function hides the base's two-argument
    // one of the same name.
    PreferencesManagerBase::setLastDialogDirectory (lastDialogDirectory, folder);
}

int PreferencesManager::getNumSmartFaders (int) const noexcept
{
    return numSmartFaders;
}

bool PreferencesManager::isValidFader (int reverbSlot, int fader) const noexcept
{
    // Guards the array index: a negative fader cast to size_t would become a huge number.
    return isReverbSlot (reverbSlot) && fader >= 0 && fader < numSmartFaders;
}

bool PreferencesManager::isSmartFaderUnconnected (int reverbSlot, int fader) const
{
    return getSmartFaderConnection (reverbSlot, fader).isUnconnected();
}

SmartFaderConnection PreferencesManager::getSmartFaderConnection (int reverbSlot, int fader) const
{
    if (! isValidFader (reverbSlot, fader))
        return {};

    // The stored connection is only filtered, not corrected. A target that the validator rejects
    // now can read as connected again under another validator.
    const auto& connection = connections.at (reverbSlot)[(size_t) fader];

    // A connection read from the file may name a slot or parameter that does not exist.
    if (connection.isUnconnected()
        || ! isEffectSlot (connection.effectSlot)
        || (parameterValidator != nullptr && ! parameterValidator (connection.effectSlot, connection.parameterName)))
        return {};

    return connection;
}

bool PreferencesManager::isSmartFaderConnectedTo (int reverbSlot, int fader, int effectSlot,
                                                  const juce::String& parameterName) const
{
    // Uses the filtered reading, so a stored target that the validator rejects does not match,
    // even when slot and name are equal.
    const auto connection = getSmartFaderConnection (reverbSlot, fader);

    return ! connection.isUnconnected()
        && connection.effectSlot == effectSlot
        && connection.parameterName == parameterName;
}

void PreferencesManager::setSmartFaderConnection (int reverbSlot, int fader, int effectSlot,
                                                  const juce::String& parameterName)
{
    if (! isValidFader (reverbSlot, fader))
        return;

    auto& connection = connections[reverbSlot][(size_t) fader];
    // Either missing half means disconnect: slot 5 with an empty name is stored as -1 with an
    // empty name, never as a half-filled connection.
    const bool disconnect = effectSlot < 0 || parameterName.isEmpty();

    // The test on the stored value is the one that matters for a rejected target: it reads as
    // unconnected but is still stored, and disconnecting must go on to erase it.
    if (disconnect && isSmartFaderUnconnected (reverbSlot, fader) && connection.isUnconnected())
        return;

    if (! disconnect && isSmartFaderConnectedTo (reverbSlot, fader, effectSlot, parameterName))
        return;

    const int newSlot = disconnect ? -1 : effectSlot;
    const juce::String newName = disconnect ? juce::String() : parameterName;
    auto* file = getPropertiesFile();
    // Slot and name are two keys, so a change of target may need two writes; the batch object
    // lives until the function returns.
    const auto batch = batchWrites();

    // Only the half that differs is written: moving from "time" to "decay" within one effect slot
    // leaves the slot key alone.
    if (connection.effectSlot != newSlot)
    {
        connection.effectSlot = newSlot;

        if (file != nullptr)
            file->setValue (slotKey (reverbSlot, fader), newSlot);
    }

    if (connection.parameterName != newName)
    {
        connection.parameterName = newName;

        if (file != nullptr)
            file->setValue (parameterKey (reverbSlot, fader), newName);
    }

    postFaderChanged (reverbSlot, fader);
}

void PreferencesManager::resetSmartFaderConnections (bool notify)
{
    {
        // The 84 keys go to disk in one write.
        const auto batch = batchWrites();
        auto* file = getPropertiesFile();

        for (int reverbSlot = firstReverbSlot; reverbSlot <= lastReverbSlot; ++reverbSlot)
        {
            for (int fader = 0; fader < numSmartFaders; ++fader)
            {
                // Rows start at the first reverb slot: slot 3 uses row 0 and slot 9 uses row 6.
                const auto& factory = factoryConnections[reverbSlot - firstReverbSlot][fader];
                auto& connection = connections[reverbSlot][(size_t) fader];
                connection.effectSlot = factory.effectSlot;
                connection.parameterName = factory.parameterName;

                if (file != nullptr)
                {
                    file->setValue (slotKey (reverbSlot, fader), connection.effectSlot);
                    file->setValue (parameterKey (reverbSlot, fader), connection.parameterName);
                }
            }
        }
    }

    // The inner block has closed here, ending the batch before any message is posted.
    if (! notify)
        return;

    for (int reverbSlot = firstReverbSlot; reverbSlot <= lastReverbSlot; ++reverbSlot)
    {
        for (int fader = 0; fader < numSmartFaders; ++fader)
            postFaderChanged (reverbSlot, fader);
    }
}
