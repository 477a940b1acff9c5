// Reads and edits the application settings file for the end-to-end tests:
//   get FILE KEY                      prints the value (exit 1 when the key is missing)
//   set FILE KEY VALUE                stores the value
//   state-get FILE EFFECT NAME        prints a value of the stored sound ("filterState"):
//                                     the user_value of parameter NAME of effect EFFECT,
//                                     or with EFFECT "preset" the preset element's attribute NAME
//   state-set FILE EFFECT NAME VALUE  changes that value in the stored sound
#include "core/StateBlock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    constexpr const char* filterStateKey = "filterState";

    int fail (const juce::String& message)
    {
        std::cerr << message << std::endl;
        return 2;
    }

    std::unique_ptr<juce::PropertiesFile> openSettings (const juce::String& path)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsBinary;
        options.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (juce::File (path), options);
    }

    std::unique_ptr<juce::XmlElement> readState (juce::PropertiesFile& settings)
    {
        juce::MemoryBlock block;

        if (! block.fromBase64Encoding (settings.getValue (filterStateKey)) || block.isEmpty())
            return nullptr;

        return StateBlock::read (block.getData(), (int) block.getSize());
    }

    juce::XmlElement* findParameter (juce::XmlElement& element, const juce::String& name)
    {
        for (auto* child : element.getChildIterator())
        {
            if (child->hasTagName ("parameter") && child->getStringAttribute ("name") == name)
                return child;

            if (auto* found = findParameter (*child, name))
                return found;
        }

        return nullptr;
    }

    /** The element holding the value: the preset itself, or the named parameter of the effect. */
    juce::XmlElement* findValueElement (juce::XmlElement& preset, const juce::String& effectId, const juce::String& name)
    {
        if (effectId == "preset")
            return &preset;

        for (auto* effect : preset.getChildWithTagNameIterator ("effect"))
            if (effect->getStringAttribute ("id") == effectId)
                return findParameter (*effect, name);

        return nullptr;
    }
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() < 3)
        return fail ("usage: sorvane_settings_tool get|set|state-get|state-set FILE ...");

    const auto& command = args[0];
    auto settings = openSettings (args[1]);

    if (command == "get")
    {
        if (! settings->containsKey (args[2]))
            return 1;

        std::cout << settings->getValue (args[2]) << std::endl;
        return 0;
    }

    if (command == "set" && args.size() == 4)
    {
        settings->setValue (args[2], args[3]);
        return settings->save() ? 0 : fail ("cannot write " + args[1]);
    }

    if ((command == "state-get" && args.size() == 4) || (command == "state-set" && args.size() == 5))
    {
        auto preset = readState (*settings);

        if (preset == nullptr)
            return fail ("no readable filterState in " + args[1]);

        auto* element = findValueElement (*preset, args[2], args[3]);

        if (element == nullptr)
            return fail ("no value " + args[2] + " " + args[3]);

        const auto attribute = args[2] == "preset" ? args[3] : juce::String ("user_value");

        if (command == "state-get")
        {
            std::cout << element->getStringAttribute (attribute) << std::endl;
            return 0;
        }

        element->setAttribute (attribute, args[4]);

        juce::MemoryBlock block;
        StateBlock::write (*preset, block);
        settings->setValue (filterStateKey, block.toBase64Encoding());
        return settings->save() ? 0 : fail ("cannot write " + args[1]);
    }

    return fail ("unknown command " + command);
}
