/*
 * Checks that a ZIP archive of images, typefaces, XML and SVG ends up in a repository under the
 * right keys, and that the built-in resources are complete. Most tests build a small archive in
 * memory, load it into the fixture's fresh repository and then query that repository by key, which
 * is the entry name without its extension. Others pass the repository to
 * ResourceKeys::findMissing, which lists what is absent. The last test goes through the shared
 * resource object instead and also examines the arrows that no archive supplies.
 */
#include "SharedResFixture.h"

#include "core/ResourceKeys.h"
#include "core/SkinArchiveLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

using sharedrestest::SharedResFixture;

namespace
{

/** A ZIP archive built in memory, entries kept in the order added. */
class TestArchive
{
public:
    // Returns the archive itself so that calls can be chained on a temporary, which lives until
    // the end of the full expression and so through the closing loadInto.
    TestArchive& add (const juce::String& name, const juce::MemoryBlock& data)
    {
        // The stream keeps its own copy of the data because the builder reads it only when the ZIP
        // is written, when the caller's block may be gone. The builder takes ownership of the
        // stream. The month counts from 0, so the fixed time is 1 January 2010.
        builder.addEntry (new juce::MemoryInputStream (data, true), 6, name, juce::Time (2010, 0, 1, 0, 0));
        return *this;
    }

    TestArchive& add (const juce::String& name, const juce::String& text)
    {
        // The byte count leaves out the terminating null, so the entry holds just the text.
        return add (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    // Writes the collected entries to memory, reads them back through the loader and returns the
    // loader's count of registered resources.
    int loadInto (kelvjuce::StuffRepository& repository)
    {
        juce::MemoryOutputStream zip;
        EXPECT_TRUE (builder.writeToStream (zip, nullptr));

        // Reads the bytes in place without a copy, so zip must outlive this stream.
        juce::MemoryInputStream in (zip.getData(), zip.getDataSize(), false);
        return SkinArchiveLoader::load (in, repository);
    }

private:
    juce::ZipFile::Builder builder;
};

// Takes the format as an rvalue reference so that callers can pass a temporary, although writing
// through it needs a non-const object.
juce::MemoryBlock encodeImage (juce::Colour colour, juce::ImageFileFormat&& format)
{
    // The pixels start uninitialised, and the clear below fills them all. The unequal sides, 4 by
    // 3, let a test recognise the width.
    juce::Image image (juce::Image::RGB, 4, 3, false);
    image.clear (image.getBounds(), colour);

    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

// Builds a bold typeface whose single glyph is a box for 'A'. The tests tell such typefaces apart
// by name alone.
juce::MemoryBlock serialiseTypeface (const juce::String& name)
{
    juce::CustomTypeface typeface;
    typeface.setCharacteristics (name, 0.8f, true, false, ' ');

    juce::Path box;
    box.addRectangle (0.1f, -0.6f, 0.4f, 0.6f);
    typeface.addGlyph ('A', box, 0.6f);

    juce::MemoryOutputStream out;
    EXPECT_TRUE (typeface.writeToStream (out));
    return out.getMemoryBlock();
}

juce::MemoryBlock garbage()
{
    // The fixed seed yields the same 100 bytes on every run, so a test using them cannot pass or
    // fail by chance.
    juce::Random random (5);
    juce::MemoryBlock block (100);

    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) random.nextInt (256);

    return block;
}

struct SkinArchiveTest : ::testing::Test
{
    // Declared before the repository so that JUCE is up first and is shut down only after the
    // repository has released its images and typefaces.
    juce::ScopedJuceInitialiser_GUI juceInit;
    kelvjuce::StuffRepository repository;
};

//==============================================================================
TEST_F (SkinArchiveTest, EntriesAreRegisteredByKindUnderTheirNameWithoutExtension)
{
    const auto registered = TestArchive()
        .add ("images/", juce::MemoryBlock())
        .add ("fonts/.DS_Store", garbage())
        .add ("images/.hidden.png", encodeImage (juce::Colours::red, juce::PNGImageFormat()))
        .add ("images/first.png", encodeImage (juce::Colours::red, juce::PNGImageFormat()))
        .add ("images/first.jpg", encodeImage (juce::Colours::blue, juce::JPEGImageFormat()))
        .add ("images/second.jpeg", encodeImage (juce::Colours::blue, juce::JPEGImageFormat()))
        .add ("images/Upper.PNG", encodeImage (juce::Colours::green, juce::PNGImageFormat()))
        .add ("images/broken.png", garbage())
        .add ("fonts/Face.BIN", serialiseTypeface ("Upper suffix"))
        .add ("fonts/Face.bin", serialiseTypeface ("One"))
        .add ("fonts/broken.bin", garbage())
        .add ("data.bin", serialiseTypeface ("Outside fonts"))
        .add ("doc.xml", "<first/>")
        .add ("doc.XML", "<second/>")
        .add ("broken.xml", "no markup")
        .add ("icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                          "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>")
        .add ("readme.txt", "not a resource")
        .loadInto (repository);

    // The six are images/first, images/second, images/Upper, fonts/Face, doc and icon. Duplicates,
    // undecodable data and unsupported names add nothing to the count.
    EXPECT_EQ (registered, 6);

    // Folders and names starting with "." are skipped.
    EXPECT_FALSE (repository.hasImage ("images/"));
    EXPECT_FALSE (repository.hasImage ("images/.hidden"));
    EXPECT_EQ (repository.getTypeface ("fonts/"), nullptr);

    // Of a PNG and a JPEG with one key, the first in the archive stays.
    ASSERT_TRUE (repository.hasImage ("images/first"));
    // PNG is lossless, so the red is exact; had the JPEG won, this pixel would be blue.
    EXPECT_EQ (repository.getImage ("images/first")->getPixelAt (1, 1), juce::Colours::red);
    EXPECT_EQ (repository.getImage ("images/second")->getWidth(), 4);
    EXPECT_TRUE (repository.hasImage ("images/Upper"));
    EXPECT_FALSE (repository.hasImage ("images/broken"));

    // Typefaces need "fonts/" and a lower-case ".bin".
    ASSERT_NE (repository.getTypeface ("fonts/Face"), nullptr);
    EXPECT_EQ (repository.getTypeface ("fonts/Face")->getName(), "One");
    EXPECT_EQ (repository.getTypeface ("fonts/broken"), nullptr);
    EXPECT_EQ (repository.getTypeface ("data"), nullptr);

    ASSERT_TRUE (repository.hasXml ("doc"));
    // The root tag shows which of the two documents was kept: the one added first.
    EXPECT_TRUE (repository.getXml ("doc")->hasTagName ("first"));
    EXPECT_FALSE (repository.hasXml ("broken"));

    EXPECT_TRUE (repository.hasDrawable ("icon"));
    EXPECT_FALSE (repository.hasXml ("readme"));
}

TEST_F (SkinArchiveTest, LaterTypefaceOfSameKeyReplacesEarlierOne)
{
    // Typefaces follow the opposite rule to images, where the first entry of a key stays.
    TestArchive()
        .add ("fonts/Face.bin", serialiseTypeface ("One"))
        .add ("fonts/Face.bin", serialiseTypeface ("Two"))
        .loadInto (repository);

    ASSERT_NE (repository.getTypeface ("fonts/Face"), nullptr);
    EXPECT_EQ (repository.getTypeface ("fonts/Face")->getName(), "Two");
}

TEST_F (SkinArchiveTest, ArchiveThatIsNoZipRegistersNothing)
{
    const auto bytes = garbage();
    // The stream refers to bytes without copying, so bytes must stay alive during the load.
    juce::MemoryInputStream in (bytes, false);

    EXPECT_EQ (SkinArchiveLoader::load (in, repository), 0);
}

TEST_F (SkinArchiveTest, MissingResourcesAreNamed)
{
    // With an empty repository and no catalogue, everything required is reported.
    const auto missing = ResourceKeys::findMissing (repository, nullptr);

    EXPECT_TRUE (missing.contains ("catalog"));
    EXPECT_TRUE (missing.contains ("catalog: TA_MASTER"));
    EXPECT_TRUE (missing.contains ("catalog: TA_SOURCE_REV"));
    EXPECT_TRUE (missing.contains (ResourceKeys::productTypeface));
    EXPECT_TRUE (missing.contains ("images/vmeter-on"));
    // One entry stands for the catalogue itself, then one for each effect slot, typeface key and
    // image key. The sum has no term for drawables.
    EXPECT_EQ (missing.size(), 1 + numEffectSlots + ResourceKeys::getTypefaceKeys().size()
                                 + ResourceKeys::getImageKeys().size());

    // A catalogue lacking one slot's effect is named by that id alone.
    auto catalogXml = juce::parseXML ("<catalog><entry id=\"TA_MASTER\" label=\"Master\"/></catalog>");
    const auto partial = kelvjuce::Catalog::fromXml (*catalogXml);
    const auto withPartialCatalog = ResourceKeys::findMissing (repository, partial.get());
    EXPECT_FALSE (withPartialCatalog.contains ("catalog: TA_MASTER"));
    EXPECT_TRUE (withPartialCatalog.contains ("catalog: TA_GATE"));
}

//==============================================================================
TEST_F (SkinArchiveTest, BuiltInArchiveHoldsEveryRequiredResource)
{
    SkinArchiveLoader::loadBuiltInArchive (repository);

    // Stops the test here if the catalogue is absent, since the next line dereferences it.
    ASSERT_TRUE (repository.hasXml (ResourceKeys::catalog));
    const auto catalog = kelvjuce::Catalog::fromXml (*repository.getXml (ResourceKeys::catalog));

    EXPECT_EQ (ResourceKeys::findMissing (repository, catalog.get()), juce::StringArray());

    for (const auto& key : ResourceKeys::getTypefaceKeys())
    {
        SCOPED_TRACE (key);
        const juce::Font font (repository.getTypeface (key));
        // A positive width shows that the loaded typeface can measure letters, digits and
        // punctuation.
        EXPECT_GT (font.getStringWidthFloat ("SORVANE 2 -12.5 dB"), 0.0f);
    }

    for (const auto& key : ResourceKeys::getImageKeys())
    {
        SCOPED_TRACE (key);
        ASSERT_TRUE (repository.hasImage (key));
        EXPECT_GT (repository.getImage (key)->getWidth(), 0);
    }
}

TEST_F (SharedResFixture, SharedResLoadsTheBuiltInResources)
{
    auto& shared = start();

    EXPECT_EQ (shared.getStartupError(), juce::String());
    EXPECT_NE (shared.getXml (ResourceKeys::catalog), nullptr);

    for (int slot = 0; slot < numEffectSlots; ++slot)
        EXPECT_TRUE (shared.getCatalog()->containsEffect (effectSlotId (slot))) << slot;

    for (const auto& key : ResourceKeys::getTypefaceKeys())
        EXPECT_NE (shared.getTypeface (key), nullptr) << key;

    for (const auto& key : ResourceKeys::getImageKeys())
        EXPECT_TRUE (shared.hasImage (key)) << key;

    // The arrows are drawn in code: left- and right-pointing triangles 5 x 9 in the accent colour.
    for (const auto* key : { ResourceKeys::decArrowDrawable, ResourceKeys::incArrowDrawable })
    {
        SCOPED_TRACE (key);
        // The cast gives null both for a missing drawable and for one of another type, so the
        // assertion below covers both cases.
        const auto* arrow = dynamic_cast<const juce::DrawablePath*> (shared.getDrawable (key));
        ASSERT_NE (arrow, nullptr);
        EXPECT_EQ (arrow->getPath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 5.0f, 9.0f));
        EXPECT_EQ (arrow->getFill().colour, ProductColours::accent);
    }

    // Needs no null check: a failed assertion in the loop above would already have ended the test.
    const auto* dec = dynamic_cast<const juce::DrawablePath*> (shared.getDrawable (ResourceKeys::decArrowDrawable));
    EXPECT_TRUE (dec->getPath().contains (4.0f, 4.5f));
    // This point settles the direction. At y = 1 a left-pointing triangle begins near x = 3.9,
    // leaving 0.5 outside, whereas a right-pointing one spans 0 to about 1.1 and would contain it.
    // The point checked before lies inside both shapes.
    EXPECT_FALSE (dec->getPath().contains (0.5f, 1.0f));
}

} // namespace
