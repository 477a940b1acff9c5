/*
 * Hands a list box's model calls to a separate implementation object, adding the proxy itself as
 * first argument so the receiver can tell which list is calling. Row count and painting test the
 * implementation pointer directly, while user events go to whatever forwardTarget() returns and
 * are dropped when that is null.
 */
#include "ui/ListBoxModelProxy.h"

// These bodies are empty, so an event that ends in one of them has no effect.
void ListBoxModelImplementation::selectedRowsChanged (ListBoxModelProxy&, int) {}
void ListBoxModelImplementation::backgroundClicked (ListBoxModelProxy&, const juce::MouseEvent&) {}
void ListBoxModelImplementation::listBoxItemClicked (ListBoxModelProxy&, int, const juce::MouseEvent&) {}
void ListBoxModelImplementation::listBoxItemDoubleClicked (ListBoxModelProxy&, int, const juce::MouseEvent&) {}
void ListBoxModelImplementation::deleteKeyPressed (ListBoxModelProxy&, int) {}
void ListBoxModelImplementation::returnKeyPressed (ListBoxModelProxy&, int) {}

//==============================================================================
int ListBoxModelProxy::getNumRows()
{
    // Without an implementation the list is simply empty.
    return implementation != nullptr ? implementation->getNumRows (*this) : 0;
}

void ListBoxModelProxy::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // JUCE may ask for a row at or past the row count; it is passed on unchecked, so the
    // implementation has to test the range.
    if (implementation != nullptr)
        implementation->paintListBoxItem (*this, row, g, width, height, rowIsSelected);
}

void ListBoxModelProxy::selectedRowsChanged (int lastRowSelected)
{
    // The row may be -1 when nothing is selected.
    if (auto* target = forwardTarget())
        target->selectedRowsChanged (*this, lastRowSelected);
}

void ListBoxModelProxy::backgroundClicked (const juce::MouseEvent& event)
{
    if (auto* target = forwardTarget())
        target->backgroundClicked (*this, event);
}

void ListBoxModelProxy::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (auto* target = forwardTarget())
        target->listBoxItemClicked (*this, row, event);
}

void ListBoxModelProxy::listBoxItemDoubleClicked (int row, const juce::MouseEvent& event)
{
    if (auto* target = forwardTarget())
        target->listBoxItemDoubleClicked (*this, row, event);
}

void ListBoxModelProxy::deleteKeyPressed (int lastRowSelected)
{
    if (auto* target = forwardTarget())
        target->deleteKeyPressed (*this, lastRowSelected);
}

void ListBoxModelProxy::returnKeyPressed (int lastRowSelected)
{
    if (auto* target = forwardTarget())
        target->returnKeyPressed (*this, lastRowSelected);
}
