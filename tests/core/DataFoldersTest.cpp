/*
 * Checks how DataFolders chooses the user's folder and the common data folder, inside a temporary
 * folder made anew for each test. The first test works through the environment variables HOME and
 * XDG_CONFIG_HOME. The second passes the candidates in as arguments and changes what exists on
 * disk between the calls, so its steps depend on their order.
 */
#include "SharedResFixture.h"

#include "core/DataFolders.h"
#include "tests/support/UniqueTempFolder.h"

namespace
{

using sharedrestest::ScopedEnvironmentVariable;

class DataFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = testsupport::createUniqueTempFolder ("data-folders-test");
        ASSERT_TRUE (root.isDirectory());
    }

    void TearDown() override    { root.deleteRecursively(); }

    juce::File root;
};

TEST_F (DataFoldersTest, UserConfigFolderFollowsXdgConfigHome)
{
    const auto home = root.getChildFile ("home");
    const auto xdg = root.getChildFile ("xdg");
    ScopedEnvironmentVariable homeVariable ("HOME", home.getFullPathName());

    struct Case { const char* what; std::optional<juce::String> value; juce::File expected; };
    // Only an absolute path is taken from the variable; unset, empty and relative values all fall
    // back to .config in the home folder.
    const Case cases[] = {
        { "unset",         std::nullopt,           home.getChildFile (".config") },
        { "empty",         juce::String(),         home.getChildFile (".config") },
        { "relative path", juce::String ("conf"),  home.getChildFile (".config") },
        { "absolute path", xdg.getFullPathName(),  xdg },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Lives for one pass of the loop, so each case sets the variable afresh.
        ScopedEnvironmentVariable config ("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ (DataFolders::getUserConfigFolder(), c.expected);
        EXPECT_EQ (DataFolders::getUserDataFolder(), c.expected.getChildFile ("Kelvane").getChildFile ("SORVANE 2"));
    }
}

TEST_F (DataFoldersTest, CommonDataFolderIsTheVariableThenBesideTheExecutableThenTheInstallFolder)
{
    // The installed layout: <prefix>/bin/sorvane2 and <prefix>/share/sorvane2.
    const auto prefix = root.getChildFile ("prefix");
    const auto executable = prefix.getChildFile ("bin/sorvane2");
    const auto besideExecutable = prefix.getChildFile ("share/sorvane2");
    const auto installed = root.getChildFile ("usr/share/sorvane2");
    const auto named = root.getChildFile ("named");

    // None of the folders exists yet, and the install folder is still returned: it is the last
    // resort and is not tested for existence.
    EXPECT_EQ (DataFolders::findCommonDataFolder ({}, executable, installed), installed);

    ASSERT_TRUE (besideExecutable.createDirectory());
    EXPECT_EQ (DataFolders::findCommonDataFolder ({}, executable, installed), besideExecutable);
    // The named folder was never created either, yet it wins over the existing one beside the
    // executable.
    EXPECT_EQ (DataFolders::findCommonDataFolder (named.getFullPathName(), executable, installed), named);
    EXPECT_EQ (DataFolders::findCommonDataFolder ({}, {}, installed), installed);

    // A file where the folder would be is no data folder.
    ASSERT_TRUE (besideExecutable.deleteRecursively() && besideExecutable.create());
    EXPECT_EQ (DataFolders::findCommonDataFolder ({}, executable, installed), installed);
}

} // namespace
