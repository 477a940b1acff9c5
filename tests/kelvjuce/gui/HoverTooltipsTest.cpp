#include "kelvjuce/gui/HoverTooltips.h"

#include "WidgetTestSupport.h"

namespace
{

using kelvjuce::HoverTooltips;

/** A window with a child where the pointer goes, and a point outside the window. */
struct HoverFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    widgettest::WidgetWindow window { { 100, 100, 200, 150 } };
    juce::Component child;
    const juce::Point<int> overChild { 50, 50 }, overWindow { 150, 120 }, outside { -40, -40 };

    HoverFixture()
    {
        child.setBounds (20, 20, 60, 60);
        window.addAndMakeVisible (child);
        window.send (outside, {});
    }

    void moveTo (juce::Point<int> at)     { window.send (at, {}); }
};

TEST_F (HoverFixture, TheTooltipWindowRunsOnlyWhileThePointerIsOverAWatchedWindow)
{
    HoverTooltips tooltips;
    tooltips.watch (window);
    tooltips.setEnabled (true);
    EXPECT_FALSE (tooltips.isRunning()) << "the pointer starts outside";

    moveTo (overWindow);
    EXPECT_TRUE (tooltips.isRunning());

    // From the window to its child and back is no leaving.
    moveTo (overChild);
    EXPECT_TRUE (tooltips.isRunning());
    moveTo (overWindow);
    EXPECT_TRUE (tooltips.isRunning());

    moveTo (outside);
    EXPECT_FALSE (tooltips.isRunning());

    moveTo (overChild);
    EXPECT_TRUE (tooltips.isRunning()) << "entering at the child";
}

TEST_F (HoverFixture, TurnedOffItNeverRunsAndTurnedOnOverTheWindowItRunsAtOnce)
{
    HoverTooltips tooltips;
    tooltips.watch (window);

    moveTo (overChild);
    EXPECT_FALSE (tooltips.isRunning());

    tooltips.setEnabled (true);
    EXPECT_TRUE (tooltips.isRunning());

    tooltips.setEnabled (false);
    EXPECT_FALSE (tooltips.isRunning());
    moveTo (outside);
    moveTo (overWindow);
    EXPECT_FALSE (tooltips.isRunning());
}

TEST_F (HoverFixture, AnUnwatchedOrDeletedWindowRunsNothing)
{
    HoverTooltips tooltips;
    tooltips.setEnabled (true);
    moveTo (overWindow);
    EXPECT_FALSE (tooltips.isRunning()) << "no window watched";

    {
        widgettest::WidgetWindow other ({ 400, 100, 100, 100 });
        tooltips.watch (other);
        other.send ({ 50, 50 }, {});
        EXPECT_TRUE (tooltips.isRunning());
        other.send ({ -40, -40 }, {});
    }

    // The deleted window dropped out; watching again finds nothing under the pointer.
    tooltips.watch (child);
    EXPECT_FALSE (tooltips.isRunning());
    moveTo (overChild);
    EXPECT_TRUE (tooltips.isRunning());
}

} // namespace
