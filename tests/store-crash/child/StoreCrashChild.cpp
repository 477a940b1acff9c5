// The program the crash-consistency test kills:
//   sorvane_store_crash_child changes DATABASE SEED FIRST
//       makes seeded store changes numbered from FIRST on, without end; around every
//       change it writes "begin K CHANGE" and, when the call returned true, "done K"
//       (else "refused K") to standard output, one line each, unbuffered.
//   sorvane_store_crash_child start
//       starts the shared resources as the program does (HOME and
//       SORVANE_COMMON_DATA_DIR name the folders), seeding "presets.db" on a first run;
//       exits 0 when the preset store is open.
#include "tests/store-crash/StoreChanges.h"

#include "core/SharedRes.h"
#include "core/UserPrompts.h"

#include <cstdio>
#include <unistd.h>

namespace
{
    void writeLine (const juce::String& line)
    {
        const auto text = (line + "\n").toStdString();
        size_t written = 0;

        while (written < text.size())
        {
            const auto n = ::write (STDOUT_FILENO, text.data() + written, text.size() - written);

            if (n <= 0)
                std::_Exit (3);

            written += (size_t) n;
        }
    }

    int makeChanges (const juce::File& database, uint32_t seed, juce::int64 first)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        kelvjuce::PresetManager store (storechanges::productName);

        if (! store.open (database))
            return 2;

        std::mt19937 random (seed);
        auto model = storechanges::read (store);

        for (juce::int64 k = first;; ++k)
        {
            const auto change = storechanges::chooseChange (model, k, random);
            writeLine ("begin " + juce::String (k) + " " + change);
            const bool done = storechanges::apply (store, k, change);
            writeLine ((done ? "done " : "refused ") + juce::String (k));

            if (done)
                storechanges::apply (model, k, change);
        }
    }

    int start()
    {
        juce::ScopedJuceInitialiser_GUI juce;
        UserPrompts::ScopedHandler answer ([] (const UserPrompts::Prompt& prompt)
        {
            std::fprintf (stderr, "%s: %s\n", prompt.title.toRawUTF8(), prompt.message.toRawUTF8());
            return true;
        });

        auto* shared = SharedRes::getInstance();
        const bool open = shared != nullptr && shared->getPresetManager() != nullptr && shared->getPresetManager()->isOpen();
        std::printf ("store %s, %d banks\n", open ? "open" : "closed", open ? shared->getPresetManager()->getNumBanks() : 0);
        SharedRes::deleteInstance();
        return open ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    const juce::String mode (argc > 1 ? argv[1] : "");

    if (mode == "changes" && argc == 5)
        return makeChanges (juce::File (juce::String::fromUTF8 (argv[2])), (uint32_t) std::strtoul (argv[3], nullptr, 10),
                            (juce::int64) std::strtoll (argv[4], nullptr, 10));

    if (mode == "start" && argc == 2)
        return start();

    std::fprintf (stderr, "usage: %s changes DATABASE SEED FIRST | start\n", argv[0]);
    return 2;
}
