#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <type_traits>

namespace kelvjuce
{

/** The look-and-feels of the program, owned and registered under case-sensitive names.

    Message thread only.
*/
class LookAndFeelLibrary
{
public:
    LookAndFeelLibrary();

    /** Deletes every look-and-feel (see clear). */
    virtual ~LookAndFeelLibrary();

    /** True when a look-and-feel of that name is stored. */
    bool contains (const juce::String& name) const;

    /** Returns the look-and-feel of that name, or nullptr; the library keeps ownership. */
    juce::LookAndFeel* get (const juce::String& name) const;

    /** Stores the look-and-feel under a free name, taking it (lookAndFeel becomes null),
        and returns true. When the name is taken it returns false and leaves the object
        with the caller (pass it with std::move; it is moved from only on success).
    */
    template <typename LookAndFeelType>
    bool add (const juce::String& name, std::unique_ptr<LookAndFeelType>&& lookAndFeel)
    {
        static_assert (std::is_base_of_v<juce::LookAndFeel, LookAndFeelType>);

        if (lookAndFeel == nullptr || contains (name))
            return false;

        store (name, std::unique_ptr<juce::LookAndFeel> (lookAndFeel.release()));
        return true;
    }

    /** Deletes every stored look-and-feel, in ascending name order, and empties the library. */
    void clear();

private:
    void store (const juce::String& name, std::unique_ptr<juce::LookAndFeel> lookAndFeel);

    std::map<juce::String, std::unique_ptr<juce::LookAndFeel>> lookAndFeels;

    JUCE_DECLARE_NON_COPYABLE (LookAndFeelLibrary)
};

} // namespace kelvjuce
