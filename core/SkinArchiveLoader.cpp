/*
 * Walks a ZIP archive and turns its entries into repository resources. The load loop filters
 * names, opens one stream per entry and picks a register function by suffix; each of these decodes
 * the whole entry and reports whether the repository took it. An entry that fails is passed over
 * without stopping the rest, so the returned count is the only sign of how much arrived.
 */
#include "core/SkinArchiveLoader.h"

#include "resources/SkinArchive.h"

namespace
{
    // A serialised typeface of the product's character set is well under a megabyte.
    constexpr size_t maxTypefaceBytes = 16 * 1024 * 1024;

    bool isSkippedName (const juce::String& name)
    {
        // Without a slash, JUCE's fromLastOccurrenceOf returns the whole name, so ".hidden" at the
        // top level is skipped just as "images/.hidden" is.
        return name.endsWith ("/") || name.fromLastOccurrenceOf ("/", false, false).startsWith (".");
    }

    bool registerXml (kelvjuce::StuffRepository& repository, const juce::String& key, juce::InputStream& in)
    {
        if (repository.hasXml (key))
            return false;

        // JUCE's parser returns what it read before an error: a document with an error is refused.
        juce::XmlDocument document (in.readEntireStreamAsString());
        // The parse happens in this call, so getLastParseError means something only after it; keep
        // the two in this order.
        auto element = document.getDocumentElement();

        return element != nullptr && document.getLastParseError().isEmpty()
            && repository.addXml (key, std::move (element));
    }

    bool registerImage (kelvjuce::StuffRepository& repository, const juce::String& key,
                        juce::InputStream& in, juce::ImageFileFormat&& format)
    {
        if (repository.hasImage (key))
            return false;

        // JUCE's loader over the system libpng cannot recover from a file that is not a PNG
        // at all, so the signature is checked first.
        juce::MemoryBlock data;
        in.readIntoMemoryBlock (data);
        juce::MemoryInputStream signature (data, false);

        if (! format.canUnderstand (signature))
            return false;

        // canUnderstand has moved the first stream's position, so decoding starts from a fresh
        // stream. Both read the block in place, without a copy, so it must outlive them.
        juce::MemoryInputStream encoded (data, false);
        const auto image = format.decodeImage (encoded);
        return image.isValid() && repository.addImage (key, image);
    }

    bool registerDrawable (kelvjuce::StuffRepository& repository, const juce::String& key, juce::InputStream& in)
    {
        if (repository.hasDrawable (key))
            return false;

        auto drawable = juce::Drawable::createFromImageDataStream (in);
        return drawable != nullptr && repository.addDrawable (key, std::move (drawable));
    }

    bool registerTypeface (kelvjuce::StuffRepository& repository, const juce::String& key, juce::InputStream& in)
    {
        // The serialised form is a gzip stream: check that it unpacks before reading glyphs from it.
        juce::MemoryBlock packed;
        in.readIntoMemoryBlock (packed);

        juce::MemoryInputStream packedStream (packed, false);
        juce::GZIPDecompressorInputStream unpacker (packedStream);
        juce::MemoryBlock unpacked;

        // Asking for one byte over the limit tells a fitting typeface from an oversized one
        // without unpacking the rest: 16777216 bytes pass, while 16777217 or more stop at 16777217
        // and are refused. Zero bytes means that nothing could be unpacked.
        if (unpacker.readIntoMemoryBlock (unpacked, (ssize_t) maxTypefaceBytes + 1) == 0
             || unpacked.getSize() > maxTypefaceBytes)
            return false;

        // CustomTypeface unpacks its input itself, so it gets the packed bytes from their start,
        // not the unpacked copy.
        juce::MemoryInputStream typefaceStream (packed, false);
        repository.addTypeface (key, new juce::CustomTypeface (typefaceStream));
        return true;
    }
}

int SkinArchiveLoader::load (juce::InputStream& zipStream, kelvjuce::StuffRepository& repository)
{
    juce::ZipFile archive (zipStream);
    int numRegistered = 0;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);

        if (entry == nullptr || isSkippedName (entry->filename))
            continue;

        std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (i));

        if (in == nullptr)
            continue;

        const auto& name = entry->filename;
        // "images/knob.big.png" gives the key "images/knob.big" and the suffix ".png". A name
        // without a dot becomes its own suffix and matches no branch below. Since the suffix is
        // dropped, "a.png" and "a.jpg" compete for one key and the earlier entry wins.
        const auto key = name.upToLastOccurrenceOf (".", false, false);
        const auto suffix = name.fromLastOccurrenceOf (".", true, false).toLowerCase();
        bool registered = false;

        if (suffix == ".xml")
            registered = registerXml (repository, key, *in);
        else if (suffix == ".png")
            registered = registerImage (repository, key, *in, juce::PNGImageFormat());
        else if (suffix == ".jpg" || suffix == ".jpeg")
            registered = registerImage (repository, key, *in, juce::JPEGImageFormat());
        else if (suffix == ".svg")
            registered = registerDrawable (repository, key, *in);
        else if (name.startsWith ("fonts/") && name.endsWith (".bin"))
            registered = registerTypeface (repository, key, *in);

        if (registered)
            ++numRegistered;
    }

    return numRegistered;
}

int SkinArchiveLoader::loadBuiltInArchive (kelvjuce::StuffRepository& repository)
{
    juce::MemoryInputStream archiveStream (skinArchiveData, skinArchiveSize, false);
    return load (archiveStream, repository);
}
