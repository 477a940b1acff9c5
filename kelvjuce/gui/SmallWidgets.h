#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>

/** Toolkit classes the product does not construct: a needle, a drawable panel, an
    auto-hide manager, a text editor that floats while focused and a timer broadcaster.
    Whoever builds one fills it through the setters below. Message thread only. */
namespace kelvjuce
{

/** A straight needle from a pivot, angle in radians (0 right, counter-clockwise). */
class NeedleMeter : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    enum ColourIds { needleColourId = 0x20002010 };

    explicit NeedleMeter (const juce::String& meterName);

    void setGeometry (juce::Point<float> pivot, float length, float thickness);
    void setAngle (float radians);

    /** Where the needle's tip lies. */
    juce::Point<float> getTip() const noexcept;

    void paint (juce::Graphics& g) override;

private:
    juce::Point<float> pivot;
    float length = 0.0f, thickness = 1.0f, angle = 0.0f;
};

/** Shows one drawable within its bounds with a placement. */
class DrawablePanel : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    explicit DrawablePanel (const juce::String& panelName);
    ~DrawablePanel() override;

    /** Shows the drawable; owned when `owned` is true, else borrowed. */
    void setDrawable (juce::Drawable* drawable, bool owned, juce::RectanglePlacement placement);

    void paint (juce::Graphics& g) override;

private:
    juce::Drawable* drawable = nullptr;
    bool owned = false;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
};

/** Shows and hides a set of components when the mouse presses, releases, enters or
    leaves a trigger area. Register it as a mouse listener of the trigger components. */
class AutoHideManager : public juce::MouseListener
{
public:
    enum TriggerMode { none = 0, mousePress = 1, mouseRelease = 2, pointerInside = 3, pointerOutside = 4 };

    AutoHideManager();
    ~AutoHideManager() override;

    /** Adds a component hidden at once (fade time 0 or less) or faded out over the time. */
    void addComponent (juce::Component* component, int fadeOutMilliseconds);

    /** The trigger that shows (show true) or hides the set; the area, in the trigger
        component's coordinates, may be empty (the component's own bounds then count). */
    void setTrigger (bool show, TriggerMode mode, juce::Component* component, const juce::RectangleList<int>& area = {});

    bool isShown() const noexcept                               { return shown; }
    void showAll();
    void hideAll();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    struct Trigger
    {
        TriggerMode mode = none;
        juce::Component* component = nullptr;
        std::unique_ptr<juce::RectangleList<int>> area;
    };

    const Trigger& activeTrigger() const noexcept               { return shown ? hideTrigger : showTrigger; }
    void buttonEvent (const juce::MouseEvent&, bool press);
    void pointerEvent (const juce::MouseEvent&);
    void toggle();

    std::map<juce::Component*, int> components;
    Trigger showTrigger, hideTrigger;
    bool shown = false;
};

/** A text editor that moves onto the desktop as its own window while it has the
    keyboard focus and goes back into its parent at its old bounds when it loses it. */
class HackedTextEditor1 : public juce::TextEditor
{
public:
    explicit HackedTextEditor1 (const juce::String& editorName);

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    juce::Component::SafePointer<juce::Component> rememberedParent;
    juce::Rectangle<int> rememberedBounds;
    bool reentrant = false;
};

/** One multi-timer serving many listeners per timer id. */
class MultiTimerBroadcaster : public juce::MultiTimer
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void timerTicked (int timerId) = 0;
    };

    ~MultiTimerBroadcaster() override;

    void addListener (int timerId, Listener* listener);
    void removeListener (int timerId, Listener* listener);

    /** Starts the timer id and remembers it, so that the destructor stops it. */
    void start (int timerId, int intervalMilliseconds);

    /** The id's listeners, last registered first; removals during the call are allowed. */
    void timerCallback (int timerId) override;

private:
    std::map<int, std::unique_ptr<juce::Array<Listener*>>> listeners;
    std::set<int> startedIds;
};

} // namespace kelvjuce
