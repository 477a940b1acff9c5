#include "kelvjuce/gui/ProSlider.h"

#include "WidgetTestSupport.h"

namespace
{

using kelvjuce::ProSlider;
using widgettest::WidgetWindow;

constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

TEST (ProSliderSnap, ValuesInARangeTakeItsTargetComparedInSinglePrecision)
{
    ProSlider slider ("pan");
    slider.addSnapRange (0.5, (double) 0.42f, (double) 0.58f);

    const struct { double proposed, expected; } cases[] = {
        { 0.42, 0.5 }, { 0.5, 0.5 }, { 0.58, 0.5 },          // 0.42 and 0.58 round onto the float bounds
        { 0.5801, 0.5801 }, { 0.4199, 0.4199 },
        { 0.1234567, 0.1234567 },                             // outside every range: the proposal itself, not its float
    };

    for (const auto& c : cases)
        for (auto mode : { ProSlider::notDragging, ProSlider::absoluteDrag, ProSlider::velocityDrag })
            EXPECT_EQ (slider.snapValue (c.proposed, mode), c.expected) << c.proposed << " mode " << (int) mode;
}

TEST (ProSliderSnap, TheFirstOfOverlappingRangesWins)
{
    ProSlider slider ("knob");
    slider.addSnapRange (0.5, 0.4, 0.6);
    slider.addSnapRange (0.75, 0.5, 0.8);

    EXPECT_EQ (slider.snapValue (0.55, ProSlider::absoluteDrag), 0.5);
    EXPECT_EQ (slider.snapValue (0.59, ProSlider::absoluteDrag), 0.5);
    EXPECT_EQ (slider.snapValue (0.7, ProSlider::absoluteDrag), 0.75);
    EXPECT_EQ (slider.snapValue (0.9, ProSlider::absoluteDrag), 0.9);
}

TEST (ProSliderSnap, RangeBoundsCanBeExclusive)
{
    ProSlider::SnapRange range { 0.5, false, 0.4, false, 0.6 };
    EXPECT_FALSE (range.contains (0.4));
    EXPECT_FALSE (range.contains (0.6));
    EXPECT_TRUE (range.contains (0.41));
    range.lowInclusive = range.highInclusive = true;
    EXPECT_TRUE (range.contains (0.4));
    EXPECT_TRUE (range.contains (0.6));
}

TEST (ProSliderSettings, DefaultsAndDescriptions)
{
    ProSlider slider ("dryLevelSlider");
    EXPECT_EQ (slider.getDragSensitivity(), 250);
    EXPECT_FALSE (slider.isResetEnabled());
    EXPECT_FALSE (slider.getVelocityModeIsSwappable());

    slider.setDragSensitivity (0);
    EXPECT_EQ (slider.getDragSensitivity(), 1);
    slider.setDragSensitivity (-40);
    EXPECT_EQ (slider.getDragSensitivity(), 1);

    slider.enableDragAndDrop ({}, nullptr);
    slider.setName ("renamed");
    EXPECT_TRUE (slider.isDragAndDropEnabled());
    EXPECT_EQ (slider.getDragDescription(), "dryLevelSlider");

    slider.enableDragAndDrop ("smartSlider;2", nullptr);
    EXPECT_EQ (slider.getDragDescription(), "smartSlider;2");
}

/** A rotary knob of 100 pixels per full drag in a window; counts change messages and
    records every value sent, between the starts and ends of its gestures. */
class ProSliderMouseTest : public ::testing::Test, public juce::Slider::Listener
{
protected:
    ProSliderMouseTest()
    {
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 1.0, 0.0);
        slider.setValue (0.2, juce::dontSendNotification);
        slider.setDragSensitivity (100);
        slider.setResetModifiers (ctrl);
        slider.setResetValue (0.9);
        slider.addListener (this);
    }

    void sliderValueChanged (juce::Slider*) override
    {
        ++changes;
        sent.add (juce::String (slider.getValue()));
    }

    void sliderDragStarted (juce::Slider*) override     { sent.add ("start"); }
    void sliderDragEnded (juce::Slider*) override       { sent.add ("end"); }

    /** Drags upwards by the pixels, starting at the knob's centre. */
    void dragUp (int pixels, int flags)
    {
        window.drag ({ 50, 150 }, { 50, 150 - pixels }, flags);
        WidgetWindow::settle (30);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ProSlider slider { "knob" };
    WidgetWindow window { { 100, 100, 200, 300 } };
    int changes = 0;
    juce::StringArray sent;

    void SetUp() override
    {
        // Tall enough for a full drag: the knob sits at the window's middle.
        slider.setBounds (20, 120, 60, 60);
        window.addAndMakeVisible (slider);
        WidgetWindow::settle();
    }
};

TEST_F (ProSliderMouseTest, DragDistanceIsTheConfiguredSensitivity)
{
    dragUp (30, left);
    EXPECT_NEAR (slider.getValue(), 0.5, 1e-9);
}

TEST_F (ProSliderMouseTest, ADragSnapsUnlessTheBypassModifierIsHeld)
{
    slider.addSnapRange (0.5, (double) 0.42f, (double) 0.58f);
    slider.setSnapBypassModifiers (alt);

    dragUp (25, left);                                    // 0.45 lies in the range
    EXPECT_EQ (slider.getValue(), 0.5);

    slider.setValue (0.2, juce::dontSendNotification);
    dragUp (25, left | alt);
    EXPECT_NEAR (slider.getValue(), 0.45, 1e-9);

    // A typed value snaps whatever the last drag held.
    slider.setValue (0.44, juce::dontSendNotification);
    EXPECT_EQ (slider.snapValue (0.44, ProSlider::notDragging), 0.5);
}

TEST_F (ProSliderMouseTest, CtrlClickResetsOnceCtrlDragAndPlainClickDoNot)
{
    window.click ({ 50, 150 }, left);
    EXPECT_EQ (slider.getValue(), 0.2);
    EXPECT_EQ (changes, 0);

    dragUp (20, left | ctrl);                             // a ctrl-drag is a plain drag
    EXPECT_NEAR (slider.getValue(), 0.4, 1e-9);

    changes = 0;
    window.click ({ 50, 150 }, left | ctrl);
    EXPECT_EQ (slider.getValue(), 0.9);
    EXPECT_EQ (changes, 1);

    slider.setValue (0.2, juce::dontSendNotification);
    window.click ({ 50, 150 }, right | ctrl);             // only the left button resets
    EXPECT_EQ (slider.getValue(), 0.2);
}

TEST_F (ProSliderMouseTest, AResetClickSendsTheResetValueAloneInOneGesture)
{
    // A linear fader's own press jumps to the value under the pointer: a reset click
    // must not send that on its way to the reset value. A ctrl-drag stays a plain drag.
    const struct { juce::Slider::SliderStyle style; const char* name; double dragged; } cases[] = {
        { juce::Slider::RotaryVerticalDrag, "knob", 0.4 },
        { juce::Slider::LinearVertical, "linear fader", -1.0 },     // to where the pointer went
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        slider.setSliderStyle (c.style);
        slider.setValue (0.2, juce::dontSendNotification);
        sent.clear();

        window.click ({ 50, 150 }, left | ctrl);
        EXPECT_EQ (sent.joinIntoString (" "), juce::String ("start 0.9 end"));
        EXPECT_EQ (slider.getValue(), 0.9);

        slider.setValue (0.2, juce::dontSendNotification);
        sent.clear();
        dragUp (20, left | ctrl);
        ASSERT_GE (sent.size(), 3);
        EXPECT_EQ (sent[0], "start");
        EXPECT_EQ (sent[sent.size() - 1], "end");
        EXPECT_FALSE (sent.contains ("0.9"));
        EXPECT_NE (slider.getValue(), 0.2);

        if (c.dragged >= 0.0)
        {
            EXPECT_NEAR (slider.getValue(), c.dragged, 1e-9);
        }
    }
}

TEST_F (ProSliderMouseTest, RightDragWithoutAContainerMovesTheValue)
{
    slider.enableDragAndDrop ({}, nullptr);
    dragUp (30, right);
    EXPECT_NEAR (slider.getValue(), 0.5, 1e-9);
}

struct DropPanel : juce::Component, juce::DragAndDropContainer
{
};

/** A right-button event straight into the slider: drag-and-drop itself cannot run on a
    server without a window manager, so this checks which way the slider goes. */
juce::MouseEvent rightButtonEvent (juce::Component& target, juce::Point<float> at, juce::Point<float> down, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (right), juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, down, now, 1, dragged);
}

TEST_F (ProSliderMouseTest, RightDragInsideAContainerGoesToTheDropNotTheValue)
{
    slider.enableDragAndDrop ({}, nullptr);
    const juce::Point<float> down (30.0f, 30.0f), moved (30.0f, 0.0f);

    // Without a container the right drag moves the value ...
    slider.mouseDown (rightButtonEvent (slider, down, down, false));
    slider.mouseDrag (rightButtonEvent (slider, moved, down, true));
    EXPECT_NEAR (slider.getValue(), 0.5, 1e-9);
    slider.mouseUp (rightButtonEvent (slider, moved, down, true));

    // ... inside one it is handed to the container and the value stays.
    DropPanel panel;
    panel.addAndMakeVisible (slider);
    slider.setValue (0.2, juce::dontSendNotification);
    slider.mouseDown (rightButtonEvent (slider, down, down, false));
    slider.mouseDrag (rightButtonEvent (slider, moved, down, true));
    EXPECT_EQ (slider.getValue(), 0.2);
    EXPECT_FALSE (juce::Desktop::getInstance().getMainMouseSource().isUnboundedMouseMovementEnabled());
    slider.mouseUp (rightButtonEvent (slider, moved, down, true));
    panel.removeChildComponent (&slider);
}

} // namespace
