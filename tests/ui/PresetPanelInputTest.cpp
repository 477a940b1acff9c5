#include "kelvjuce/gui/WindowEventDrain.h"
#include "tests/ui/PresetPanelFixture.h"

#include <cstdlib>
#include <functional>

namespace
{

using Kind = UserPrompts::Kind;

/**
    The editor in a window on the test's own X server, driven by real X input (xdotool):
    the list rows are found from the panel's geometry, menu items from the open menu.
*/
class PresetPanelInputTest : public presetpaneltest::PresetPanelTest
{
protected:
    void SetUp() override
    {
        if (std::system ("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_FAIL() << "xdotool is not installed (scripts/setup installs it)";
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        deliverMessages (50);
    }

    void showEditor()
    {
        auto& e = openEditor();
        e.setTopLeftPosition (20, 20);
        e.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow);
        e.setVisible (true);
        e.toFront (true);
        // the program's main window drains the window-system events Xlib holds; so does this one
        eventDrain = std::make_unique<kelvjuce::WindowEventDrain> (e);
        deliverMessages (300);
    }

    std::unique_ptr<kelvjuce::WindowEventDrain> eventDrain;

    static void xdotool (const juce::String& arguments)
    {
        const auto command = "xdotool " + arguments;
        ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
    }

    /** Moves the pointer to a point of a component, in screen pixels. */
    void moveTo (const juce::Component& component, juce::Point<int> local)
    {
        const auto screen = component.localPointToGlobal (local);
        xdotool ("mousemove " + juce::String (screen.x) + " " + juce::String (screen.y));
        deliverMessages (80);
    }

    /** Runs the message loop until the condition holds (true) or a few seconds have passed:
        X input reaches the program at the pace of a loaded machine. */
    static bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            if (condition())
                return true;

            deliverMessages (20);
        }

        return condition();
    }

    /** The middle of a row of a list, in the list's coordinates. */
    static juce::Point<int> rowCentre (const juce::ListBox& list, int row)
    {
        return list.getRowPosition (row, true).getCentre();
    }

    void clickRow (juce::ListBox& list, int row, const char* clicks)
    {
        moveTo (list, rowCentre (list, row));
        xdotool (clicks);
        deliverMessages (300);
    }

    /** The menu window that is open, or null. */
    static juce::Component* findOpenMenu()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isShowing())
                return c;

        return nullptr;
    }

    /** Closes the open menu (as Escape would). Which item a click on it chooses is JUCE's
        menu's own work; what each item does is tested through the panel's dispatch, and
        one test chooses items by mouse to see a choice reach the row the menu was opened on. */
    static void closeMenu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        waitFor ([] { return findOpenMenu() == nullptr; });
    }

    /** Clicks an item of the open menu, found by its place among the menu's children. */
    void chooseMenuItem (int childIndex)
    {
        auto* menu = findOpenMenu();
        ASSERT_NE (menu, nullptr);
        ASSERT_LT (childIndex, menu->getNumChildComponents());
        auto* item = menu->getChildComponent (childIndex);
        moveTo (*item, item->getLocalBounds().getCentre());

        // A menu takes no click in its first quarter second: a person's click comes later,
        // a fast run's may not, so the click is made again while the menu stays open.
        for (int attempt = 0; attempt < 20 && findOpenMenu() != nullptr; ++attempt)
        {
            xdotool ("click 1");
            waitFor ([] { return findOpenMenu() == nullptr; }, 300);
        }
    }
};

TEST_F (PresetPanelInputTest, RightClickOpensThePresetMenuOnRelease)
{
    makeBanks (1, { { 0, "Mine" } });
    showEditor();
    auto& list = panel().getPresetList();
    ASSERT_EQ (panel().getShownBank(), 0);

    moveTo (list, rowCentre (list, 3));
    xdotool ("mousedown 3");
    deliverMessages (300);
    EXPECT_EQ (list.getSelectedRow(), 3) << "the press selects the row";
    EXPECT_EQ (findOpenMenu(), nullptr) << "no menu while the button is held";

    xdotool ("mouseup 3");
    waitFor ([] { return findOpenMenu() != nullptr; });
    auto* menu = findOpenMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getNumChildComponents(), 12);
    presetpaneltest::keepScreenshot (menu->createComponentSnapshot (menu->getLocalBounds()), "preset-row-menu");
    presetpaneltest::keepScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), "preset-panel-right-click");

    typedName = "Typed";
    closeMenu();
    panel().performPresetMenuItem (PresetMenus::presetSave, 0, 3);
    waitFor ([this] { return ! prompts.empty(); });
    ASSERT_EQ (promptsOf (Kind::textEntry).size(), 1u);
    EXPECT_EQ (promptsOf (Kind::textEntry)[0].text, "New preset 4");
    EXPECT_EQ (store().getPresetName (0, 3), "Typed");
    EXPECT_EQ (findOpenMenu(), nullptr);
}

TEST_F (PresetPanelInputTest, DoubleClickAndReturnLoadOnlyFilledSlots)
{
    makeBanks (1, { { 0, "Mine" } });
    showEditor();
    preferences().setConfirmLosingChanges (false);
    auto& list = panel().getPresetList();
    const auto stored = timeNormal();

    editSound (0.9f);
    clickRow (list, 1, "click --repeat 2 --delay 80 1");
    EXPECT_FLOAT_EQ (timeNormal(), 0.9f) << "an empty slot";
    EXPECT_EQ (list.getSelectedRow(), 1);

    clickRow (list, 0, "click --repeat 2 --delay 80 1");
    waitFor ([&] { return timeNormal() == stored; });
    EXPECT_FLOAT_EQ (timeNormal(), stored);
    EXPECT_EQ (processor->getPresetName(), "Mine");

    editSound (0.9f);
    xdotool ("key Return");
    waitFor ([&] { return timeNormal() == stored; });
    EXPECT_FLOAT_EQ (timeNormal(), stored) << "Return on the selected slot";

    // Delete asks before it clears
    answer = false;
    xdotool ("key Delete");
    waitFor ([this] { return ! prompts.empty(); });
    ASSERT_EQ (promptsOf (Kind::question).size(), 1u);
    EXPECT_EQ (promptsOf (Kind::question)[0].title, "Clear preset");
    EXPECT_FALSE (store().isPresetEmpty (0, 0));
}

TEST_F (PresetPanelInputTest, BankListOffersItsMenusByMouse)
{
    makeBanks (2);
    showEditor();
    auto& banks = panel().getBankList();
    ASSERT_EQ (banks.getSelectedRow(), 0);

    // the selected row: reported on release
    clickRow (banks, 0, "click 3");
    waitFor ([] { return findOpenMenu() != nullptr; });
    auto* menu = findOpenMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getNumChildComponents(), 11);
    closeMenu();
    panel().performBankMenuItem (PresetMenus::bankRename, 0);
    waitFor ([this] { return ! prompts.empty(); });
    ASSERT_EQ (promptsOf (Kind::textEntry).size(), 1u);
    EXPECT_EQ (promptsOf (Kind::textEntry)[0].title, "Enter bank name");
    EXPECT_EQ (promptsOf (Kind::textEntry)[0].text, "Bank 1");

    // the empty area below the rows: the background menu
    prompts.clear();
    moveTo (banks, { 100, banks.getHeight() - 10 });
    xdotool ("click 1");
    waitFor ([] { return findOpenMenu() != nullptr; });
    menu = findOpenMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getNumChildComponents(), 3);

    typedName = "Appended";
    closeMenu();
    panel().performBackgroundMenuItem (PresetMenus::backgroundCreate);
    waitFor ([this] { return store().getNumBanks() == 3; });
    ASSERT_EQ (store().getNumBanks(), 3);
    EXPECT_EQ (store().getBankName (2), "Appended");
}

TEST_F (PresetPanelInputTest, ItemsChosenByMouseActOnTheRowTheMenuWasOpenedOn)
{
    makeBanks (2);
    showEditor();
    auto& banks = panel().getBankList();

    // "Rename", the first item of the second row's menu
    clickRow (banks, 1, "click 3");
    waitFor ([] { return findOpenMenu() != nullptr; });
    chooseMenuItem (0);
    waitFor ([this] { return ! prompts.empty(); });
    ASSERT_EQ (promptsOf (Kind::textEntry).size(), 1u);
    EXPECT_EQ (promptsOf (Kind::textEntry)[0].title, "Enter bank name");
    EXPECT_EQ (promptsOf (Kind::textEntry)[0].text, "Bank 2");

    // "Create new", the second item of the empty area's menu
    prompts.clear();
    typedName = "Appended";
    moveTo (banks, { 100, banks.getHeight() - 10 });
    xdotool ("click 1");
    waitFor ([] { return findOpenMenu() != nullptr; });
    chooseMenuItem (1);
    waitFor ([this] { return store().getNumBanks() == 3; });
    ASSERT_EQ (store().getNumBanks(), 3);
    EXPECT_EQ (store().getBankName (2), "Appended");
}

} // namespace
