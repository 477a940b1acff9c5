#pragma once

#include <juce_core/juce_core.h>

namespace kelvjuce
{

/** An ordered list of text fields, written as one text with ";" between neighbours.

    Nothing is escaped: a field that holds ";" does not survive a write and a read.
    Model-to-view messages, composite preference keys and composite widget names
    are all token lists.
*/
class TokenList
{
public:
    /** The one-character text that separates the fields. */
    static const juce::String separator;

    /** Creates an empty list. */
    TokenList() = default;

    /** Creates the list that parse() makes of the text. */
    explicit TokenList (const juce::String& text);

    /** Clears the list, then cuts the text at every ";" (n separators give n + 1 fields;
        the empty text gives none). Fields are kept as they stand, empty ones included.
    */
    void parse (const juce::String& text);

    /** Appends one field. */
    void add (const juce::String& field);

    /** Returns the field at the index, or an empty text for any index outside the list. */
    const juce::String& get (int index) const;

    /** Returns the number of fields. */
    int size() const noexcept                       { return fields.size(); }

    /** Returns the fields joined with ";" (the empty text for no fields). */
    juce::String toString() const;

    /** Removes every field. */
    void clear();

private:
    juce::StringArray fields;
};

} // namespace kelvjuce
