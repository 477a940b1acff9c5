/*
 * Tests the string grid through its public calls, with synthetic mouse and key events in place of
 * real input. makeGrid builds the same small grid for each test, so the expected offsets, rows and
 * pixels follow from its sizes: a 20 px header, 20 px rows and a 100 px body. The tests cover
 * scrolling and hit-testing, selection with its notifications, activation and painting. A Recorder
 * registered as listener collects the notices, and its callback also lets a test delete the grid
 * in the middle of one.
 */
#include "kelvjuce/gui/StringGrid.h"

#include "WidgetTestSupport.h"

#include <functional>

namespace
{

using namespace kelvjuce;

// Keeps the row of each activation and the last selected row of each selection change, in the
// order they arrive.
struct Recorder : StringGridListener
{
    void rowActivated (StringGrid&, int row) override                             { activations.push_back (row); }
    void selectionChanged (StringGrid& grid, int lastSelected, const juce::SparseSet<int>&) override
    {
        // Recorded before the callback, which may delete the grid. Nothing may touch the grid
        // after onSelection returns.
        selections.push_back (lastSelected);
        if (onSelection)
            onSelection (grid);
    }

    std::vector<int> activations, selections;
    std::function<void (StringGrid&)> onSelection;
};

/** Two columns of 50 px, ten rows of 20 px under a 20 px header, 200 x 120: five rows show
    beside the vertical bar, the columns fit, so no horizontal bar. */
std::unique_ptr<StringGrid> makeGrid (bool multiple)
{
    auto grid = std::make_unique<StringGrid> ("grid");
    grid->setColumns ({ "Name", "Bank" }, { 50, 50 });

    for (int row = 0; row < 10; ++row)
        grid->addRow ({ "preset " + juce::String (row), "A" });

    grid->setRowHeight (20);
    grid->setHeaderHeight (20);
    grid->setScrollBarThickness (16);
    grid->setMultipleSelection (multiple);
    grid->setBounds (0, 0, 200, 120);
    return grid;
}

// Both ends are included. JUCE ranges exclude their end, hence the + 1: rows 2 to 5 become the
// range from 2 up to 6.
juce::SparseSet<int> rowsFromTo (int first, int last)
{
    juce::SparseSet<int> rows;
    rows.addRange ({ first, last + 1 });
    return rows;
}

// The position is in grid coordinates, header included. Unscrolled, y = 50 hits row (50 - 20) / 20
// = 1, y = 90 hits row 3, and y = 5 is on the header.
juce::MouseEvent clickAt (StringGrid& grid, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &grid, &grid, now, position, now, 1, false);
}

TEST (StringGrid, ScrollsRowsIntoViewAndMapsPointsToCells)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto grid = makeGrid (false);

    // 120 high less the 20 px header.
    EXPECT_EQ (grid->getVisibleRowsHeight(), 100);
    EXPECT_TRUE (grid->getVerticalScrollBar().isVisible());
    EXPECT_FALSE (grid->getHorizontalScrollBar().isVisible());

    // Each case starts from the offset the one before left. Row 7 ends at 8 * 20 = 160, so the 100
    // px body must start at 60. Row 2 starts at 40, above that, so the offset drops to 40. Row 9
    // ends at 200, which gives 100.
    const struct { int row, expectedYOffset; } scrolls[] = {
        { 3, 0 },       // already visible
        { 7, 60 },      // bottom becomes the last visible pixel
        { 2, 40 },      // top becomes the first visible row
        { 9, 100 },
        { 0, 0 },
    };

    for (const auto& s : scrolls)
    {
        grid->scrollToEnsureRowIsVisible (s.row);
        EXPECT_EQ (grid->getYOffset(), s.expectedYOffset) << "row " << s.row;
        EXPECT_EQ (grid->getVerticalScrollBar().getCurrentRangeStart(), s.expectedYOffset) << "row " << s.row;
    }

    // offsets are clamped to what the content leaves; columns that fit never scroll sideways
    grid->setScrollOffsets (30, 500);
    EXPECT_EQ (grid->getXOffset(), 0);
    // Ten rows of 20 px less the 100 px on view leave 100 as the largest offset.
    EXPECT_EQ (grid->getYOffset(), 100);
    grid->setScrollOffsets (0, -5);
    EXPECT_EQ (grid->getYOffset(), 0);

    grid->setScrollOffsets (0, 30);
    // The row is (y - 20 + 30) / 20, rounded down: y = 29 gives 39 / 20 = 1, y = 30 gives 2 and y
    // = 119 gives 129 / 20 = 6. Column and row are looked up separately, so a point beside the
    // columns still has a row, and one above or below the grid still has a column.
    const struct { int x, y, column, row; } points[] = {
        { 0, 20, 0, 1 },        // first body pixel, scrolled by 30
        { 49, 29, 0, 1 },
        { 50, 30, 1, 2 },
        { 99, 119, 1, 6 },
        { 100, 50, -1, 3 },     // right of the columns
        { -1, 50, -1, 3 },
        { 10, 120, 0, -1 },     // below the grid
        { 10, -1, 0, -1 },
    };

    for (const auto& p : points)
    {
        EXPECT_EQ (grid->getColumnAt (p.x), p.column) << p.x;
        EXPECT_EQ (grid->getRowAt (p.y), p.row) << p.y;
    }

    // the scroll bar moves the rows; a bar thumb dragged to 45.7 scrolls by whole pixels
    grid->getVerticalScrollBar().setCurrentRangeStart (45.7, juce::sendNotificationSync);
    // The fraction is cut off; rounding would give 46. The synchronous notification means the
    // offset has already followed the bar here.
    EXPECT_EQ (grid->getYOffset(), 45);
}

TEST (StringGrid, SelectionChangesAndTheirNotifications)
{
    juce::ScopedJuceInitialiser_GUI gui;

    const struct
    {
        const char* name;
        bool multiple;
        // Setup and tested step are kept apart so that only the notices of the second are counted.
        // An empty setup leaves the grid with no selection.
        std::function<void (StringGrid&)> before, action;
        juce::SparseSet<int> expectedRows;
        // For a range this is its second argument, so selecting 5 to 2 ends on 2. When the rows
        // stay the same the old value stays too: 2 to 5 followed by 5 to 2 keeps 5. A shift-click
        // on row 3 with row 1 last selected gives rows 1 to 3 and keeps 1. With nothing selected
        // it is -1.
        int expectedLast;
        int expectedNotices;        // sent by the action alone
    } cases[] = {
        { "single-mode range selects its end", false, {}, [] (StringGrid& g) { g.selectRowRange (2, 5); },
          rowsFromTo (5, 5), 5, 1 },
        { "range selects both ends and between", true, {}, [] (StringGrid& g) { g.selectRowRange (5, 2); },
          rowsFromTo (2, 5), 2, 1 },
        { "the same range again sends nothing", true, [] (StringGrid& g) { g.selectRowRange (2, 5); },
          [] (StringGrid& g) { g.selectRowRange (5, 2); }, rowsFromTo (2, 5), 5, 0 },
        { "negative range end clears", true, [] (StringGrid& g) { g.selectRowRange (2, 5); },
          [] (StringGrid& g) { g.selectRowRange (-1, 5); }, {}, -1, 1 },
        { "clearing an empty selection sends nothing", true, {}, [] (StringGrid& g) { g.selectRow (-1); }, {}, -1, 0 },
        { "reselecting the only row sends nothing", false, [] (StringGrid& g) { g.selectRow (3); },
          [] (StringGrid& g) { g.selectRow (3); }, rowsFromTo (3, 3), 3, 0 },
        { "row added to the selection", true, [] (StringGrid& g) { g.selectRow (1); },
          [] (StringGrid& g) { g.addRowToSelection (4); },
          [] { auto r = rowsFromTo (1, 1); r.addRange ({ 4, 5 }); return r; }(), 4, 1 },
        { "ctrl-click on a selected row changes nothing", true, [] (StringGrid& g) { g.selectRowRange (1, 3); },
          [] (StringGrid& g) { g.mouseUp (clickAt (g, { 10.0f, 50.0f }, juce::ModifierKeys::ctrlModifier)); },
          rowsFromTo (1, 3), 3, 0 },
        { "ctrl-click adds in multiple mode", true, [] (StringGrid& g) { g.selectRow (0); },
          [] (StringGrid& g) { g.mouseUp (clickAt (g, { 60.0f, 90.0f }, juce::ModifierKeys::ctrlModifier)); },
          [] { auto r = rowsFromTo (0, 0); r.addRange ({ 3, 4 }); return r; }(), 3, 1 },
        { "shift-click extends to the last selected", true, [] (StringGrid& g) { g.selectRow (1); },
          [] (StringGrid& g) { g.mouseUp (clickAt (g, { 10.0f, 90.0f }, juce::ModifierKeys::shiftModifier)); },
          rowsFromTo (1, 3), 1, 1 },
        { "ctrl-click replaces in single mode", false, [] (StringGrid& g) { g.selectRow (0); },
          [] (StringGrid& g) { g.mouseUp (clickAt (g, { 10.0f, 90.0f }, juce::ModifierKeys::ctrlModifier)); },
          rowsFromTo (3, 3), 3, 1 },
        { "click on the header does nothing", false, [] (StringGrid& g) { g.selectRow (0); },
          [] (StringGrid& g) { g.mouseUp (clickAt (g, { 10.0f, 5.0f }, {})); }, rowsFromTo (0, 0), 0, 0 },
        { "down arrow with no selection selects row 0", false, {},
          [] (StringGrid& g) { g.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); }, rowsFromTo (0, 0), 0, 1 },
        { "up arrow on row 0 does nothing", false, [] (StringGrid& g) { g.selectRow (0); },
          [] (StringGrid& g) { g.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); }, rowsFromTo (0, 0), 0, 0 },
        { "down arrow on the last row does nothing", false, [] (StringGrid& g) { g.selectRow (9); },
          [] (StringGrid& g) { g.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); }, rowsFromTo (9, 9), 9, 0 },
        { "shift-down arrow does nothing", false, [] (StringGrid& g) { g.selectRow (4); },
          [] (StringGrid& g) { g.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)); },
          rowsFromTo (4, 4), 4, 0 },
    };

    for (const auto& c : cases)
    {
        // A new grid for each case, so no selection carries over to the next.
        auto grid = makeGrid (c.multiple);
        Recorder recorder;
        grid->addListener (&recorder);

        if (c.before)
            c.before (*grid);

        // The recorder is already listening during the setup, so its notices have to be
        // subtracted.
        const auto noticesBefore = recorder.selections.size();
        c.action (*grid);

        EXPECT_EQ (grid->getSelectedRows(), c.expectedRows) << c.name;
        EXPECT_EQ (grid->getLastSelectedRow(), c.expectedLast) << c.name;
        EXPECT_EQ ((int) (recorder.selections.size() - noticesBefore), c.expectedNotices) << c.name;
    }
}

TEST (StringGrid, ActivationAndListenersLastRegisteredFirst)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto grid = makeGrid (false);
    Recorder first, second;
    grid->addListener (&first);
    grid->addListener (&second);

    // False tells the caller that the key was not used.
    EXPECT_FALSE (grid->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));       // nothing selected
    grid->selectRow (2);
    EXPECT_TRUE (grid->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    grid->setActivatedRow (2);                                                         // unchanged: no notice
    // y = 90 is row 3, as the grid has not scrolled.
    grid->mouseDoubleClick (clickAt (*grid, { 10.0f, 90.0f }, {}));
    grid->setActivatedRow (-1);
    grid->setActivatedRow (-1);
    // One entry each for the return key, the double click and the first -1. Repeating row 2 or -1
    // adds none.
    EXPECT_EQ (first.activations, (std::vector<int> { 2, 3, -1 }));
    EXPECT_EQ (second.activations, first.activations);

    // a listener that deletes the grid: the ones registered before it hear nothing more
    auto* doomed = grid.release();
    second.onSelection = [] (StringGrid& g) { delete &g; };
    first.selections.clear();
    // The second recorder registered later and so is called first. By the time it returns the grid
    // is gone, so the walk over the listeners must end there, and doomed must not be used again.
    doomed->selectRow (5);
    EXPECT_TRUE (first.selections.empty());
}

TEST (StringGrid, PaintsSelectedRowsBlueAndTheActivatedRowRed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto grid = makeGrid (true);
    // Needs multiple mode: in single mode the range would select row 2 alone.
    grid->selectRowRange (1, 2);
    grid->setActivatedRow (2);
    grid->setScrollOffsets (0, 20);        // row 1 is now the first visible row

    const auto image = widgettest::paintToImage (*grid);
    // With an offset of 20, y = 22 falls in row (22 - 20 + 20) / 20 = 1, and each 20 px further
    // down is the next row.
    EXPECT_EQ (image.getPixelAt (2, 22), juce::Colour (0xff0000ff));      // row 1
    // Row 2 is both selected and activated, and the activation colour wins.
    EXPECT_EQ (image.getPixelAt (2, 42), juce::Colour (0xffff0000));      // row 2, activated
    EXPECT_EQ (image.getPixelAt (2, 62), juce::Colours::white);           // row 3
    EXPECT_EQ (image.getPixelAt (150, 62), juce::Colours::white);         // right of the columns
    // x = 49 is the last pixel of the first 50 px column.
    EXPECT_EQ (image.getPixelAt (49, 10), juce::Colours::black);          // header cell edge
}

} // namespace
