#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kelvjuce
{

/** A slider with snap ranges, a modifier that suspends snapping while dragging, a
    modifier click that resets it to a stored value, a fixed drag distance for a
    full-range drag, and drag-and-drop of the slider itself with the right button.

    Velocity mode is never swapped in by a key, and the slider shows no pop-up menu.
    Message thread only.
*/
class ProSlider : public juce::Slider
{
public:
    /** A value range pulled onto a target; bounds compared in single precision. */
    struct SnapRange
    {
        double target = 0.0;
        bool lowInclusive = true;
        double low = 0.0;
        bool highInclusive = true;
        double high = 0.0;

        /** True when low < value < high, or value sits on an inclusive bound. */
        bool contains (double value) const noexcept;
    };

    explicit ProSlider (const juce::String& sliderName);
    ~ProSlider() override;

    /** Hides the pointer and lets it run past the screen's edges while dragging. */
    void setUnboundedDrag (bool shouldBeUnbounded)          { unboundedDrag = shouldBeUnbounded; }

    /** ModifierKeys flags (shift 1, ctrl 2, alt 4) that suspend snapping while held in a drag. */
    void setSnapBypassModifiers (int modifierMask)          { snapBypassModifiers = modifierMask; }

    /** ModifierKeys flags that turn a left click into a reset click. */
    void setResetModifiers (int modifierMask)               { resetModifiers = modifierMask; }

    /** The value a reset click sets; enables reset clicks. */
    void setResetValue (double value);

    /** Pixels of mouse travel for a full-range drag; values below 1 count as 1. Takes
        effect at the next drag event. */
    void setDragSensitivity (int pixels);

    /** Appends a range with both ends inclusive; the first range holding a value wins. */
    void addSnapRange (double target, double low, double high);

    /** Lets a right-button drag start a drag-and-drop inside the parent drag container.
        An empty description means the component's name now; the image is borrowed and
        may be null (then JUCE shows a snapshot of the slider). */
    void enableDragAndDrop (const juce::String& description, const juce::Image* dragImageToUse);

    double getResetValue() const noexcept                    { return resetValue; }
    bool isResetEnabled() const noexcept                     { return resetEnabled; }
    int getDragSensitivity() const noexcept                  { return dragSensitivity; }
    const juce::String& getDragDescription() const noexcept  { return dragDescription; }
    bool isDragAndDropEnabled() const noexcept               { return dragAndDropEnabled; }
    const juce::Array<SnapRange>& getSnapRanges() const noexcept { return snapRanges; }

    /** The first snap range holding the value (rounded to single precision) gives its
        target; a drag with the bypass modifiers held and a value in no range pass unchanged. */
    double snapValue (double attemptedValue, DragMode dragMode) override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    /** A reset click sets the reset value as one gesture (start, the value, end) and
        sends nothing else; a reset-modifier press that drags is a plain drag. */
    void mouseUp (const juce::MouseEvent& event) override;
    void startedDragging() override;
    void stoppedDragging() override;

private:
    bool isResetPress (const juce::MouseEvent& event) const;
    /** Runs the slider's own press for the held one. */
    void pressNow();
    void setUnboundedMovement (bool enable);

    double resetValue = 0.0;
    bool resetEnabled = false;
    bool snapBypassed = false;
    int resetModifiers = 0;
    int snapBypassModifiers = 0;
    int dragSensitivity;
    juce::Array<SnapRange> snapRanges;
    bool unboundedDrag = false;
    bool dragAndDropEnabled = false;
    juce::String dragDescription;
    const juce::Image* dragImage = nullptr;
    std::optional<juce::MouseEvent> heldPress;     // a press that may be a reset click, not yet given to the slider

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProSlider)
};

} // namespace kelvjuce
