#pragma once

#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "core/UserPrompts.h"
#include "tests/support/MessageDelivery.h"
#include "tests/support/ProductFolders.h"
#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <vector>

namespace sharedrestest
{

using ScopedEnvironmentVariable = testsupport::ScopedEnvironmentVariable;

/**
    Every folder the product reads in a temporary folder of the test's own (HOME with its
    configuration folder, the runtime folder, the common data folder), for SharedRes, with
    every question and notice recorded and answered by `answer`. The instance is deleted at the end of each test.
*/
class SharedResFixture : public ::testing::Test
{
protected:
    SharedResFixture()
        : root (testsupport::createUniqueTempFolder ("SorvaneSharedResTest")),
          folders (root),
          home (folders.getLayout().home),
          common (folders.getLayout().common)
    {
        EXPECT_TRUE (folders.wereCreated());

        // an instance left by code that ran outside a fixture belongs to another home
        SharedRes::deleteInstance();
    }

    ~SharedResFixture() override
    {
        SharedRes::deleteInstance();
        deliverMessages();
        root.deleteRecursively();
    }

    /** Where the user data folder must be: under ~/.config on Linux. */
    juce::File expectedUserFolder() const
    {
        return home.getChildFile (".config").getChildFile (makerName).getChildFile (productName);
    }

    juce::File factoryFile() const      { return common.getChildFile ("factory-presets.db"); }

    /** Creates the instance; fails the test when there is none. */
    SharedRes& start()
    {
        auto* shared = SharedRes::getInstance();

        if (shared == nullptr)
            throw std::runtime_error ("no SharedRes");

        return *shared;
    }

    /** Deletes the instance and creates it again: the next program start. */
    SharedRes& restart()
    {
        SharedRes::deleteInstance();
        deliverMessages();
        return start();
    }

    /** Delivers every message posted so far (and those they post); a test that waits on a
        timer gives the time to run the message loop for first. */
    static void deliverMessages (int milliseconds = 0)
    {
        if (milliseconds > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);

        testsupport::deliverPostedMessages();
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File root;
    const testsupport::ScopedProductFolders folders;
    const juce::File home, common;

    std::vector<UserPrompts::Prompt> prompts;
    bool answer = true;
    UserPrompts::ScopedHandler answerer { [this] (const UserPrompts::Prompt& prompt)
    {
        prompts.push_back (prompt);
        return answer;
    } };
};

} // namespace sharedrestest
