// Crash consistency of the preset store: a child process makes seeded changes on a real
// "presets.db" and is killed with SIGKILL after a seeded random delay, round after round
// on the same file (its journal left as the kill leaves it). After every kill the
// database must be sound and hold exactly the changes the child reported done, or those
// and the one in flight. Also a kill while a first start seeds "presets.db".
//
// The seed is printed; SORVANE_CRASH_SEED replays a run.
#include "StoreChanges.h"
#include "tests/support/ProductFolders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

uint32_t crashSeed()
{
    if (const char* text = std::getenv ("SORVANE_CRASH_SEED"))
        return (uint32_t) std::strtoul (text, nullptr, 10);

    return 14u;
}

/** A child process with its standard output on a pipe. */
struct Child
{
    explicit Child (const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env = {})
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;

        pid = fork();

        if (pid == 0)
        {
            dup2 (fds[1], STDOUT_FILENO);
            close (fds[0]);
            close (fds[1]);

            for (const auto& [name, value] : env)
                setenv (name.c_str(), value.c_str(), 1);

            std::vector<char*> argv;
            for (const auto& a : args)
                argv.push_back (const_cast<char*> (a.c_str()));
            argv.push_back (nullptr);

            execv (argv[0], argv.data());
            _exit (127);
        }

        close (fds[1]);
        output = fds[0];
    }

    ~Child()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }

        if (output >= 0)
            close (output);
    }

    /** Reads what the child wrote for the given time. */
    void readFor (std::chrono::microseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;

        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();

            if (left < 0)
                break;

            pollfd p { output, POLLIN, 0 };

            if (poll (&p, 1, (int) std::max<long long> (left, 0)) > 0)
            {
                if (! readAvailable())
                    break;
            }
            else if (left == 0)
                break;
        }
    }

    /** Reads until the child has written its first line (at most 30 s). */
    void readFirstLine()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (text.find ('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
        {
            pollfd p { output, POLLIN, 0 };

            if (poll (&p, 1, 100) > 0 && ! readAvailable())
                break;
        }
    }

    bool readAvailable()
    {
        char buffer[65536];
        const auto n = read (output, buffer, sizeof (buffer));

        if (n <= 0)
            return false;

        text.append (buffer, (size_t) n);
        return true;
    }

    /** Kills the child at once and takes what is left in the pipe. */
    void killNow()
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        pid = -1;

        while (readAvailable()) {}
    }

    /** Waits for the child to end; its exit code, or -1. */
    int wait()
    {
        while (readAvailable()) {}

        int status = 0;
        waitpid (pid, &status, 0);
        pid = -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    pid_t pid = -1;
    int output = -1;
    std::string text;
};

/** Runs SQL on the file and returns the rows, one line each, fields separated by "|". */
juce::String query (const juce::File& file, const char* sql)
{
    sqlite3* db = nullptr;
    juce::String rows;

    if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    {
        sqlite3_close (db);
        return "cannot open";
    }

    char* error = nullptr;
    sqlite3_exec (db, sql, [] (void* target, int n, char** values, char**)
    {
        auto& out = *static_cast<juce::String*> (target);

        for (int i = 0; i < n; ++i)
            out << (i > 0 ? "|" : "") << (values[i] != nullptr ? values[i] : "NULL");

        out << "\n";
        return 0;
    }, &rows, &error);

    if (error != nullptr)
    {
        rows << "error: " << error;
        sqlite3_free (error);
    }

    sqlite3_close (db);
    return rows.trim();
}

/** Which banks differ between two models, for a failure message. */
juce::String describeDifference (const storechanges::Model& expected, const storechanges::Model& actual)
{
    if (expected.size() != actual.size())
        return "banks: expected " + juce::String ((int) expected.size()) + ", found " + juce::String ((int) actual.size());

    for (size_t b = 0; b < expected.size(); ++b)
    {
        if (expected[b].name != actual[b].name)
            return "bank " + juce::String ((int) b) + " name: expected " + expected[b].name + ", found " + actual[b].name;

        for (size_t s = 0; s < expected[b].slots.size(); ++s)
            if (! (expected[b].slots[s] == actual[b].slots[s]))
                return "bank " + juce::String ((int) b) + " slot " + juce::String ((int) s) + ": expected \""
                       + expected[b].slots[s].name + "\", found \"" + actual[b].slots[s].name + "\"";
    }

    return "no difference";
}

struct StoreCrashTest : ::testing::Test
{
    StoreCrashTest()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("store-crash-" + juce::String (getpid()), {}, false);
        folder.createDirectory();
    }

    ~StoreCrashTest() override   { folder.deleteRecursively(); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::File folder;
};

TEST_F (StoreCrashTest, EveryKillLeavesASoundStoreHoldingWhatWasReportedDone)
{
    const auto seed = crashSeed();
    std::printf ("store crash seed %u (SORVANE_CRASH_SEED replays)\n", seed);
    std::mt19937 random (seed);

    const auto database = folder.getChildFile ("presets.db");
    storechanges::Model model;
    {
        kelvjuce::PresetManager store (storechanges::productName);
        ASSERT_TRUE (store.open (database));
        ASSERT_TRUE (store.insertBank (0, "First"));
        ASSERT_TRUE (store.insertBank (1, "Second"));
        model = storechanges::read (store);
    }

    juce::int64 next = 1;
    int inFlightKept = 0, rounds = 0, changesDone = 0;

    for (int round = 0; round < 100; ++round, ++rounds)
    {
        const auto childSeed = (uint32_t) random();
        const auto delay = std::chrono::microseconds (std::uniform_int_distribution<int> (0, 250000) (random));

        Child child ({ SORVANE_STORE_CRASH_CHILD, "changes", database.getFullPathName().toStdString(),
                       std::to_string (childSeed), std::to_string (next) });
        ASSERT_GT (child.pid, 0);

        // the delay counts from the first change, so every kill falls among the changes
        child.readFirstLine();
        child.readFor (delay);
        child.killNow();

        // the model of every change reported done, and the one in flight
        juce::String inFlight;
        juce::int64 inFlightNumber = 0;

        for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (child.text.data(), (int) child.text.size())))
        {
            const auto word = line.upToFirstOccurrenceOf (" ", false, false);
            const auto number = line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();

            if (word == "begin")
            {
                inFlight = line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false);
                inFlightNumber = number;
            }
            else if (word == "done" && number == inFlightNumber)
            {
                storechanges::apply (model, number, inFlight);
                inFlight.clear();
                ++changesDone;
            }
            else if (word == "refused")
            {
                inFlight.clear();
            }

            next = std::max (next, number + 1);
        }

        const auto context = "round " + juce::String (round) + ", child seed " + juce::String (childSeed)
                             + ", killed after " + juce::String ((int) delay.count()) + " us, in flight: " + inFlight;

        // the database itself
        ASSERT_EQ (query (database, "PRAGMA integrity_check"), "ok") << context;
        ASSERT_EQ (query (database, "PRAGMA foreign_key_check"), "") << context;
        ASSERT_EQ (query (database, "SELECT b.bankid FROM banks b LEFT JOIN presets p ON p.bankid = b.bankid "
                                    "GROUP BY b.bankid HAVING count(p.presetid) <> 128 OR count(DISTINCT p.presetindex) <> 128 "
                                    "OR min(p.presetindex) <> 0 OR max(p.presetindex) <> 127"), "") << context;
        ASSERT_EQ (query (database, "SELECT count(*) FROM presets WHERE bankid NOT IN (SELECT bankid FROM banks)"), "0") << context;

        // the store opens and holds the changes done, or those and the one in flight
        kelvjuce::PresetManager store (storechanges::productName);
        ASSERT_TRUE (store.open (database)) << context;
        const auto found = storechanges::read (store);

        if (found == model)
            continue;

        ASSERT_TRUE (inFlight.isNotEmpty()) << context << ": " << describeDifference (model, found);
        auto withInFlight = model;
        storechanges::apply (withInFlight, inFlightNumber, inFlight);
        ASSERT_TRUE (found == withInFlight) << context << ": " << describeDifference (withInFlight, found);
        model = withInFlight;
        ++inFlightKept;
    }

    std::printf ("%d rounds, %d changes reported done, %d changes in flight found made\n", rounds, changesDone, inFlightKept);
}

TEST_F (StoreCrashTest, KillDuringFirstStartSeedingLeavesNoPartialStore)
{
    const auto seed = crashSeed();
    std::printf ("seeding crash seed %u (SORVANE_CRASH_SEED replays)\n", seed);
    std::mt19937 random (seed);

    // a factory database large enough that copying it takes a while
    const auto common = folder.getChildFile ("common");
    ASSERT_TRUE (common.createDirectory());
    const auto factory = common.getChildFile ("factory-presets.db");
    {
        kelvjuce::PresetManager store (storechanges::productName);
        ASSERT_TRUE (store.open (factory));

        for (int b = 0; b < 3; ++b)
        {
            ASSERT_TRUE (store.insertBank (b, "Factory " + juce::String (b)));

            for (int s = 0; s < 128; s += 2)
            {
                auto content = storechanges::contentFor (b * 1000 + s);
                content.setSize (40000 + (size_t) s * 100, true);
                ASSERT_TRUE (store.storePreset (b, s, "Factory preset " + juce::String (s), 0, &content));
            }
        }
    }
    std::printf ("factory file: %lld bytes\n", (long long) factory.getSize());

    const testsupport::ProductFolderLayout folders (folder, common);
    ASSERT_TRUE (folders.create());
    const auto presets = folders.config.getChildFile ("Kelvane/SORVANE 2/presets.db");
    const auto env = folders.variables();

    // how long a whole first start takes here, to spread the kills over it
    int startMicroseconds = 0;
    {
        const auto t0 = std::chrono::steady_clock::now();
        Child child ({ SORVANE_STORE_CRASH_CHILD, "start" }, env);
        ASSERT_EQ (child.wait(), 0) << child.text;
        startMicroseconds = (int) std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - t0).count();
        ASSERT_TRUE (presets.existsAsFile());
        EXPECT_EQ (presets.getSize(), factory.getSize());
    }

    int killedBeforeCopy = 0, killedAfterCopy = 0;

    for (int round = 0; round < 20; ++round)
    {
        folders.home.deleteRecursively();
        const int delay = std::uniform_int_distribution<int> (0, startMicroseconds) (random);
        {
            Child child ({ SORVANE_STORE_CRASH_CHILD, "start" }, env);
            child.readFor (std::chrono::microseconds (delay));
            child.killNow();
        }

        const auto context = "round " + juce::String (round) + ", killed after " + juce::String (delay) + " us";

        if (presets.exists())
        {
            ++killedAfterCopy;
            ASSERT_TRUE (presets.existsAsFile()) << context;
            ASSERT_EQ (presets.getSize(), factory.getSize()) << context;
            ASSERT_EQ (query (presets, "PRAGMA integrity_check"), "ok") << context;
        }
        else
        {
            ++killedBeforeCopy;
        }

        // the next start opens it (seeding it now when it is missing)
        Child next ({ SORVANE_STORE_CRASH_CHILD, "start" }, env);
        ASSERT_EQ (next.wait(), 0) << context << ": " << next.text;
        EXPECT_TRUE (juce::String (next.text).contains ("3 banks")) << context << ": " << next.text;
    }

    std::printf ("killed before the copy was in place: %d, after: %d\n", killedBeforeCopy, killedAfterCopy);
}

} // namespace
