/*
 * Splits text into fields at semicolons in one pass and joins them again.
 */
#include "kelvjuce/TokenList.h"

namespace kelvjuce
{

// parse() compares against its own ';' literal, so both must change together.
const juce::String TokenList::separator (";");

TokenList::TokenList (const juce::String& text)
{
    parse (text);
}

void TokenList::parse (const juce::String& text)
{
    fields.clear();

    if (text.isEmpty())
        return;

    auto start = text.getCharPointer();

    for (auto p = start;; ++p)
    {
        const auto c = *p;

        // The terminating zero closes the last field, so "a;" gives "a" and an empty field.
        if (c == ';' || c == 0)
        {
            fields.add (juce::String (start, p));

            if (c == 0)
                break;

            start = p + 1;
        }
    }
}

void TokenList::add (const juce::String& field)
{
    fields.add (field);
}

const juce::String& TokenList::get (int index) const
{
    static const juce::String empty;
    // The reference points into the list and is valid only until the list changes.
    return juce::isPositiveAndBelow (index, fields.size()) ? fields.getReference (index) : empty;
}

juce::String TokenList::toString() const
{
    return fields.joinIntoString (separator);
}

void TokenList::clear()
{
    fields.clear();
}

} // namespace kelvjuce
