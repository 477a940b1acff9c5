/*
 * Holds five independent interface helpers, each with a little state that its methods store and
 * its callbacks read. The needle and the drawable panel repaint on every change. The auto-hide
 * manager checks mouse events against the trigger that fits the current shown state and flips that
 * state on a match. The text editor moves between its parent and the desktop as focus comes and
 * goes, and the broadcaster passes each timer tick to the listeners of that id.
 */
#include "kelvjuce/gui/SmallWidgets.h"

namespace kelvjuce
{

NeedleMeter::NeedleMeter (const juce::String& meterName)
    : juce::Component (meterName)
{
}

void NeedleMeter::setGeometry (juce::Point<float> newPivot, float newLength, float newThickness)
{
    pivot = newPivot;
    length = newLength;
    thickness = newThickness;
    repaint();
}

void NeedleMeter::setAngle (float radians)
{
    angle = radians;
    repaint();
}

juce::Point<float> NeedleMeter::getTip() const noexcept
{
    // Screen y grows downwards, hence the minus: pivot (50, 50), length 40 and a quarter turn give
    // (50, 10).
    return { pivot.x + std::cos (angle) * length, pivot.y - std::sin (angle) * length };
}

void NeedleMeter::paint (juce::Graphics& g)
{
    g.setColour (findColour (needleColourId));
    g.drawLine ({ pivot, getTip() }, thickness);
}

//==============================================================================
DrawablePanel::DrawablePanel (const juce::String& panelName)
    : juce::Component (panelName)
{
}

DrawablePanel::~DrawablePanel()
{
    deleteAllChildren();

    if (owned)
        delete drawable;
}

void DrawablePanel::setDrawable (juce::Drawable* newDrawable, bool shouldOwn, juce::RectanglePlacement newPlacement)
{
    // Setting the same drawable again must not delete it, so a repeat call can change just the
    // ownership or the placement.
    if (owned && drawable != newDrawable)
        delete drawable;

    drawable = newDrawable;
    owned = shouldOwn;
    placement = newPlacement;
    repaint();
}

void DrawablePanel::paint (juce::Graphics& g)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, getLocalBounds().toFloat(), placement, 1.0f);
}

//==============================================================================
AutoHideManager::AutoHideManager() = default;
AutoHideManager::~AutoHideManager() = default;

void AutoHideManager::addComponent (juce::Component* component, int fadeOutMilliseconds)
{
    if (component != nullptr)
        components[component] = fadeOutMilliseconds;
}

void AutoHideManager::setTrigger (bool show, TriggerMode mode, juce::Component* component, const juce::RectangleList<int>& area)
{
    auto& trigger = show ? showTrigger : hideTrigger;
    trigger.mode = mode;
    trigger.component = component;
    // A null area makes both event checks fall back to the component itself; otherwise the list is
    // copied, so the caller's need not outlive the call.
    trigger.area = area.isEmpty() ? nullptr : std::make_unique<juce::RectangleList<int>> (area);
}

void AutoHideManager::showAll()
{
    for (auto& [component, fade] : components)
        component->setVisible (true);

    shown = true;
}

void AutoHideManager::hideAll()
{
    for (auto& [component, fade] : components)
    {
        if (fade <= 0)
            component->setVisible (false);
        else
            juce::Desktop::getInstance().getAnimator().fadeOut (component, fade);
    }

    shown = false;
}

void AutoHideManager::toggle()
{
    if (shown)
        hideAll();
    else
        showAll();
}

// Only the trigger for leaving the present state counts, and without a trigger component a click
// at any position matches.
void AutoHideManager::buttonEvent (const juce::MouseEvent& event, bool press)
{
    const auto& trigger = activeTrigger();

    if (trigger.mode != mousePress && trigger.mode != mouseRelease)
        return;

    if (trigger.component != nullptr)
    {
        // The event may come from another component, so its position is converted into the trigger
        // component's coordinates.
        const auto p = event.getEventRelativeTo (trigger.component).getPosition();
        const bool inside = trigger.area != nullptr ? trigger.area->containsPoint (p)
                                                    : (p.x >= 0 && p.y >= 0 && p.x < trigger.component->getWidth()
                                                       && p.y < trigger.component->getHeight());
        if (! inside)
            return;
    }

    // A press trigger fires when press is true, a release trigger when it is false.
    if ((trigger.mode == mousePress) == press)
        toggle();
}

void AutoHideManager::pointerEvent (const juce::MouseEvent& event)
{
    const auto& trigger = activeTrigger();

    if ((trigger.mode != pointerInside && trigger.mode != pointerOutside) || trigger.component == nullptr)
        return;

    const auto p = event.getEventRelativeTo (trigger.component).getPosition();
    const bool inside = trigger.area != nullptr ? trigger.area->containsPoint (p) : trigger.component->contains (p);

    // A match flips the state and so makes the other trigger the active one; further moves do
    // nothing until that one matches in its turn.
    if (inside == (trigger.mode == pointerInside))
        toggle();
}

void AutoHideManager::mouseDown (const juce::MouseEvent& event)     { buttonEvent (event, true); }
void AutoHideManager::mouseUp (const juce::MouseEvent& event)       { buttonEvent (event, false); }
void AutoHideManager::mouseMove (const juce::MouseEvent& event)     { pointerEvent (event); }
void AutoHideManager::mouseEnter (const juce::MouseEvent& event)    { pointerEvent (event); }
void AutoHideManager::mouseExit (const juce::MouseEvent& event)     { pointerEvent (event); }

//==============================================================================
HackedTextEditor1::HackedTextEditor1 (const juce::String& editorName)
    : juce::TextEditor (editorName)
{
}

void HackedTextEditor1::focusGained (FocusChangeType cause)
{
    if (reentrant)
        return;

    juce::TextEditor::focusGained (cause);

    if (! isOnDesktop())
    {
        // Moving to the desktop and grabbing the focus can call the focus methods again; the flag
        // makes those calls return at once.
        const juce::ScopedValueSetter<bool> guard (reentrant, true);
        // Both are read before addToDesktop, which takes the editor out of its parent.
        rememberedParent = getParentComponent();
        rememberedBounds = getBounds();
        addToDesktop (0);
        grabKeyboardFocus();
    }
}

void HackedTextEditor1::focusLost (FocusChangeType cause)
{
    if (reentrant)
        return;

    if (isOnDesktop())
    {
        const juce::ScopedValueSetter<bool> guard (reentrant, true);
        removeFromDesktop();

        // The pointer is null if the parent was deleted meanwhile; the editor then stays without
        // one.
        if (auto* parent = rememberedParent.getComponent())
            parent->addChildComponent (this);

        setBounds (rememberedBounds);
    }

    juce::TextEditor::focusLost (cause);
}

//==============================================================================
MultiTimerBroadcaster::~MultiTimerBroadcaster()
{
    for (const auto id : startedIds)
        stopTimer (id);
}

void MultiTimerBroadcaster::addListener (int timerId, Listener* listener)
{
    auto& list = listeners[timerId];
    if (list == nullptr)
        list = std::make_unique<juce::Array<Listener*>>();
    list->addIfNotAlreadyThere (listener);
}

// An emptied list stays in the map, because timerCallback may hold a reference to it while a
// listener removes itself.
void MultiTimerBroadcaster::removeListener (int timerId, Listener* listener)
{
    if (auto found = listeners.find (timerId); found != listeners.end())
        found->second->removeFirstMatchingValue (listener);
}

void MultiTimerBroadcaster::start (int timerId, int intervalMilliseconds)
{
    startedIds.insert (timerId);
    startTimer (timerId, intervalMilliseconds);
}

void MultiTimerBroadcaster::timerCallback (int timerId)
{
    auto found = listeners.find (timerId);
    if (found == listeners.end())
        return;

    auto& list = *found->second;

    for (int i = list.size(); --i >= 0;)
    {
        // A callback may have shortened the list, so the index is pulled back inside it: if the
        // listener at 3 removes three of four, the next index, 2, becomes 0. An emptied list gives
        // -1 and ends the loop.
        i = juce::jmin (i, list.size() - 1);
        if (i < 0)
            break;
        list.getUnchecked (i)->timerTicked (timerId);
    }
}

} // namespace kelvjuce
