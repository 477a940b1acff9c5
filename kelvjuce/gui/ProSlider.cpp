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

ProSlider::ProSlider (const juce::String& componentName)
    : juce::Slider (componentName),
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

    juce::Slider::mouseDrag (event);
}

void ProSlider::mouseUp (const juce::MouseEvent& event)
{
    if (resetEnabled && event.mouseWasClicked() && isLeftButtonEvent (event)
         && (event.mods.getRawFlags() & resetModifiers) != 0)
        setValue (resetValue, juce::sendNotificationAsync);

    juce::Slider::mouseUp (event);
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
