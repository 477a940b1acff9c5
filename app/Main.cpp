#include "app/CustomStandaloneFilterApplication.h"
#include "app/JackServerProbe.h"

#include <cstring>

#include <csignal>

namespace
{
    juce::JUCEApplicationBase* createApplication()
    {
        return new CustomStandaloneFilterApplication();
    }
}

/** The program entry: JUCE owns the application object from here on and deletes it
    after its shutdown. There are no command-line options for a person; the program starts
    itself with JackServerProbe::probeArgument to ask the JACK server, in a process of its
    own, before anything of JUCE starts. */
int main (int argc, char* argv[])
{
    if (argc == 2 && std::strcmp (argv[1], JackServerProbe::probeArgument) == 0)
        return JackServerProbe::answerInChild();

    // Past a file-size limit (ulimit -f, limits.conf fsize) a write then fails with EFBIG
    // and is told as any failed write, instead of ending the program with what it holds.
    std::signal (SIGXFSZ, SIG_IGN);

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
