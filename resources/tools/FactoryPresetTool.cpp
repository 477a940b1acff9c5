// Build-time tool that composes the factory preset database:
//   FactoryPresetTool <output .db> <bank name> <preset folder>
//
// Every "*.xml" file of the folder, in file-name order, becomes one slot of the bank:
//   <factorypreset name="Concert Hall" reverb="TA_HALL">
//     <value effect="TA_HALL" name="time" value="2.6"/>
//   </factorypreset>
// A value is given in user units; an on/off value as "On" or "Off"; a choice by its
// label or position. Parameters not listed keep their catalogue defaults. Each sound is
// built with Preset, stored as its state block, then read back and checked; any unknown
// name, out-of-range value or mismatch fails the build.

#include "core/Preset.h"
#include "core/ProductConstants.h"
#include "core/SkinArchiveLoader.h"
#include "core/StateBlock.h"
#include "kelvjuce/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>

namespace
{
    // One slot of the bank on its way to the database. The content is the state block that gets
    // stored, written from the document; the document is kept so that verifyStore can compare it
    // with what comes back.
    struct FactorySound
    {
        juce::String name;
        juce::MemoryBlock content;
        std::unique_ptr<juce::XmlElement> document;
    };

    // Returns false so that a caller can report and give up in one statement.
    bool fail (const juce::String& message)
    {
        std::cerr << "FactoryPresetTool: " << message << std::endl;
        return false;
    }

    // Keeps out words such as "fast", which getFloatValue would turn into 0 without a complaint.
    bool isNumber (const juce::String& text)
    {
        return text.trim().isNotEmpty() && text.trim().containsOnly ("0123456789.-+eE");
    }

    /** The position of a choice given by its label or by its number; -1 when neither. */
    int findPosition (const Preset& preset, int slot, const juce::String& name, const juce::String& text)
    {
        // Labels go first, so a label made of digits wins over a position: with the labels "2",
        // "4" and "8", the text "4" gives position 1. Only a text that matches no label is read as
        // a position, counted from 0.
        const int numPositions = preset.getParameterNumPositions (slot, name);

        for (int i = 0; i < numPositions; ++i)
            if (preset.getParameterPositionLabel (slot, name, i) == text)
                return i;

        const int index = text.getIntValue();
        // containsOnly is also true for an empty text, hence the separate test; a minus sign is
        // refused because it is not a digit.
        return text.containsOnly ("0123456789") && text.isNotEmpty() && index < numPositions ? index : -1;
    }

    // Sets one parameter from its text. On failure the error holds the end of a sentence, which
    // buildSound puts after the effect id and the parameter name. The preset may have been changed
    // by then, so the caller has to drop it.
    bool applyValue (Preset& preset, int slot, const juce::String& name, const juce::String& text, juce::String& error)
    {
        if (preset.isParameterConstant (slot, name))
        {
            error = "is constant";
            return false;
        }

        // The type decides how the text is read: 2 takes On or Off, 3 a label or position, 1 and 5
        // a number. Any other type is refused as an unknown parameter.
        switch (preset.getParameterType (slot, name))
        {
            case 2:
            {
                // The case matters. Without this test a text such as "on" would be set as off by
                // the comparison below.
                if (text != "On" && text != "Off")
                {
                    error = "needs On or Off";
                    return false;
                }

                preset.setParameterBoolValue (slot, name, text == "On");
                return true;
            }

            case 3:
            {
                const int position = findPosition (preset, slot, name, text);

                if (position < 0)
                {
                    error = "has no position " + text.quoted();
                    return false;
                }

                preset.setParameterUserValue (slot, name, (float) position);

                // Reading the index back proves that the choice really took the position asked
                // for.
                if (preset.getParameterCurrentIndex (slot, name) != position)
                {
                    error = "did not take position " + text.quoted();
                    return false;
                }

                return true;
            }

            case 1:
            case 5:
            {
                if (! isNumber (text))
                {
                    error = "needs a number";
                    return false;
                }

                const float requested = text.getFloatValue();
                preset.setParameterUserValue (slot, name, requested);
                // The value read back shows what the preset made of the request. The difference
                // allowed is a thousandth of the request, but at least 0.001: a request of 20 may
                // be off by 0.02, one of 0.5 by 0.001.
                const float stored = preset.getParameterUserValue (slot, name);

                // The tapers round trip to a few parts in a million; anything more is a clamp.
                if (std::abs (stored - requested) > 1.0e-3f * std::max (1.0f, std::abs (requested)))
                {
                    error = "is out of range: " + text + " becomes " + juce::String (stored);
                    return false;
                }

                return true;
            }

            default:
                error = "is not a parameter of " + effectSlotId (slot);
                return false;
        }
    }

    // Turns one XML file into a sound: a new Preset takes the reverb, then the values in document
    // order, and is written out as document and state block. The first error ends the work, with
    // the file name at the head of the message.
    bool buildSound (const juce::File& file, const kelvjuce::Catalog& catalog, FactorySound& sound)
    {
        const auto where = file.getFileName() + ": ";
        const auto source = juce::parseXML (file);

        if (source == nullptr || ! source->hasTagName ("factorypreset"))
            return fail (where + "not a factorypreset document");

        sound.name = source->getStringAttribute ("name").trim();

        if (sound.name.isEmpty() || sound.name.length() > kelvjuce::PresetManager::maxNameLength)
            return fail (where + "needs a name of 1 to 255 characters");

        Preset preset (catalog);
        const int reverbSlot = effectSlotIndex (source->getStringAttribute ("reverb"));

        if (! isReverbSlot (reverbSlot))
            return fail (where + "reverb " + source->getStringAttribute ("reverb").quoted() + " is not a reverb id");

        preset.setReverbSlot (reverbSlot);

        for (auto* value : source->getChildIterator())
        {
            // Text between the elements is passed over; it has no tag name and would otherwise be
            // refused as an unknown element.
            if (value->isTextElement())
                continue;

            if (! value->hasTagName ("value"))
                return fail (where + "unknown element " + value->getTagName().quoted());

            const auto effectId = value->getStringAttribute ("effect");
            const auto name = value->getStringAttribute ("name");
            const int slot = effectSlotIndex (effectId);
            juce::String error;

            // The effect need not be the reverb chosen above, so one sound can set values of
            // several effects.
            if (! isEffectSlot (slot))
                return fail (where + effectId.quoted() + " is not an effect id");

            if (! applyValue (preset, slot, name, value->getStringAttribute ("value").trim(), error))
                return fail (where + effectId + " " + name.quoted() + " " + error);
        }

        sound.document = preset.createXml();
        StateBlock::write (*sound.document, sound.content);
        return true;
    }

    /** Reads every stored sound back into a fresh Preset and compares the documents. */
    bool verifyStore (kelvjuce::PresetManager& store, const std::vector<FactorySound>& sounds,
                      const kelvjuce::Catalog& catalog)
    {
        // The index in the vector is the slot number, as in writeDatabase, which stores the sounds
        // in this order.
        for (size_t i = 0; i < sounds.size(); ++i)
        {
            const int slot = (int) i;
            juce::MemoryBlock content;

            if (store.getPresetName (0, slot) != sounds[i].name || ! store.getPresetContent (0, slot, content))
                return fail ("slot " + juce::String (slot) + " was not stored");

            // The new Preset for each sound keeps values of the sound before from hiding a loss.
            // The null test has to come first, and the false given to isEquivalentTo makes the
            // order of attributes count too.
            const auto document = StateBlock::read (content.getData(), (int) content.getSize());
            Preset reloaded (catalog);

            if (document == nullptr || ! reloaded.loadFromXml (document.get(), true)
                 || ! reloaded.createXml()->isEquivalentTo (sounds[i].document.get(), false))
                return fail (sounds[i].name.quoted() + " does not load back as it was written");
        }

        return true;
    }

    bool writeDatabase (const juce::File& output, const juce::String& bankName,
                        const std::vector<FactorySound>& sounds, const kelvjuce::Catalog& catalog)
    {
        // Written beside the output and renamed at the end, so a failed run leaves no half database.
        const auto temporary = output.getSiblingFile (output.getFileName() + ".partial");
        // A failed run can leave its partial file behind; the new database must not start from it.
        temporary.deleteFile();

        {
            // The inner block ends the store's life before the file is renamed below.
            kelvjuce::PresetManager store (productName);

            if (! store.open (temporary) || ! store.insertBank (0, bankName))
                return fail ("cannot create " + temporary.getFullPathName());

            for (size_t i = 0; i < sounds.size(); ++i)
                if (! store.storePreset (0, (int) i, sounds[i].name, 0, &sounds[i].content))
                    return fail ("cannot store " + sounds[i].name.quoted());

            // Checked while the database still has its temporary name, so a mismatch leaves an
            // existing output file as it was.
            if (! verifyStore (store, sounds, catalog))
                return false;
        }

        // moveFileTo replaces an output file that is already there.
        if (! temporary.moveFileTo (output))
            return fail ("cannot write " + output.getFullPathName());

        return true;
    }

    // Builds and checks all the sounds before writeDatabase creates a file, so an error in any
    // preset document leaves the disk untouched.
    bool run (const juce::File& output, const juce::String& bankName, const juce::File& folder)
    {
        kelvjuce::StuffRepository skin;
        SkinArchiveLoader::loadBuiltInArchive (skin);

        if (skin.getXml ("catalog") == nullptr)
            return fail ("the skin archive holds no catalogue");

        const auto catalog = kelvjuce::Catalog::fromXml (*skin.getXml ("catalog"));

        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.xml");
        // The search promises no order, and the order decides the slots. Names compare character
        // by character, so "10.xml" comes before "2.xml"; leading zeros keep numbered files in
        // sequence.
        std::sort (files.begin(), files.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

        if (files.isEmpty() || files.size() > kelvjuce::PresetManager::slotsPerFixedBank)
            return fail ("a bank holds 1 to 128 presets, found " + juce::String (files.size()));

        std::vector<FactorySound> sounds;
        juce::StringArray names;

        for (const auto& file : files)
        {
            FactorySound sound;

            if (! buildSound (file, *catalog, sound))
                return false;

            // The comparison is case-sensitive: "Hall" and "hall" count as two names.
            if (names.contains (sound.name))
                return fail (file.getFileName() + ": the name " + sound.name.quoted() + " is taken");

            // The name is copied before the move below, after which the sound's members are no
            // longer to be relied on.
            names.add (sound.name);
            sounds.push_back (std::move (sound));
        }

        return writeDatabase (output, bankName, sounds, *catalog);
    }
}

int main (int argc, char* argv[])
{
    // Has to outlive everything else in main, as run and the dispatch loop at the end both need
    // JUCE running.
    juce::ScopedJuceInitialiser_GUI juce;

    // argv[0] is the program itself, so three arguments make 4.
    if (argc != 4)
    {
        fail ("usage: FactoryPresetTool <output .db> <bank name> <preset folder>");
        return 1;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Relative paths start at the working directory, while getChildFile takes an absolute path as
    // it is. The result is kept until the messages have been dispatched.
    const bool ok = run (cwd.getChildFile (juce::String::fromUTF8 (argv[1])),
                         juce::String::fromUTF8 (argv[2]),
                         cwd.getChildFile (juce::String::fromUTF8 (argv[3])));

    // Let the store's queued change messages go before JUCE shuts down.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // The exit code is what tells the build of a failure.
    return ok ? 0 : 1;
}
