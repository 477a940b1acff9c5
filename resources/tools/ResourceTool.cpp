// Build-time tool that makes the skin archive:
//   typeface <font file> <family> <bold 0|1> <output>   serialise a typeface in JUCE's form
//   images <output folder> <typeface>                 draw every skin image as PNG, captions in
//                                                      the serialised typeface
//   pack <output zip> <root folder> <entry>...         pack entries in the given order; an
//                                                      entry naming a folder adds its files
//                                                      sorted by path
//   embed <input> <output .cpp> <symbol>               write a file as a byte array

#include "SkinImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>

namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "ResourceTool: " << message << std::endl;
        return 1;
    }

    int writeTypeface (const juce::File& source, const juce::String& family, bool bold, const juce::File& output)
    {
        juce::MemoryBlock data;
        if (! source.loadFileAsData (data) || data.isEmpty())
            return fail ("cannot read " + source.getFullPathName());

        auto native = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        if (native == nullptr)
            return fail ("not a typeface: " + source.getFullPathName());

        juce::CustomTypeface custom;
        custom.setCharacteristics (family, native->getAscent(), bold, false, ' ');

        // Printable ASCII and Latin-1: what the product's texts use.
        custom.addGlyphsFromOtherTypeface (*native, 32, 95);
        custom.addGlyphsFromOtherTypeface (*native, 160, 96);

        output.deleteFile();
        juce::FileOutputStream out (output);
        if (! out.openedOk() || ! custom.writeToStream (out))
            return fail ("cannot write " + output.getFullPathName());

        return 0;
    }

    int writeImages (const juce::File& folder, const juce::File& typefaceFile)
    {
        juce::FileInputStream typefaceStream (typefaceFile);
        if (! typefaceStream.openedOk())
            return fail ("cannot read " + typefaceFile.getFullPathName());

        setSkinTypeface (new juce::CustomTypeface (typefaceStream));
        // Given back before JUCE shuts down: held until the statics go, the typeface would
        // outlive JUCE's leak counters and count as leaked.
        const juce::ScopeGuard releaseTypeface { [] { setSkinTypeface (nullptr); } };

        for (const auto& image : getSkinImages())
        {
            juce::Image picture (juce::Image::ARGB, image.width, image.height, true);
            {
                juce::Graphics g (picture);
                image.draw (g, image.width, image.height);
            }

            const auto file = folder.getChildFile (juce::String (image.key) + ".png");
            if (! file.getParentDirectory().createDirectory())
                return fail ("cannot create " + file.getParentDirectory().getFullPathName());

            file.deleteFile();
            juce::FileOutputStream out (file);
            if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, out))
                return fail ("cannot write " + file.getFullPathName());
        }

        return 0;
    }

    int pack (const juce::File& output, const juce::File& root, const juce::StringArray& entries)
    {
        juce::ZipFile::Builder builder;

        // A fixed time stamp keeps the archive identical from build to build.
        const juce::Time stamp (2010, 0, 1, 0, 0);

        juce::Array<juce::File> files;

        for (const auto& entry : entries)
        {
            const auto file = root.getChildFile (entry);

            if (file.isDirectory())
            {
                auto found = file.findChildFiles (juce::File::findFiles, true, "*");
                std::sort (found.begin(), found.end(),
                           [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
                files.addArray (found);
            }
            else if (file.existsAsFile())
            {
                files.add (file);
            }
            else
            {
                return fail ("missing archive entry " + file.getFullPathName());
            }
        }

        for (const auto& file : files)
            builder.addEntry (new juce::FileInputStream (file), 9,
                              file.getRelativePathFrom (root).replaceCharacter ('\\', '/'), stamp);

        output.deleteFile();
        juce::FileOutputStream out (output);
        if (! out.openedOk() || ! builder.writeToStream (out, nullptr))
            return fail ("cannot write " + output.getFullPathName());

        return 0;
    }

    int embed (const juce::File& input, const juce::File& output, const juce::String& symbol)
    {
        juce::MemoryBlock data;
        if (! input.loadFileAsData (data))
            return fail ("cannot read " + input.getFullPathName());

        // A stream grows geometrically; appending to a String copies the whole text each time.
        juce::MemoryOutputStream text;
        text << "// Generated at build time from " << input.getFileName() << "; do not edit.\n\n"
             << "#include <cstddef>\n\n"
             << "extern const unsigned char " << symbol << "Data[];\n"
             << "extern const std::size_t " << symbol << "Size;\n\n"
             << "const unsigned char " << symbol << "Data[] = {\n";

        const auto* bytes = static_cast<const unsigned char*> (data.getData());
        for (size_t i = 0; i < data.getSize(); ++i)
        {
            text << (int) bytes[i] << ",";
            if (i % 24 == 23)
                text << "\n";
        }

        text << "0 };\n\n"
             << "const std::size_t " << symbol << "Size = " << (juce::int64) data.getSize() << ";\n";

        if (! output.replaceWithData (text.getData(), text.getDataSize()))
            return fail ("cannot write " + output.getFullPathName());

        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto command = args[0];
    const auto path = [&] (int i) { return juce::File::getCurrentWorkingDirectory().getChildFile (args[i]); };

    if (command == "typeface" && args.size() == 5)
        return writeTypeface (path (1), args[2], args[3] == "1", path (4));

    if (command == "images" && args.size() == 3)
        return writeImages (path (1), path (2));

    if (command == "pack" && args.size() >= 4)
        return pack (path (1), path (2), juce::StringArray (args.begin() + 3, args.size() - 3));

    if (command == "embed" && args.size() == 4)
        return embed (path (1), path (2), args[3]);

    return fail ("usage: typeface|images|pack|embed ...");
}
