#pragma once

#include "kelvjuce/EngineParameter.h"

namespace kelvjuce
{

/** A time that is either a number (unsynced) or one of a list of tempo divisions (synced),
    with a switch between the two; it drives three engine rows.

    The active mode is the synced one when the sync flag is set. In the synced mode the
    normalised value picks a position label.
*/
class EngineSyncableParameter  : public EngineParameter<EngineSyncableParameter>
{
public:
    static const juce::String typeName;
    static constexpr int typeId = ParameterType::syncable;

    /** Creates a parameter whose current values are its defaults; normalised values are not computed. */
    EngineSyncableParameter (const juce::String& name, const juce::String& label, const juce::String& tooltip,
                             const juce::String& group, bool isConstant,
                             int unsyncedEngineIndex, int syncedEngineIndex, int syncEngineIndex,
                             float defaultUnsyncedUser, float defaultSyncedUser, bool defaultSync,
                             const juce::String& unit, const juce::StringArray& positionLabels);

    /** Validates all three values before storing any. */
    bool restoreFromXml (const juce::XmlElement& element, int* errorCode) override;

    bool setBoolValue (int selector, bool value, bool force) override;
    bool setFloatValue (int selector, float value, bool force) override;
    bool getBoolValue (int selector, bool& result) const override;
    bool getFloatValue (int selector, float& result) const override;
    bool getIntValue (int selector, int& result) const override;
    bool getStringValue (int selector, juce::String& result, int position) const override;

private:
    friend class EngineParameter<EngineSyncableParameter>;

    /** Reads a catalogue element "param" of type "engine_syncable" with its "position" children. */
    explicit EngineSyncableParameter (const juce::XmlElement& element);
    void writeValues (juce::XmlElement& element) const;

    /** The current and default values of one mode, in both forms. */
    struct ModeValues
    {
        explicit ModeValues (float defaultUserValue) noexcept
            : currentUser (defaultUserValue), defaultUser (defaultUserValue) {}

        float currentNormalised = notComputed, currentUser;
        float defaultNormalised = notComputed, defaultUser;
    };

    const ModeValues& activeMode() const noexcept   { return sync ? synced : unsynced; }
    int getSyncedPositionIndex() const noexcept;

    int unsyncedEngineIndex = 0, syncedEngineIndex = 0, syncEngineIndex = 0;
    ModeValues unsynced, synced;
    bool sync = false;
    juce::String unit;
    juce::StringArray positionLabels;
};

} // namespace kelvjuce
