// The desktop's opener started for a file and watched to its end: a failure status or
// signal is told with the file, a missing opener is told at once, success tells nothing,
// and every opener that ends is reaped while the message loop runs on.

#include "ui/DocumentOpener.h"

#include "tests/support/ProductFolders.h"
#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <vector>

namespace
{
    /** A stand-in opener with the given shell body, alone on PATH. */
    class DocumentOpenerTest : public testing::Test
    {
    protected:
        DocumentOpenerTest()
            : bin (folder.getChildFile ("bin")),
              pathVariable ("PATH", bin.getFullPathName())
        {
            bin.createDirectory();
        }

        /** Installs an opener that notes its process id, then runs the body. */
        void installOpener (const juce::String& body)
        {
            const auto opener = bin.getChildFile ("xdg-open");
            ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\necho $$ >> '" + pids.getFullPathName() + "'\n" + body + "\n",
                                                 false, false, "\n"));
            ASSERT_TRUE (opener.setExecutePermission (true));
        }

        /** Runs the message loop until no opener is running (bounded: a loop that never
            sees the end fails the test instead of hanging it). */
        void runUntilAllEnded (const DocumentOpener& opener)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;

            while (opener.getNumRunning() > 0 && juce::Time::getMillisecondCounter() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            EXPECT_EQ (opener.getNumRunning(), 0);
        }

        /** True when no process of the ids the openers noted is left, not even unreaped. */
        bool noOpenerProcessLeft() const
        {
            juce::StringArray ids;
            ids.addLines (pids.loadFileAsString());
            ids.removeEmptyStrings();

            for (const auto& id : ids)
                if (kill ((pid_t) id.getIntValue(), 0) == 0 || errno != ESRCH)
                    return false;

            return ! ids.isEmpty();
        }

        // (the event loop that watches the openers comes with the message manager)
        juce::ScopedJuceInitialiser_GUI gui;
        testsupport::TemporaryFolder folder { "sorvane-opener" };
        const juce::File bin, pids { folder.getChildFile ("pids") };
        testsupport::ScopedEnvironmentVariable pathVariable;
        std::vector<DocumentOpener::Failure> failures;
    };
}

TEST_F (DocumentOpenerTest, EachEndIsToldByItsStatusAndNoOpenerIsLeftUnreaped)
{
    using Cause = DocumentOpener::Failure::Cause;
    struct Row { const char* body; bool fails; Cause cause; int code; const char* said; };
    const Row table[] = {
        { "exit 0", false, Cause::exitStatus, 0, "" },
        { "exit 3", true, Cause::exitStatus, 3, "xdg-open ended with status 3" },
        { "exit 4", true, Cause::exitStatus, 4, "xdg-open ended with status 4" },
        { "kill -TERM $$", true, Cause::signal, SIGTERM, "xdg-open was ended by signal 15" },
    };
    const auto file = folder.getChildFile ("a manual.pdf");

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.body);
        installOpener (row.body);
        failures.clear();
        DocumentOpener opener ([this] (const DocumentOpener::Failure& f) { failures.push_back (f); });
        opener.open (file);
        opener.open (file);
        EXPECT_EQ (opener.getNumRunning(), 2);
        runUntilAllEnded (opener);

        ASSERT_EQ (failures.size(), row.fails ? 2u : 0u);

        for (const auto& failure : failures)
        {
            EXPECT_EQ (failure.file, file);
            EXPECT_EQ (failure.cause, row.cause);
            EXPECT_EQ (failure.code, row.code);
            EXPECT_EQ (failure.describe(), row.said);
        }

        // reaped: neither opener is left, ended or not
        EXPECT_TRUE (noOpenerProcessLeft());
        pids.deleteFile();
    }
}

TEST_F (DocumentOpenerTest, AMissingOpenerIsToldAtOnce)
{
    DocumentOpener opener ([this] (const DocumentOpener::Failure& f) { failures.push_back (f); });
    const auto file = folder.getChildFile ("manual.pdf");
    opener.open (file);

    ASSERT_EQ (failures.size(), 1u);
    EXPECT_EQ (failures[0].file, file);
    EXPECT_EQ (failures[0].cause, DocumentOpener::Failure::Cause::notStarted);
    EXPECT_EQ (failures[0].describe(), "xdg-open could not be started");
    EXPECT_EQ (opener.getNumRunning(), 0);
}
