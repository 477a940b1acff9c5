#pragma once

#include <juce_core/juce_core.h>

/**
    The lock that keeps one instance of the program per user: an exclusive advisory lock on
    "SORVANE 2.lock" in $XDG_RUNTIME_DIR, or, without one, in the program's folder of the
    user's configuration folder. Another user's instance, or a test run with its own
    folders, never stops a start. The lock goes with the process, however it ends.
*/
class SingleInstanceLock
{
public:
    /** Tries to take the lock for the given application name; see isHeldByAnotherInstance. */
    explicit SingleInstanceLock (const juce::String& applicationName);

    /** Releases the lock. */
    ~SingleInstanceLock();

    /** True when another process of this user holds the lock. A lock file that cannot be
        made (a read-only folder) stops nothing: the program then runs unguarded. */
    bool isHeldByAnotherInstance() const noexcept       { return heldElsewhere; }

    /** The lock file for this environment. */
    static juce::File getLockFile (const juce::String& applicationName);

private:
    int descriptor = -1;
    bool heldElsewhere = false;

    JUCE_DECLARE_NON_COPYABLE (SingleInstanceLock)
};
