/*
 * Runs the real editor on a real processor and checks its sizes, child bounds, About panel,
 * painted pixels and creation through the processor's factory. A test opens an editor through the
 * fixture, finds buttons by their path in the core editor, clicks them and lets messages be
 * delivered before it reads the result. The drawer state is kept in the shared preferences, so a
 * click in one editor decides the height of the next one opened. Because the editor is built on
 * the processor, the processor is made first and destroyed last.
 */
#include "ui/EditorComponent.h"

#include "core/PreferencesManager.h"
#include "core/ProAudioProcessorImpl.h"
#include "tests/core/SharedResFixture.h"

namespace
{

class EditorComponentTest : public sharedrestest::SharedResFixture
{
protected:
    EditorComponentTest()
    {
        processor = std::make_unique<ProAudioProcessorImpl>();
    }

    ~EditorComponentTest() override
    {
        // The editor was constructed from the processor and its core, so it has to go while both
        // still exist.
        editor = nullptr;
        processor = nullptr;
    }

    EditorComponent& openEditor()
    {
        // The old editor is destroyed before the new one is constructed; the assignment below
        // alone would have both alive for a moment. A reference returned by an earlier call
        // dangles from here on.
        editor = nullptr;
        editor = std::make_unique<EditorComponent> (*processor, processor->getCore());
        return *editor;
    }

    PreferencesManager& preferences()               { return *SharedRes::getInstance()->getPreferences(); }

    juce::Button& button (const juce::String& path)
    {
        // Needs openEditor() first, since the editor pointer is null until then.
        auto* found = editor->getCoreEditor()->getButton (path);

        // Throwing lets the method return a reference; googletest reports the exception as a
        // failure of the running test.
        if (found == nullptr)
            throw std::runtime_error ("no button " + path.toStdString());

        return *found;
    }

    void click (juce::Button& target)
    {
        // JUCE posts a triggered click as a message, so the button's handler has not run yet when
        // this returns; delivering messages makes the effect visible to the caller.
        target.triggerClick();
        deliverMessages (30);
    }

    std::unique_ptr<ProAudioProcessorImpl> processor;
    std::unique_ptr<EditorComponent> editor;
};

juce::Rectangle<int> boundsOf (const juce::Component* component)
{
    // A missing child gives an empty rectangle, so the comparison fails with a readable message
    // instead of a crash.
    return component != nullptr ? component->getBounds() : juce::Rectangle<int>();
}

TEST_F (EditorComponentTest, DrawerButtonSwitchesTheHeightAndThePreference)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 890, 742));      // the preference's default: open
    EXPECT_TRUE (button ("drawerButton").getToggleState());

    click (button ("drawerButton"));
    EXPECT_EQ (e.getHeight(), 509);
    EXPECT_EQ (e.getWidth(), 890);
    EXPECT_FALSE (preferences().getDrawerOpenAtStartup());

    // The next editor starts closed.
    auto& next = openEditor();
    // From here only the new editor may be used, as opening it destroyed the one behind e.
    EXPECT_EQ (next.getHeight(), 509);
    EXPECT_FALSE (button ("drawerButton").getToggleState());

    click (button ("drawerButton"));
    EXPECT_EQ (next.getHeight(), 742);
    EXPECT_TRUE (preferences().getDrawerOpenAtStartup());
}

TEST_F (EditorComponentTest, ChildrenFollowTheHeight)
{
    auto& e = openEditor();

    for (const bool open : { true, false })
    {
        e.setDrawerOpen (open);
        const auto h = open ? 742 : 509;

        EXPECT_EQ (boundsOf (e.getPresetIndicator()), juce::Rectangle<int> (12, 4, 198, 24));
        EXPECT_EQ (e.getChildComponent (0)->getName(), "presetManagerComponent");
        EXPECT_EQ (boundsOf (e.getChildComponent (0)), juce::Rectangle<int> (0, 35, 223, h - 35));
        // The core editor starts at x 223 and is 667 wide, which ends at the full 890. It keeps
        // the whole height although it starts at y 5, so its lowest 5 rows fall outside the
        // window.
        EXPECT_EQ (boundsOf (e.getCoreEditor()), juce::Rectangle<int> (223, 5, 667, h));
        EXPECT_EQ (boundsOf (e.getAboutComponent()), juce::Rectangle<int> (0, 0, 890, h));
        EXPECT_EQ (e.getCoreEditor()->getName(), "coreEditor");
    }
}

TEST_F (EditorComponentTest, AboutPanelOpensAndHidesOverItsButton)
{
    auto& e = openEditor();
    EXPECT_FALSE (e.isAboutShown());

    for (const bool open : { true, false })
    {
        e.setDrawerOpen (open);
        auto& about = button ("bottomPanel/showAboutButton");

        click (about);
        ASSERT_TRUE (e.isAboutShown());

        // "Hide" covers "About" exactly, on the screen as in the panel.
        auto* hide = e.getHideAboutButton();
        ASSERT_NE (hide, nullptr);
        EXPECT_EQ (hide->getParentComponent(), e.getAboutComponent());
        // The two buttons have different parents, so their areas are both converted to the
        // editor's coordinates before they are compared.
        EXPECT_EQ (e.getLocalArea (hide, hide->getLocalBounds()), e.getLocalArea (&about, about.getLocalBounds()));
        EXPECT_EQ (hide->getButtonText(), "Hide");

        click (*hide);
        EXPECT_FALSE (e.isAboutShown());
    }
}

TEST_F (EditorComponentTest, PaintFollowsTheHeight)
{
    auto& e = openEditor();
    const juce::Colour background (0xff1f1f1f), bevelFace (0xff161616), frameGrey (0xff4c4c4c);

    struct Case { bool open; int bankEndY, presetStartY; };

    // Closed, the bank panel ends at 203 and the preset panel starts at 252, so the gap is probed
    // at y 227. Open, the values are 300 and 349, probed at 324.
    for (const auto& c : { Case { false, 51 + 152, 252 }, Case { true, 51 + 249, 349 } })
    {
        e.setDrawerOpen (c.open);
        const auto h = e.getHeight();
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);

        // Alpha is forced to opaque so that only the colour decides the comparison.
        auto pixel = [&image] (int x, int y) { return image.getPixelAt (x, y).withAlpha (1.0f); };

        EXPECT_EQ (pixel (3, 300), background);
        EXPECT_EQ (pixel (100, 60), bevelFace) << "bank panel";
        EXPECT_EQ (pixel (100, c.bankEndY - 5), bevelFace) << "bank panel end";
        EXPECT_EQ (pixel (100, (c.bankEndY + c.presetStartY) / 2), background) << "between the panels";
        EXPECT_EQ (pixel (100, c.presetStartY + 5), bevelFace) << "preset panel";
        EXPECT_EQ (pixel (0, 100), frameGrey);
        // Column 222 is the last one before the core editor, which starts at x 223.
        EXPECT_EQ (pixel (222, 100), juce::Colours::black);
        EXPECT_EQ (pixel (890 - 7, 100), frameGrey);
        // Left of the reverb panel's hardware picture, which reaches into the bottom strip.
        EXPECT_EQ (pixel (240, h - 1), juce::Colours::black);
        EXPECT_EQ (pixel (240, h - 20), background);

        // The wood image matching the height, at (223, 5), seen left of the reverb panel's hardware picture.
        const auto* wood = SharedRes::getInstance()->getImage (c.open ? "images/bg-wood-big" : "images/bg-wood-small");
        ASSERT_NE (wood, nullptr);
        // The window position less the image's origin: (233, 100) in the snapshot is (10, 95) in
        // the wood image.
        EXPECT_EQ (pixel (233, 100), wood->getPixelAt (233 - 223, 100 - 5).withAlpha (1.0f));
    }
}

TEST_F (EditorComponentTest, ProcessorBuildsTheEditorThroughTheInstalledFactory)
{
    // The factory is static, shared by all processors; with none installed the processor reports
    // no editor and creates none.
    ProAudioProcessorImpl::setEditorFactory (nullptr);
    EXPECT_FALSE (processor->hasEditor());
    EXPECT_EQ (processor->createEditor(), nullptr);

    ProAudioProcessorImpl::setEditorFactory (&EditorComponent::createForProcessor);
    EXPECT_TRUE (processor->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> built (processor->createEditor());
    EXPECT_NE (dynamic_cast<EditorComponent*> (built.get()), nullptr);
    built = nullptr;
    // Reset because the static setting would otherwise outlast this test and reach those run after
    // it in the same process.
    ProAudioProcessorImpl::setEditorFactory (nullptr);
}

} // namespace
