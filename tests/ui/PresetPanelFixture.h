#pragma once

#include "core/PreferencesManager.h"
#include "core/ProAudioProcessorImpl.h"
#include "tests/core/SharedResFixture.h"
#include "ui/EditorComponent.h"

#include <sqlite3.h>

namespace presetpaneltest
{

/** Saves a picture where SORVANE_TEST_SCREENSHOTS points, for a person to look at. */
inline void keepScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("SORVANE_TEST_SCREENSHOTS", {});

    if (folder.isEmpty())
        return;

    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/**
    The preset manager panel as a user meets it: the real processor, shared resources on
    a temporary home, the editor around the panel, the X clipboard of a private display
    (the test runs under Xvfb) and every dialog answered here and recorded in `prompts`:
    questions get `answer`, name boxes `typedName` (when set) and file dialogs `chosenFile`
    (cancelled when it is the null file).
*/
class PresetPanelTest : public sharedrestest::SharedResFixture
{
protected:
    PresetPanelTest()
    {
        processor = std::make_unique<ProAudioProcessorImpl>();
        files = root.getChildFile ("files");
        files.createDirectory();
        juce::SystemClipboard::copyTextToClipboard ({});
    }

    ~PresetPanelTest() override
    {
        editor = nullptr;
        processor = nullptr;
    }

    EditorComponent& openEditor()
    {
        editor = nullptr;
        editor = std::make_unique<EditorComponent> (*processor, processor->getCore());
        deliverMessages();
        return *editor;
    }

    PresetManagerComponent& panel()
    {
        if (editor == nullptr)
            openEditor();

        return *editor->getPresetManagerComponent();
    }

    kelvjuce::PresetManager& store()                { return *SharedRes::getInstance()->getPresetManager(); }
    PreferencesManager& preferences()               { return *SharedRes::getInstance()->getPreferences(); }
    Core& core()                                    { return processor->getCore(); }
    juce::File databaseFile()                       { return SharedRes::getInstance()->getUserPresetsFile(); }

    /** Banks named "Bank 1".., with the named slots filled from the current sound. */
    void makeBanks (int numBanks, std::initializer_list<std::pair<int, const char*>> filledSlotsOfBank0 = {})
    {
        for (int i = 0; i < numBanks; ++i)
            ASSERT_TRUE (store().insertBank (-1, "Bank " + juce::String (i + 1)));

        for (const auto& [slot, name] : filledSlotsOfBank0)
        {
            juce::MemoryBlock content;
            processor->writeState (content, kelvjuce::ProAudioProcessor::presetContentPurpose);
            ASSERT_TRUE (store().storePreset (0, slot, name, 0, &content));
        }

        deliverMessages();
    }

    /** Changes the sound as an edit does (the hall's decay time), marking it modified. */
    void editSound (float timeNormal)
    {
        core().performSetParameterNormalValue (slotHall, "time", timeNormal);
        deliverMessages();
    }

    float timeNormal()                              { return core().getParameterNormalValue (slotHall, "time"); }

    juce::Button& button (const char* name)
    {
        auto* found = panel().getButton (name);

        if (found == nullptr)
            throw std::runtime_error (std::string ("no button ") + name);

        return *found;
    }

    void click (const char* buttonName)
    {
        button (buttonName).triggerClick();
        deliverMessages();
    }

    void selectBank (int row)                       { panel().getBankList().selectRow (row); deliverMessages(); }
    void selectSlot (int row)                       { panel().getPresetList().selectRow (row); deliverMessages(); }

    /** The prompts of one kind asked so far. */
    std::vector<UserPrompts::Prompt> promptsOf (UserPrompts::Kind kind) const
    {
        std::vector<UserPrompts::Prompt> found;

        for (const auto& p : prompts)
            if (p.kind == kind)
                found.push_back (p);

        return found;
    }

    /** The titles of the prompts asked so far, and forgets them. */
    juce::StringArray takePromptTitles()
    {
        juce::StringArray titles;

        for (const auto& p : prompts)
            titles.add (p.title);

        prompts.clear();
        return titles;
    }

    std::unique_ptr<ProAudioProcessorImpl> processor;
    std::unique_ptr<EditorComponent> editor;
    juce::File files;

    std::optional<juce::String> typedName;
    juce::File chosenFile;

    UserPrompts::ScopedHandler panelAnswerer { [this] (UserPrompts::Prompt& prompt)
    {
        prompts.push_back (prompt);

        switch (prompt.kind)
        {
            case UserPrompts::Kind::textEntry:
                if (answer && typedName.has_value())
                    prompt.text = *typedName;

                return answer;

            case UserPrompts::Kind::openFile:
            case UserPrompts::Kind::saveFile:
                prompt.file = chosenFile;
                return chosenFile != juce::File();

            case UserPrompts::Kind::question:
            case UserPrompts::Kind::notice:
                break;
        }

        return answer;
    } };
};

/** Holds an exclusive lock on a database file through a second connection. */
class ExclusiveLock
{
public:
    explicit ExclusiveLock (const juce::File& file)
    {
        sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &connection, SQLITE_OPEN_READWRITE, nullptr);
        locked = sqlite3_exec (connection, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    ~ExclusiveLock()
    {
        sqlite3_exec (connection, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close (connection);
    }

    bool isLocked() const noexcept      { return locked; }

private:
    sqlite3* connection = nullptr;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (ExclusiveLock)
};

} // namespace presetpaneltest
