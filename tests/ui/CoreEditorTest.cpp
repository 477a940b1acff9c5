/*
 * Drives the real reverb editor panel in a window and checks what it shows against the Core behind
 * it. The fixture builds the processor, its Core and the editor; tests then reach widgets by path,
 * act on them by mouse, keyboard or direct call, and compare the widget, the Core and the undo
 * list. What an action posts arrives on the message loop, so checks come after settle(), which the
 * fixture's click helpers already call, or after runUntil() where a timer has to fire. Paths join
 * parent and child with "/", and put an index or a parameter name after ";".
 */
#include "tests/ui/CoreEditorTestSupport.h"

#include "kelvjuce/gui/BarMeter.h"
#include "kelvjuce/gui/DrawableSprite.h"
#include "kelvjuce/gui/ProSlider.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <typeinfo>

namespace
{

using coreeditortest::CoreEditorFixture;

// Gives the tests here their suite name and adds nothing else. GoogleTest constructs a new fixture
// object for each TEST_F, so each test starts with its own processor, Core and editor, and no edit
// or undo step carries over from another test.
class CoreEditorTest : public CoreEditorFixture
{
};

// Stands in for a C++ type in a table row, since a row can't hold a type itself. isKind() turns
// each value back into a cast, so a new enumerator needs a case there too.
enum class Kind { label, textEditor, proSlider, comboBox, textButton, drawableButton, toggleButton, sprite, meter, component };

// Tests the dynamic type, so an object of a derived class passes as well. A null pointer fails for
// each kind, because dynamic_cast of null yields null; a path that finds nothing thus needs no
// separate check by the caller.
bool isKind (const juce::Component* c, Kind kind)
{
    switch (kind)
    {
        case Kind::label:           return dynamic_cast<const juce::Label*> (c) != nullptr;
        case Kind::textEditor:      return dynamic_cast<const juce::TextEditor*> (c) != nullptr;
        case Kind::proSlider:       return dynamic_cast<const kelvjuce::ProSlider*> (c) != nullptr;
        case Kind::comboBox:        return dynamic_cast<const juce::ComboBox*> (c) != nullptr;
        case Kind::textButton:      return dynamic_cast<const juce::TextButton*> (c) != nullptr;
        case Kind::drawableButton:  return dynamic_cast<const juce::DrawableButton*> (c) != nullptr;
        case Kind::toggleButton:    return dynamic_cast<const juce::ToggleButton*> (c) != nullptr;
        case Kind::sprite:          return dynamic_cast<const kelvjuce::DrawableSprite*> (c) != nullptr;
        case Kind::meter:           return dynamic_cast<const kelvjuce::BarMeter*> (c) != nullptr;
        // Accepts whatever exists at the path, for plain containers whose exact class doesn't
        // matter to the table.
        case Kind::component:       return c != nullptr;
    }

    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers can warn when a new enumerator is left out.
    return false;
}

TEST_F (CoreEditorTest, WidgetsSitWherePeopleExpectThem)
{
    // Bounds are relative to the direct parent: the close button at x 540 lies inside the 570 wide
    // preferencesPanel, not in the panel as a whole. The visible column is the component's own
    // flag, not whether it can be seen, so that button is listed as true while its parent is
    // hidden. A null look means that the look isn't checked.
    const struct { const char* path; Kind kind; juce::Rectangle<int> bounds; const char* look; bool visible; } widgets[] = {
        { "hardwareSprite",              Kind::sprite,         { 30, 0, 618, 719 },   nullptr,             true },
        { "inMeter",                     Kind::meter,          { 58, 109, 32, 206 },  nullptr,             true },
        { "outMeter",                    Kind::meter,          { 575, 109, 32, 206 }, nullptr,             true },
        { "algoCombo",                   Kind::comboBox,       { 145, 88, 329, 25 },  "interface",         true },
        { "paramTabButton;0",            Kind::textButton,     { 146, 118, 52, 20 },  "tab-button",        true },
        { "paramTabButton;5",            Kind::textButton,     { 421, 118, 52, 20 },  "tab-button",        true },
        { "paramTabEnableButton;4",      Kind::textButton,     { 409, 119, 8, 8 },    "tab-enable-button", true },
        { "paramTabEnableButton;5",      Kind::textButton,     { 464, 119, 8, 8 },    "tab-enable-button", true },
        { "inLevelDisplay",              Kind::label,          { 94, 112, 42, 22 },   nullptr,             true },
        { "inLevelEditor",               Kind::textEditor,     { 94, 112, 42, 22 },   nullptr,             false },
        { "inLevelSlider",               Kind::proSlider,      { 104, 144, 22, 169 }, "slider-big",        true },
        { "dryLevelSlider",              Kind::proSlider,      { 494, 144, 22, 139 }, "slider-big",        true },
        { "dryLPanSlider",               Kind::proSlider,      { 488, 294, 34, 6 },   "slider-balance",    true },
        { "dryRPanSlider",               Kind::proSlider,      { 488, 302, 34, 6 },   "slider-balance",    true },
        { "wetLevelDisplay",             Kind::label,          { 528, 113, 42, 22 },  nullptr,             true },
        { "wetLevelSlider",              Kind::proSlider,      { 538, 144, 22, 139 }, "slider-big",        true },
        { "wetRPanSlider",               Kind::proSlider,      { 532, 302, 34, 6 },   "slider-balance",    true },
        { "preferencesPanel",            Kind::sprite,         { 47, 75, 570, 302 },  nullptr,             false },
        { "preferencesPanel/closePreferencesButton", Kind::textButton, { 540, 5, 25, 25 }, nullptr,        true },
        { "preferencesPanel/confirmLosingChangesButton", Kind::toggleButton, { 117, 50, 340, 30 }, nullptr, true },
        { "smartLabel;0",                Kind::label,          { 56, 337, 89, 16 },   nullptr,             true },
        { "smartDisplay;3",              Kind::label,          { 333, 353, 89, 14 },  nullptr,             true },
        { "smartDisplaySlider;5",        Kind::proSlider,      { 519, 337, 89, 32 },  "transparent-knob",  true },
        { "smartSyncButton;1",           Kind::textButton,     { 220, 337, 17, 17 },  "smart-sync-button", false },     // Hall's time
        { "smartSyncButton;3",           Kind::textButton,     { 405, 337, 17, 17 },  "smart-sync-button", true },      // Hall's predelay
        { "smartEditor;2",               Kind::textEditor,     { 243, 349, 86, 21 },  nullptr,             false },
        { "smartSlider;0",               Kind::proSlider,      { 84, 452, 42, 200 },  "slider-smart0",     true },
        { "smartSlider;5",               Kind::proSlider,      { 538, 452, 42, 200 }, "slider-smart5",     true },
        { "drawerButton",                Kind::textButton,     { 66, 399, 16, 15 },   "drawer-button",     true },
        { "bottomPanel",                 Kind::component,      { 0, 707, 668, 35 },   nullptr,             true },
        { "bottomPanel/preferencesButton", Kind::textButton,   { 352, 0, 91, 25 },    "interface",         true },
        { "bottomPanel/manualButton",    Kind::textButton,     { 442, 0, 71, 25 },    "interface",         true },
        { "bottomPanel/showAboutButton", Kind::textButton,     { 512, 0, 71, 25 },    "interface",         true },
        { "bottomPanel/tooltipsButton",  Kind::textButton,     { 582, 0, 26, 25 },    "interface",         true },
        { "bottomPanel/undoButton",      Kind::drawableButton, { 610, 0, 26, 25 },    "interface",         true },
        { "bottomPanel/redoButton",      Kind::drawableButton, { 635, 0, 26, 25 },    "interface",         true },
    };

    auto& shared = *SharedRes::getInstance();
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (223, 5, 667, 742));

    for (const auto& w : widgets)
    {
        SCOPED_TRACE (w.path);
        auto* c = panel().getComponent (w.path);
        // Has to be an ASSERT, since the lines below dereference c. It ends the whole test at the
        // first missing or wrongly typed widget, and the trace set above names its path.
        ASSERT_TRUE (isKind (c, w.kind));
        EXPECT_EQ (c->getBounds(), w.bounds);
        EXPECT_EQ (c->isVisible(), w.visible);

        if (w.look != nullptr)
        {
            if (auto* look = shared.getLookAndFeel (w.look))
            {
                // Compares addresses, so the widget has to use the very instance that SharedRes
                // hands out, not an equal one.
                EXPECT_EQ (&c->getLookAndFeel(), look);
            }
        }
    }

    auto& algo = widget<juce::ComboBox> ("algoCombo");
    const char* const algorithmTexts[] = { "HALL", "PLATE", "ROOM", "INVERSE", "SPACES SMALL", "SPACES LARGE", "SOURCE" };
    // Guards the loop below, which indexes algorithmTexts by the combo's item count and would read
    // past the array if the combo had more items.
    ASSERT_EQ (algo.getNumItems(), (int) std::size (algorithmTexts));

    for (int item = 0; item < algo.getNumItems(); ++item)
    {
        EXPECT_EQ (algo.getItemText (item), juce::String (algorithmTexts[item]));
        // An item's id is its reverb slot plus 1. JUCE keeps id 0 for "nothing selected", so the
        // offset keeps slot numbers usable as ids. The fixture's selectAlgorithm() relies on the
        // same rule.
        EXPECT_EQ (algo.getItemId (item), firstReverbSlot + item + 1);
    }

    // Id 4 is slot 3, so a new editor starts on Hall.
    EXPECT_EQ (algo.getSelectedId(), 4);

    // The level sliders move in 520 steps and reset to the default with ctrl.
    auto& dry = widget<kelvjuce::ProSlider> ("dryLevelSlider");
    // The division is done in float and then widened, as the slider's value is. 1.0 / 520.0 in
    // double is a slightly different number, and this exact comparison would fail with it.
    EXPECT_EQ (dry.getInterval(), (double) (1.0f / 520.0f));
    EXPECT_EQ (dry.getDragSensitivity(), 520);
    EXPECT_EQ (dry.getDragDescription(), "dryLevelSlider");
    EXPECT_FLOAT_EQ ((float) dry.getResetValue(), core().getParameterDefaultNormalValue (0, "dry_level"));
    auto& pan = widget<kelvjuce::ProSlider> ("wetLPanSlider");
    // Stops here unless there is exactly one range, because the next line reads element 0.
    ASSERT_EQ (pan.getSnapRanges().size(), 1);
    EXPECT_EQ (pan.getSnapRanges()[0].target, 0.5);
    EXPECT_FALSE (pan.isDragAndDropEnabled());
}

// Checks the layout of parameter pages, whose paths read "pp;slot;group". Pages are grids of 108
// by 86 cells, three across and two down, which gives the page size of 324 by 172. The pages of
// all reverbs exist at once, so those of slots 7, 8 and 9 can be examined while Hall is selected.
TEST_F (CoreEditorTest, PagesAreBuiltFromTheCatalogue)
{
    // Hall's Main page: five knobs, then one plain background.
    const char* hallMain[] = { "time", "size", "diffusion", "shape", "spread" };

    for (int cell = 0; cell < 5; ++cell)
    {
        // Cells fill row by row. Cell 4, "spread", has column 4 % 3 = 1 and row 4 / 3 = 1, so its
        // corner is (108, 86) and its slider starts at (143, 104).
        const auto cx = (cell % 3) * 108, cy = (cell / 3) * 86;
        const juce::String page ("pp;3;general/");
        EXPECT_EQ (widget<kelvjuce::ProSlider> (page + "paramSlider;" + hallMain[cell]).getBounds(),
                   juce::Rectangle<int> (cx + 35, cy + 18, 36, 38)) << hallMain[cell];
        EXPECT_EQ (widget<juce::Label> (page + "paramDisplay;" + hallMain[cell]).getBounds(),
                   juce::Rectangle<int> (cx + 24, cy + 61, 57, 12));
        EXPECT_EQ (widget<juce::Label> (page + "paramLabel;" + hallMain[cell]).getText(),
                   core().getParameterLabel (3, hallMain[cell]));
    }

    auto& page = widget<juce::Component> ("pp;3;general");
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (148, 141, 324, 172));
    // Cell 5 is the one that the five knobs leave free: column 2, row 1, hence (216, 86).
    EXPECT_EQ (widget<kelvjuce::DrawableSprite> ("pp;3;general/paramBg;5").getBounds(), juce::Rectangle<int> (216, 86, 108, 86));
    // JUCE draws child 0 first, so it lies behind its siblings. The name is cut at the ";" because
    // each background carries its cell number after it.
    EXPECT_EQ (page.getChildComponent (0)->getName().upToFirstOccurrenceOf (";", false, false), "paramBg");   // backgrounds at the back

    // A syncable knob gets its sync button and a narrower display.
    EXPECT_EQ (widget<juce::TextButton> ("pp;3;pre/paramSyncButton;predelay").getBounds(), juce::Rectangle<int> (63, 57, 17, 17));
    // 43 pixels, against the 57 of a display without a sync button beside it.
    EXPECT_EQ (widget<juce::Label> ("pp;3;pre/paramDisplay;predelay").getWidth(), 43);

    // The unnamed group of a reverb holds only constants: six backgrounds, never shown.
    auto& unnamed = widget<juce::Component> ("pp;3;");
    EXPECT_FALSE (unnamed.isVisible());
    EXPECT_EQ (unnamed.getNumChildComponents(), 6);

    // The Spaces early page: the double "ely_type" cell with its arrows, the next one in cell 2.
    EXPECT_EQ (widget<juce::ComboBox> ("pp;7;early/paramCombo;ely_type").getBounds(), juce::Rectangle<int> (5, 30, 165, 25));
    EXPECT_EQ (widget<juce::DrawableButton> ("pp;7;early/decParamButton;ely_type").getX(), 172);
    EXPECT_EQ (widget<juce::DrawableButton> ("pp;7;early/incParamButton;ely_type").getX(), 190);
    // The double cell takes columns 0 and 1, so this knob starts at 2 * 108 + 35 = 251, the usual
    // 35 pixels into its cell.
    EXPECT_EQ (widget<kelvjuce::ProSlider> ("pp;7;early/paramSlider;ely_color").getBounds(), juce::Rectangle<int> (251, 18, 36, 38));
    EXPECT_EQ (widget<kelvjuce::DrawableSprite> ("pp;7;early/paramBg;0").getWidth(), 216);

    // Here the page is itself the BandComponent instead of a container of cells, and it fills the
    // same rectangle as the other pages.
    EXPECT_EQ (widget<BandComponent> ("pp;7;time").getBounds(), juce::Rectangle<int> (148, 141, 324, 172));
    EXPECT_EQ (widget<BandComponent> ("pp;8;time").getNumBands(), 4);
    // The source display covers two columns over both rows, 216 by 172, which pushes the first
    // slider beside it to column 2.
    EXPECT_EQ (widget<SourcePositionComponent> ("pp;9;early/sourcePosition").getBounds(), juce::Rectangle<int> (0, 0, 216, 172));
    EXPECT_EQ (widget<juce::Slider> ("pp;9;early/paramSlider;ely_src2lev").getX(), 216 + 35);

    // EQ and gate pages leave out their on switches.
    EXPECT_EQ (panel().getComponent ("pp;2;/paramSlider;eq"), nullptr);
    EXPECT_NE (panel().getComponent ("pp;2;/paramSlider;eq1_gain"), nullptr);
    EXPECT_NE (panel().getComponent ("pp;1;/paramCombo;shape"), nullptr);

    // Exactly one page shows: Hall's first.
    int visiblePages = 0;

    // Counts direct children by their own visible flag. A count of 1 together with the check that
    // page is visible proves that no other page is showing.
    for (auto* child : panel().getChildren())
        if (child->getName().startsWith ("pp;") && child->isVisible())
            ++visiblePages;

    EXPECT_EQ (visiblePages, 1);
    EXPECT_TRUE (page.isVisible());
}

// Switches through four reverbs and compares all six tabs with each one's captions. An empty
// caption stands for a tab that the reverb doesn't use, and such a tab has to be hidden, not just
// blank.
TEST_F (CoreEditorTest, TabsFollowTheReverb)
{
    const struct { int slot; const char* captions[6]; } cases[] = {
        { 3, { "Main", "Pre", "Freq", "", "EQ", "Gate" } },
        { 6, { "Main", "Freq", "", "", "EQ", "Gate" } },
        { 7, { "Main", "Early", "Reverb", "Time", "EQ", "Gate" } },
        { 9, { "Main", "Early", "Early2", "Reverb", "EQ", "" } },
    };

    for (const auto& c : cases)
    {
        selectAlgorithm (c.slot);

        for (int i = 0; i < 6; ++i)
        {
            auto& tab = widget<juce::TextButton> ("paramTabButton;" + juce::String (i));
            EXPECT_EQ (tab.getButtonText(), c.captions[i]) << c.slot << " tab " << i;
            EXPECT_EQ (tab.isVisible(), juce::String (c.captions[i]).isNotEmpty());
        }

        // Tab 5 is the gate. Source, slot 9, has none, so the small enable button on that tab has
        // to disappear along with it.
        EXPECT_EQ (widget<juce::TextButton> ("paramTabEnableButton;5").isVisible(), c.slot != 9);
    }
}

/** The width of a component's own drawing, from its leftmost to its rightmost pixel that
    is more than half opaque (its text, where it draws nothing else). */
int inkWidth (juce::Component& component)
{
    // Scale 1.0 makes one image pixel equal one component pixel, so the result can be compared
    // with a font width directly.
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
    // These start values lie outside the image on opposite sides, so the first opaque pixel sets
    // both. If none is found, the result is -1 - width + 1, that is -57 for a 57 pixel wide image,
    // which fails a minimum width check.
    int left = image.getWidth(), right = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }

    // Both end columns count: ink from column 10 to 14 is 5 pixels wide.
    return right - left + 1;
}

TEST_F (CoreEditorTest, CaptionsAndValuesAreDrawnAtTheirFontsFullWidth)
{
    // Every tab caption and value at its font's natural width, as the short ones are: none
    // squeezed narrower into its box (the longer tab captions, the values of syncable
    // parameters beside their sync button), where it would look like a smaller font.
    const struct { int slot; const char* path; } cases[] = {
        { 7, "paramTabButton;1" },                  // Early (fits anyway)
        { 7, "paramTabButton;2" },                  // Reverb
        { 9, "paramTabButton;2" },                  // Early2
        { 9, "paramTabButton;3" },                  // Reverb
        { 7, "pp;7;main/paramDisplay;time" },       // 2.00 s (fits anyway)
        { 3, "pp;3;pre/paramDisplay;predelay" },
        { 6, "pp;6;general/paramDisplay;predelay" },
        { 7, "pp;7;main/paramDisplay;predelay" },
        { 8, "pp;8;main/paramDisplay;predelay" },
        { 9, "pp;9;main/paramDisplay;predelay" },
    };

    for (const auto& c : cases)
    {
        // Comes before the text is read, because the tab captions depend on the reverb: tab 2 says
        // "Reverb" for slot 7 and "Early2" for slot 9.
        selectAlgorithm (c.slot);
        auto& component = widget<juce::Component> (c.path);
        juce::String text;
        juce::Font font;

        if (auto* tab = dynamic_cast<juce::TextButton*> (&component))
        {
            text = tab->getButtonText();
            // A JUCE text button has no font of its own; its look and feel picks one from the
            // button and its height. A label carries its font itself, hence the two branches.
            font = tab->getLookAndFeel().getTextButtonFont (*tab, tab->getHeight());
        }
        else
        {
            // Casts to a reference, so a path to something that is neither a text button nor a
            // label throws std::bad_cast and fails the test instead of continuing with a null
            // pointer.
            auto& label = dynamic_cast<juce::Label&> (component);
            text = label.getText();
            font = label.getFont();
        }

        // An empty text has a natural width of 0, and the ratio below would then say nothing about
        // squeezing.
        ASSERT_TRUE (text.isNotEmpty()) << c.path;
        const auto natural = font.getStringWidthFloat (text);
        // The font's width includes space beside the glyphs that leaves no ink, and faint edge
        // pixels don't count as ink, so an unsqueezed text measures a little under its natural
        // width. At 50 pixels natural width, at least 44 have to be inked.
        EXPECT_GE ((float) inkWidth (component), 0.88f * natural)
            << c.slot << " " << c.path << " \"" << text << "\" drawn narrower than its font (" << natural << " pixels)";
    }
}

// Changes the reverb while a given tab is open. The tab stays when the new reverb has one at that
// index and otherwise falls back to 0: from Hall's tab 2 to Inverse, which has no tab 2, gives 0,
// while Hall's tab 1 survives.
TEST_F (CoreEditorTest, TabRuleCorrectsTheTabInTheSameUndoStep)
{
    const struct { int from, tab, to, expectedTab; } cases[] = {
        { 3, 2, 6, 0 },     // Inverse has two pages
        { 3, 1, 6, 1 },
        { 3, 5, 9, 0 },     // Source has no gate
        { 3, 5, 4, 5 },
        { 3, 4, 9, 4 },     // EQ stays
        { 7, 3, 3, 0 },
        { 9, 3, 7, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " tab " + juce::String (c.tab) + " -> " + juce::String (c.to));
        selectAlgorithm (c.from);
        click ("paramTabButton;" + juce::String (c.tab));
        // Confirms the starting tab first; otherwise a click that missed could make the later
        // checks pass or fail for the wrong reason.
        ASSERT_EQ (core().getCurrentTab(), c.tab);

        selectAlgorithm (c.to);
        EXPECT_EQ (core().getReverbSlot(), c.to);
        EXPECT_EQ (core().getCurrentTab(), c.expectedTab);
        EXPECT_TRUE (widget<juce::Button> ("paramTabButton;" + juce::String (c.expectedTab)).getToggleState());

        // One Undo restores both the reverb and the tab.
        click ("bottomPanel/undoButton");
        // If the tab correction were a step of its own, one click on Undo would take back just the
        // tab and leave the new reverb selected.
        EXPECT_EQ (core().getReverbSlot(), c.from);
        EXPECT_EQ (core().getCurrentTab(), c.tab);
        EXPECT_EQ (widget<juce::ComboBox> ("algoCombo").getSelectedId(), c.from + 1);
    }
}

TEST_F (CoreEditorTest, TypedTextBecomesAUserValue)
{
    // The unit is that of the parameter being edited, and the result is expressed in it: "10ms"
    // for a parameter in seconds gives 0.01. A prefix works without a unit and in either case, as
    // "2k" and "5K" show. In dB, "-oo" with small or capital letters gives -1000, the value used
    // for silence.
    const struct { const char* text; const char* unit; float value; } cases[] = {
        { "2k", "Hz", 2000.0f }, { "10ms", "s", 0.01f }, { "-3.5 dB", "dB", -3.5f }, { "-OO", "dB", -1000.0f },
        { "-oo dB", "dB", -1000.0f }, { "5K", "", 5000.0f }, { "3m", "%", 0.003f },
        { "250 ms", "s", 0.25f }, { "1.5 kHz", "Hz", 1500.0f }, { "  42 % ", "%", 42.0f },
    };

    // Comparing optionals makes a refused text an ordinary mismatch, with no need to unwrap a
    // value that may not exist.
    for (const auto& c : cases)
        EXPECT_EQ (CoreEditor::parseTypedValue (c.text, c.unit), std::optional<float> (c.value)) << c.text << " in " << c.unit;

    // Refused texts give an empty optional, not 0. "1e999" is a well formed number but exceeds the
    // float range. "-oo" is paired with "db" to show that the unit has to be spelled "dB" for it
    // to count.
    for (const auto* text : { "abc", "", "-oo", "1e999" })
        EXPECT_FALSE (CoreEditor::parseTypedValue (text, juce::String (text) == "-oo" ? "db" : "Hz").has_value()) << text;
}

TEST_F (CoreEditorTest, ValueEditorsSetTheModelAndCloseAgain)
{
    // "-oo" typed into the DRY editor silences the dry signal; the display shows the model's text.
    doubleClick ("dryLevelDisplay");
    auto& dryEditor = widget<juce::TextEditor> ("dryLevelEditor");
    ASSERT_TRUE (dryEditor.isVisible());
    EXPECT_EQ (dryEditor.getText(), widget<juce::Label> ("dryLevelDisplay").getText());
    // Passing false sets the text without a change notification, so it is the Return key below
    // that applies the value.
    dryEditor.setText ("-oo", false);
    dryEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();

    EXPECT_FALSE (dryEditor.isVisible());
    EXPECT_EQ (core().getParameterUserValue (0, "dry_level"), -1000.0f);
    EXPECT_EQ (widget<juce::Label> ("dryLevelDisplay").getText(), core().getParameterText (0, "dry_level", false));

    // A number too large is refused: the editor closes and nothing changes.
    const auto undoSteps = core().getUndoManager().getUndoDescriptions().size();
    doubleClick ("pp;3;general/paramDisplay;time");
    auto& timeEditor = widget<juce::TextEditor> ("pp;3;general/paramEditor;time");
    ASSERT_TRUE (timeEditor.isVisible());
    // All of the shown text, unit included, is selected: typing replaces it.
    EXPECT_EQ (timeEditor.getText(), "2.00 s");
    EXPECT_EQ (timeEditor.getHighlightedText(), timeEditor.getText());
    const auto timeBefore = core().getParameterUserValue (3, "time");
    timeEditor.setText ("1e999", false);
    timeEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
    EXPECT_FALSE (timeEditor.isVisible());
    EXPECT_EQ (core().getParameterUserValue (3, "time"), timeBefore);
    // A refused entry must not leave an undo step either, or the user would have to undo something
    // that changed nothing.
    EXPECT_EQ (core().getUndoManager().getUndoDescriptions().size(), undoSteps);

    // Escape applies nothing.
    doubleClick ("pp;3;general/paramDisplay;time");
    // "5" is a plain number that Return could apply, so the unchanged value below is due to the
    // Escape key.
    timeEditor.setText ("5", false);
    timeEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    settle();
    EXPECT_FALSE (timeEditor.isVisible());
    EXPECT_EQ (core().getParameterUserValue (3, "time"), timeBefore);

    // A synced display opens no editor.
    click ("paramTabButton;1");
    // The click lands at the button's position in the window, which is why the tab holding this
    // page has to be opened first.
    click ("pp;3;pre/paramSyncButton;predelay");
    // Without this check the last expectation could be reached with sync still off, and would then
    // test a different case.
    ASSERT_TRUE (core().isParameterSynced (3, "predelay"));
    doubleClick ("pp;3;pre/paramDisplay;predelay");
    EXPECT_FALSE (widget<juce::TextEditor> ("pp;3;pre/paramEditor;predelay").isVisible());
}

// Logs what a host would be told, as words with the parameter index. All three kinds go into one
// list, so that their order relative to each other can be checked. The values are ignored.
class GestureRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override   { events.add ("value " + juce::String (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { events.add ("end " + juce::String (index)); }

    juce::StringArray events;
};

// Drags two level sliders and compares the way each change takes. Both have to move the Core and
// make one undo step, but just the dry level may be seen by the host.
TEST_F (CoreEditorTest, LevelsTakeTheirRoads)
{
    GestureRecorder recorder;
    processor->addListener (&recorder);

    // IN reaches the Core directly, without a gesture.
    const auto inBefore = core().getParameterNormalValue (0, "in_level");
    // Screen y grows downwards, so dragging by -40 raises the level, and the +30 used for DRY
    // lowers it.
    window->drag (centreOf ("inLevelSlider"), centreOf ("inLevelSlider") + juce::Point<int> (0, -40), juce::ModifierKeys::leftButtonModifier);
    settle();
    EXPECT_GT (core().getParameterNormalValue (0, "in_level"), inBefore);
    EXPECT_TRUE (recorder.events.isEmpty());

    // DRY goes through host parameter 0, framed by a gesture.
    const auto dryBefore = core().getParameterNormalValue (0, "dry_level");
    window->drag (centreOf ("dryLevelSlider"), centreOf ("dryLevelSlider") + juce::Point<int> (0, 30), juce::ModifierKeys::leftButtonModifier);
    settle();
    EXPECT_LT (core().getParameterNormalValue (0, "dry_level"), dryBefore);
    // A complete gesture has at least a begin, a value and an end. A drag may report several
    // values, so the end is looked up from the back of the list. The ASSERT also protects the
    // indexing below.
    ASSERT_GE (recorder.events.size(), 3);
    EXPECT_EQ (recorder.events[0], "begin 0");
    EXPECT_EQ (recorder.events[1], "value 0");
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "end 0");
    EXPECT_FLOAT_EQ ((float) widget<juce::Slider> ("dryLevelSlider").getValue(), core().getParameterNormalValue (0, "dry_level"));

    // The processor belongs to the fixture and outlives this function, while recorder is a local.
    // JUCE listener lists hold plain pointers, so the recorder has to be taken out before it is
    // destroyed.
    processor->removeListener (&recorder);

    // Two drags are two undo steps: the refreshes that followed them added none.
    EXPECT_EQ (core().getUndoManager().getUndoDescriptions().size(), 2);
    click ("bottomPanel/undoButton");
    click ("bottomPanel/undoButton");
    EXPECT_EQ (core().getParameterNormalValue (0, "in_level"), inBefore);
    // Two undos use up both steps, which also shows that nothing else, such as a widget echoing a
    // refresh, was recorded.
    EXPECT_FALSE (core().canUndo());
    EXPECT_FALSE (widget<juce::Button> ("bottomPanel/undoButton").isEnabled());
    EXPECT_TRUE (widget<juce::Button> ("bottomPanel/redoButton").isEnabled());
}

// Covers both directions. A change made in the Core has to reach the widgets without coming back
// as an edit, which canUndo() staying false proves; a change made on the graph or source display
// has to reach the Core.
TEST_F (CoreEditorTest, ModelMessagesSetWidgetsWithoutEditing)
{
    core().setParameterNormalValue (3, "size", 0.25f);
    settle();
    EXPECT_FLOAT_EQ ((float) widget<juce::Slider> ("pp;3;general/paramSlider;size").getValue(), 0.25f);
    EXPECT_EQ (widget<juce::Label> ("pp;3;general/paramDisplay;size").getText(), core().getParameterText (3, "size", true));
    EXPECT_FALSE (core().canUndo());

    // Slots 7 and 9 aren't selected here, so this also shows that widgets on hidden pages follow
    // the Core.
    core().setParameterUserValue (7, "lo_xover", 400.0f);
    core().setParameterNormalValue (7, "hi_decay", 0.75f);
    core().setParameterUserValue (9, "ely_dist2", 2.0f);
    core().setParameterNormalValue (9, "ely_radial1", 0.25f);
    // The last two arguments are the channel counts, one in and two out; the source display takes
    // its number of sources from the input.
    core().prepare (44100.0, 512, 1, 2);
    settle();
    EXPECT_NEAR (widget<BandComponent> ("pp;7;time").getCrossover (0), core().getParameterUserValue (7, "lo_xover"), 0.01f);
    EXPECT_FLOAT_EQ (widget<BandComponent> ("pp;7;time").getBandLevel (3), 0.75f);
    auto& source = widget<SourcePositionComponent> ("pp;9;early/sourcePosition");
    // The displays count from 0 and the parameter names from 1, so "ely_dist2" belongs to source
    // 1.
    EXPECT_EQ (source.getSourceDistanceStep (1), 2);
    // The parameter runs from 0 to 1 and the angle from -1 to 1: 2 * 0.25 - 1 = -0.5. The edit
    // further down goes the other way, where angle 1 gives parameter value 1.
    EXPECT_FLOAT_EQ (source.getSourceAngle (0), -0.5f);
    EXPECT_EQ (source.getSourceName (0), "S");      // a mono input has one source
    EXPECT_FALSE (source.isSourceVisible (1));
    EXPECT_FALSE (core().canUndo());

    // The displays edit: the graph and the source move parameters.
    widget<BandComponent> ("pp;7;time").setBandLevel (1, 0.2f, true);
    EXPECT_FLOAT_EQ (core().getParameterNormalValue (7, "lo_mid_decay"), 0.2f);
    // Source 1 is hidden with a mono input, yet setting its position still writes its parameters.
    source.setSourcePosition (1, 5, 1.0f, true);
    EXPECT_EQ (core().getParameterUserValue (9, "ely_dist2"), 5.0f);
    EXPECT_FLOAT_EQ (core().getParameterNormalValue (9, "ely_radial2"), 1.0f);
}

// Clicks the arrows beside a combo box at both ends and once in between. Stepping past an end has
// to stay there and not wrap around.
TEST_F (CoreEditorTest, DecAndIncStepThroughPositionsAndStopAtTheEnds)
{
    selectAlgorithm (7);
    click ("paramTabButton;1");
    const auto positions = core().getParameterNumPositions (7, "ely_type");
    // With a single position the two ends would be the same, and the step from 0 to 1 couldn't be
    // made.
    ASSERT_GT (positions, 1);

    core().setParameterUserValue (7, "ely_type", 0.0f);
    settle();
    click ("pp;7;early/decParamButton;ely_type");
    EXPECT_EQ (core().getParameterCurrentIndex (7, "ely_type"), 0);
    click ("pp;7;early/incParamButton;ely_type");
    EXPECT_EQ (core().getParameterCurrentIndex (7, "ely_type"), 1);
    // The combo's id is the position index plus 1, so index 1 shows as id 2.
    EXPECT_EQ (widget<juce::ComboBox> ("pp;7;early/paramCombo;ely_type").getSelectedId(), 2);

    core().setParameterUserValue (7, "ely_type", (float) (positions - 1));
    settle();
    click ("pp;7;early/incParamButton;ely_type");
    EXPECT_EQ (core().getParameterCurrentIndex (7, "ely_type"), positions - 1);
}

TEST_F (CoreEditorTest, MetersShowThePeaks)
{
    // The scale isn't uniform in decibels. From -96 to -60 dB it rises 0.1 per 18 dB, while from
    // -6 dB upwards it rises 0.1 per 3 dB. Below -96 dB it stays at 0, but above 0 dB it isn't
    // capped: 6 dB gives 1.2.
    const struct { float db, level; } table[] = {
        { -120.0f, 0.0f }, { -96.0f, 0.0f }, { -78.0f, 0.1f }, { -60.0f, 0.2f }, { -6.0f, 0.8f }, { -3.0f, 0.9f },
        { 0.0f, 1.0f }, { 6.0f, 1.2f },
    };

    for (const auto& row : table)
        EXPECT_NEAR (meterLevelFromDecibels (row.db), row.level, 1.0e-6f) << row.db;

    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto& inMeter = widget<kelvjuce::BarMeter> ("inMeter");

    buffer.clear();
    processor->processBlock (buffer, midi);
    // Refreshes by hand instead of waiting for the meters' timer, so this test doesn't depend on
    // timing.
    panel().refreshMeters();
    EXPECT_EQ (inMeter.getLitSegments (0), 0);
    EXPECT_EQ (inMeter.getLitSegments (1), 0);

    // A full scale sine with a period of 32 samples. 512 is 16 whole periods, so the same block
    // can be repeated without a jump at the seam, and sample 8 of each period sits on the peak of
    // 1.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 32.0));

    // A steady tone: the input level has settled after the first blocks.
    for (int block = 0; block < 8; ++block)
    {
        // processBlock() writes its output into the buffer it is given. Without a fresh copy, the
        // second block would be fed the output of the first.
        juce::AudioBuffer<float> copy (buffer);
        processor->processBlock (copy, midi);
    }

    panel().refreshMeters();
    EXPECT_EQ (inMeter.getLitSegments (0), 31);
    EXPECT_EQ (inMeter.getLitSegments (1), 31);
}

/** Runs the message loop until the condition holds; false when it still fails after 5 s. */
template <typename Condition>
bool runUntil (Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    // Runs the loop in slices of 5 ms, so timers and posted messages are handled between two looks
    // at the condition. Merely sleeping would block the very events being waited for.
    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // Asks once more, since the condition may have come true in the last slice. It is therefore
    // called at least twice and mustn't have side effects.
    return condition();
}

TEST_F (CoreEditorTest, MetersFollowTheAudioAndFallBackToRest)
{
    // Nothing but the panel's own feed moves the meters here.
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> tone (2, 512);
    juce::MidiBuffer midi;
    auto& inMeter = widget<kelvjuce::BarMeter> ("inMeter");

    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            tone.setSample (channel, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 32.0));

    // Processes eight blocks back to back on this thread and returns. No audio follows, so the
    // meters have to pick up the peak afterwards, from the timer that runUntil() lets fire.
    const auto play = [&]
    {
        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> copy (tone);
            processor->processBlock (copy, midi);
        }
    };

    play();
    ASSERT_TRUE (runUntil ([&] { return inMeter.getLitSegments (0) == 31 && inMeter.getLitSegments (1) == 31; }));

    // The audio stops: the meters fall back and stay dark.
    ASSERT_TRUE (runUntil ([&] { return inMeter.getLitSegments (0) == 0 && inMeter.getLitSegments (1) == 0; }));
    // Delivers what is still pending and looks again, so that a late update lighting the meter
    // would be noticed.
    settle();
    EXPECT_EQ (inMeter.getLitSegments (0), 0);

    // and follow the audio again when it comes back
    play();
    EXPECT_TRUE (runUntil ([&] { return inMeter.getLitSegments (0) == 31; }));
}

// Follows the meter timer through idle, first audio, idle and audio again. The fixture never
// processes a block itself, so the first wait starts from a processor that has had no audio.
TEST_F (CoreEditorTest, WithoutAudioTheDarkMetersStopTheirTimerAndTheFirstAudioStartsItAgain)
{
    auto& outMeter = widget<kelvjuce::BarMeter> ("outMeter");
    juce::MidiBuffer midi;

    // No device: nothing is processed, the meters are dark and have nothing to show.
    ASSERT_TRUE (runUntil ([&] { return ! panel().areMetersRunning(); }));
    EXPECT_EQ (outMeter.getLitSegments (0), 0);

    // A device opens: its first block, silent as it is, starts them.
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // All samples are 0, so it is the arrival of a block, not its level, that has to start the
    // meters.
    processor->processBlock (block, midi);
    EXPECT_TRUE (runUntil ([&] { return panel().areMetersRunning(); }));

    // The device closes: they stop again, and a loud first block lights them.
    ASSERT_TRUE (runUntil ([&] { return ! panel().areMetersRunning(); }));

    // Alternates between 1 and -1, which puts every sample at full scale, so this single block has
    // a clear peak.
    for (int i = 0; i < block.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            block.setSample (channel, i, i % 2 == 0 ? 1.0f : -1.0f);

    processor->processBlock (block, midi);
    // Asks just for some lit segments on both channels. This is the output meter, whose level
    // depends on what the reverb makes of the block, unlike the fixed count expected of the input
    // meter.
    EXPECT_TRUE (runUntil ([&] { return outMeter.getLitSegments (0) > 0 && outMeter.getLitSegments (1) > 0; }));
}

} // namespace
