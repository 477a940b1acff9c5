#pragma once

#include "app/JackServerProbe.h"

#include <juce_audio_devices/juce_audio_devices.h>

/**
    JUCE's JACK device type behind a guard. JUCE's device scan and its device each open a
    JACK client, which blocks for as long as the server does not answer (a stopped server
    process, a lock left held by a killed client); here a JackServerProbe must have had an
    answer within a bounded wait first, so a server that does not answer leaves the program
    running with no JACK device, and a later scan finds the server again.

    It keeps the program's own client name: while a client of that name is left on the
    server (one that was not closed), a device is not opened until the server has had a few
    seconds to drop it. And the program's own clients are never offered as devices: their
    ports would feed the program its own output.

    The type name is JUCE's, so stored set-ups name it as before. Message thread only, as
    for every device type.
*/
class GuardedJackDeviceType : public juce::AudioIODeviceType,
                              private juce::AudioIODeviceType::Listener
{
public:
    /** Guards JUCE's JACK type (not null), which it owns. */
    explicit GuardedJackDeviceType (std::unique_ptr<juce::AudioIODeviceType> jackType);
    ~GuardedJackDeviceType() override;

    void scanForDevices() override;

    /** After a scan that found no server, asking for the names scans again (at most every
        rescanIntervalMs): JUCE's device manager reads the lists when the type is chosen and
        opens its default device from them before any new scan, so a server started since
        the last scan shows its devices at once. */
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;

    /** Null while the server does not answer, or while a stale client holds the program's name. */
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    /** True for the program's own JACK client names: JUCE's, or the server's unique form of it ("NAME-01"). */
    static bool isOwnClientName (const juce::String& clientName);

    /** JUCE's name of its JACK device type. */
    static constexpr const char* jackTypeName = "JACK";

    /** How long the server gets to answer a probe. A server that answers at all opens a
        client in milliseconds; a second also covers a loaded machine, and is short enough
        that a stuck server delays the window at most that much. A probe that answers later
        still counts at the next scan. */
    static constexpr int probeTimeoutMs = 1000;

    /** How long a stale client holding the program's name is waited for before the device
        opens under the unique name the server then gives. */
    static constexpr int staleNameGraceMs = 10000;

    /** How long the lists of a scan that found no server count as current. Short beside a
        person's actions; long enough that a dialog asking for the lists many times in one
        update probes once. */
    static constexpr int rescanIntervalMs = 250;

private:
    void audioDeviceListChanged() override;
    bool serverAnswersAndNameIsFree();
    void scan() const;

    std::unique_ptr<juce::AudioIODeviceType> jack;

    // The lists are what the last scan found: asking for them may scan again.
    mutable JackServerProbe probe;
    mutable juce::StringArray inputNames, outputNames;
    mutable juce::uint32 unansweredScanAtMs = 0;     // 0: the last scan found the server
    juce::uint32 nameTakenSinceMs = 0;

    JUCE_DECLARE_NON_COPYABLE (GuardedJackDeviceType)
};
