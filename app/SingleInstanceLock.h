#pragma once

#include <juce_events/juce_events.h>

/**
    The lock that keeps one instance of the program per user and configuration folder: an
    exclusive advisory lock on "SORVANE 2/SORVANE 2.lock" in the user's configuration folder.
    Every start of the same user and configuration folder finds that one file, whatever
    $XDG_RUNTIME_DIR names (a missing folder, one made later, a read-only one). A folder at
    the lock file's path is locked itself, and a configuration folder in which the file
    cannot be made is locked as a folder, so every start still meets the same lock.

    A lock file that is deleted or replaced while the program runs would let the next start
    lock a new file: the lock checks after taking it that the path still names the locked
    file, and renew() (every second on the message thread while held) takes the file at the
    path again. Another user's instance, or a test run with its own folders, never stops a
    start. The lock goes with the process, however it ends.
*/
class SingleInstanceLock : private juce::Timer
{
public:
    /** Tries to take the lock for the given application name; see isHeldByAnotherInstance.
        While held, and when a message manager exists, renew() runs every second. */
    explicit SingleInstanceLock (const juce::String& applicationName);

    /** Releases the lock. */
    ~SingleInstanceLock() override;

    /** True when another process holds the lock. */
    bool isHeldByAnotherInstance() const noexcept       { return heldElsewhere; }

    /** True while this object holds the lock. False with isHeldByAnotherInstance() false
        only when neither the file nor its folder can be opened: the program then runs
        unguarded, and says so on the standard error. */
    bool isHeld() const noexcept                        { return descriptor >= 0; }

    /** When the path no longer names the locked file (deleted, replaced), locks the file at
        the path again, making it if need be, so that the next start finds the lock; true
        while the lock is held afterwards. Message thread. */
    bool renew();

    /** The lock file of this environment: in the configuration folder, never elsewhere. */
    static juce::File getLockFile (const juce::String& applicationName);

private:
    enum class Outcome { held, heldElsewhere, unavailable };

    /** Opens and locks the file (or what stands in for it) and checks that its path still
        names it afterwards, trying again when it does not. */
    Outcome take();

    void timerCallback() override                       { renew(); }

    const juce::File lockFile;
    juce::File lockedPath;
    int descriptor = -1;
    bool heldElsewhere = false;

    JUCE_DECLARE_NON_COPYABLE (SingleInstanceLock)
};
