#pragma once

#include "kelvjuce/Catalog.h"
#include "kelvjuce/PresetManager.h"
#include "kelvjuce/gui/HoverTooltips.h"
#include "kelvjuce/gui/StuffRepository.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PreferencesManager;

/**
    The process-wide resources every processor shares: the skin archive's images,
    drawables, XML and typefaces with the look-and-feels built from them, the effect
    catalogue, the user preset store, the preferences, the two data folders and the
    tooltip window.

    Created by the first processor (getInstance) and deleted with the last one
    (deleteInstance). Creation and deletion take the singleton lock; everything else
    runs on the message thread. Questions and notices go through UserPrompts.
*/
class SharedRes : public kelvjuce::StuffRepository
{
public:
    /** The instance, created on first use; null when called from inside its own construction. */
    static SharedRes* getInstance();

    /** Deletes the instance, if any. */
    static void deleteInstance();

    /** The instance's preferences; null when there is no instance (see getInstance). */
    static PreferencesManager* findPreferences();

    ~SharedRes() override;

    /** Never null; empty when the skin archive holds no catalogue (see getStartupError). */
    kelvjuce::Catalog* getCatalog() const noexcept                  { return catalog.get(); }
    kelvjuce::PresetManager* getPresetManager() const noexcept      { return presetManager.get(); }
    PreferencesManager* getPreferences() const noexcept             { return preferences.get(); }

    /** Per-user data folder: holds "presets.db" and "preferences.xml". */
    const juce::File& getUserDataFolder() const noexcept            { return userDataFolder; }

    /** False when the user data folder could not be made or written at start: the user has
        then been told (or chose to keep a file in its place), and a failed write of a file
        in it needs no second notice. */
    bool isUserDataFolderWritable() const noexcept                  { return userDataFolderWritable; }

    /** Read-only install data folder: holds "factory-presets.db" and the manual. */
    const juce::File& getCommonDataFolder() const noexcept          { return commonDataFolder; }

    juce::File getUserPresetsFile() const;
    juce::File getFactoryPresetsFile() const;

    /** User data folder / "preferences.xml". */
    juce::File getPreferencesFile() const;

    /** Removes the temporaries that writes to the user data folder's files (the preferences,
        the preset store's first copy) left when the program was killed before their rename.
        Call at start, once the instance lock is held, before any of them is written. */
    static void removeLeftoverTemporaries();

    /** Empty when every built-in resource the program needs was found; otherwise a text
        naming the missing ones, and the program must not go on to build a sound or a window. */
    const juce::String& getStartupError() const noexcept            { return startupError; }

    bool areTooltipsEnabled() const noexcept                        { return tooltips.isEnabled(); }

    /** Turns the desktop tooltips (no delay) on or off. JUCE's tooltip window runs only while
        the pointer is over a window given to watchForTooltips. */
    void setTooltipsEnabled (bool shouldBeEnabled)                  { tooltips.setEnabled (shouldBeEnabled); }

    /** A window of the program: tooltips show while the pointer is over one of them. */
    void watchForTooltips (juce::Component& window)                 { tooltips.watch (window); }

    /** Copies the factory database into the user store, reporting a missing or corrupt factory
        file and a failed write. User banks beyond the factory's count are kept. */
    void restoreFactoryPresets();

    /** Asks the user before restoreFactoryPresets: the question names every bank of the user's
        that the factory banks will replace under another name. True when answered "Yes". */
    bool confirmFactoryRestore();

    /** The folder holding "factory-presets.db": the environment variable SORVANE_COMMON_DATA_DIR
        when set, else "../share/sorvane2" beside the executable when it exists, else the
        install folder chosen at build time (DataFolders). */
    static juce::File findCommonDataFolder();

    /** Registers the product's own look-and-feels ("interface", "tab-button",
        "tab-enable-button", "parameter-knob", "transparent-knob") into a repository
        being built; the user interface installs it before the first instance is made. */
    using LookAndFeelFactory = void (*) (SharedRes&);
    static void setProductLookAndFeelFactory (LookAndFeelFactory factory) noexcept;

    /** True when the catalogue effect of the slot has a parameter of that name. */
    bool isCatalogParameter (int effectSlot, const juce::String& parameterName) const;

private:
    SharedRes();

    void prepareUserDataFolder();
    void loadBuiltInResources();
    void addArrowDrawables();
    void seedUserPresets();
    void openPresetStore();

    /** Says what a store that just opened leaves out; while its file is in use, tries again. */
    void presetStoreOpened (kelvjuce::StoreResult result);

    /** What the start says of a user store that could not be opened, by its cause. */
    static juce::String describeUnopenedStore (kelvjuce::StoreResult result, const juce::File& file);
    void retryOpeningPresetStore();
    void seedEmptyUserStore();
    void registerLookAndFeels();
    bool openFactoryPresets (kelvjuce::PresetManager& factory) const;
    kelvjuce::StoreResult copyFactoryBanks (const kelvjuce::PresetManager& factory);

    std::unique_ptr<kelvjuce::Catalog> catalog;
    std::unique_ptr<kelvjuce::PresetManager> presetManager;
    std::unique_ptr<PreferencesManager> preferences;

    /** Tries to open the user store again while another program holds it (message thread). */
    std::unique_ptr<juce::Timer> storeRetryTimer;
    juce::File userDataFolder;
    bool userDataFolderWritable = false;
    juce::File commonDataFolder;
    kelvjuce::HoverTooltips tooltips;
    juce::String startupError;

    JUCE_DECLARE_NON_COPYABLE (SharedRes)
};
