#pragma once

#include "kelvjuce/PresetDatabase.h"

namespace testsupport
{

/** While it lives, the preset store waits only this long for another connection's lock
    (from each connection's next open or transaction on): a test of a lock held for longer
    than the store waits need not wait out the real timeout. */
class ScopedStoreBusyTimeout
{
public:
    explicit ScopedStoreBusyTimeout (int milliseconds = 100) noexcept
        : previous (kelvjuce::PresetDatabase::getBusyTimeout())
    {
        kelvjuce::PresetDatabase::setBusyTimeout (milliseconds);
    }

    ~ScopedStoreBusyTimeout()   { kelvjuce::PresetDatabase::setBusyTimeout (previous); }

    ScopedStoreBusyTimeout (const ScopedStoreBusyTimeout&) = delete;
    ScopedStoreBusyTimeout& operator= (const ScopedStoreBusyTimeout&) = delete;

private:
    const int previous;
};

} // namespace testsupport
