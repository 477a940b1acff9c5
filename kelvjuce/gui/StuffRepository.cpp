/*
 * Keeps typefaces, drawables, images, XML elements and look-and-feels by name and hands them out
 * on request. Drawables, images and XML elements refuse a name already taken, so a later add does
 * not invalidate a pointer handed out before. A typeface can be replaced, and because it is handed
 * out as a counted pointer, earlier holders keep theirs alive.
 */
#include "kelvjuce/gui/StuffRepository.h"

namespace kelvjuce
{

namespace
{
    template <typename Map>
    auto* findOwned (const Map& map, const juce::String& name)
    {
        const auto found = map.find (name);
        return found != map.end() ? found->second.get() : nullptr;
    }

    template <typename Map>
    bool contains (const Map& map, const juce::String& name)
    {
        return map.find (name) != map.end();
    }

    /** Deletes the entries in ascending name order, then empties the map. */
    template <typename Map>
    void clearInOrder (Map& map)
    {
        // Resetting the pointers one by one fixes the order of deletion, which map.clear() alone
        // would leave to the container.
        for (auto& entry : map)
            entry.second = nullptr;

        map.clear();
    }
}

StuffRepository::StuffRepository() = default;

StuffRepository::~StuffRepository()
{
    // look-and-feels may point at the images without owning them, so they go last
    clearInOrder (xmlElements);
    clearInOrder (images);
    clearInOrder (drawables);
    clearInOrder (typefaces);
    lookAndFeels.clear();
}

juce::Typeface::Ptr StuffRepository::getTypeface (const juce::String& name) const
{
    const auto found = typefaces.find (name);
    return found != typefaces.end() ? found->second : nullptr;
}

// The raw pointers from these getters are borrowed: the repository deletes the objects in its
// destructor, so callers must neither delete them nor outlive it with them.
juce::Drawable* StuffRepository::getDrawable (const juce::String& name) const   { return findOwned (drawables, name); }
bool StuffRepository::hasDrawable (const juce::String& name) const              { return contains (drawables, name); }
juce::Image* StuffRepository::getImage (const juce::String& name) const         { return findOwned (images, name); }
bool StuffRepository::hasImage (const juce::String& name) const                 { return contains (images, name); }
juce::XmlElement* StuffRepository::getXml (const juce::String& name) const      { return findOwned (xmlElements, name); }
bool StuffRepository::hasXml (const juce::String& name) const                   { return contains (xmlElements, name); }

juce::LookAndFeel* StuffRepository::getLookAndFeel (const juce::String& name) const
{
    return lookAndFeels.get (name);
}

void StuffRepository::addTypeface (const juce::String& name, juce::Typeface::Ptr typeface)
{
    // the new typeface gains its reference before the replaced one loses the repository's
    typefaces[name] = std::move (typeface);
}

bool StuffRepository::addDrawable (const juce::String& name, std::unique_ptr<juce::Drawable> drawable)
{
    // The pointer came by value, so a refused drawable is deleted when the call ends.
    if (drawable == nullptr || contains (drawables, name))
        return false;

    drawables.emplace (name, std::move (drawable));
    return true;
}

bool StuffRepository::addImage (const juce::String& name, const juce::Image& image)
{
    if (contains (images, name))
        return false;

    // Copies the handle and not the pixels: juce::Image shares its pixel data by reference count.
    images.emplace (name, std::make_unique<juce::Image> (image));
    return true;
}

bool StuffRepository::addXml (const juce::String& name, std::unique_ptr<juce::XmlElement> element)
{
    // A refused element is deleted with the parameter, and the one already stored stays.
    if (element == nullptr || contains (xmlElements, name))
        return false;

    xmlElements.emplace (name, std::move (element));
    return true;
}

} // namespace kelvjuce
