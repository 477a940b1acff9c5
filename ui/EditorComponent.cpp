/*
 * Builds the editor window, places and paints its parts, and reacts to its three buttons. The
 * constructor takes what the shared resources offer, with a fallback for each piece that may be
 * absent, creates the child panels and sets the size last, which makes resized() place them.
 * Clicks arrive in buttonClicked() and lead either to setDrawerOpen(), which changes the height,
 * or to showAbout(), which shows or hides the covering panel. The height is the only drawer state
 * that painting looks at.
 */
#include "ui/EditorComponent.h"

#include "core/PreferencesManager.h"
#include "core/ProAudioProcessorImpl.h"
#include "core/ProductConstants.h"
#include "core/SharedRes.h"
#include "ui/AboutPanel.h"
#include "ui/CoreEditor.h"
#include "ui/CoreEditorLayout.h"
#include "ui/ProductFonts.h"
#include "ui/WidgetNames.h"

namespace
{
    constexpr const char* interfaceLookAndFeel = "interface";
    constexpr const char* hideAboutButtonName = "hideAboutButton";

    // The constructor and resized() both look the button up by this path, so the one listened to
    // is also the one covered by "Hide".
    juce::String showAboutButtonPath()
    {
        return WidgetNames::pathBelow (CoreEditorLayout::bottomPanelName, WidgetNames::showAboutButton);
    }

    // The frame and shadow lines in paint() use literal 222, 223 and 224 that go with this width;
    // change them together.
    constexpr int leftColumnWidth = 223;

    const juce::Colour frameGrey (0xff4c4c4c);
    // Outermost shade first; drawBevelPanel() reads one entry for each of its four steps.
    const juce::Colour bevelShades[] = { juce::Colour (0xff313131), juce::Colour (0xff121212),
                                         juce::Colour (0xff151515), juce::Colour (0xff161616) };

    // May be null; the callers here test it before use.
    SharedRes* getShared()
    {
        return SharedRes::getInstance();
    }
}

//==============================================================================
EditorComponent::EditorComponent (ProAudioProcessorImpl& owner, Core& core)
    : juce::AudioProcessorEditor (owner)
{
    auto* shared = getShared();
    auto* interfaceLook = shared != nullptr ? shared->getLookAndFeel (interfaceLookAndFeel) : nullptr;

    // Every component without its own look-and-feel draws with the product's from now on;
    // without it JUCE's own stays in force.
    if (interfaceLook != nullptr)
    {
        // Remembered so that the destructor restores the old default only while this one is still
        // in force.
        defaultLookAndFeel = interfaceLook;
        // Has to be read before the next line replaces it.
        replacedDefaultLookAndFeel = &juce::LookAndFeel::getDefaultLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel (interfaceLook);
    }

    auto* store = shared != nullptr ? shared->getPresetManager() : nullptr;

    if (store == nullptr)
    {
        // Owned here and declared before the panel that is handed it, so it is destroyed after
        // that panel.
        closedStore = std::make_unique<kelvjuce::PresetManager> (productName);
        store = closedStore.get();
    }

    presetManagerComponent = std::make_unique<PresetManagerComponent> ("presetManagerComponent", *store, owner);
    presetManagerComponent->setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00000000));
    presetManagerComponent->setColour (juce::ListBox::outlineColourId, juce::Colour (0x00000000));
    presetManagerComponent->setListBoxOutlineThickness (1);
    presetManagerComponent->setRowFont (getProductFont (15.0f));
    addAndMakeVisible (presetManagerComponent.get());

    presetIndicatorComponent = std::make_unique<PresetIndicatorComponent> ("presetIndicatorComponent");
    presetIndicatorComponent->setColour (juce::Label::textColourId, ProductColours::accent);
    addAndMakeVisible (presetIndicatorComponent.get());

    // Gets a raw pointer to the indicator, so the indicator is created earlier and, by member
    // order, destroyed later.
    coreEditor = std::make_unique<CoreEditor> ("coreEditor", core, presetIndicatorComponent.get());
    addAndMakeVisible (coreEditor.get());

    aboutComponent = AboutPanel::create ("aboutComponent");
    // Added hidden, and last, so that it lies in front of its siblings once shown.
    addChildComponent (aboutComponent.get());

    hideAboutButton = std::make_unique<juce::TextButton> (hideAboutButtonName);
    hideAboutButton->setButtonText ("Hide");
    hideAboutButton->setTooltip ({});
    hideAboutButton->setLookAndFeel (interfaceLook);
    hideAboutButton->addListener (this);
    // As a child of the about panel, the button appears and disappears with it.
    aboutComponent->addAndMakeVisible (hideAboutButton.get());

    for (const auto& path : { showAboutButtonPath(), juce::String (WidgetNames::drawerButton) })
        if (auto* button = coreEditor->getButton (path))
            button->addListener (this);

    const auto* preferences = shared != nullptr ? shared->getPreferences() : nullptr;
    // The drawer opens when there are no preferences. This stays last: the size change calls
    // resized(), which dereferences every child created above.
    setDrawerOpen (preferences == nullptr || preferences->getDrawerOpenAtStartup());
}

EditorComponent::~EditorComponent()
{
    hideAboutButton->setLookAndFeel (nullptr);

    // The look-and-feel belongs to the shared resources, which may go before the window does:
    // the default it replaced (the application's dialog look) draws what comes after.
    if (defaultLookAndFeel != nullptr && &juce::LookAndFeel::getDefaultLookAndFeel() == defaultLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (replacedDefaultLookAndFeel.get());
}

juce::AudioProcessorEditor* EditorComponent::createForProcessor (ProAudioProcessorImpl& processor)
{
    return new EditorComponent (processor, processor.getCore());
}

//==============================================================================
void EditorComponent::setDrawerOpen (bool open)
{
    if (auto* shared = getShared())
        if (auto* preferences = shared->getPreferences())
            preferences->setDrawerOpenAtStartup (open);

    // The heights fall on either side of the 625 limit that paint() tests: 742 picks the big wood
    // image, 509 the small one.
    setSize (editorWidth, open ? drawerOpenHeight : drawerClosedHeight);
}

void EditorComponent::showAbout (bool show)
{
    // Rewound before it becomes visible, so the old scroll position does not show first.
    if (show)
        aboutComponent->resetScroll();

    aboutComponent->setVisible (show);
    aboutComponent->setAutoScroll (show);
}

bool EditorComponent::isAboutShown() const
{
    return aboutComponent->isVisible();
}

void EditorComponent::buttonClicked (juce::Button* button)
{
    const auto& name = button->getName();

    // The button's own toggle state is taken as the wanted drawer state, so it must already have
    // flipped when the click arrives.
    if (name == WidgetNames::drawerButton)
        setDrawerOpen (button->getToggleState());
    else if (name == WidgetNames::showAboutButton)
        showAbout (true);
    else if (name == hideAboutButtonName)
        showAbout (false);
}

//==============================================================================
void EditorComponent::resized()
{
    const auto h = getHeight();

    presetIndicatorComponent->setBounds (12, 4, 198, 24);
    presetManagerComponent->setBounds (0, 35, leftColumnWidth, h - 35);
    // 223 + 667 fills the 890 width. With the full height from y = 5, the lowest five pixels fall
    // outside the window and are clipped.
    coreEditor->setBounds (leftColumnWidth, 5, 667, h);
    // Both panels need their bounds before the button is placed, because getLocalPoint() converts
    // through their current positions.
    aboutComponent->setBounds (0, 0, editorWidth, h);

    // The "Hide" button sits exactly over the "About" button that opened the panel.
    if (auto* showAboutButton = coreEditor->getButton (showAboutButtonPath()))
        hideAboutButton->setBounds (showAboutButton->getLocalBounds()
                                        .withPosition (aboutComponent->getLocalPoint (showAboutButton, juce::Point<int>())));
}

void EditorComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto wf = (float) w;
    const auto hf = (float) h;

    // wood behind the reverb panel
    if (auto* shared = getShared())
        if (auto* wood = shared->getImage (h > drawerClosedMaximumHeight ? "images/bg-wood-big" : "images/bg-wood-small"))
            g.drawImageAt (*wood, leftColumnWidth, 5);

    // background around it
    g.setColour (ProductColours::background);
    // These strips are painted after the wood and trim it to an opening: at 890 x 742 it spans x
    // 223 to 881 and y 5 to 704.
    g.fillRect (0, 0, leftColumnWidth, h);
    g.fillRect (0, 0, w, 5);
    g.fillRect (0, h - 37, w, 37);
    g.fillRect (w - 8, 0, 8, h);

    // frame
    g.setColour (juce::Colours::black);
    g.drawVerticalLine (222, 4.0f, hf - 36.0f);
    g.drawHorizontalLine (4, 222.0f, wf - 7.0f);
    g.drawHorizontalLine (h - 1, 1.0f, wf);

    g.setColour (frameGrey);
    g.drawVerticalLine (w - 7, 4.0f, hf - 36.0f);
    g.drawHorizontalLine (h - 36, 222.0f, wf - 6.0f);
    g.drawVerticalLine (0, 0.0f, hf);

    // inner shadow, two steps
    g.setColour (juce::Colours::black.withAlpha (0.33f));
    // Drawn on the outermost pixels inside the opening; the fainter second step lies one pixel
    // further in.
    g.drawVerticalLine (223, 5.0f, hf - 37.0f);
    g.drawHorizontalLine (5, 223.0f, wf - 8.0f);
    g.drawVerticalLine (w - 9, 5.0f, hf - 37.0f);
    g.drawHorizontalLine (h - 38, 223.0f, wf - 8.0f);

    g.setColour (juce::Colours::black.withAlpha (0.11f));
    g.drawVerticalLine (224, 6.0f, hf - 37.0f);
    g.drawHorizontalLine (6, 224.0f, wf - 8.0f);
    g.drawVerticalLine (w - 10, 6.0f, hf - 37.0f);
    g.drawHorizontalLine (h - 39, 224.0f, wf - 8.0f);

    // bevels behind the preset indicator, the bank list and the preset list; the split is
    // the preset manager panel's split of its height
    const auto split = (h - 35) * 21 / 50 + 35;
    // At h = 742 the integer split is 707 * 21 / 50 + 35 = 331, so the two list bevels cover y 51
    // to 300 and 349 to 707. The lower one ends at h - 35 for any height.
    drawBevelPanel (g, 7.0f, 4.0f, 208.0f, 26.0f);
    drawBevelPanel (g, 7.0f, 51.0f, 208.0f, (float) (split - 82));
    drawBevelPanel (g, 7.0f, (float) (split + 18), 208.0f, (float) (h - split - 53));
}

void EditorComponent::drawBevelPanel (juce::Graphics& g, float x, float y, float width, float height)
{
    for (int step = 0; step < 4; ++step)
    {
        const auto inset = (float) step;
        g.setColour (bevelShades[step]);
        // Each fill is one pixel smaller on every side, so a one-pixel rim of the previous shade
        // stays visible; a width of 208 ends as 202.
        g.fillRoundedRectangle (x + inset, y + inset, width - 2.0f * inset, height - 2.0f * inset, step == 0 ? 4.0f : 3.0f);
    }
}
