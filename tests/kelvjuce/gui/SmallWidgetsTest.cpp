/*
 * Drives four small GUI helpers with hand-made input and checks what they report or paint. The
 * needle and the drawable panel are painted into an image whose pixels are then read. The
 * auto-hide manager gets mouse events built by eventAt, so no real pointer is involved. The timer
 * broadcaster is first ticked by direct calls, which makes the order of listeners exact, and then
 * once by a running timer, which needs the message loop.
 */
#include "kelvjuce/gui/SmallWidgets.h"

#include "WidgetTestSupport.h"

namespace
{

using namespace kelvjuce;

TEST (NeedleMeter, TipFollowsTheAngleCounterClockwiseFromTheRight)
{
    // Declared first so that it is destroyed last: JUCE's GUI must be up for as long as a
    // component exists.
    juce::ScopedJuceInitialiser_GUI gui;
    NeedleMeter needle ("needle");
    needle.setGeometry ({ 50.0f, 50.0f }, 10.0f, 2.0f);

    // Screen y grows downwards, so a quarter turn counter-clockwise puts the tip above the pivot:
    // y = 50 - 10 = 40.
    const struct { float angle; juce::Point<float> tip; } cases[] = {
        { 0.0f, { 60.0f, 50.0f } },
        { juce::MathConstants<float>::halfPi, { 50.0f, 40.0f } },
        { juce::MathConstants<float>::pi, { 40.0f, 50.0f } },
    };

    for (const auto& c : cases)
    {
        needle.setAngle (c.angle);
        EXPECT_NEAR (needle.getTip().x, c.tip.x, 1e-4f) << c.angle;
        EXPECT_NEAR (needle.getTip().y, c.tip.y, 1e-4f) << c.angle;
    }

    needle.setBounds (0, 0, 100, 100);
    needle.setColour (NeedleMeter::needleColourId, juce::Colours::red);
    needle.setAngle (juce::MathConstants<float>::halfPi);
    const auto image = widgettest::paintToImage (needle);
    // The needle now runs from (50, 50) up to (50, 40). The first pixel lies halfway along it, the
    // second on the other side of the pivot.
    EXPECT_EQ (image.getPixelAt (50, 45), juce::Colours::red);
    EXPECT_TRUE (image.getPixelAt (50, 55).isTransparent());
}

TEST (DrawablePanel, PaintsItsDrawableWithinItsBounds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DrawablePanel panel ("panel");
    panel.setBounds (0, 0, 20, 20);

    auto* square = new juce::DrawablePath();
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 4.0f, 4.0f);
    square->setPath (path);
    square->setFill (juce::Colours::blue);
    panel.setDrawable (square, true, juce::RectanglePlacement::stretchToFit);

    const auto image = widgettest::paintToImage (panel);
    // The square is only 4 x 4, so (18, 18) is blue only if the drawable was stretched over the 20
    // x 20 panel.
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (18, 18), juce::Colours::blue);
}

// A single click or move without a drag: the press position equals the current one, in the
// component's own coordinates.
juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}

TEST (AutoHideManager, TriggersToggleTheSetByTheirModeAndArea)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component trigger, shownPart;
    trigger.setBounds (0, 0, 100, 100);
    AutoHideManager manager;
    manager.addComponent (&shownPart, 0);

    // leaving (40, 40, 20, 20) shows, then a press inside the trigger hides
    manager.setTrigger (true, AutoHideManager::pointerOutside, &trigger, juce::RectangleList<int> ({ 40, 40, 20, 20 }));
    manager.setTrigger (false, AutoHideManager::mousePress, &trigger);

    // Both points lie within the area, which spans 40 to 60 each way, so nothing shows until x
    // reaches 70.
    manager.mouseMove (eventAt (trigger, { 45.0f, 45.0f }));
    manager.mouseMove (eventAt (trigger, { 55.0f, 50.0f }));
    EXPECT_FALSE (manager.isShown());

    manager.mouseMove (eventAt (trigger, { 70.0f, 50.0f }));
    EXPECT_TRUE (manager.isShown());
    EXPECT_TRUE (shownPart.isVisible());

    manager.mouseUp (eventAt (trigger, { 10.0f, 10.0f }));        // a release: not this trigger's event
    EXPECT_TRUE (manager.isShown());
    manager.mouseDown (eventAt (trigger, { 150.0f, 10.0f }));     // outside the trigger component
    EXPECT_TRUE (manager.isShown());
    manager.mouseDown (eventAt (trigger, { 10.0f, 10.0f }));
    EXPECT_FALSE (manager.isShown());
    EXPECT_FALSE (shownPart.isVisible());
}

struct Recorder : MultiTimerBroadcaster::Listener
{
    Recorder (std::vector<int>& logToUse, int idToUse) : log (logToUse), id (idToUse) {}
    void timerTicked (int) override
    {
        // Logged before onTick runs, so the tick counts even when the callback changes the
        // listener list.
        log.push_back (id);
        if (onTick)
            onTick();
    }

    // Shared by several recorders, which is what makes the order between them visible.
    std::vector<int>& log;
    int id;
    std::function<void()> onTick;
};

TEST (MultiTimerBroadcaster, ListenersHearTheirTimerLastRegisteredFirst)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<int> log;
    Recorder first (log, 1), second (log, 2), third (log, 3), other (log, 9);
    MultiTimerBroadcaster broadcaster;
    broadcaster.addListener (5, &first);
    broadcaster.addListener (5, &second);
    broadcaster.addListener (5, &third);
    broadcaster.addListener (6, &other);

    broadcaster.timerCallback (5);
    EXPECT_EQ (log, (std::vector<int> { 3, 2, 1 }));

    // the last listener removes the other two: the index is clamped to the shrunken list,
    // so the walk stays valid (and reaches the one left once more)
    log.clear();
    // The walk calls index 2, the third listener. After both removals one entry is left, so the
    // next index, 1, becomes 0 and the third is called again. Its second call removes listeners
    // that are already gone.
    third.onTick = [&] { broadcaster.removeListener (5, &first); broadcaster.removeListener (5, &second); };
    broadcaster.timerCallback (5);
    EXPECT_EQ (log, (std::vector<int> { 3, 3 }));

    broadcaster.timerCallback (7);
    // Timer 7 had no listener, so the log still ends in 3. A 9 can only come from timer 6.
    broadcaster.start (6, 5);

    // (a loaded machine may take the first tick late: wait for it, up to a deadline)
    for (int waited = 0; (log.empty() || log.back() != 9) && waited < 5000; waited += 20)
        widgettest::WidgetWindow::settle (20);

    EXPECT_FALSE (log.empty());
    EXPECT_EQ (log.back(), 9);
}

} // namespace
