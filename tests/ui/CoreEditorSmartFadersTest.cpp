/*
 * Works the plugin editor as a user would, by clicks, slider moves and drops, and compares three
 * places after each step: the widgets, the processor's parameters and the saved preferences. One
 * group covers the smart faders, whose links to parameters are kept for each reverb; others cover
 * the drawer, the preferences panel, the factory restore and the manual button. Prompts are
 * answered from the fixture's answer flag and collected in prompts, so a test sets answer before
 * the click and reads prompts after it. The manual tests put a script of their own first on PATH
 * and read back what it was given.
 */
#include "tests/ui/CoreEditorTestSupport.h"

#include "kelvjuce/gui/DrawableSprite.h"
#include "kelvjuce/gui/ProSlider.h"

namespace
{

using coreeditortest::CoreEditorFixture;

// Helpers that name a fader's widgets by the pattern "name;number", with faders counted from 0 to
// 5.
class SmartFaderTest : public CoreEditorFixture
{
protected:
    juce::String labelOf (int fader)        { return widget<juce::Label> ("smartLabel;" + juce::String (fader)).getText(); }
    bool enabled (int fader)                { return widget<juce::Slider> ("smartSlider;" + juce::String (fader)).isEnabled(); }

    /** The texts a fader shows, to see which faders a message refreshed. */
    juce::String faceOf (int fader)
    {
        const auto n = juce::String (fader);
        return labelOf (fader) + "|" + widget<juce::Label> ("smartDisplay;" + n).getText() + "|"
             + juce::String (widget<juce::Slider> ("smartSlider;" + n).getValue());
    }

    // Reads the file from disk on each call, so a test sees what was really saved and not what the
    // preferences object holds in memory. A missing file reads as empty text.
    juce::String preferencesFile()
    {
        return SharedRes::getInstance()->getUserDataFolder().getChildFile ("preferences.xml").loadFileAsString();
    }
};

TEST_F (SmartFaderTest, FadersFollowTheLinksOfTheCurrentReverb)
{
    // An empty label stands for a fader without a link. Slot 6 links five faders, so its sixth
    // must come up blank, even straight after slot 4, which links all six.
    const struct { int slot; const char* labels[6]; } cases[] = {
        { 3, { "Wet Level", "Time", "Shape", "Predelay", "High", "Damping" } },
        { 4, { "Wet Level", "Time", "Shape", "Predelay", "High", "Damping" } },
        { 6, { "Wet Level", "Time", "Predelay", "High", "Low", "" } },
        { 9, { "Wet Level", "Dry Level", "Early Level", "Time", "Src1 Radial", "Src2 Radial" } },
    };

    for (const auto& c : cases)
    {
        selectAlgorithm (c.slot);

        for (int n = 0; n < 6; ++n)
        {
            SCOPED_TRACE (juce::String (c.slot) + " fader " + juce::String (n));
            // One flag drives all the expectations: the fader and its knob must be enabled exactly
            // when the table names a label.
            const auto linked = juce::String (c.labels[n]).isNotEmpty();
            EXPECT_EQ (labelOf (n), c.labels[n]);
            EXPECT_EQ (enabled (n), linked);
            EXPECT_EQ (widget<juce::Slider> ("smartDisplaySlider;" + juce::String (n)).isEnabled(), linked);

            // An unlinked fader must keep nothing of the reverb shown before it: no text, value 0
            // and no sync button.
            if (! linked)
            {
                EXPECT_EQ (widget<juce::Label> ("smartDisplay;" + juce::String (n)).getText(), "");
                EXPECT_EQ (widget<juce::Slider> ("smartSlider;" + juce::String (n)).getValue(), 0.0);
                EXPECT_FALSE (widget<juce::Button> ("smartSyncButton;" + juce::String (n)).isVisible());
            }
        }
    }

    // Hall's predelay fader shows its sync button and the parameter's value.
    selectAlgorithm (3);
    // Fader 3 is the predelay and fader 1 the time, as in the table's row for slot 3.
    EXPECT_TRUE (widget<juce::Button> ("smartSyncButton;3").isVisible());
    EXPECT_EQ (widget<juce::Label> ("smartDisplay;1").getText(), core().getParameterText (3, "time", true));
    EXPECT_FLOAT_EQ ((float) widget<juce::Slider> ("smartSlider;1").getValue(), core().getParameterNormalValue (3, "time"));
}

TEST_F (SmartFaderTest, FaderMovesItsTargetThroughTheHostParameter)
{
    // No reverb is selected here, so the test counts on the editor opening on slot 3.
    auto& fader = widget<juce::Slider> ("smartSlider;2");      // Hall's shape
    // The fader's range is the parameter's normalised one, so 0.8 must arrive as 0.8. The second
    // check looks at the parameter's ordinary display, which has to follow although the change
    // came from the smart fader.
    fader.setValue (0.8, juce::sendNotificationSync);
    settle();
    EXPECT_FLOAT_EQ (core().getParameterNormalValue (3, "shape"), 0.8f);
    EXPECT_EQ (widget<juce::Label> ("pp;3;general/paramDisplay;shape").getText(), core().getParameterText (3, "shape", true));

    // The knob moves the same target; the sync button syncs it.
    widget<juce::Slider> ("smartDisplaySlider;3").setValue (0.3, juce::sendNotificationSync);
    settle();
    EXPECT_FLOAT_EQ (core().getParameterNormalValue (3, "predelay"), 0.3f);
    click ("smartSyncButton;3");
    EXPECT_TRUE (core().isParameterSynced (3, "predelay"));
    EXPECT_TRUE (widget<juce::Button> ("pp;3;pre/paramSyncButton;predelay").getToggleState());

    // A double click on a linked knob opens its editor; Return sets the user value.
    doubleClick ("smartDisplaySlider;1");
    auto& smartEditor = widget<juce::TextEditor> ("smartEditor;1");
    ASSERT_TRUE (smartEditor.isVisible());
    // The text is put in without a change message and Return is sent straight to the editor, so
    // Return alone must bring the value over. "3.5 s" is read in the parameter's own unit, hence
    // the check on the user value and not the normalised one.
    smartEditor.setText ("3.5 s", false);
    smartEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
    EXPECT_FLOAT_EQ (core().getParameterUserValue (3, "time"), 3.5f);
    EXPECT_FALSE (smartEditor.isVisible());
}

TEST_F (SmartFaderTest, DroppingAControlLinksAFader)
{
    auto& size = widget<juce::Component> ("pp;3;general/paramSlider;size");
    // Fader 2 is left out since it is the one to change; the other five must show the same texts
    // and value afterwards.
    const auto before = std::vector<juce::String> { faceOf (0), faceOf (1), faceOf (3), faceOf (4), faceOf (5) };

    dropOn ("paramSlider;size", &size, centreInPanel ("smartLabel;2"));

    // The arguments are the reverb's slot, the fader, the slot that owns the target and the
    // parameter's id. Here the owner is the reverb itself; for the dry level further down it is 0.
    EXPECT_TRUE (preferences().isSmartFaderConnectedTo (3, 2, 3, "size"));
    EXPECT_EQ (labelOf (2), "Size");
    EXPECT_EQ (widget<juce::Label> ("smartDisplay;2").getText(), core().getParameterText (3, "size", true));
    // The link must be on disk right after the drop, under a key made of the reverb's slot and the
    // fader.
    EXPECT_TRUE (preferencesFile().contains ("smartConnectedParameter;3;2"));
    EXPECT_TRUE (preferencesFile().contains ("\"size\""));
    EXPECT_EQ ((std::vector<juce::String> { faceOf (0), faceOf (1), faceOf (3), faceOf (4), faceOf (5) }), before);
    // The drop also has to take away the highlight that the drag put up; -1 means no fader is
    // marked.
    EXPECT_EQ (panel().getDropHighlightSlot(), -1);

    // A level slider dropped on a sync button; on another reverb only that reverb changes.
    dropOn ("dryLevelSlider", &widget<juce::Component> ("dryLevelSlider"), centreInPanel ("smartSyncButton;5"));
    EXPECT_TRUE (preferences().isSmartFaderConnectedTo (3, 5, 0, "dry_level"));
    EXPECT_EQ (labelOf (5), "Dry Level");
    // Slot 4 still holds its own link for fader 5, so the drop changed slot 3 alone.
    EXPECT_TRUE (preferences().isSmartFaderConnectedTo (4, 5, 4, "RtHC"));

    // Dropped beside every fader: nothing.
    dropOn ("paramSlider;time", &widget<juce::Component> ("pp;3;general/paramSlider;time"), { 20, 200 });
    EXPECT_TRUE (preferences().isSmartFaderConnectedTo (3, 2, 3, "size"));

    // Something that is no parameter control is refused.
    EXPECT_FALSE (panel().isInterestedInDragSource ({ "algoCombo", &widget<juce::Component> ("algoCombo"), { 100, 350 } }));
}

TEST_F (SmartFaderTest, DraggingAFaderAwayUnlinksIt)
{
    // What counts is whether the drop lands on the dragged fader's own parts. Landing on another
    // fader unlinks the source too, and does not hand its link over.
    const struct { const char* onto; bool unlinks; } cases[] = {
        { "smartDisplay;3", false },      // its own display
        { "smartSlider;3", false },
        { "smartLabel;4", true },         // another fader
        { "smartSlider;4", true },
        { "", true },                     // the background
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.onto);
        // Each case starts from the factory links, since the one before may have emptied fader 3.
        // Going to slot 4 and back to 3 is a real change of reverb, so the faders are filled from
        // the reset links.
        preferences().resetSmartFaderConnections (false);
        selectAlgorithm (4);
        selectAlgorithm (3);

        // The point (300, 420) lies between the row of knobs, which ends at y 372, and the row of
        // faders, which starts at y 447.
        const auto point = juce::String (c.onto).isEmpty() ? juce::Point<int> (300, 420) : centreInPanel (c.onto);
        dropOn ("smartSlider;3", &widget<juce::Component> ("smartSlider;3"), point);

        EXPECT_EQ (preferences().isSmartFaderUnconnected (3, 3), c.unlinks);
        EXPECT_TRUE (preferences().isSmartFaderConnectedTo (3, 4, 3, "high"));     // fader 4 untouched
        EXPECT_EQ (enabled (3), ! c.unlinks);
        EXPECT_EQ (labelOf (3), c.unlinks ? "" : "Predelay");
    }
}

TEST_F (SmartFaderTest, HighlightShowsWhereADropLands)
{
    // Multiplying before the integer division keeps rounding from adding up: knob 1 starts at 56 +
    // 463 / 5 = 148 and knob 5 at 56 + 463 = 519. The numbers must match the areas the panel
    // outlines.
    const auto knobArea = [] (int n) { return juce::Rectangle<int> (56 + 463 * n / 5, 336, 90, 36); };
    const auto faderArea = [] (int n) { return juce::Rectangle<int> (75 + 454 * n / 5, 447, 70, 200); };
    auto& knob = widget<juce::Component> ("smartDisplaySlider;1");

    // Returns the marked fader and whether it is crossed out, as they stand after one drag
    // movement.
    const auto hover = [&] (const juce::String& description, juce::Component* source, juce::Point<int> at)
    {
        panel().itemDragMove ({ description, source, at });
        return std::make_pair (panel().getDropHighlightSlot(), panel().getDropHighlightCross());
    };

    // A dragged smart control marks its own fader, crossed out once the pointer leaves it, because
    // dropping there would unlink it. A parameter control marks the fader under the pointer, or
    // none. The knob is passed as source in both cases, so the description tells them apart.
    EXPECT_EQ (hover ("smartDisplaySlider;1", &knob, centreInPanel ("smartLabel;1")), std::make_pair (1, false));
    EXPECT_EQ (hover ("smartDisplaySlider;1", &knob, centreInPanel ("smartLabel;0")), std::make_pair (1, true));
    EXPECT_EQ (hover ("smartDisplaySlider;1", &knob, { 300, 420 }), std::make_pair (1, true));
    EXPECT_EQ (hover ("paramSlider;time", &knob, centreInPanel ("smartSlider;4")), std::make_pair (4, false));
    EXPECT_EQ (hover ("paramSlider;time", &knob, { 300, 420 }), std::make_pair (-1, false));

    // Pixels: the outline of both areas, and the cross only when asked for, drawn over the
    // panel without its hardware picture.
    widget<juce::Component> ("hardwareSprite").setVisible (false);
    // Sets the highlight directly, without a drag, and leaves it set after painting.
    const auto pictureWith = [&] (int fader, bool cross)
    {
        panel().setDropHighlight (fader, cross);
        return widgettest::paintToImage (panel(), juce::Colours::black);
    };

    const auto plain = pictureWith (-1, false);
    const auto outlined = pictureWith (1, false);
    const auto crossed = pictureWith (1, true);
    const auto a = knobArea (1), b = faderArea (1);
    const juce::Colour red (0xffff3333);

    EXPECT_EQ (outlined.getPixelAt (a.getX(), a.getCentreY()), red);
    // getRight() is x + width, 148 + 90 = 238, one past the rectangle's last column, so the
    // outline spans 91 columns. getBottom() below works the same way for the fader area.
    EXPECT_EQ (outlined.getPixelAt (a.getRight(), a.getCentreY()), red);
    EXPECT_EQ (outlined.getPixelAt (b.getX(), b.getCentreY()), red);
    EXPECT_EQ (outlined.getPixelAt (b.getCentreX(), b.getBottom()), red);
    EXPECT_NE (plain.getPixelAt (a.getX(), a.getCentreY()), red);

    // On the cross's lines a quarter along, inside the knob and fader areas.
    const juce::Point<int> onKnobCross (a.getX() + 2 + 86 / 4, 338 + 32 / 4);
    const juce::Point<int> onFaderCross (b.getX() + 2 + 66 / 4, 449 + 196 / 4);
    EXPECT_EQ (crossed.getPixelAt (onKnobCross.x, onKnobCross.y), red);
    EXPECT_EQ (crossed.getPixelAt (onFaderCross.x, onFaderCross.y), red);
    EXPECT_NE (outlined.getPixelAt (onFaderCross.x, onFaderCross.y), red);

    // With the drawer closed only the knob area is marked; leaving the panel clears it.
    click ("drawerButton");
    ASSERT_FALSE (panel().isDrawerOpen());
    // This call leaves fader 1 marked, which gives itemDragExit below something to clear.
    const auto closed = pictureWith (1, true);
    EXPECT_EQ (closed.getPixelAt (a.getX(), a.getCentreY()), red);
    EXPECT_EQ (panel().getHeight(), 509);
    panel().itemDragExit ({ "smartSlider;1", &knob, { 0, 0 } });
    EXPECT_EQ (panel().getDropHighlightSlot(), -1);
}

//==============================================================================
class DrawerAndPreferencesTest : public CoreEditorFixture
{
};

TEST_F (DrawerAndPreferencesTest, DrawerShowsTheFadersAndIsRemembered)
{
    auto& hardware = widget<kelvjuce::DrawableSprite> ("hardwareSprite");
    EXPECT_EQ (editor->getHeight(), 742);
    EXPECT_TRUE (panel().isDrawerOpen());
    EXPECT_EQ (hardware.getCurrentFrame(), 1);
    EXPECT_TRUE (widget<juce::Slider> ("smartSlider;4").isVisible());
    // The bottom panel keeps to the last 35 pixels, so it moves from y 707 to y 474 when the
    // drawer closes.
    EXPECT_EQ (widget<juce::Component> ("bottomPanel").getY(), 742 - 35);

    click ("drawerButton");
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 890, 509));
    EXPECT_EQ (hardware.getCurrentFrame(), 0);
    EXPECT_FALSE (widget<juce::Slider> ("smartSlider;4").isVisible());
    EXPECT_FALSE (widget<juce::Button> ("drawerButton").getToggleState());
    EXPECT_EQ (widget<juce::Component> ("bottomPanel").getY(), 509 - 35);
    EXPECT_TRUE (SharedRes::getInstance()->getUserDataFolder().getChildFile ("preferences.xml")
                     .loadFileAsString().contains ("drawerOpenAtStartup"));

    // Opens the editor again to show that the closed drawer comes from the saved preference.
    // Widgets are looked up afresh from here on, since hardware was taken from the editor before.
    openEditor();
    EXPECT_EQ (editor->getHeight(), 509);
    EXPECT_FALSE (widget<juce::Button> ("drawerButton").getToggleState());
    EXPECT_FALSE (widget<juce::Slider> ("smartSlider;0").isVisible());
}

TEST_F (DrawerAndPreferencesTest, PreferenceButtonsShowAndSetThePreferences)
{
    auto& panelSprite = widget<juce::Component> ("preferencesPanel");
    EXPECT_FALSE (panelSprite.isVisible());

    click ("bottomPanel/preferencesButton");
    EXPECT_TRUE (panelSprite.isVisible());
    EXPECT_TRUE (panel().arePreferencesShown());
    // JUCE draws children in order, so the last child is in front; the preferences must cover the
    // other controls.
    EXPECT_EQ (panel().getIndexOfChildComponent (&panelSprite), panel().getNumChildComponents() - 1);

    // The IN, DRY and WET toggle shows the inverse of loading the master section.
    auto& ignoreMaster = widget<juce::Button> ("preferencesPanel/ignoreMasterParametersWithPresetButton");
    EXPECT_EQ (ignoreMaster.getToggleState(), ! preferences().getLoadMasterParametersWithPreset());
    const auto loadBefore = preferences().getLoadMasterParametersWithPreset();
    click ("preferencesPanel/ignoreMasterParametersWithPresetButton");
    EXPECT_EQ (preferences().getLoadMasterParametersWithPreset(), ! loadBefore);
    // Two negations meet here: the click turns the preference to ! loadBefore, and the button
    // shows the inverse of that, which is loadBefore.
    EXPECT_EQ (ignoreMaster.getToggleState(), loadBefore);

    const auto confirmBefore = preferences().getConfirmLosingChanges();
    click ("preferencesPanel/confirmLosingChangesButton");
    EXPECT_EQ (preferences().getConfirmLosingChanges(), ! confirmBefore);

    // A change made elsewhere shows at once.
    preferences().setConfirmLosingChanges (confirmBefore);
    settle();
    EXPECT_EQ (widget<juce::Button> ("preferencesPanel/confirmLosingChangesButton").getToggleState(), confirmBefore);

    click ("preferencesPanel/closePreferencesButton");
    EXPECT_FALSE (panelSprite.isVisible());
    // The panel has its own close button, so the button that opened it must be switched off as
    // well.
    EXPECT_FALSE (widget<juce::Button> ("bottomPanel/preferencesButton").getToggleState());
}

TEST_F (DrawerAndPreferencesTest, TooltipButtonCreatesAndDeletesTheTooltipWindow)
{
    auto& shared = *SharedRes::getInstance();
    // The two clicks below switch off, then on; the test makes sense only if tooltips start
    // enabled.
    ASSERT_TRUE (preferences().getShowTooltips());
    EXPECT_TRUE (shared.areTooltipsEnabled());
    EXPECT_TRUE (widget<juce::Button> ("bottomPanel/tooltipsButton").getToggleState());

    click ("bottomPanel/tooltipsButton");
    EXPECT_FALSE (preferences().getShowTooltips());
    EXPECT_FALSE (shared.areTooltipsEnabled());

    click ("bottomPanel/tooltipsButton");
    EXPECT_TRUE (shared.areTooltipsEnabled());
}

TEST_F (DrawerAndPreferencesTest, ResetLinksAfterYesOnly)
{
    // Changes two reverbs, the one shown and slot 9, which is not, and uses both kinds of change:
    // another target, and no target (-1 with an empty id).
    preferences().setSmartFaderConnection (3, 1, 3, "size");
    preferences().setSmartFaderConnection (9, 0, -1, {});
    settle();
    ASSERT_EQ (widget<juce::Label> ("smartLabel;1").getText(), "Size");

    click ("bottomPanel/preferencesButton");
    // The answer must be set before the click, as the prompt is raised and answered within it.
    answer = false;
    click ("preferencesPanel/resetSlidersButton");
    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_EQ (prompts[0].title, "Restore Smart Faders factory associations");
    EXPECT_TRUE (prompts[0].isQuestion());
    EXPECT_EQ (prompts[0].icon, juce::MessageBoxIconType::QuestionIcon) << "a question, not a warning";
    EXPECT_EQ (prompts[0].okButtonText, "Yes");
    EXPECT_EQ (prompts[0].cancelButtonText, "No");
    EXPECT_TRUE (preferences().isSmartFaderConnectedTo (3, 1, 3, "size"));

    answer = true;
    click ("preferencesPanel/resetSlidersButton");
    EXPECT_TRUE (preferences().isSmartFaderConnectedTo (3, 1, 3, "time"));
    // Slot 9 was emptied while out of sight; its link coming back shows that the reset covers more
    // than the current reverb.
    EXPECT_TRUE (preferences().isSmartFaderConnectedTo (9, 0, 0, "wet_level"));
    EXPECT_EQ (widget<juce::Label> ("smartLabel;1").getText(), "Time");
}

class FactoryRestoreTest : public CoreEditorFixture
{
protected:
    // The database made by the build; the test copies it to the place where the editor looks for
    // it.
    static juce::File builtFactoryFile()   { return juce::File (SORVANE_BUILD_DATA_DIR).getChildFile ("factory-presets.db"); }
};

TEST_F (FactoryRestoreTest, RestoresFactoryPresetsOrSaysWhyNot)
{
    auto& store = *SharedRes::getInstance()->getPresetManager();

    // Without a factory database: a clear refusal.
    click ("bottomPanel/preferencesButton");
    click ("preferencesPanel/restoreFactoryPresetsButton");
    // The question and then the error: the refusal comes after a "Yes", so this step counts on
    // answer being true from the start.
    ASSERT_EQ (prompts.size(), 2u);
    EXPECT_EQ (prompts[0].title, "Restore factory presets");
    EXPECT_TRUE (prompts[0].isQuestion());
    EXPECT_EQ (prompts[0].icon, juce::MessageBoxIconType::QuestionIcon) << "a question, not a warning";
    EXPECT_EQ (prompts[1].title, "Restore error");

    // With one: after "Yes" the factory bank is back.
    ASSERT_TRUE (builtFactoryFile().copyFileTo (factoryFile()));
    // Emptied before the steps that follow, so that the later indices and counts refer to one
    // click alone.
    prompts.clear();
    click ("preferencesPanel/restoreFactoryPresetsButton");
    ASSERT_GE (store.getNumBanks(), 1);
    const auto factoryName = store.getBankName (0);
    EXPECT_TRUE (factoryName.isNotEmpty());

    // A name of the test's own makes the two outcomes distinct: "Mine" stays after "No" and gives
    // way to the factory name after "Yes".
    ASSERT_TRUE (store.renameBank (0, "Mine"));
    answer = false;
    prompts.clear();
    click ("preferencesPanel/restoreFactoryPresetsButton");
    EXPECT_EQ (store.getBankName (0), "Mine");
    ASSERT_EQ (prompts.size(), 1u);
    // The escapes are the UTF-8 bytes of curly quotation marks. The match ends at the opening
    // bracket and so leaves the rest of the sentence free.
    EXPECT_TRUE (prompts[0].message.contains (juce::String::fromUTF8 ("The bank \xe2\x80\x9cMine\xe2\x80\x9d (")))
        << "the question names the bank it replaces: " << prompts[0].message;

    answer = true;
    click ("preferencesPanel/restoreFactoryPresetsButton");
    EXPECT_EQ (store.getBankName (0), factoryName);
}

//==============================================================================
/** A stand-in for the desktop's opener, first on PATH, that writes its arguments one a
    line (into a file of its own, then renamed: the record appears whole). */
class ManualTest : public CoreEditorFixture
{
protected:
    // bin must be declared before pathVariable, as members are built in that order and the new
    // PATH is made from bin. The old PATH is kept behind it, so other programs are still found.
    ManualTest()
        : bin (root.getChildFile ("bin")),
          record (root.getChildFile ("opened.txt")),
          pathVariable ("PATH", bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        bin.createDirectory();
        const auto opener = bin.getChildFile ("xdg-open");
        // The line ending is given as a plain newline because JUCE's default is a carriage return
        // and newline, and the carriage return would become part of the interpreter's name in the
        // first line.
        opener.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                + record.getFullPathName() + ".part' && mv '" + record.getFullPathName() + ".part' '"
                                + record.getFullPathName() + "'\n", false, false, "\n");
        opener.setExecutePermission (true);
    }

    juce::StringArray openedArguments()
    {
        // (polled until a deadline: the opener runs as a process of its own)
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        // Existence is enough to wait for, since the script moves the finished file into place.
        // After ten seconds without one the list comes back empty and the caller's comparison
        // fails.
        while (! record.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);

        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        // Drops empty lines but keeps lines of blanks. An argument that held a line break would
        // show up as two entries.
        lines.removeEmptyStrings (false);
        return lines;
    }

    const juce::File bin, record;
    sharedrestest::ScopedEnvironmentVariable pathVariable;
};

TEST_F (ManualTest, ManualIsBuiltWithEverySection)
{
    const auto manual = juce::File (SORVANE_BUILD_DATA_DIR).getChildFile ("SORVANE 2 Manual.pdf");
    ASSERT_TRUE (manual.existsAsFile());

    juce::ChildProcess pdftotext;
    // Needs pdftotext on PATH; "-" sends the text to standard output, where it is read until the
    // program ends.
    ASSERT_TRUE (pdftotext.start (juce::StringArray { "pdftotext", manual.getFullPathName(), "-" }));
    const auto text = pdftotext.readAllProcessOutput();

    // A heading is found only if it stands unbroken on one line of the extracted text.
    for (auto heading : { "SORVANE 2 Manual", "Getting started", "Audio set-up", "The window", "The reverb panel",
                          "Levels, pans and meters", "Parameters of the algorithms", "The decay graph", "The source display",
                          "Gate", "EQ", "Smart faders", "Presets and files", "Undo and redo", "MIDI control",
                          "Preferences", "Where files live" })
        EXPECT_TRUE (text.contains (heading)) << heading;
}

TEST_F (ManualTest, ManualButtonHandsTheLiteralPathToTheOpener)
{
    EXPECT_EQ (CoreEditor::getManualFile(), common.getChildFile ("SORVANE 2 Manual.pdf"));
    ASSERT_TRUE (CoreEditor::getManualFile().replaceWithText ("%PDF-1.4\n"));
    click ("bottomPanel/manualButton");
    // The expected array has one entry, so extra options or a path split at its blanks would fail
    // too.
    EXPECT_EQ (openedArguments(), juce::StringArray (CoreEditor::getManualFile().getFullPathName()));

    // A folder whose name holds blanks and shell characters stays one literal argument.
    const auto odd = root.getChildFile ("data $(touch pwned) ; 'x' & \"y\"");
    ASSERT_TRUE (odd.createDirectory());
    // Without this the record of the first opening would still be there and openedArguments would
    // return it at once.
    record.deleteFile();
    DocumentOpener opener ([] (const DocumentOpener::Failure& failure) { ADD_FAILURE() << failure.describe(); });
    opener.open (odd.getChildFile ("SORVANE 2 Manual.pdf"));
    EXPECT_EQ (openedArguments(), juce::StringArray (odd.getChildFile ("SORVANE 2 Manual.pdf").getFullPathName()));
    // Had a shell expanded the name, its touch command would have left this file in the working
    // directory, which a child process inherits.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (ManualTest, AnOpenerThatFindsNoViewerBringsANoticeWithTheManualsPath)
{
    // xdg-open's status where no program for the file's type is installed. The stand-in
    // leaves a mark, so the desktop's own opener, next on PATH, is never what answered.
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\n: > '" + record.getFullPathName() + "'\nexit 3\n", false, false, "\n"));
    // JUCE writes the new text to a temporary file and moves it over the old script, so the
    // execute permission has to be set again.
    ASSERT_TRUE (opener.setExecutePermission (true));
    ASSERT_TRUE (CoreEditor::getManualFile().replaceWithText ("%PDF-1.4\n"));
    click ("bottomPanel/manualButton");

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // Messages are dispatched during the wait, unlike the plain sleep in openedArguments, so that
    // callbacks queued for the message thread can run and bring up the notice.
    while (prompts.empty() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_EQ (prompts.size(), 1u);
    EXPECT_TRUE (record.existsAsFile()) << "another opener than the stand-in ran";
    EXPECT_EQ (prompts[0].title, "Manual");
    EXPECT_EQ (prompts[0].kind, UserPrompts::Kind::notice);
    EXPECT_EQ (prompts[0].file, CoreEditor::getManualFile());
    EXPECT_TRUE (prompts[0].message.contains ("could not be opened")) << prompts[0].message;
    // The script's exit status must reach the text the user sees: exit 3 becomes "status 3".
    EXPECT_TRUE (prompts[0].message.contains ("xdg-open ended with status 3")) << prompts[0].message;
}

} // namespace
