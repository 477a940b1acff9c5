#pragma once

#include "app/AudioLibraryWorker.h"
#include "app/JackDevice.h"
#include "app/JackLibrary.h"
#include "app/JackServerProbe.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/**
    The program's JACK device type: its devices are the clients with audio ports on the
    server, as a probe in a child process last found them (JackServerProbe), and each
    device it makes is a JackDevice with the program's own client, at most one at a time.

    A scan or a new device first asks the server. A server that does not answer leaves the
    program running with no JACK device, and a later scan finds it again; a question it
    does not answer in time keeps the lists of the last one it did, so a device playing on
    them is not dropped for it, and its answer is looked for a while longer: once it comes
    with other lists, the device manager's listeners are told (a dialog's lists fill). The program's own client name is kept: while a client of
    that name is left on the server (one that was not closed), a device is not made until
    the server has had staleNameGraceMs to drop it. And the program's own clients are never
    offered as devices: their ports would feed the program its own output.

    Every call of its devices into the library runs on one AudioLibraryWorker, in order, so
    a client is closed before the next is opened. While a call there has not come back,
    no device is made; once it has stayed so for AudioLibraryWorker::stoppedAnsweringMs,
    the device manager's listeners are told, so the window can say so.

    The type name is "JACK", as stored set-ups name it. Message thread only.
*/
class JackDeviceType : public juce::AudioIODeviceType
{
public:
    /** Asks the server, waiting at most the time given; the program's is a JackServerProbe's. */
    using ServerQuestion = std::function<JackServerProbe::Answer (int timeoutMs)>;

    /** A type on library (outliving it and its worker's calls), asking the server with askServer. Allocates (a thread). */
    JackDeviceType (const JackLibrary& library, ServerQuestion askServer);

    /** The system's libjack, asked through a child process. */
    JackDeviceType();
    ~JackDeviceType() override;

    void scanForDevices() override;

    /** After a scan that found no server, or that it did not answer in time, asking for the
        names scans again (at most every rescanIntervalMs): JUCE's device manager reads the
        lists when the type is chosen and opens its default device from them before any
        new scan, so a server started since the last scan shows its devices at once. */
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;

    /** Null while the server does not answer, while a stale client holds the program's
        name, and while the library has a call that has not come back. */
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    /** True for the program's own JACK client names: its own, the server's unique form of
        it ("NAME-01"), and its probe's. */
    static bool isOwnClientName (const juce::String& clientName);

    static constexpr const char* jackTypeName = "JACK";

    /** How long a stale client holding the program's name is waited for before the device
        opens under the unique name the server then gives. */
    static constexpr int staleNameGraceMs = 10000;

    /** How long the lists of a scan that found no server count as current. Short beside a
        person's actions; long enough that a dialog asking for the lists many times in one
        update probes once. */
    static constexpr int rescanIntervalMs = 250;

    /** How long the answer to a question that was not answered in time is looked for. */
    static constexpr int lateAnswerWaitMs = 10000;

    /** Called on the message thread, after the listeners, when a late answer brought
        devices where the lists had none, or after a device was refused for want of it: a
        choice of the type made meanwhile opened nothing, and may be completed now. */
    std::function<void()> onDevicesCameLate;

private:
    /** Message thread, while the library has a call out or an answer is late. */
    struct Watch : juce::Timer
    {
        std::function<void()> look;
        void timerCallback() override       { look(); }
    };

    void lookAgain();
    void awaitLateAnswer() const;
    bool ask (JackServerProbe::Answer& answer) const;
    void scan() const;
    void takeLists (const JackServerProbe::Answer& answer) const;
    void watchLibrary();

    const JackLibrary& jack;
    ServerQuestion serverQuestion;
    std::shared_ptr<AudioLibraryWorker> worker;

    // What the last answered question found: asking for the lists may ask again.
    mutable juce::StringArray inputNames, outputNames;
    mutable JackServerProbe::Answer lastAnswer;
    mutable juce::uint32 unansweredScanAtMs = 0;     // 0: the last scan found the server
    mutable juce::uint32 answerLateSinceMs = 0;      // 0: no answer late
    bool deviceRefusedWhileLate = false;
    mutable Watch watch;
    juce::uint32 nameTakenSinceMs = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);    // seen by the devices' notifications
    bool libraryReportedStopped = false;

    JUCE_DECLARE_NON_COPYABLE (JackDeviceType)
};
