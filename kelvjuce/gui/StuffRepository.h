#pragma once

#include "kelvjuce/gui/LookAndFeelLibrary.h"

namespace kelvjuce
{

/** The shared visual resources of the program under case-sensitive names: XML elements,
    images, drawables, look-and-feels and typefaces, one name space per kind.

    The repository owns everything stored in it; lookups return borrowed pointers that
    stay valid until it is destroyed, and never create an entry. Message thread only.
*/
class StuffRepository
{
public:
    StuffRepository();

    /** Deletes the XML elements, then the images, then the drawables, then gives up the
        typefaces, and deletes the look-and-feels last.
    */
    virtual ~StuffRepository();

    /** Returns the stored typeface (copy it into a juce::Font), or nullptr. */
    juce::Typeface::Ptr getTypeface (const juce::String& name) const;

    /** Returns the stored drawable, or nullptr. */
    juce::Drawable* getDrawable (const juce::String& name) const;
    bool hasDrawable (const juce::String& name) const;

    /** Returns the stored image, or nullptr. */
    juce::Image* getImage (const juce::String& name) const;
    bool hasImage (const juce::String& name) const;

    /** Returns the stored XML element, or nullptr. */
    juce::XmlElement* getXml (const juce::String& name) const;
    bool hasXml (const juce::String& name) const;

    /** Returns the registered look-and-feel, or nullptr. */
    juce::LookAndFeel* getLookAndFeel (const juce::String& name) const;

    /** Stores the typeface under the name, replacing (and releasing) an entry of that name. */
    void addTypeface (const juce::String& name, juce::Typeface::Ptr typeface);

    /** Stores the drawable under a new name and returns true; for a taken name the
        stored entry stays and the new object is deleted (false). Test with hasDrawable first.
    */
    bool addDrawable (const juce::String& name, std::unique_ptr<juce::Drawable> drawable);

    /** Stores the image under a new name and returns true; a taken name keeps its entry (false). */
    bool addImage (const juce::String& name, const juce::Image& image);

    /** Stores the element under a new name and returns true; for a taken name the stored
        entry stays and the new element is deleted (false).
    */
    bool addXml (const juce::String& name, std::unique_ptr<juce::XmlElement> element);

    /** Registers the look-and-feel: see LookAndFeelLibrary::add (false and still the
        caller's when the name is taken).
    */
    template <typename LookAndFeelType>
    bool addLookAndFeel (const juce::String& name, std::unique_ptr<LookAndFeelType>&& lookAndFeel)
    {
        return lookAndFeels.add (name, std::move (lookAndFeel));
    }

private:
    std::map<juce::String, std::unique_ptr<juce::XmlElement>> xmlElements;
    std::map<juce::String, std::unique_ptr<juce::Image>> images;
    std::map<juce::String, std::unique_ptr<juce::Drawable>> drawables;
    LookAndFeelLibrary lookAndFeels;
    std::map<juce::String, juce::Typeface::Ptr> typefaces;

    JUCE_DECLARE_NON_COPYABLE (StuffRepository)
};

} // namespace kelvjuce
