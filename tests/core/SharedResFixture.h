#pragma once

#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "core/UserPrompts.h"
#include "tests/support/MessageDelivery.h"
#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace sharedrestest
{

/** Sets an environment variable (or removes it) for the fixture's lifetime. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* variableName, const std::optional<juce::String>& value)
        : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = juce::String::fromUTF8 (old);

        set (value);
    }

    ~ScopedEnvironmentVariable()    { set (previous); }

private:
    void set (const std::optional<juce::String>& value)
    {
        if (value.has_value())
            setenv (name, value->toRawUTF8(), 1);
        else
            unsetenv (name);
    }

    const char* name;
    std::optional<juce::String> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

/**
    A temporary HOME and common data folder for SharedRes, with every question and notice
    recorded and answered by `answer`. The instance is deleted at the end of each test.
*/
class SharedResFixture : public ::testing::Test
{
protected:
    SharedResFixture()
        : root (testsupport::createUniqueTempFolder ("SorvaneSharedResTest")),
          home (root.getChildFile ("home")),
          common (root.getChildFile ("common")),
          homeVariable ("HOME", home.getFullPathName()),
          configVariable ("XDG_CONFIG_HOME", std::nullopt),
          commonVariable ("SORVANE_COMMON_DATA_DIR", common.getFullPathName())
    {
        home.createDirectory();
        common.createDirectory();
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

    static void deliverMessages (int milliseconds = 10)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
        testsupport::deliverPostedMessages();
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File root, home, common;
    ScopedEnvironmentVariable homeVariable, configVariable, commonVariable;

    std::vector<UserPrompts::Prompt> prompts;
    bool answer = true;
    UserPrompts::ScopedHandler answerer { [this] (const UserPrompts::Prompt& prompt)
    {
        prompts.push_back (prompt);
        return answer;
    } };
};

} // namespace sharedrestest
