/*
 * Pairs a grid that owns its texts with listeners it only borrows, and reports changes of
 * selection and activation to them. The selection and the activated row are kept apart, so a row
 * can be activated without being selected. The cell painters are virtual, which lets a subclass
 * restyle cells while paint keeps charge of clipping and scrolling.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A table of text cells under a header row, with row selection, an activated row and
    scroll bars. The product does not construct one; whoever does fills it through the
    setters below. Message thread only. */
namespace kelvjuce
{

class StringGrid;

class StringGridListener
{
public:
    virtual ~StringGridListener() = default;
    // The row is -1 when the activation was cleared.
    virtual void rowActivated (StringGrid& grid, int row) = 0;
    // lastSelectedRow is -1 when the selection was cleared. The set is the grid's own and changes
    // with it, so copy it to keep it.
    virtual void selectionChanged (StringGrid& grid, int lastSelectedRow, const juce::SparseSet<int>& selectedRows) = 0;
};

class StringGrid : public juce::Component,
                   public juce::ScrollBar::Listener
{
public:
    explicit StringGrid (const juce::String& gridName);
    ~StringGrid() override;

    /** Replaces the columns; a missing width counts as 0. Rows keep their texts. */
    void setColumns (const juce::StringArray& headers, const juce::Array<int>& widths);
    void addRow (const juce::StringArray& texts);
    void setRowHeight (int pixels);
    void setHeaderHeight (int pixels);
    void setScrollBarThickness (int pixels);
    // Turning this off leaves an existing selection of several rows in place.
    void setMultipleSelection (bool allowed) noexcept            { multipleSelection = allowed; }

    // The pointer is not owned: a listener must be removed before it is deleted. Adding it twice
    // registers it once.
    void addListener (StringGridListener* listener)             { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (StringGridListener* listener)          { listeners.removeFirstMatchingValue (listener); }

    int getNumRows() const noexcept                             { return rows.size(); }
    int getVisibleRowsHeight() const;

    // Clamps to the content and repaints, but leaves the bars alone; call updateScrollBars
    // afterwards to bring them in line.
    void setScrollOffsets (int x, int y);
    int getXOffset() const noexcept                             { return xOffset; }
    int getYOffset() const noexcept                             { return yOffset; }

    /** The column or row under a point in the grid's coordinates, -1 for none. */
    int getColumnAt (int x) const;
    int getRowAt (int y) const;

    void updateScrollBars();
    void scrollToEnsureRowIsVisible (int row);

    void selectRow (int row);
    void selectRowRange (int anchorRow, int row);
    void addRowToSelection (int row);
    void setActivatedRow (int row);

    const juce::SparseSet<int>& getSelectedRows() const noexcept { return selectedRows; }
    int getLastSelectedRow() const noexcept                     { return lastSelectedRow; }
    int getActivatedRow() const noexcept                        { return activatedRow; }

    juce::ScrollBar& getVerticalScrollBar() noexcept            { return verticalBar; }
    juce::ScrollBar& getHorizontalScrollBar() noexcept          { return horizontalBar; }

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // paint calls this and paintCell with the origin at the cell's top left corner and the clip
    // reduced to the cell.
    virtual void paintHeaderCell (juce::Graphics& g, int column);
    virtual void paintCell (juce::Graphics& g, int row, int column, bool selected, bool activated);

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

private:
    void updateContentSize();
    void sendSelectionChanged();
    void sendRowActivated();

    juce::StringArray headers;
    // Equals the size of both headers and columnWidths, so either can be indexed below it.
    int numColumns = 0;
    juce::OwnedArray<juce::StringArray> rows;
    juce::Array<int> columnWidths;
    int rowHeight = 20, headerHeight = 20, scrollBarThickness = 16;
    // Derived from the rows and columns by updateContentSize, which must run after either changes.
    int contentHeight = 0, contentWidth = 0;
    int xOffset = 0, yOffset = 0;
    juce::ScrollBar verticalBar { true }, horizontalBar { false };
    bool updatingScrollBars = false, multipleSelection = false;
    juce::SparseSet<int> selectedRows;
    // -1 stands for none in both.
    int lastSelectedRow = -1, activatedRow = -1;
    juce::Array<StringGridListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StringGrid)
};

} // namespace kelvjuce
