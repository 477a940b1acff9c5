// The panels are tested on a real X display: this test binary starts its own Xvfb on a
// free display number before the first test and stops it after the last one.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

class XvfbEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        int fds[2];

        if (pipe (fds) != 0)
            return;

        const auto fdText = std::to_string (fds[1]);
        serverPid = fork();

        if (serverPid == 0)
        {
            close (fds[0]);
            std::freopen ("/dev/null", "w", stderr);
            execlp ("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24",
                    "-nolisten", "tcp", (char*) nullptr);
            _exit (127);
        }

        close (fds[1]);

        if (serverPid < 0)
        {
            close (fds[0]);
            return;
        }

        std::string number;
        char c;

        while (read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;

        close (fds[0]);

        if (number.empty())
        {
            std::fprintf (stderr, "Xvfb did not start; the panel tests need it\n");
            TearDown();
            return;
        }

        setenv ("DISPLAY", (":" + number).c_str(), 1);
    }

    void TearDown() override
    {
        if (serverPid > 0)
        {
            kill (serverPid, SIGTERM);
            waitpid (serverPid, nullptr, 0);
            serverPid = -1;
        }
    }

private:
    pid_t serverPid = -1;
};

[[maybe_unused]] auto* const xvfb = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment);

} // namespace
