/*
 * Exercises a component container that files juce components under slash-separated paths, hands
 * them back by path and type, and deletes or releases them when cleared or destroyed. The fixture
 * gives each test the same small tree, a panel with a button inside it, and keeps raw pointers to
 * compare lookups against. Registration shows from outside as a property on the component, so
 * tests read it next to the lookup results. Deletion is followed through a log that the test
 * components write to as they die.
 */
#include "kelvjuce/gui/ComponentContainer.h"

#include <gtest/gtest.h>

namespace
{

using kelvjuce::ComponentContainer;

/** A component that records its own deletion, with its path at that moment. */
struct LoggedComponent : juce::Component
{
    LoggedComponent (const juce::String& name, std::vector<juce::String>& logToUse)
        : juce::Component (name), log (logToUse) {}

    ~LoggedComponent() override
    {
        // The juce::Component base is still whole while this body runs, so name and properties can
        // be read. The suffix appears if the path property is still set, which lets a test
        // expecting bare names also prove that it was removed first.
        log.push_back (getName() + (getProperties().contains ("kj_componentPath") ? " (registered)" : ""));
    }

    std::vector<juce::String>& log;
};

struct LoggedLabel : juce::Label
{
    LoggedLabel (const juce::String& name, std::vector<juce::String>& logToUse)
        : juce::Label (name), log (logToUse) {}

    // Logs the name alone, so for labels the log shows the order of deletion and nothing about the
    // path property.
    ~LoggedLabel() override     { log.push_back (getName()); }

    std::vector<juce::String>& log;
};

juce::String pathOf (const juce::Component& component)
{
    // Gives an empty string when the property is absent, so tests for absence ask contains()
    // instead.
    return component.getProperties() ["kj_componentPath"].toString();
}

class ComponentContainerTest : public ::testing::Test
{
protected:
    ComponentContainerTest()
    {
        container = std::make_unique<ComponentContainer> ("panel");
        bottomPanel = new LoggedComponent ("bottomPanel", log);
        undoButton = new juce::TextButton ("undoButton");
        // The panel has to go in before the button, because the third argument below names a
        // parent that must already be registered.
        container->addComponent (bottomPanel, true);
        container->addComponent (undoButton, true, "bottomPanel");
    }

    juce::ScopedJuceInitialiser_GUI gui;
    // Must be declared before container: members are destroyed in reverse order, and the
    // components deleted with the container still write here. For the same reason gui comes first
    // and outlives them both.
    std::vector<juce::String> log;
    std::unique_ptr<ComponentContainer> container;
    juce::Component* bottomPanel = nullptr;
    juce::TextButton* undoButton = nullptr;
};

TEST_F (ComponentContainerTest, NestedComponentsAreFoundByPathAndCarryTheirPath)
{
    EXPECT_EQ (container->getComponent ("bottomPanel"), bottomPanel);
    EXPECT_EQ (container->getComponent ("bottomPanel/undoButton"), undoButton);
    EXPECT_EQ (undoButton->getParentComponent(), bottomPanel);
    EXPECT_EQ (bottomPanel->getParentComponent(), container.get());
    EXPECT_TRUE (undoButton->isVisible());

    EXPECT_EQ (pathOf (*bottomPanel), "bottomPanel");
    EXPECT_EQ (pathOf (*undoButton), "bottomPanel/undoButton");
    // Paths are relative to the container, so it has none itself and its name "panel" appears in
    // no path.
    EXPECT_FALSE (container->getProperties().contains ("kj_componentPath"));
}

TEST_F (ComponentContainerTest, PathsThatNameNoRegisteredComponentFindNothing)
{
    // Matching is exact: empty segments, a different case and a shortened name all fail, and
    // "undoButton" alone fails because that button sits below bottomPanel.
    for (const char* path : { "", "/", "undoButton", "/bottomPanel", "bottomPanel/", "bottomPanel//undoButton",
                              "bottomPanel/undoButton/", "BottomPanel/undoButton", "bottomPanel/undo" })
        EXPECT_EQ (container->getComponent (path), nullptr) << path;
}

TEST_F (ComponentContainerTest, DuplicateNameIsAttachedButNotRegistered)
{
    // Held by a unique_ptr because a refused component stays the caller's to delete, even though
    // it becomes a child of bottomPanel.
    auto second = std::make_unique<juce::TextButton> ("undoButton");
    EXPECT_FALSE (container->addComponent (second.get(), false, "bottomPanel"));

    EXPECT_EQ (second->getParentComponent(), bottomPanel);
    EXPECT_FALSE (second->isVisible());
    EXPECT_FALSE (second->getProperties().contains ("kj_componentPath"));
    EXPECT_EQ (container->getComponent ("bottomPanel/undoButton"), undoButton);

    // The same name is free below another parent.
    auto* other = new juce::TextButton ("undoButton");
    EXPECT_TRUE (container->addComponent (other, true));
    EXPECT_EQ (container->getComponent ("undoButton"), other);

    // Deletes bottomPanel, and a dying juce::Component detaches its remaining children, hence the
    // null parent below.
    container.reset();                      // the refused one is still ours
    EXPECT_EQ (second->getParentComponent(), nullptr);
}

TEST_F (ComponentContainerTest, UnknownParentPathAttachesNothing)
{
    // Can live on the stack because the refusal leaves it with the test; a registered component
    // would be deleted by the container.
    juce::Label label ("label");
    EXPECT_FALSE (container->addComponent (&label, true, "noSuchPanel"));
    EXPECT_EQ (label.getParentComponent(), nullptr);
    EXPECT_EQ (container->getComponent ("noSuchPanel/label"), nullptr);
}

TEST_F (ComponentContainerTest, TypedLookupsTestTheType)
{
    auto* label = new juce::Label ("nameLabel");
    container->addComponent (label, true, "bottomPanel");

    EXPECT_EQ (container->getLabel ("bottomPanel/nameLabel"), label);
    EXPECT_EQ (container->getSlider ("bottomPanel/nameLabel"), nullptr);
    EXPECT_EQ (container->getButton ("bottomPanel/nameLabel"), nullptr);
    EXPECT_EQ (container->getComponent ("bottomPanel/nameLabel"), label);

    EXPECT_EQ (container->getButton ("bottomPanel/undoButton"), undoButton);
    EXPECT_EQ (container->getTextButton ("bottomPanel/undoButton"), undoButton);
    EXPECT_EQ (container->getComboBox ("bottomPanel/undoButton"), nullptr);
    EXPECT_EQ (container->getTextEditor ("bottomPanel/missing"), nullptr);

    auto* slider = new kelvjuce::ProSlider ("dryLevelSlider");
    auto* sprite = new kelvjuce::DrawableSprite ("hardwareSprite", 2);
    container->addComponent (slider, true);
    container->addComponent (sprite, true);
    EXPECT_EQ (container->getProSlider ("dryLevelSlider"), slider);
    // A lookup by base class also succeeds, as with getButton() on a TextButton above; a wrong
    // type gives null just as a missing path does.
    EXPECT_EQ (container->getSlider ("dryLevelSlider"), slider);
    EXPECT_EQ (container->getDrawableSprite ("dryLevelSlider"), nullptr);
    EXPECT_EQ (container->getDrawableSprite ("hardwareSprite"), sprite);
    EXPECT_EQ (container->getProSlider ("hardwareSprite"), nullptr);
    EXPECT_EQ (container->getProSlider ("bottomPanel/nameLabel"), nullptr);
}

TEST_F (ComponentContainerTest, ClearingWithoutDeletingDetachesAndUnregisters)
{
    container->clearComponents (false);

    EXPECT_TRUE (log.empty());
    EXPECT_EQ (container->getNumChildComponents(), 0);
    EXPECT_EQ (bottomPanel->getNumChildComponents(), 0);
    EXPECT_EQ (undoButton->getParentComponent(), nullptr);
    EXPECT_FALSE (bottomPanel->getProperties().contains ("kj_componentPath"));
    EXPECT_FALSE (undoButton->getProperties().contains ("kj_componentPath"));
    EXPECT_EQ (container->getComponent ("bottomPanel"), nullptr);
    EXPECT_EQ (container->getComponent ("bottomPanel/undoButton"), nullptr);

    // The tree is usable again.
    EXPECT_TRUE (container->addComponent (bottomPanel, true));
    EXPECT_EQ (container->getComponent ("bottomPanel"), bottomPanel);
    // Deletes bottomPanel, which was put back; undoButton was not, so the test still owns it and
    // deletes it itself.
    container->clearComponents (true);
    delete undoButton;
}

TEST_F (ComponentContainerTest, DestructionDeletesDeepestFirstAndSiblingsInDescendingOrder)
{
    // Removes the fixture's tree and then its log entry, so that "bottomPanel" does not turn up in
    // the expected list.
    container->clearComponents (true);
    log.clear();

    container->addComponent (new LoggedComponent ("a", log), true);
    // Added before "b" on purpose: undoing insertion order would delete b before c, while
    // descending name order deletes c first.
    container->addComponent (new LoggedComponent ("c", log), true);
    container->addComponent (new LoggedLabel ("b", log), true);
    container->addComponent (new LoggedComponent ("x", log), true, "a");
    container->addComponent (new LoggedComponent ("y", log), true, "a");
    container->addComponent (new LoggedComponent ("z", log), true, "a/y");
    container->addComponent (new LoggedComponent ("k", log), false, "c");

    container.reset();

    // Every component lost its path property before it was deleted.
    const std::vector<juce::String> expected { "k", "c", "b", "z", "y", "x", "a" };
    // The order is that of the full paths sorted backwards: c/k, c, b, a/y/z, a/y, a/x, a. A
    // child's path extends its parent's and so sorts after it, which is why the reverse walk meets
    // k before c and z before y.
    EXPECT_EQ (log, expected);
}

} // namespace
