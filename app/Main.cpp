#include "app/CustomStandaloneFilterApplication.h"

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
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
