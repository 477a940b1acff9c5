/*
 * Keeps look-and-feels in a map ordered by name, which owns them; lookups hand out borrowed
 * pointers that are valid until clear or the library's end.
 */
#include "kelvjuce/gui/LookAndFeelLibrary.h"

namespace kelvjuce
{

LookAndFeelLibrary::LookAndFeelLibrary() = default;

LookAndFeelLibrary::~LookAndFeelLibrary()
{
    clear();
}

bool LookAndFeelLibrary::contains (const juce::String& name) const
{
    return lookAndFeels.find (name) != lookAndFeels.end();
}

juce::LookAndFeel* LookAndFeelLibrary::get (const juce::String& name) const
{
    const auto found = lookAndFeels.find (name);
    return found != lookAndFeels.end() ? found->second.get() : nullptr;
}

void LookAndFeelLibrary::store (const juce::String& name, std::unique_ptr<juce::LookAndFeel> lookAndFeel)
{
    lookAndFeels.emplace (name, std::move (lookAndFeel));
}

void LookAndFeelLibrary::clear()
{
    // Resetting in map order fixes the deletion order, which std::map::clear does not promise.
    for (auto& entry : lookAndFeels)
        entry.second.reset();

    lookAndFeels.clear();
}

} // namespace kelvjuce
