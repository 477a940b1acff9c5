// The watch of the folders where audio devices show, on folders of the test's own: a
// device's entry made, written, renamed or removed there is told on the message thread, and a
// folder that comes later (ALSA's /dev/snd with the first card) is watched from then on.
#include "app/AudioDeviceFolderWatch.h"

#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

namespace
{

struct FolderWatchFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    testsupport::TemporaryFolder folder { "sorvane-folder-watch" };
    int changes = 0;

    /** Runs the message loop until a change more than `seen` was told; false after 5 s. */
    bool changeTold (int seen)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;

        while (changes <= seen && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        return changes > seen;
    }
};

TEST_F (FolderWatchFixture, EntriesOfADeviceMadeWrittenRenamedOrRemovedAreTold)
{
    // As JACK's server folder: only names with the prefix count.
    AudioDeviceFolderWatch watch ({ { folder.getFolder().getFullPathName(), "jack_" } }, [this] { ++changes; });
    ASSERT_TRUE (watch.isWatching());

    const struct { const char* step; std::function<bool()> act; } steps[] = {
        { "made",    [&] { return folder.getChildFile ("jack_test_0_0").create().wasOk(); } },
        { "written and closed", [&]
        {
            juce::FileOutputStream out (folder.getChildFile ("jack_test_0_0"));
            return out.openedOk() && out.writeText ("let go", false, false, nullptr);
        } },
        { "renamed", [&] { return folder.getChildFile ("jack_test_0_0").moveFileTo (folder.getChildFile ("jack_other_0_0")); } },
        { "removed", [&] { return folder.getChildFile ("jack_other_0_0").deleteFile(); } },
    };

    for (const auto& step : steps)
    {
        const auto seen = changes;
        ASSERT_TRUE (step.act()) << step.step;
        EXPECT_TRUE (changeTold (seen)) << "an entry " << step.step;
    }
}

TEST_F (FolderWatchFixture, AFolderThatComesLaterIsWatchedOnceItsParentShowsIt)
{
    const auto cards = folder.getChildFile ("snd");
    AudioDeviceFolderWatch watch ({ { cards.getFullPathName(), {} }, { folder.getFolder().getFullPathName(), "snd" } },
                                  [this] { ++changes; });

    ASSERT_TRUE (cards.createDirectory().wasOk());
    ASSERT_TRUE (changeTold (0)) << "the folder's coming";

    const auto seen = changes;
    ASSERT_TRUE (cards.getChildFile ("pcmC0D0p").create().wasOk());
    EXPECT_TRUE (changeTold (seen)) << "a card's node in the folder that came";
}

TEST_F (FolderWatchFixture, NothingToWatchIsSaid)
{
    AudioDeviceFolderWatch watch ({ { folder.getChildFile ("missing").getFullPathName(), {} } }, [this] { ++changes; });
    EXPECT_FALSE (watch.isWatching());
}

} // namespace
