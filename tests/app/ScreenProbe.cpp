// Reads screen dumps (xwd -root) for the end-to-end tests:
//   png DUMP OUT.png                     writes the dump as a PNG (to look at)
//   pixel DUMP X Y                       prints the pixel as RRGGBB
//   count DUMP X Y W H RRGGBB TOLERANCE  prints how many pixels of the area are within
//                                        TOLERANCE (per channel) of the colour
//   bounds DUMP X Y W H RRGGBB TOLERANCE prints "X Y W H" of the smallest rectangle holding
//                                        every such pixel of the area, or "none"
//   toprow DUMP X Y W H LEVEL            prints the first row of the area holding a pixel
//                                        brighter than LEVEL (0..255) in every channel, or -1
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    juce::uint32 readBigEndian (const juce::MemoryBlock& data, size_t offset)
    {
        const auto* b = static_cast<const juce::uint8*> (data.getData()) + offset;
        return ((juce::uint32) b[0] << 24) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 8) | (juce::uint32) b[3];
    }

    /** A TrueColor ZPixmap dump of 24 or 32 bits per pixel, as xwd writes Xvfb's screen. */
    juce::Image readDump (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.getSize() < 100)
            return {};

        const auto field = [&] (int index) { return readBigEndian (data, (size_t) index * 4); };
        const auto headerSize = field (0), width = field (4), height = field (5), byteOrder = field (7);
        const auto bitsPerPixel = field (11), bytesPerLine = field (12), numColours = field (19);
        const auto pixelsStart = (size_t) headerSize + (size_t) numColours * 12;

        if ((bitsPerPixel != 32 && bitsPerPixel != 24) || pixelsStart + (size_t) bytesPerLine * height > data.getSize())
            return {};

        juce::Image image (juce::Image::RGB, (int) width, (int) height, false);
        const auto* pixels = static_cast<const juce::uint8*> (data.getData()) + pixelsStart;

        for (juce::uint32 y = 0; y < height; ++y)
            for (juce::uint32 x = 0; x < width; ++x)
            {
                const auto bytes = (size_t) bitsPerPixel / 8;
                const auto* p = pixels + (size_t) y * bytesPerLine + (size_t) x * bytes;
                const auto* rgb = byteOrder == 0 || bytes == 3 ? p : p + 1;
                const auto value = byteOrder == 0 ? ((juce::uint32) rgb[2] << 16 | (juce::uint32) rgb[1] << 8 | rgb[0])
                                                  : ((juce::uint32) rgb[0] << 16 | (juce::uint32) rgb[1] << 8 | rgb[2]);
                image.setPixelAt ((int) x, (int) y, juce::Colour (0xff000000 | value));
            }

        return image;
    }

    int fail (const juce::String& message)
    {
        std::cerr << "ScreenProbe: " << message << std::endl;
        return 2;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.size() < 2)
        return fail ("usage: png|pixel|count|bounds|toprow DUMP ...");

    const auto image = readDump (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
    if (! image.isValid())
        return fail ("cannot read " + args[1]);

    const auto number = [&] (int i) { return args[i].getIntValue(); };

    if (args[0] == "png" && args.size() == 3)
    {
        juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (args[2]));
        out.deleteFile();
        juce::FileOutputStream stream (out);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream) ? 0 : fail ("cannot write " + args[2]);
    }

    if (args[0] == "pixel" && args.size() == 4)
    {
        std::cout << image.getPixelAt (number (2), number (3)).toDisplayString (false) << std::endl;
        return 0;
    }

    const auto area = args.size() >= 7 ? juce::Rectangle<int> (number (2), number (3), number (4), number (5)).getIntersection (image.getBounds())
                                        : juce::Rectangle<int>();

    if ((args[0] == "count" || args[0] == "bounds") && args.size() == 8)
    {
        const auto target = juce::Colour::fromString ("ff" + args[6]);
        const auto tolerance = number (7);
        int count = 0;
        juce::Rectangle<int> found;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (std::abs (c.getRed() - target.getRed()) <= tolerance && std::abs (c.getGreen() - target.getGreen()) <= tolerance
                     && std::abs (c.getBlue() - target.getBlue()) <= tolerance)
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    found = count++ == 0 ? pixel : found.getUnion (pixel);
                }
            }

        if (args[0] == "count")
            std::cout << count << std::endl;
        else if (count == 0)
            std::cout << "none" << std::endl;
        else
            std::cout << found.getX() << " " << found.getY() << " " << found.getWidth() << " " << found.getHeight() << std::endl;

        return 0;
    }

    if (args[0] == "toprow" && args.size() == 7)
    {
        const auto level = number (6);

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getRed() > level && c.getGreen() > level && c.getBlue() > level)
                {
                    std::cout << y << std::endl;
                    return 0;
                }
            }

        std::cout << -1 << std::endl;
        return 0;
    }

    return fail ("unknown command " + args[0]);
}
