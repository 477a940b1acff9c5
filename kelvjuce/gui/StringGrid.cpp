/*
 * Draws and scrolls a table of text cells and keeps its selection and activated row. Changes to
 * columns, rows or row height go through updateContentSize, which recomputes the content size,
 * clamps the offsets, lays out the scroll bars and repaints. Mouse and key handlers work out a row
 * and call the selection methods, which store the new state, scroll the row into view and then
 * tell the listeners. The offsets are pixels into the content, and paint and the hit tests both
 * apply them, so the two must stay in step.
 */
#include "kelvjuce/gui/StringGrid.h"

namespace kelvjuce
{

StringGrid::StringGrid (const juce::String& gridName)
    : juce::Component (gridName)
{
    for (auto* bar : { &verticalBar, &horizontalBar })
    {
        bar->setAutoHide (true);
        bar->addListener (this);
        addAndMakeVisible (bar);
    }

    setWantsKeyboardFocus (true);
    updateScrollBars();
}

StringGrid::~StringGrid()
{
    verticalBar.removeListener (this);
    horizontalBar.removeListener (this);
}

void StringGrid::setColumns (const juce::StringArray& newHeaders, const juce::Array<int>& widths)
{
    headers = newHeaders;
    numColumns = headers.size();
    columnWidths.clearQuick();

    // juce::Array gives 0 for an index past its end, which covers a short width list; negative
    // widths become 0 so that column edges never run backwards.
    for (int column = 0; column < numColumns; ++column)
        columnWidths.add (juce::jmax (0, widths[column]));

    updateContentSize();
}

void StringGrid::addRow (const juce::StringArray& texts)
{
    rows.add (new juce::StringArray (texts));
    updateContentSize();
}

void StringGrid::setRowHeight (int pixels)
{
    // At least 1, since paint and getRowAt divide by the row height.
    rowHeight = juce::jmax (1, pixels);
    updateContentSize();
}

void StringGrid::setHeaderHeight (int pixels)
{
    headerHeight = juce::jmax (0, pixels);
    resized();
    repaint();
}

void StringGrid::setScrollBarThickness (int pixels)
{
    scrollBarThickness = juce::jmax (0, pixels);
    resized();
    repaint();
}

void StringGrid::updateContentSize()
{
    contentHeight = rows.size() * rowHeight;
    contentWidth = 0;

    for (auto width : columnWidths)
        contentWidth += width;

    // The content may have shrunk, so the offsets are clamped to its new size before resized()
    // hands them to the scroll bars.
    setScrollOffsets (xOffset, yOffset);
    resized();
    repaint();
}

int StringGrid::getVisibleRowsHeight() const
{
    // Only a horizontal bar that is showing takes height: 200 pixels with a header of 20 and a bar
    // of 16 leave 164.
    const auto barHeight = horizontalBar.isVisible() ? scrollBarThickness : 0;
    return juce::jmax (0, getHeight() - headerHeight - barHeight);
}

void StringGrid::setScrollOffsets (int x, int y)
{
    const auto clampOffset = [] (int offset, int largest) { return (offset < 0 || largest <= 0) ? 0 : juce::jmin (offset, largest); };

    // The vertical bar covers part of the right edge, so it extends the reach: content of 500 in a
    // width of 300 with a bar of 16 scrolls as far as 216.
    const auto largestX = contentWidth - getWidth() + (verticalBar.isVisible() ? scrollBarThickness : 0);
    const auto largestY = contentHeight - getVisibleRowsHeight();
    const auto newX = clampOffset (x, largestX);
    const auto newY = clampOffset (y, largestY);

    if (newX != xOffset || newY != yOffset)
    {
        xOffset = newX;
        yOffset = newY;
        repaint();
    }
}

int StringGrid::getColumnAt (int x) const
{
    if (x < 0 || x >= getWidth())
        return -1;

    x += xOffset;

    if (x < 0 || x >= contentWidth)
        return -1;

    for (int column = 0, right = 0; column < numColumns; ++column)
    {
        // A zero-width column leaves the edge where it was and is never hit: with widths 50, 0 and
        // 80, content x 50 gives column 2.
        right += columnWidths[column];

        if (x < right)
            return column;
    }

    return -1;
}

int StringGrid::getRowAt (int y) const
{
    if (y < 0 || y >= getHeight())
        return -1;

    y += yOffset - headerHeight;

    if (y < 0 || y >= contentHeight)
        return -1;

    return y / rowHeight;
}

void StringGrid::updateScrollBars()
{
    // While this is set scrollBarMoved returns at once, so a callback made during these calls
    // cannot write an offset back.
    const juce::ScopedValueSetter<bool> guard (updatingScrollBars, true);

    auto visibleWidth = getWidth();
    auto visibleHeight = getVisibleRowsHeight();

    // A vertical bar takes width and may thereby call for a horizontal one: with width 300,
    // content 290 and bars of 16, the remaining 284 is too narrow, so the height gives up 16 as
    // well.
    if (visibleHeight < contentHeight && visibleWidth >= contentWidth)
    {
        visibleWidth -= scrollBarThickness;

        if (visibleWidth < contentWidth)
            visibleHeight -= scrollBarThickness;
    }

    horizontalBar.setRangeLimits (0.0, contentWidth);
    horizontalBar.setCurrentRange (xOffset, visibleWidth, juce::dontSendNotification);
    verticalBar.setRangeLimits (0.0, contentHeight);
    verticalBar.setCurrentRange (yOffset, visibleHeight, juce::dontSendNotification);
}

void StringGrid::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (updatingScrollBars)
        return;

    if (bar == &horizontalBar)
        setScrollOffsets ((int) newRangeStart, yOffset);
    else if (bar == &verticalBar)
        setScrollOffsets (xOffset, (int) newRangeStart);
}

void StringGrid::resized()
{
    // Comes first, because giving the auto-hiding bars their ranges settles their visibility, on
    // which getVisibleRowsHeight depends.
    updateScrollBars();
    verticalBar.setBounds (getWidth() - scrollBarThickness, headerHeight, scrollBarThickness, getVisibleRowsHeight());
    horizontalBar.setBounds (0, getHeight() - scrollBarThickness, getWidth() - scrollBarThickness, scrollBarThickness);
}

void StringGrid::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Horizontal steps scale with the average column width: content 300, 3 columns and deltaX 0.5
    // give 150 / 3 = 50 pixels. The guard avoids dividing by zero columns. Vertically a delta of 1
    // is three rows, subtracted so that a positive delta moves towards the first row.
    const auto dx = numColumns > 0 ? (int) ((float) contentWidth * wheel.deltaX) / numColumns : 0;
    setScrollOffsets (xOffset + dx, yOffset - (int) ((float) rowHeight * wheel.deltaY * 3.0f));
    updateScrollBars();
}

void StringGrid::scrollToEnsureRowIsVisible (int row)
{
    // Scrolls only as far as needed: with rows of 20, 100 visible pixels and offset 0, row 7 ends
    // at 160, so the offset becomes 60.
    const auto top = row * rowHeight;
    const auto visibleHeight = getVisibleRowsHeight();

    if (top < yOffset)
        setScrollOffsets (xOffset, top);
    else if (top + rowHeight > yOffset + visibleHeight)
        setScrollOffsets (xOffset, top + rowHeight - visibleHeight);

    updateScrollBars();
}

//==============================================================================
void StringGrid::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();

    if (verticalBar.isVisible())
        area.removeFromRight (scrollBarThickness);

    if (horizontalBar.isVisible())
        area.removeFromBottom (scrollBarThickness);

    g.reduceClipRegion (area);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);

    {
        const juce::Graphics::ScopedSaveState header (g);
        g.reduceClipRegion (0, 0, contentWidth - xOffset, headerHeight);
        g.setOrigin ({ -xOffset, 0 });

        for (int column = 0, x = 0; column < numColumns; x += columnWidths[column++])
        {
            const juce::Graphics::ScopedSaveState cell (g);
            g.reduceClipRegion (x, 0, columnWidths[column], headerHeight);
            g.setOrigin ({ x, 0 });
            paintHeaderCell (g, column);
        }
    }

    if (rows.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState body (g);
    g.reduceClipRegion (0, headerHeight, contentWidth - xOffset, contentHeight - yOffset);
    // From here a row starts at row * rowHeight. The clip was set before the origin moved, in grid
    // coordinates, and keeps partly scrolled rows off the header.
    g.setOrigin ({ -xOffset, headerHeight - yOffset });

    // The - 1 picks the last visible pixel: 90 visible pixels at offset 30 with rows of 20 give
    // 119 / 20 = 5, so rows 1 to 5 are painted if there are that many.
    const auto lastRow = juce::jmin (rows.size() - 1, (getVisibleRowsHeight() + yOffset - 1) / rowHeight);

    for (int row = yOffset / rowHeight; row <= lastRow; ++row)
    {
        for (int column = 0, x = 0; column < numColumns; x += columnWidths[column++])
        {
            const juce::Graphics::ScopedSaveState cell (g);
            g.reduceClipRegion (x, row * rowHeight, columnWidths[column], rowHeight);
            g.setOrigin ({ x, row * rowHeight });
            paintCell (g, row, column, selectedRows.contains (row), row == activatedRow);
        }
    }
}

void StringGrid::paintHeaderCell (juce::Graphics& g, int column)
{
    const auto width = columnWidths[column];
    g.drawText (headers[column], 0, 0, width, headerHeight, juce::Justification::centred, true);
    g.fillRect (width - 1, 0, 1, headerHeight);

    if (column == 0)
        g.fillRect (0, 0, 1, headerHeight);
}

void StringGrid::paintCell (juce::Graphics& g, int row, int column, bool selected, bool activated)
{
    const auto width = columnWidths[column];

    // Activated wins over selected. The saved state brings the text colour back after the fill.
    if (activated || selected)
    {
        const juce::Graphics::ScopedSaveState fill (g);
        g.setColour (activated ? juce::Colour (0xffff0000) : juce::Colour (0xff0000ff));
        g.fillRect (0, 0, width, rowHeight);
    }

    // A row with fewer texts than columns yields empty strings here, so its remaining cells stay
    // blank.
    g.drawText ((*rows[row])[column], 0, 0, width, rowHeight, juce::Justification::centred, true);
}

//==============================================================================
void StringGrid::selectRow (int row)
{
    if (row < 0)
    {
        if (lastSelectedRow >= 0)
        {
            selectedRows.clear();
            lastSelectedRow = -1;
            sendSelectionChanged();
        }

        return;
    }

    if (row == lastSelectedRow && selectedRows.size() == 1 && selectedRows.contains (row))
        return;

    selectedRows.clear();
    selectedRows.addRange ({ row, row + 1 });
    lastSelectedRow = row;
    scrollToEnsureRowIsVisible (row);
    sendSelectionChanged();
}

void StringGrid::selectRowRange (int anchorRow, int row)
{
    if (anchorRow < 0 || row < 0)
        return selectRow (-1);

    if (! multipleSelection)
        return selectRow (row);

    // Both ends are included, in either order, and the range is half-open: anchor 7 and row 3
    // select rows 3 to 7, stored as 3 up to 8.
    const juce::Range<int> range (juce::jmin (anchorRow, row), juce::jmax (anchorRow, row) + 1);

    if (selectedRows.getNumRanges() == 1 && selectedRows.getRange (0) == range)
        return;

    selectedRows.clear();
    selectedRows.addRange (range);
    lastSelectedRow = row;
    scrollToEnsureRowIsVisible (row);
    sendSelectionChanged();
}

void StringGrid::addRowToSelection (int row)
{
    if (row < 0)
        return;

    if (! multipleSelection)
        return selectRow (row);

    // Adding never deselects: a row already in the set changes nothing and sends no message.
    if (selectedRows.contains (row))
        return;

    selectedRows.addRange ({ row, row + 1 });
    lastSelectedRow = row;
    scrollToEnsureRowIsVisible (row);
    sendSelectionChanged();
}

void StringGrid::setActivatedRow (int row)
{
    if (row < 0)
    {
        if (activatedRow >= 0)
        {
            activatedRow = -1;
            sendRowActivated();
        }
    }
    else if (row != activatedRow)
    {
        activatedRow = row;
        sendRowActivated();
    }
}

// A listener may remove listeners or delete the grid, so the loop runs backwards, rechecks the
// index and stops once the safe pointer is null. Callers store the new state first, so listeners
// can read it from the grid.
void StringGrid::sendSelectionChanged()
{
    const juce::Component::SafePointer<StringGrid> alive (this);

    for (int i = listeners.size(); --i >= 0 && alive != nullptr;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->selectionChanged (*this, lastSelectedRow, selectedRows);
}

void StringGrid::sendRowActivated()
{
    const juce::Component::SafePointer<StringGrid> alive (this);

    for (int i = listeners.size(); --i >= 0 && alive != nullptr;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->rowActivated (*this, activatedRow);
}

//==============================================================================
void StringGrid::mouseDrag (const juce::MouseEvent& e)
{
    const auto current = e.getPosition();
    const auto currentRow = getColumnAt (current.x) >= 0 ? getRowAt (current.y) : -1;

    if (multipleSelection)
    {
        const auto press = e.getMouseDownPosition();
        const auto pressRow = getColumnAt (press.x) >= 0 ? getRowAt (press.y) : -1;

        if (pressRow >= 0 && currentRow >= 0)
            selectRowRange (pressRow, currentRow);
    }
    else if (currentRow >= 0)
    {
        selectRow (currentRow);
    }
}

void StringGrid::mouseUp (const juce::MouseEvent& e)
{
    // The end of a drag is not a click, so it does not replace the range that mouseDrag selected.
    if (! e.mouseWasClicked())
        return;

    const auto position = e.getPosition();
    const auto row = getRowAt (position.y);

    if (row < 0 || getColumnAt (position.x) < 0)
        return;

    // lastSelectedRow is passed as the second row and so stays put for the next shift-click: from
    // 5, a click on 9 selects 5 to 9, and one on 2 then selects 2 to 5.
    if (multipleSelection && e.mods.isShiftDown())
        selectRowRange (row, lastSelectedRow);
    else if (multipleSelection && e.mods.isCtrlDown())
        addRowToSelection (row);
    else
        selectRow (row);
}

void StringGrid::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    const auto row = getRowAt (position.y);

    if (row >= 0 && getColumnAt (position.x) >= 0)
        setActivatedRow (row);
}

bool StringGrid::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        if (lastSelectedRow < 0)
            return false;

        setActivatedRow (lastSelectedRow);
        return true;
    }

    const auto mods = key.getModifiers();
    const auto plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());

    // With nothing selected lastSelectedRow is -1, so the down key selects row 0 and the up key
    // does nothing.
    if (plain && key.isKeyCode (juce::KeyPress::upKey) && lastSelectedRow >= 1)
        selectRow (lastSelectedRow - 1);
    else if (plain && key.isKeyCode (juce::KeyPress::downKey) && lastSelectedRow < rows.size() - 1)
        selectRow (lastSelectedRow + 1);

    return false;
}

} // namespace kelvjuce
