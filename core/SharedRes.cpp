#include "core/SharedRes.h"

#include "core/DataFolders.h"
#include "core/FactoryRestore.h"
#include "core/PreferencesManager.h"
#include "core/Preset.h"
#include "core/ProductConstants.h"
#include "core/ResourceKeys.h"
#include "core/SkinArchiveLoader.h"
#include "core/Sorvane1PresetImporter.h"
#include "core/StateBlock.h"
#include "core/UserPrompts.h"
#include "kelvjuce/CheckedFileWriter.h"
#include "kelvjuce/gui/FilmStripLookAndFeels.h"

#include <atomic>

namespace
{
    std::atomic<SharedRes*> instance { nullptr };
    std::atomic<SharedRes::LookAndFeelFactory> productLookAndFeelFactory { nullptr };
    bool beingCreated = false;

    juce::CriticalSection& getSingletonLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    constexpr const char* userPresetsFileName = "presets.db";
    constexpr const char* factoryPresetsFileName = "factory-presets.db";
    constexpr const char* preferencesFileName = "preferences.xml";

    constexpr const char* restoreErrorTitle = "Restore error";
    constexpr const char* databaseErrorTitle = "Preset database error";
    constexpr const char* storageErrorTitle = "Storage error";
    constexpr const char* corruptFactoryText = "Factory presets file appears to be corrupted";
    constexpr const char* factoryPresetsCopied = "copied from the factory presets";

    /** The effect of an id as the catalogue answers it: of several entries with one id, the last. */
    const kelvjuce::Effect* findCatalogEffect (const kelvjuce::Catalog& catalog, const juce::String& id)
    {
        for (int i = catalog.getNumEffects(); --i >= 0;)
            if (const auto* effect = catalog.getEffect (i); effect != nullptr && effect->getId() == id)
                return effect;

        return nullptr;
    }

    /** True when the file opens as a preset store holding at least one bank; the store may
        repair the rows it reads, so callers pass a copy they own. */
    bool isUsableFactoryDatabase (const juce::File& file)
    {
        if (! file.existsAsFile() || file.getSize() == 0)
            return false;

        kelvjuce::PresetManager store (productName);
        return store.open (file) && store.getNumBanks() > 0;
    }

    /** How often a user store whose file another program holds is tried again. */
    constexpr int storeRetryIntervalMs = 500;

    struct CallbackTimer final : juce::Timer
    {
        explicit CallbackTimer (std::function<void()> callbackToUse) : callback (std::move (callbackToUse)) {}
        void timerCallback() override   { callback(); }
        std::function<void()> callback;
    };

    std::unique_ptr<juce::Drawable> makeArrow (float x0, float y0, float x1, float y1, float x2, float y2)
    {
        juce::Path triangle;
        triangle.addTriangle (x0, y0, x1, y1, x2, y2);

        auto arrow = std::make_unique<juce::DrawablePath>();
        arrow->setPath (triangle);
        arrow->setFill (ProductColours::accent);
        arrow->setStrokeFill (juce::Colours::transparentBlack);
        return arrow;
    }
}

//==============================================================================
SharedRes* SharedRes::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock sl (getSingletonLock());

    if (instance.load() == nullptr && ! beingCreated)
    {
        SharedRes* created = nullptr;

        {
            // A call from inside the constructor finds the flag set and gets null.
            const juce::ScopedValueSetter<bool> creating (beingCreated, true);
            created = new SharedRes();
        }

        instance.store (created);
    }

    return instance.load();
}

PreferencesManager* SharedRes::findPreferences()
{
    auto* shared = getInstance();
    return shared != nullptr ? shared->getPreferences() : nullptr;
}

void SharedRes::deleteInstance()
{
    const juce::ScopedLock sl (getSingletonLock());

    if (auto* existing = instance.exchange (nullptr))
        delete existing;
}

SharedRes::SharedRes()
    : userDataFolder (DataFolders::getUserDataFolder()),
      commonDataFolder (findCommonDataFolder())
{
    prepareUserDataFolder();
    loadBuiltInResources();
    seedUserPresets();
    openPresetStore();

    preferences = std::make_unique<PreferencesManager>();
    preferences->setParameterValidator ([this] (int effectSlot, const juce::String& parameterName)
    {
        return isCatalogParameter (effectSlot, parameterName);
    });

    seedEmptyUserStore();

    registerLookAndFeels();
}

SharedRes::~SharedRes()
{
    auto* self = this;
    instance.compare_exchange_strong (self, nullptr);
}

//==============================================================================
juce::File SharedRes::findCommonDataFolder()
{
    return DataFolders::findCommonDataFolder();
}

juce::File SharedRes::getUserPresetsFile() const       { return userDataFolder.getChildFile (userPresetsFileName); }
juce::File SharedRes::getFactoryPresetsFile() const    { return commonDataFolder.getChildFile (factoryPresetsFileName); }
juce::File SharedRes::getPreferencesFile() const       { return userDataFolder.getChildFile (preferencesFileName); }

void SharedRes::removeLeftoverTemporaries()
{
    const auto folder = DataFolders::getUserDataFolder();

    for (const auto* name : { preferencesFileName, userPresetsFileName })
        kelvjuce::removeLeftoverTemporaries (folder.getChildFile (name));
}

bool SharedRes::isCatalogParameter (int effectSlot, const juce::String& parameterName) const
{
    if (! isEffectSlot (effectSlot) || catalog == nullptr)
        return false;

    const auto* effect = findCatalogEffect (*catalog, effectSlotId (effectSlot));
    return effect != nullptr && effect->getParameterByName (parameterName) != nullptr;
}

//==============================================================================
void SharedRes::prepareUserDataFolder()
{
    // The common data folder is installed with the program and never made here.
    bool keptFileInTheWay = false;

    if (userDataFolder.existsAsFile())
    {
        if (UserPrompts::ask ("Error",
                              "The following path must be a folder, but it appears to be a file instead:\n"
                                  + userDataFolder.getFullPathName()
                                  + "\nDo you want to delete the file and create a folder in its place?",
                              "Delete file and create folder", "Cancel"))
            userDataFolder.deleteFile();
        else
            keptFileInTheWay = true;
    }

    // Fails while the file is still in the way; the store then stays closed.
    userDataFolder.createDirectory();

    // A folder that cannot be written (a read-only ~/.config) keeps nothing of this session: said
    // once, unless the user has just chosen to keep a file in its place.
    userDataFolderWritable = userDataFolder.isDirectory() && userDataFolder.hasWriteAccess();

    if (! userDataFolderWritable && ! keptFileInTheWay)
        UserPrompts::notify (storageErrorTitle,
                             "The folder for presets and preferences cannot be written:\n" + userDataFolder.getFullPathName()
                                 + "\nPresets, preferences and settings of this session are not saved.");
}

void SharedRes::loadBuiltInResources()
{
    SkinArchiveLoader::loadBuiltInArchive (*this);
    addArrowDrawables();

    if (const auto* catalogXml = getXml (ResourceKeys::catalog))
        catalog = kelvjuce::Catalog::fromXml (*catalogXml);
    else
        catalog = std::make_unique<kelvjuce::Catalog>();

    const auto missing = ResourceKeys::findMissing (*this, catalog.get());

    if (! missing.isEmpty())
        startupError = "The program's built-in resources are incomplete. Missing: " + missing.joinIntoString (", ");
}

void SharedRes::addArrowDrawables()
{
    addDrawable (ResourceKeys::decArrowDrawable, makeArrow (5.0f, 0.0f, 5.0f, 9.0f, 0.0f, 4.5f));
    addDrawable (ResourceKeys::incArrowDrawable, makeArrow (0.0f, 0.0f, 0.0f, 9.0f, 5.0f, 4.5f));
}

void SharedRes::seedUserPresets()
{
    const auto target = getUserPresetsFile();
    const auto factoryFile = getFactoryPresetsFile();

    // A folder that cannot be written has been said already.
    if (target.exists() || ! factoryFile.existsAsFile() || ! userDataFolderWritable)
        return;

    // The checked writer makes "presets.db" (where its link leads, if it is one) whole or not at
    // all; a copy of a factory file that holds no presets is removed again.
    juce::MemoryBlock factoryBytes;

    if (! factoryFile.loadFileAsData (factoryBytes))
    {
        UserPrompts::notify (databaseErrorTitle, "The factory presets file could not be read:\n" + factoryFile.getFullPathName()
                                                     + "\nThe preset database starts without factory presets.");
        return;
    }

    const auto copy = kelvjuce::resolveLinkedFile (target);

    if (kelvjuce::writeFileChecked (copy, factoryBytes.getData(), factoryBytes.getSize()).failed())
    {
        UserPrompts::reportStoreResult (kelvjuce::StoreResult::writeFailed(), target, factoryPresetsCopied);
        return;
    }

    if (! isUsableFactoryDatabase (copy))
    {
        copy.deleteFile();
        UserPrompts::notify (databaseErrorTitle, juce::String (corruptFactoryText) + ":\n"
                                                     + factoryFile.getFullPathName()
                                                     + "\nThe preset database starts without factory presets.");
    }
}

void SharedRes::openPresetStore()
{
    presetManager = std::make_unique<kelvjuce::PresetManager> (productName);
    presetManager->setPresetImporter (new Sorvane1PresetImporter (*catalog));

    // A record is stored only with a content that a processor would load: a state block
    // whose text passes the XML guard and holds a preset of this catalogue.
    presetManager->setContentCheck ([this] (const juce::MemoryBlock& content)
    {
        const auto element = StateBlock::read (content.getData(), (int) content.getSize());
        return element != nullptr && catalog != nullptr && Preset::isLoadableXml (*element, *catalog);
    });

    // A zero-length file is set up in place: one that cannot be is said, as a file that is refused.
    const auto file = getUserPresetsFile();
    const bool existed = file.existsAsFile();

    if (file.isDirectory())
    {
        UserPrompts::notify (databaseErrorTitle,
                             "The preset database is a folder, not a file:\n" + file.getFullPathName()
                                 + "\nPresets cannot be loaded or saved until it is moved away.");
        return;
    }

    // A missing file is created; an existing one that is refused stays as it is, unused.
    const auto result = presetManager->open (file);

    if (result || existed)
        presetStoreOpened (result);
}

void SharedRes::presetStoreOpened (kelvjuce::StoreResult result)
{
    const auto file = getUserPresetsFile();

    if (result)
    {
        if (const auto numIgnored = presetManager->getNumIgnoredRows(); numIgnored > 0)
            UserPrompts::notify (databaseErrorTitle,
                                 "The preset database holds " + juce::String (numIgnored)
                                     + (numIgnored == 1 ? " preset row that lies" : " preset rows that lie")
                                     + " outside the slots of its banks:\n" + file.getFullPathName()
                                     + "\nThey are left in the file unchanged and not shown; every other preset works.");
        return;
    }

    if (result == kelvjuce::StoreResult::busy())
    {
        UserPrompts::notify (databaseErrorTitle,
                             "The preset database is in use by another program:\n" + file.getFullPathName()
                                 + "\nThe file is not damaged. The presets appear as soon as the other program lets it go.");

        storeRetryTimer = std::make_unique<CallbackTimer> ([this] { retryOpeningPresetStore(); });
        storeRetryTimer->startTimer (storeRetryIntervalMs);
        return;
    }

    UserPrompts::notify (databaseErrorTitle, describeUnopenedStore (result, file));
}

juce::String SharedRes::describeUnopenedStore (kelvjuce::StoreResult result, const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (result == kelvjuce::StoreResult::corrupt())
        return "The preset database appears to be corrupted:\n" + path
                   + "\nIt is left unchanged; presets cannot be loaded or saved until it is repaired or removed.";

    if (result == kelvjuce::StoreResult::noPermission())
        return "The file's permissions do not let this program use the preset database:\n" + path
                   + "\nThe file is not damaged and is left unchanged. Presets can be loaded and saved once"
                     " this user may read and write it.";

    if (result == kelvjuce::StoreResult::invalidInput())
        return "The file in place of the preset database is not a preset database of this program:\n" + path
                   + "\nIt is left unchanged; presets cannot be loaded or saved until it is moved away.";

    if (file.getSize() == 0)
        return "The preset database is an empty file that could not be set up (the disk may be full):\n" + path
                   + "\nPresets cannot be loaded or saved.";

    return "The preset database could not be opened:\n" + path + "\nIt is left unchanged; presets cannot be loaded or saved.";
}

void SharedRes::retryOpeningPresetStore()
{
    // Tried without waiting, so the program stays responsive while the file is in use.
    const auto result = presetManager->openIfFree (getUserPresetsFile());

    if (result == kelvjuce::StoreResult::busy())
        return;

    storeRetryTimer->stopTimer();

    // The store's "do" refreshes the panels.
    presetStoreOpened (result);

    if (result)
        seedEmptyUserStore();
}

void SharedRes::seedEmptyUserStore()
{
    // Once the store has held a bank, an empty store is one its user emptied: it stays so.
    if (! presetManager->isOpen())
        return;

    if (presetManager->getNumBanks() > 0)
    {
        preferences->recordFactoryPresetsSeeded();
        return;
    }

    // A store left empty because no factory file was found at an earlier start.
    if (PreferencesManager::wereFactoryPresetsSeeded (getPreferencesFile()))
        return;

    const auto factoryFile = getFactoryPresetsFile();

    if (! factoryFile.existsAsFile() || factoryFile.getSize() == 0)
        return;

    kelvjuce::PresetManager factory (productName);

    if (! factory.openReadOnly (factoryFile) || factory.getNumBanks() <= 0)
        return;

    // A store that could not take the copy is tried again at the next start.
    if (UserPrompts::reportStoreResult (copyFactoryBanks (factory), getUserPresetsFile(), factoryPresetsCopied,
                                        { databaseErrorTitle, juce::String (corruptFactoryText) + ":\n" + factoryFile.getFullPathName() }))
        preferences->recordFactoryPresetsSeeded();
}

void SharedRes::setProductLookAndFeelFactory (LookAndFeelFactory factory) noexcept
{
    productLookAndFeelFactory.store (factory);
}

void SharedRes::registerLookAndFeels()
{
    // Thumbs of the level, pan and smart-fader sliders; a missing image gives a thumb of radius 0.
    const auto addThumb = [this] (const juce::String& name, const juce::String& imageKey)
    {
        addLookAndFeel (name, std::make_unique<kelvjuce::ThumbSliderLookAndFeel> (getImage (imageKey), 0.2f));
    };

    addThumb ("slider-big", "images/slider-big-knob");
    addThumb ("slider-balance", "images/slider-balance-knob");

    for (int n = 0; n < 6; ++n)
        addThumb ("slider-smart" + juce::String (n), "images/slider-smart" + juce::String (n) + "-knob");

    // Film-strip buttons: frames 0-2 off (normal, over, down), 4-6 on.
    const auto addFilmStrip = [this] (const juce::String& name, std::initializer_list<std::pair<int, const char*>> frames)
    {
        auto look = std::make_unique<kelvjuce::FilmStripButtonLookAndFeel>();

        for (const auto& [index, imageKey] : frames)
            look->setFrame (index, getImage (imageKey), {});

        addLookAndFeel (name, std::move (look));
    };

    addFilmStrip ("drawer-button", { { 0, "images/drawer-open-normal" }, { 1, "images/drawer-open-over" },
                                     { 2, "images/drawer-open-down" }, { 4, "images/drawer-close-normal" },
                                     { 5, "images/drawer-close-over" }, { 6, "images/drawer-close-down" } });

    if (auto factory = productLookAndFeelFactory.load())
        factory (*this);

    addFilmStrip ("parameter-knob-sync-button", { { 0, "images/parameter-knob-sync-off" }, { 4, "images/parameter-knob-sync-on" } });
    addFilmStrip ("smart-sync-button", { { 0, "images/smart-sync-off" }, { 4, "images/smart-sync-on" } });
}

//==============================================================================
void SharedRes::restoreFactoryPresets()
{
    const auto factoryFile = getFactoryPresetsFile();

    if (! factoryFile.existsAsFile())
    {
        UserPrompts::notify (restoreErrorTitle, "No factory presets file found");
        return;
    }

    kelvjuce::PresetManager factory (productName);

    if (! openFactoryPresets (factory))
    {
        UserPrompts::notify (restoreErrorTitle, corruptFactoryText);
        return;
    }

    UserPrompts::reportStoreResult (copyFactoryBanks (factory), getUserPresetsFile(), "restored", { restoreErrorTitle, corruptFactoryText });
}

bool SharedRes::confirmFactoryRestore()
{
    kelvjuce::PresetManager factory (productName);
    const bool factoryOpen = openFactoryPresets (factory);

    return UserPrompts::ask ("Restore factory presets",
                             FactoryRestore::makeQuestion (*presetManager, factoryOpen ? &factory : nullptr),
                             "Yes", "No", juce::MessageBoxIconType::QuestionIcon);
}

bool SharedRes::openFactoryPresets (kelvjuce::PresetManager& factory) const
{
    // A zero-length file would be opened as a new, empty store: that is no factory file.
    // Read only: the factory file is never written or repaired.
    const auto factoryFile = getFactoryPresetsFile();
    return factoryFile.getSize() > 0 && factory.openReadOnly (factoryFile) && factory.getNumBanks() > 0;
}

kelvjuce::StoreResult SharedRes::copyFactoryBanks (const kelvjuce::PresetManager& factory)
{
    auto& user = *presetManager;
    const int numFactoryBanks = factory.getNumBanks();

    while (user.getNumBanks() < numFactoryBanks)
    {
        const int numBefore = user.getNumBanks();

        if (const auto result = user.insertBank (-1, {}); ! result)
            return result;

        if (user.getNumBanks() <= numBefore)
            return kelvjuce::StoreResult::writeFailed();
    }

    // Every bank is tried; the first failure is the one said.
    auto result = kelvjuce::StoreResult::done();

    for (int bank = 0; bank < numFactoryBanks; ++bank)
        if (const auto copied = user.copyBankFrom (factory, bank, bank); ! copied && result)
            result = copied;

    return result;
}
