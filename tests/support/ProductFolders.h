#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{

/** Sets an environment variable (or removes it) for the object's lifetime. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (std::string variableName, const std::optional<juce::String>& value)
        : name (std::move (variableName))
    {
        if (const char* old = std::getenv (name.c_str()))
            previous = juce::String::fromUTF8 (old);

        set (value);
    }

    ~ScopedEnvironmentVariable()    { set (previous); }

private:
    void set (const std::optional<juce::String>& value)
    {
        if (value.has_value())
            setenv (name.c_str(), value->toRawUTF8(), 1);
        else
            unsetenv (name.c_str());
    }

    const std::string name;
    std::optional<juce::String> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

/** Every folder the product reads, laid out in one test's own folder `root`:
      HOME                      root/home
      XDG_CONFIG_HOME           root/home/.config (the user data and the program's settings)
      XDG_RUNTIME_DIR           root/run (private, as the system makes it; desktop libraries write there)
      SORVANE_COMMON_DATA_DIR   root/common, unless the test names its own (the factory presets)
    The one list every test and child process uses, so that none of them ever reads or
    writes the user's own files. (tests/support/product-folders.sh lays out the same for
    the scripts.) */
struct ProductFolderLayout
{
    explicit ProductFolderLayout (const juce::File& rootFolder, const std::optional<juce::File>& commonFolder = std::nullopt)
        : root (rootFolder),
          home (root.getChildFile ("home")),
          config (home.getChildFile (".config")),
          runtime (root.getChildFile ("run")),
          common (commonFolder.value_or (root.getChildFile ("common")))
    {
    }

    /** Creates the folders (the runtime one readable by its owner alone); the configuration
        folder is left for the product to make, as on a new user's first start. */
    bool create() const
    {
        const bool made = home.createDirectory() && runtime.createDirectory()
                            && (common.isDirectory() || common.createDirectory());
        return made && ::chmod (runtime.getFullPathName().toRawUTF8(), 0700) == 0;
    }

    /** The variables and their values, for a child process's environment. */
    std::vector<std::pair<std::string, std::string>> variables() const
    {
        return { { "HOME", home.getFullPathName().toStdString() },
                 { "XDG_CONFIG_HOME", config.getFullPathName().toStdString() },
                 { "XDG_RUNTIME_DIR", runtime.getFullPathName().toStdString() },
                 { "SORVANE_COMMON_DATA_DIR", common.getFullPathName().toStdString() } };
    }

    /** Points this process at the folders for good (a fuzz target's whole run). */
    void applyToProcess() const
    {
        for (const auto& [name, value] : variables())
            setenv (name.c_str(), value.c_str(), 1);
    }

    juce::File root, home, config, runtime, common;
};

/** Points every folder the product reads at the test's own for the object's lifetime
    (ProductFolderLayout says where), creating them; the previous values come back after. */
class ScopedProductFolders
{
public:
    explicit ScopedProductFolders (const juce::File& root, const std::optional<juce::File>& common = std::nullopt)
        : layout (root, common), created (layout.create())
    {
        for (const auto& [name, value] : layout.variables())
            variables.push_back (std::make_unique<ScopedEnvironmentVariable> (name, juce::String (value)));
    }

    const ProductFolderLayout& getLayout() const noexcept   { return layout; }

    /** False when a folder could not be made (the test should fail). */
    bool wereCreated() const noexcept                       { return created; }

private:
    const ProductFolderLayout layout;
    const bool created;
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables;

    JUCE_DECLARE_NON_COPYABLE (ScopedProductFolders)
};

} // namespace testsupport
