#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testsupport
{

/** While it lives, no file of the process may grow past limitBytes, as on a full disk:
    writes past it fail with EFBIG (SIGXFSZ is ignored meanwhile). Only the soft limit is
    lowered, so the old one comes back whoever runs the test. isActive() tells whether
    the limit could be set. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t limitBytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);

        if (::getrlimit (RLIMIT_FSIZE, &previous) == 0)
        {
            rlimit lowered = previous;
            lowered.rlim_cur = limitBytes;
            active = ::setrlimit (RLIMIT_FSIZE, &lowered) == 0;
        }
    }

    ~ScopedFileSizeLimit()
    {
        if (active)
            ::setrlimit (RLIMIT_FSIZE, &previous);

        std::signal (SIGXFSZ, previousHandler);
    }

    bool isActive() const noexcept      { return active; }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
    bool active = false;
};

} // namespace testsupport
