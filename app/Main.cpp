#include "app/CustomStandaloneFilterApplication.h"

#include <csignal>

namespace
{
    juce::JUCEApplicationBase* createApplication()
    {
        return new CustomStandaloneFilterApplication();
    }
}

/** The program entry: JUCE owns the application object from here on and deletes it
    after its shutdown. There are no command-line options. */
int main (int argc, char* argv[])
{
    // Past a file-size limit (ulimit -f, limits.conf fsize) a write then fails with EFBIG
    // and is told as any failed write, instead of ending the program with what it holds.
    std::signal (SIGXFSZ, SIG_IGN);

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
