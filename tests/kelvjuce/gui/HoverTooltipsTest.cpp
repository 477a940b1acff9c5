// GoogleTest before the X11 headers, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

// JUCE's X11 declarations come with its GUI module only when asked for before it is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "kelvjuce/gui/HoverTooltips.h"

#include "WidgetTestSupport.h"

#include <atomic>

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

/** Counts JUCE's questions to the X server about where the pointer is, from construction
    to destruction: JUCE calls the server through its table of X functions, where the
    counter stands in for the real one. */
class PointerQueryCounter
{
public:
    PointerQueryCounter()
    {
        auto* x11 = juce::X11Symbols::getInstance();
        original = x11->xQueryPointer;
        x11->xQueryPointer = &Forward<juce::X11Symbols::XQueryPointer>::call;
        queries = 0;
    }

    ~PointerQueryCounter()        { juce::X11Symbols::getInstance()->xQueryPointer = original; }

    int count() const noexcept    { return queries; }

private:
    template <typename Function> struct Forward;

    template <typename Result, typename... Args>
    struct Forward<Result (*) (Args...)>
    {
        static Result call (Args... args)   { ++queries; return original (args...); }
    };

    static inline std::atomic<int> queries { 0 };
    static inline juce::X11Symbols::XQueryPointer original = nullptr;
};

/** Runs the message loop until the window has shown the given number of frames (JUCE's
    frame callback, at the display's rate); false when the frames stopped coming. */
bool runFrames (juce::Component& window, int frames)
{
    int shown = 0;
    juce::VBlankAttachment attachment { &window, [&shown] { ++shown; } };

    for (int turn = 0; turn < 100 * frames && shown < frames; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    return shown >= frames;
}

/** A stretch of frames long enough for a poll at 8 or 10 Hz to ask several times. */
constexpr int framesWatched = 60;

TEST_F (HoverFixture, NothingAsksWhereThePointerIsWhileItIsOutsideTheWatchedWindows)
{
    // A text editor listens to the whole desktop's mouse for its whole life, as the
    // program's value editors do, which keeps JUCE's desktop polling the pointer.
    juce::TextEditor editor;
    editor.setBounds (100, 20, 80, 24);
    window.addAndMakeVisible (editor);

    HoverTooltips tooltips;
    tooltips.watch (window);
    tooltips.setEnabled (true);

    moveTo (overWindow);
    moveTo (outside);

    {
        PointerQueryCounter queries;
        ASSERT_TRUE (runFrames (window, framesWatched));
        EXPECT_EQ (queries.count(), 0) << "the pointer was asked for while it was outside";
    }

    // The counter's own check: over the window, the tooltip window asks for the pointer.
    moveTo (overWindow);
    PointerQueryCounter queries;
    ASSERT_TRUE (runFrames (window, framesWatched));
    EXPECT_GT (queries.count(), 0);
}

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
