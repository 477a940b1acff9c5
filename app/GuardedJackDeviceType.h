#pragma once

#include "app/AudioLibraryWorker.h"
#include "app/JackServerProbe.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/**
    JUCE's JACK device type behind a guard. JUCE's device scan and its device open, connect,
    deactivate and close JACK clients, and each of these blocks for as long as the server
    does not answer (a stopped server process, a lock left held by a killed client), which
    can happen at any moment. Here every such call (the scan, the probe before a device is
    made, making, opening, closing and deleting a device) runs on one AudioLibraryWorker
    with its time cap: a server that stops answering holds the message thread at most that
    long, the call counts as failed, what it was doing is left to the worker, and the
    process-wide stuck state tells quitting not to touch the library again.

    The devices it hands out wrap JUCE's: their start and stop only switch the callback
    the wrapper passes the audio on to, so they never wait for the server. A device that
    plays, with a port connected, but gets no audio callback for silenceTimeoutMs counts
    as lost: it stops, as JUCE's device does when its server quits, so the device
    manager's listeners see a device that stopped on its own.

    A scan is made only once the server has answered a probe, so a server that does not
    answer leaves the program running with no JACK device, and a later scan finds it
    again; a scan the server does not answer in time keeps the lists of the last one it
    did, so a device playing on them is not dropped for it. The program's own client name is
    kept: while a client of that name is left on the server (one that was not closed), a
    device is not made until the server has had a few seconds to drop it. And the
    program's own clients are never offered as devices: their ports would feed the program
    its own output.

    The type name is JUCE's, so stored set-ups name it as before. Message thread only, as
    for every device type.
*/
class GuardedJackDeviceType : public juce::AudioIODeviceType,
                              private juce::AudioIODeviceType::Listener,
                              private juce::AsyncUpdater
{
public:
    /** Asks the server whether it answers; blocks as long as the server does. Runs on the worker. */
    using ServerQuestion = std::function<JackServerProbe::Answer()>;

    /** How long the server gets. */
    struct Limits
    {
        /** How long one call into the JACK library may hold the message thread. A server
            that answers at all opens, connects or closes a client in milliseconds; a second
            also covers a loaded machine, and is short enough that a stuck server delays the
            window, a dialog or quitting at most that much. */
        int callTimeoutMs = 1000;

        /** How long a playing device with a port connected may go without an audio
            callback before it counts as lost: many of the server's periods, and short
            enough that the title bar soon shows the loss. */
        int silenceTimeoutMs = 1000;
    };

    /** Guards a JACK type (not null; JUCE's in the program), which it owns, asking the
        server with askServer. Allocates (the worker's thread). */
    GuardedJackDeviceType (std::unique_ptr<juce::AudioIODeviceType> jackType, ServerQuestion askServer, Limits limits);

    /** Guards JUCE's JACK type with JackServerProbe and the usual limits. */
    explicit GuardedJackDeviceType (std::unique_ptr<juce::AudioIODeviceType> jackType);
    ~GuardedJackDeviceType() override;

    void scanForDevices() override;

    /** After a scan that found no server, or that it did not answer in time, asking for the
        names scans again (at most every rescanIntervalMs): JUCE's device manager reads the
        lists when the type is chosen and opens its default device from them before any
        new scan, so a server started since the last scan shows its devices at once. */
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

    /** How long a stale client holding the program's name is waited for before the device
        opens under the unique name the server then gives. */
    static constexpr int staleNameGraceMs = 10000;

    /** How long the lists of a scan that found no server count as current. Short beside a
        person's actions; long enough that a dialog asking for the lists many times in one
        update probes once. */
    static constexpr int rescanIntervalMs = 250;

    /** The error a device reports for a call the server did not answer in time. */
    static constexpr const char* noAnswerError = "The JACK server does not answer";

private:
    class Device;

    void audioDeviceListChanged() override;
    void handleAsyncUpdate() override;
    bool serverAnswersAndNameIsFree();
    void scan() const;

    std::shared_ptr<juce::AudioIODeviceType> jack;     // shared with the calls left on the worker
    ServerQuestion serverQuestion;
    Limits timing;
    std::shared_ptr<AudioLibraryWorker> worker;         // shared with the devices

    // The lists are what the last answered scan found: asking for them may scan again.
    mutable juce::StringArray inputNames, outputNames;
    mutable juce::uint32 unansweredScanAtMs = 0;     // 0: the last scan found the server
    juce::uint32 nameTakenSinceMs = 0;

    JUCE_DECLARE_NON_COPYABLE (GuardedJackDeviceType)
};
