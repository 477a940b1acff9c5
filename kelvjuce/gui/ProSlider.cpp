#include "kelvjuce/gui/ProSlider.h"

#include "kelvjuce/gui/GuiHelpers.h"

namespace kelvjuce
{

bool ProSlider::SnapRange::contains (double value) const noexcept
{
    return (low < value && value < high)
        || (lowInclusive && value == low)
        || (highInclusive && value == high);
}

ProSlider::ProSlider (const juce::String& sliderName)
    : juce::Slider (sliderName),
      dragSensitivity (getMouseDragSensitivity())
{
    // No key swaps velocity mode in: ctrl and alt drags stay plain drags.
    setVelocityModeParameters (1.0, 1, 0.0, false);
    setPopupMenuEnabled (false);
}

ProSlider::~ProSlider() = default;

void ProSlider::setResetValue (double value)
{
    resetValue = value;
    resetEnabled = true;
}

void ProSlider::setDragSensitivity (int pixels)
{
    dragSensitivity = juce::jmax (1, pixels);
}

void ProSlider::addSnapRange (double target, double low, double high)
{
    snapRanges.add ({ target, true, low, true, high });
}

void ProSlider::enableDragAndDrop (const juce::String& description, const juce::Image* dragImageToUse)
{
    dragAndDropEnabled = true;
    dragDescription = description.isNotEmpty() ? description : getName();
    dragImage = dragImageToUse;
}

double ProSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    if (snapRanges.isEmpty())
        return attemptedValue;

    if (dragMode != notDragging && snapBypassed)
        return attemptedValue;

    const auto rounded = (double) (float) attemptedValue;

    for (const auto& range : snapRanges)
        if (range.contains (rounded))
            return range.target;

    return attemptedValue;
}

bool ProSlider::isResetPress (const juce::MouseEvent& event) const
{
    return resetEnabled && isLeftButtonEvent (event) && (event.mods.getRawFlags() & resetModifiers) != 0;
}

void ProSlider::mouseDown (const juce::MouseEvent& event)
{
    // The slider's own press moves a linear slider to the pointer and starts a gesture:
    // a press that may be a reset click holds it back until the pointer drags.
    heldPress.reset();

    if (isResetPress (event))
        heldPress.emplace (event);
    else
        juce::Slider::mouseDown (event);
}

void ProSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (dragAndDropEnabled && isRightButtonEvent (event))
    {
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        {
            // The value stays; the pointer must not stay hidden once the drop takes over.
            setUnboundedMovement (false);

            juce::ScaledImage image;
            if (dragImage != nullptr)
                image = juce::ScaledImage (dragImage->createCopy());

            container->startDragging (dragDescription, this, image, false, nullptr, &event.source);
            return;
        }
    }

    snapBypassed = (event.mods.getRawFlags() & snapBypassModifiers) != 0;

    if (getMouseDragSensitivity() != dragSensitivity)
        setMouseDragSensitivity (dragSensitivity);

    // a held press that turns into a drag is a plain drag from where it began
    if (heldPress.has_value())
    {
        if (! event.mouseWasDraggedSinceMouseDown())
            return;

        pressNow();
    }

    juce::Slider::mouseDrag (event);
}

void ProSlider::mouseUp (const juce::MouseEvent& event)
{
    if (! heldPress.has_value())
    {
        juce::Slider::mouseUp (event);
        return;
    }

    // A reset click sends the reset value alone, as one gesture; a long press without a
    // drag is a plain press.
    if (event.mouseWasClicked())
    {
        heldPress.reset();
        const ScopedDragNotification gesture (*this);
        setValue (resetValue, juce::sendNotificationSync);
        return;
    }

    pressNow();
    juce::Slider::mouseUp (event);
}

void ProSlider::pressNow()
{
    const auto press = *heldPress;
    heldPress.reset();
    juce::Slider::mouseDown (press);
}

void ProSlider::startedDragging()
{
    if (unboundedDrag)
        setUnboundedMovement (true);
}

void ProSlider::stoppedDragging()
{
    if (unboundedDrag)
        setUnboundedMovement (false);
}

void ProSlider::setUnboundedMovement (bool enable)
{
    if (auto* source = juce::Desktop::getInstance().getDraggingMouseSource (0))
        source->enableUnboundedMouseMovement (enable, false);
}

} // namespace kelvjuce
