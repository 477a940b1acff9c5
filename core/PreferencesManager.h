#pragma once

#include "kelvjuce/PreferencesManagerBase.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <map>

/** The target of one smart fader: an effect slot and a parameter name. */
struct SmartFaderConnection
{
    int effectSlot = -1;            // -1: none
    juce::String parameterName;     // empty: none

    bool isUnconnected() const noexcept     { return effectSlot < 0 || parameterName.isEmpty(); }
};

/**
    The user's preferences and the smart-fader connections (six faders for each reverb
    slot 3..9), kept in step with "preferences.xml" once a file is attached. Changes
    are announced with "cp" (a preference) and "cm" (a connection). Message thread only.
*/
class PreferencesManager : public kelvjuce::PreferencesManagerBase,
                           public juce::ActionBroadcaster
{
public:
    static constexpr int numSmartFaders = 6;

    PreferencesManager();
    ~PreferencesManager() override;

    void preferenceChanged (const juce::String& key) override;
    void reloadPreferences (bool notify) override;

    bool getDrawerOpenAtStartup() const noexcept                { return drawerOpenAtStartup; }
    void setDrawerOpenAtStartup (bool shouldBeOpen);

    bool getLoadMasterParametersWithPreset() const noexcept     { return loadMasterParametersWithPreset; }
    void setLoadMasterParametersWithPreset (bool shouldLoad);

    bool getConfirmLosingChanges() const noexcept               { return confirmLosingChanges; }
    void setConfirmLosingChanges (bool shouldConfirm);

    bool getShowTooltips() const noexcept                       { return showTooltips; }
    void setShowTooltips (bool shouldShow);

    const juce::File& getLastDialogDirectory() const noexcept   { return lastDialogDirectory; }
    void setLastDialogDirectory (const juce::File& folder);

    /** Records that the user's preset store has held the factory banks, so that a store found
        empty later is one the user emptied. Written now, or when a file is attached. */
    void recordFactoryPresetsSeeded();

    /** True when a preferences file (not attached) records that the factory banks were
        seeded; false for a missing or unreadable file. */
    static bool wereFactoryPresetsSeeded (const juce::File& file);

    /** Six faders for every reverb slot. */
    int getNumSmartFaders (int reverbSlot) const noexcept;

    /** True when the fader has no target, or when the slot or fader is out of range. */
    bool isSmartFaderUnconnected (int reverbSlot, int fader) const;

    /** The fader's target; unconnected for a slot or fader out of range. */
    SmartFaderConnection getSmartFaderConnection (int reverbSlot, int fader) const;

    /** True when the fader is connected to exactly this slot and (case-sensitive) name. */
    bool isSmartFaderConnectedTo (int reverbSlot, int fader, int effectSlot, const juce::String& parameterName) const;

    /** Connects (or, with a negative slot or empty name, disconnects) a fader; writes and posts "cm" on a change. */
    void setSmartFaderConnection (int reverbSlot, int fader, int effectSlot, const juce::String& parameterName);

    /** Restores the factory connections, writing them to the file; with notify, posts "cm" for all 42 faders. */
    void resetSmartFaderConnections (bool notify);

    /** Tells whether an effect slot has a parameter of that name; a connection to a
        parameter it rejects reads as unconnected. Without one, only the slot range is checked. */
    using ParameterValidator = std::function<bool (int effectSlot, const juce::String& parameterName)>;
    void setParameterValidator (ParameterValidator validator);

private:
    bool isValidFader (int reverbSlot, int fader) const noexcept;
    void postFaderChanged (int reverbSlot, int fader);

    bool drawerOpenAtStartup = true;
    bool loadMasterParametersWithPreset = false;
    bool confirmLosingChanges = true;
    bool showTooltips = true;
    bool factoryPresetsSeeded = false;
    juce::File lastDialogDirectory;
    std::map<int, std::array<SmartFaderConnection, numSmartFaders>> connections;
    ParameterValidator parameterValidator;

    JUCE_DECLARE_NON_COPYABLE (PreferencesManager)
};
