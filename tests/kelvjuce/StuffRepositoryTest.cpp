/*
 * Checks who owns what in a repository of named look-and-feels, drawables, images, XML elements
 * and typefaces, and when each is deleted. Objects that write their name to a shared log as they
 * die make deletions visible, so a test can tell a refused object from a kept one and read the
 * order of teardown. A taken name refuses a second entry, except for typefaces, where the newer
 * one takes the place of the older.
 */
#include "kelvjuce/gui/StuffRepository.h"

#include <gtest/gtest.h>

namespace
{

using kelvjuce::StuffRepository;

/** Records its own destruction into a shared log. */
template <typename Base>
struct Logged : Base
{
    // Base is default-constructed, so the template fits classes that need no constructor
    // arguments.
    Logged (std::vector<juce::String>& logToUse, juce::String nameToUse)
        : log (logToUse), name (std::move (nameToUse)) {}

    // The override compiles only if Base has a virtual destructor, which is also what brings a
    // delete through a base pointer here. This body runs before Base is torn down.
    ~Logged() override { log.push_back (name); }

    // Held by reference, so the vector must outlive each logged object.
    std::vector<juce::String>& log;
    juce::String name;
};

using LoggedLookAndFeel = Logged<juce::LookAndFeel_V4>;
using LoggedDrawable = Logged<juce::DrawableRectangle>;
using LoggedTypeface = Logged<juce::CustomTypeface>;

class StuffRepositoryTest : public ::testing::Test
{
protected:
    // Keeps JUCE's message manager alive for the whole test. As the first member it is destroyed
    // last, after the log.
    juce::ScopedJuceInitialiser_GUI gui;
    // The repositories are locals of the test bodies, so they die before this fixture member and
    // can still write to it.
    std::vector<juce::String> log;
};

TEST_F (StuffRepositoryTest, LookAndFeelNamesAreCaseSensitiveAndFirstWins)
{
    StuffRepository repository;
    auto x = std::make_unique<LoggedLookAndFeel> (log, "x");
    auto* xPointer = x.get();
    auto y = std::make_unique<LoggedLookAndFeel> (log, "y");

    EXPECT_TRUE (repository.addLookAndFeel ("interface", std::move (x)));
    EXPECT_EQ (x, nullptr);
    // A refusal must leave y untouched, since it is moved again below under another spelling.
    // Taking the pointer by value would destroy the object on this call.
    EXPECT_FALSE (repository.addLookAndFeel ("interface", std::move (y)));
    ASSERT_NE (y, nullptr);     // still the caller's
    EXPECT_EQ (repository.getLookAndFeel ("interface"), xPointer);

    EXPECT_TRUE (repository.addLookAndFeel ("Interface", std::move (y)));
    EXPECT_NE (repository.getLookAndFeel ("Interface"), xPointer);
    // Two other spellings are stored by now, so a lookup that ignored case would find one of them.
    EXPECT_EQ (repository.getLookAndFeel ("INTERFACE"), nullptr);
    EXPECT_TRUE (log.empty());
}

TEST_F (StuffRepositoryTest, EachKindHasItsOwnNameSpaceAndLookupsAddNothing)
{
    StuffRepository repository;
    EXPECT_TRUE (repository.addImage ("catalog", juce::Image (juce::Image::ARGB, 4, 3, true)));
    EXPECT_TRUE (repository.addXml ("catalog", std::make_unique<juce::XmlElement> ("catalog")));

    ASSERT_NE (repository.getImage ("catalog"), nullptr);
    EXPECT_EQ (repository.getImage ("catalog")->getWidth(), 4);
    ASSERT_NE (repository.getXml ("catalog"), nullptr);
    EXPECT_TRUE (repository.getXml ("catalog")->hasTagName ("catalog"));
    EXPECT_FALSE (repository.hasDrawable ("catalog"));
    EXPECT_EQ (repository.getDrawable ("catalog"), nullptr);

    EXPECT_EQ (repository.getImage ("images/none"), nullptr);
    // Asked after the failed get on purpose: a lookup that inserted an empty entry, as a map's
    // operator[] does, would make this true.
    EXPECT_FALSE (repository.hasImage ("images/none"));
    EXPECT_EQ (repository.getXml ("Catalog"), nullptr);
    EXPECT_FALSE (repository.hasXml ("Catalog"));
    EXPECT_EQ (repository.getTypeface ("fonts/none"), nullptr);
}

TEST_F (StuffRepositoryTest, TakenNamesKeepTheFirstEntry)
{
    StuffRepository repository;
    auto first = std::make_unique<LoggedDrawable> (log, "first");
    auto* firstPointer = first.get();

    EXPECT_TRUE (repository.addDrawable ("knob", std::move (first)));
    // The refused drawable stays with the temporary pointer, which deletes it at the end of this
    // statement. That is why the log holds "second" right away.
    EXPECT_FALSE (repository.addDrawable ("knob", std::make_unique<LoggedDrawable> (log, "second")));
    EXPECT_EQ (log, std::vector<juce::String> { "second" });
    EXPECT_EQ (repository.getDrawable ("knob"), firstPointer);

    EXPECT_TRUE (repository.addImage ("strip", juce::Image (juce::Image::RGB, 2, 2, true)));
    EXPECT_FALSE (repository.addImage ("strip", juce::Image (juce::Image::RGB, 9, 9, true)));
    EXPECT_EQ (repository.getImage ("strip")->getWidth(), 2);

    auto* element = new juce::XmlElement ("a");
    EXPECT_TRUE (repository.addXml ("x", std::unique_ptr<juce::XmlElement> (element)));
    EXPECT_FALSE (repository.addXml ("x", std::make_unique<juce::XmlElement> ("b")));
    EXPECT_EQ (repository.getXml ("x"), element);
}

TEST_F (StuffRepositoryTest, ReplacedTypefaceLivesWhileAFontHoldsIt)
{
    StuffRepository repository;
    juce::Typeface::Ptr first = new LoggedTypeface (log, "first");
    juce::Typeface::Ptr second = new LoggedTypeface (log, "second");
    auto* firstPointer = first.get();

    repository.addTypeface ("fonts/Myriad", first);
    repository.addTypeface ("fonts/Myriad", first);       // the same pointer again changes nothing
    // The two references are the local first and the repository's own. The raw pointer adds none.
    EXPECT_EQ (firstPointer->getReferenceCount(), 2);

    {
        const juce::Font font (first);
        first = nullptr;

        // The repository lets go of the first typeface here. The local was cleared above, so the
        // font's reference is the last one.
        repository.addTypeface ("fonts/Myriad", second);
        EXPECT_EQ (repository.getTypeface ("fonts/Myriad"), second);
        EXPECT_TRUE (log.empty());  // the font still holds it
    }

    // The font died with the scope and took the first typeface along. The second is still held, so
    // it is not in the log.
    EXPECT_EQ (log, std::vector<juce::String> { "first" });
}

TEST_F (StuffRepositoryTest, DestructionDeletesLookAndFeelsLast)
{
    {
        // The look-and-feels go in first and in reverse name order, so neither the order of adding
        // nor its reverse could give the expected log.
        StuffRepository repository;
        EXPECT_TRUE (repository.addLookAndFeel ("b-look", std::make_unique<LoggedLookAndFeel> (log, "look b")));
        EXPECT_TRUE (repository.addLookAndFeel ("a-look", std::make_unique<LoggedLookAndFeel> (log, "look a")));
        EXPECT_TRUE (repository.addDrawable ("d", std::make_unique<LoggedDrawable> (log, "drawable")));
        repository.addTypeface ("t", new LoggedTypeface (log, "typeface"));
        EXPECT_TRUE (repository.addImage ("i", juce::Image (juce::Image::ARGB, 1, 1, true)));
        EXPECT_TRUE (log.empty());
    }

    // "look a" comes before "look b" although it was added later: the look-and-feels go in the
    // order of their names. The image logs nothing.
    EXPECT_EQ (log, (std::vector<juce::String> { "drawable", "typeface", "look a", "look b" }));
}

} // namespace
