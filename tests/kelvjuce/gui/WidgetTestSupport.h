#pragma once

#include "kelvjuce/gui/WindowEventDrain.h"
#include "tests/support/MessageDelivery.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace widgettest
{

/** Keeps X protocol errors from ending the test, as JUCE's own handler does: a server
    without a window manager refuses some of the window properties JUCE sets, and JUCE's
    shared-memory probe can leave Xlib's default handler (which exits) in place. */
inline void ignoreXErrors()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto set = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

/** A borderless desktop window holding the widget under test, fed real mouse events
    through its peer (the desktop's main mouse source), with what each event posted
    delivered before the next. The events carry their own time stamps, so clicks meant
    apart are never taken for a double click and no test waits out the double-click time.
    The server's pointer goes where each press starts, as under a person's hand: JUCE reads
    the pointer's real place when it refreshes a button (its focus or enablement changed),
    and a refresh between a press and its release must find the pointer over the button. */
class WidgetWindow : public juce::Component
{
public:
    explicit WidgetWindow (juce::Rectangle<int> bounds)
    {
        setOpaque (true);
        setBounds (bounds);
        juce::Desktop::getInstance().getDisplays();     // opens the display
        ignoreXErrors();
        addToDesktop (0);
        ignoreXErrors();
        setVisible (true);
        // What showing the window set going (its exposure, the pointer entering it) is
        // handled now, not in the middle of a test's first click.
        kelvjuce::WindowEventDrain::dispatchEverythingSentSoFar();
        deliver();
    }

    ~WidgetWindow() override
    {
        release();
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override         { g.fillAll (juce::Colours::black); }

    /** Runs the message loop for the given time: for a test that waits on a timer. */
    static void settle (int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Delivers every message posted so far, and those they post in turn: what the last
        events and calls set going has happened when it returns, however loaded the machine. */
    static void deliver()
    {
        testsupport::deliverPostedMessages();
    }

    /** The next mouse press is stamped later than the double-click time after the last
        event, so it starts a new click. */
    void pressesApart()
    {
        pressNotBefore = lastEventTime + juce::MouseEvent::getDoubleClickTimeout() + 1;
    }

    /** Runs the message loop, then paints whatever is waiting to be repainted. */
    void settleAndPaint (int milliseconds = 20)
    {
        settle (milliseconds);
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    /** Sends a mouse event at a point of the window with the given buttons and keys held. */
    void send (juce::Point<int> position, juce::ModifierKeys mods)
    {
        if (! buttonWasDown)
            placePointer (position);

        juce::ModifierKeys::currentModifiers = mods;
        if (auto* peer = getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, 0.0f, nextEventTime (mods));
        deliver();
    }

    /** Press, move in steps to the end point, release. */
    void drag (juce::Point<int> from, juce::Point<int> to, int buttonAndKeyFlags, int steps = 10)
    {
        const juce::ModifierKeys held (buttonAndKeyFlags);
        send (from, {});
        send (from, held);

        for (int i = 1; i <= steps; ++i)
            send (from + (to - from) * i / steps, held);

        send (to, held.withoutMouseButtons());
        release();
    }

    void click (juce::Point<int> at, int buttonAndKeyFlags)
    {
        drag (at, at, buttonAndKeyFlags, 0);
        pressesApart();
    }

    /** Two clicks at one point, each event stamped a millisecond after the one before
        however long delivering it took, so that a slow machine never parts them into two
        single clicks. The next press starts a new click. */
    void doubleClick (juce::Point<int> at, int buttonAndKeyFlags)
    {
        const juce::ModifierKeys held (buttonAndKeyFlags);
        send (at, {});
        stampAfterLast = true;

        for (int i = 0; i < 2; ++i)
        {
            send (at, held);
            send (at, held.withoutMouseButtons());
        }

        stampAfterLast = false;
        release();
        pressesApart();
    }

    void release()
    {
        juce::ModifierKeys::currentModifiers = {};
    }

private:
    /** Moves the server's pointer to a point of the window and has the move it reports
        handled before the next event. Called only while no button is held: a move the
        server reported during a press would carry no button and so end the press. */
    void placePointer (juce::Point<int> position)
    {
        const auto onScreen = localPointToGlobal (position);

        if (juce::Desktop::getMousePosition() == onScreen)
            return;

        juce::Desktop::setMousePosition (onScreen);
        kelvjuce::WindowEventDrain::dispatchEverythingSentSoFar();
        deliver();
    }

    /** The clock, never earlier than the last event, and for a press never earlier than
        pressesApart asked; within a double click, a millisecond after the last event. */
    juce::int64 nextEventTime (juce::ModifierKeys mods)
    {
        auto time = stampAfterLast ? lastEventTime + 1
                                   : juce::jmax (juce::Time::currentTimeMillis(), lastEventTime);

        if (mods.isAnyMouseButtonDown() && ! buttonWasDown)
            time = juce::jmax (time, pressNotBefore);

        buttonWasDown = mods.isAnyMouseButtonDown();
        lastEventTime = time;
        return time;
    }

    juce::int64 lastEventTime = 0, pressNotBefore = 0;
    bool buttonWasDown = false, stampAfterLast = false;
};

/** Counts the repaint requests a component makes: installed as its cached image, which
    the component owns (see countRepaints). */
struct RepaintCounter : juce::CachedComponentImage
{
    explicit RepaintCounter (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override                     { component.paint (g); }
    bool invalidateAll() override                               { ++requests; return true; }
    bool invalidate (const juce::Rectangle<int>&) override      { ++requests; return true; }
    void releaseResources() override                            {}

    /** Requests since the last call. */
    int take()                                                  { return std::exchange (requests, 0); }

    juce::Component& component;
    int requests = 0;
};

/** Makes the component visible and counts its repaint requests from now on. */
inline RepaintCounter& countRepaints (juce::Component& component)
{
    component.setVisible (true);
    auto* counter = new RepaintCounter (component);
    component.setCachedComponentImage (counter);
    counter->take();
    return *counter;
}

/** The component as it paints itself, at its own size. */
inline juce::Image paintToImage (juce::Component& component, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

/** An opaque picture of one colour. */
inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

} // namespace widgettest
