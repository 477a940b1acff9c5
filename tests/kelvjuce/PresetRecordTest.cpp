/*
 * Pins down how a preset store writes presets and banks as XML records and which records it takes
 * back. Each test gets a store with one empty bank at index 0 and an emptied message log, then
 * compares either the record the store produces or what a hand-written record leaves in it. The
 * case tables hold variants of an accepted record; their refusals are checked by the return value
 * and by slots, bank count or messages that must stay unchanged. A test importer converts records
 * without a version and counts its own lifetime, which shows who owns it.
 */
#include "PresetStoreFixture.h"

#include "kelvjuce/Base64.h"

namespace presetstoretest
{
namespace
{

using kelvjuce::PresetManager;

/** Converts an older preset form ("svr" with a "sound" attribute) and counts its lifetime. */
class TestImporter final : public kelvjuce::PresetImporter
{
public:
    // The count belongs to the test, so it can still be read after the store has deleted the
    // importer.
    explicit TestImporter (int& liveCount) : live (liveCount) { ++live; }
    ~TestImporter() override { --live; }

    std::unique_ptr<juce::XmlElement> importPreset (const juce::XmlElement& source, const juce::String& name, int flag) override
    {
        // Logged before the decision below, so conversions that fail count as calls too. A "svr"
        // element with the name "Imported" and flag 0 is logged as "svr;Imported;0".
        calls.add (source.getTagName() + ";" + name + ";" + juce::String (flag));

        // A null result tells the store that the source cannot be converted, and the record is
        // then refused.
        if (! source.hasAttribute ("sound"))
            return nullptr;

        auto record = std::make_unique<juce::XmlElement> ("preset");
        // The "claims" attribute lets a test choose the version of the converted record. Left out
        // it is 1, while "2" gives a record the store has to refuse although the conversion itself
        // worked.
        record->setAttribute ("manager_format_version", source.getIntAttribute ("claims", 1));
        // A preset without a name becomes "converted", which the bank test looks for. The flag
        // passed in is logged but not used: the record gets 0.
        record->setAttribute ("name", name.isEmpty() ? juce::String ("converted") : name);
        record->setAttribute ("flag", 0);
        record->setAttribute ("product_name", productName);
        record->setAttribute ("content", source.getStringAttribute ("sound"));
        return record;
    }

    juce::StringArray calls;

private:
    int& live;
};

// The names come back in the order the element holds them, so comparing the list checks the order
// as well as the set.
juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));

    return names;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto element = juce::parseXML (text);
    // The ASSERT macros cannot be used in a function that returns a value, so bad XML is reported
    // here together with its text and the null pointer is still returned.
    EXPECT_NE (element, nullptr) << text;
    return element;
}

class PresetRecordTest : public PresetStoreTest
{
protected:
    // The base class has to run first, because makeStore() opens its file in the temporary folder
    // created there. Taking the messages at the end keeps those of the setup out of later
    // comparisons.
    void SetUp() override
    {
        PresetStoreTest::SetUp();
        store = &makeStore();
        store->insertBank (0, "Bank");
        takeMessages();
    }

    // Owned by the fixture's list of stores, so it dangles as soon as a test clears that list.
    PresetManager* store = nullptr;
};

//==============================================================================
TEST_F (PresetRecordTest, PresetRecordIsWrittenInTheFixedAttributeOrder)
{
    // The length is given because the first byte is zero and would end a C string. In Base64 the
    // bytes 00 01 02 become "AAEC" and the single ff becomes "/w==", as expected below.
    const juce::MemoryBlock content ("\x00\x01\x02\xff", 4);
    store->storePreset (0, 4, "Warm \"Hall\"", 3, &content);

    const auto record = store->createPresetXml (0, 4);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (attributeNames (*record), juce::StringArray ({ "manager_format_version", "name", "flag", "product_name", "content" }));
    EXPECT_EQ (record->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<preset manager_format_version=\"1\" name=\"Warm &quot;Hall&quot;\" flag=\"3\" product_name=\"SORVANE 2\" content=\"AAEC/w==\"/>");
    EXPECT_EQ (record->getNumChildElements(), 0);

    // An empty slot gives no record at all, rather than one with empty content.
    EXPECT_EQ (store->createPresetXml (0, 5), nullptr);
}

TEST_F (PresetRecordTest, PresetRecordRoundTrip)
{
    // 1001 bytes are 333 groups of three and two more, so the Base64 text ends in padding. The
    // name mixes a two-byte letter, quotes and angle brackets, and the flag is negative, to
    // exercise escaping, encoding and sign.
    const auto content = makeContent (3, 1001);
    store->storePreset (0, 9, juce::String::fromUTF8 ("Pl\xc3\xa4te 'n' <Room>"), -7, &content);

    // Going through text instead of passing the element on makes XML escaping and parsing part of
    // the round trip.
    auto record = parse (store->createPresetXml (0, 9)->toString());
    juce::String name;
    int flag = 0;
    juce::MemoryBlock decoded;

    ASSERT_TRUE (store->parsePresetXml (*record, &name, &flag, &decoded, {}));
    EXPECT_EQ (name, store->getPresetName (0, 9));
    EXPECT_EQ (flag, -7);
    EXPECT_EQ (decoded, content);

    // Storing the record elsewhere reproduces the slot.
    ASSERT_TRUE (store->storePresetFromXml (0, 100, *record, {}));
    EXPECT_EQ (store->createPresetXml (0, 100)->toString(), store->createPresetXml (0, 9)->toString());
}

TEST_F (PresetRecordTest, PresetRecordRefusals)
{
    // The content "YWJj" decodes to the three bytes "abc". The record is a single self-closing
    // tag, so replacing its name in the cases below still leaves well-formed XML.
    const auto good = juce::String ("<preset manager_format_version=\"1\" name=\"n\" flag=\"2\" product_name=\"SORVANE 2\" content=\"YWJj\"/>");

    struct Case { const char* what; juce::String text; bool accepted; };
    // Numbers must be plain and fit their type: 4294967297 is 2^32 + 1 and would pass as version 1
    // if cut to 32 bits, 4294967296 would become flag 0, and "1e2" could be read as 1 or 100. A
    // valid beginning is not enough either: "YQ==YWJj" is "a", closed by its padding, with more
    // data behind it, and the long name is refused for a control character after 300 good letters.
    const Case cases[] = {
        { "good record",              good, true },
        { "names ignore case",        "<PRESET Manager_Format_Version=\"1\" NAME=\"n\" Flag=\"2\" PRODUCT_NAME=\"SORVANE 2\" content=\"YWJj\"/>", true },
        { "no version, no importer",  "<preset name=\"n\" flag=\"2\" product_name=\"SORVANE 2\" content=\"YWJj\"/>", true },
        { "extra attribute, child",   "<preset manager_format_version=\"1\" name=\"n\" flag=\"2\" product_name=\"SORVANE 2\" content=\"YWJj\" index=\"900\"><x/></preset>", true },
        { "version 2",                good.replace ("version=\"1\"", "version=\"2\""), false },
        { "other product",            good.replace ("SORVANE 2", "SORVANE 3"), false },
        { "product case differs",     good.replace ("SORVANE 2", "sorvane 2"), false },
        { "wrong tag",                good.replace ("<preset", "<bank"), false },
        { "no name",                  good.replace (" name=\"n\"", ""), false },
        { "no flag",                  good.replace (" flag=\"2\"", ""), false },
        { "no product name",          good.replace (" product_name=\"SORVANE 2\"", ""), false },
        { "no content",               good.replace (" content=\"YWJj\"", ""), false },
        { "empty content",            good.replace ("YWJj", ""), false },
        { "content not Base64",       good.replace ("YWJj", "YW*j"), false },
        { "data after padding",       good.replace ("YWJj", "YQ==YWJj"), false },
        { "control beyond the cut",   good.replace ("name=\"n\"", "name=\"" + juce::String::repeatedString ("n", 300) + "&#1;\""), false },
        { "version -1",               good.replace ("version=\"1\"", "version=\"-1\""), false },
        { "version abc",              good.replace ("version=\"1\"", "version=\"abc\""), false },
        { "version NaN",              good.replace ("version=\"1\"", "version=\"NaN\""), false },
        { "version 2^32 + 1",         good.replace ("version=\"1\"", "version=\"4294967297\""), false },
        { "version empty",            good.replace ("version=\"1\"", "version=\"\""), false },
        { "flag 2^32",                good.replace ("flag=\"2\"", "flag=\"4294967296\""), false },
        { "flag abc",                 good.replace ("flag=\"2\"", "flag=\"abc\""), false },
        { "flag 1e2",                 good.replace ("flag=\"2\"", "flag=\"1e2\""), false },
        { "duplicate attribute",      good.replace (" flag=\"2\"", " flag=\"2\" FLAG=\"3\""), false },
        { "control character in name", good.replace ("name=\"n\"", "name=\"a&#1;b\""), false },
        { "line feed in name",        good.replace ("name=\"n\"", "name=\"a&#10;b\""), false },
        { "C1 control in name",       good.replace ("name=\"n\"", "name=\"a&#x85;b\""), false },
        { "beyond U+10FFFF in name",  good.replace ("name=\"n\"", "name=\"a&#x110000;b\""), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case has to get through the XML parser, so that a refusal comes from the store.
        // The doubled flag does, because XML tells "flag" from "FLAG" while the store does not.
        auto record = parse (c.text);
        ASSERT_NE (record, nullptr);

        // Start values that differ from the expected ones show that an accepted record fills the
        // outputs. The block has to be new in each round, because decoded bytes are appended to
        // what it holds.
        juce::String name = "untouched";
        int flag = -1;
        juce::MemoryBlock content;
        EXPECT_EQ (store->parsePresetXml (*record, &name, &flag, &content, {}), c.accepted);

        if (c.accepted)
        {
            EXPECT_EQ (name, "n");
            EXPECT_EQ (flag, 2);
            EXPECT_EQ (content, juce::MemoryBlock ("abc", 3));
        }
        else
        {
            // A refused record stores nothing.
            EXPECT_FALSE (store->storePresetFromXml (0, 0, *record, {}));
            // Slot 0 is still empty in every round, since the accepted cases are parsed but not
            // stored.
            EXPECT_TRUE (store->isPresetEmpty (0, 0));
            EXPECT_TRUE (takeMessages().isEmpty());
        }
    }
}

TEST_F (PresetRecordTest, LongNamesAreCutAsTheNameFieldCutsThem)
{
    const auto withName = [] (const juce::String& tag, const juce::String& name)
    {
        return "<" + tag + " manager_format_version=\"1\" name=\"" + name + "\" flag=\"0\" product_name=\"SORVANE 2\" content=\"YWJj\"/>";
    };
    // The letter takes two bytes in UTF-8, so the test also shows that the limit counts
    // characters: a cut by bytes would leave fewer letters.
    const auto longName = [] (int length) { return juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), length); };

    for (const int length : { 255, 256, 1000 })
    {
        SCOPED_TRACE (length);
        // A name within the limit must come through whole, and a longer one is shortened instead
        // of being refused.
        const auto expected = longName (juce::jmin (length, PresetManager::maxNameLength));

        auto preset = parse (withName ("preset", longName (length)));
        ASSERT_TRUE (store->storePresetFromXml (0, 1, *preset, {}));
        EXPECT_EQ (store->getPresetName (0, 1), expected);

        auto bank = parse (withName ("bank", longName (length)));
        // Position -1 appends, which is why the new bank is looked up as the last one.
        ASSERT_TRUE (store->insertBankFromXml (-1, *bank));
        EXPECT_EQ (store->getBankName (store->getNumBanks() - 1), expected);
    }
}

TEST_F (PresetRecordTest, OutputsMayBeLeftOut)
{
    auto record = parse ("<preset manager_format_version=\"1\" name=\"n\" flag=\"2\" product_name=\"SORVANE 2\" content=\"YWJj\"/>");
    // Leaving the outputs out skips the delivery but not the checks, so such a call can serve just
    // to test a record.
    EXPECT_TRUE (store->parsePresetXml (*record, nullptr, nullptr, nullptr, {}));

    // Decoded bytes go behind the existing ones: "x" and "abc" give "xabc". A caller that reuses a
    // block has to clear it first.
    juce::MemoryBlock content ("x", 1);
    EXPECT_TRUE (store->parsePresetXml (*record, nullptr, nullptr, &content, {}));
    EXPECT_EQ (content, juce::MemoryBlock ("xabc", 4));
}

TEST_F (PresetRecordTest, FirstVersionPresetsGoThroughTheImporter)
{
    int live = 0;
    // The store takes ownership, but the pointer is kept here to read the calls. It stays valid
    // until a different importer is set further down.
    auto* importer = new TestImporter (live);
    store->setPresetImporter (importer);

    // Converted in place with the name given for a converted preset and flag 0.
    auto old = parse ("<svr sound=\"YWJj\"/>");
    juce::String name;
    ASSERT_TRUE (store->parsePresetXml (*old, &name, nullptr, nullptr, "Imported"));
    EXPECT_EQ (name, "Imported");
    EXPECT_EQ (importer->calls, juce::StringArray ({ "svr;Imported;0" }));
    EXPECT_EQ (old->getTagName(), "preset");

    // The importer cannot convert it, or converts it into a version the store cannot read.
    auto unknown = parse ("<svr/>");
    EXPECT_FALSE (store->parsePresetXml (*unknown, nullptr, nullptr, nullptr, {}));
    auto future = parse ("<svr sound=\"YWJj\" claims=\"2\"/>");
    EXPECT_FALSE (store->parsePresetXml (*future, nullptr, nullptr, nullptr, {}));

    // A record that has a version never reaches the importer.
    auto current = parse ("<preset manager_format_version=\"0\" name=\"n\" flag=\"2\" product_name=\"SORVANE 2\" content=\"YWJj\"/>");
    EXPECT_TRUE (store->parsePresetXml (*current, nullptr, nullptr, nullptr, {}));
    // The three calls are the converted record, the one without a sound and the one claiming
    // version 2. The last record has version 0, which is enough to bypass the importer and is
    // still readable.
    EXPECT_EQ (importer->calls.size(), 3);

    // The store owns its importer: setting it again keeps it, replacing it deletes it.
    store->setPresetImporter (importer);
    EXPECT_EQ (live, 1);
    // The new importer is constructed before the call, so the count is briefly 2 and falls back to
    // 1 only if the old one is deleted.
    store->setPresetImporter (new TestImporter (live));
    EXPECT_EQ (live, 1);
    // Deletes the store inside the test so that the count can be read afterwards; the store
    // pointer must not be used from here on.
    stores.clear();
    EXPECT_EQ (live, 0);
}

TEST_F (PresetRecordTest, AnImporterLentToTheStoreOutlivesIt)
{
    int live = 0;
    TestImporter lent (live);
    // Passing false leaves ownership with the test. The importer is a local object, so the store
    // must not delete it.
    store->setPresetImporter (&lent, false);

    auto old = parse ("<svr sound=\"YWJj\"/>");
    EXPECT_TRUE (store->parsePresetXml (*old, nullptr, nullptr, nullptr, "Imported"));
    EXPECT_EQ (lent.calls.size(), 1);

    // Replaced by an owned one, and that one deleted with the store: the lent one stays.
    store->setPresetImporter (new TestImporter (live));
    // The lent importer and the owned one are both alive, so replacing the lent one did not
    // destroy it.
    EXPECT_EQ (live, 2);
    stores.clear();
    EXPECT_EQ (live, 1);
}

//==============================================================================
TEST_F (PresetRecordTest, BankRecordHoldsTheFilledSlotsInOrder)
{
    const auto two = makeContent (2), seven = makeContent (7);
    // Slot 7 is filled before slot 2, so the order 2, 7 in the record must come from the slot
    // numbers and not from the order of storing.
    store->storePreset (0, 7, "Seven", 1, &seven);
    store->storePreset (0, 2, "Two", 0, &two);
    store->renameBank (0, "My 'bank'");

    const auto record = store->createBankXml (0);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->getTagName(), "bank");
    EXPECT_EQ (attributeNames (*record), juce::StringArray ({ "manager_format_version", "name", "product_name" }));
    EXPECT_EQ (record->getStringAttribute ("name"), "My 'bank'");
    ASSERT_EQ (record->getNumChildElements(), 2);

    const auto* first = record->getChildElement (0);
    const auto* second = record->getChildElement (1);
    // A child is a complete preset record with "index" added at the end. The number is needed
    // because empty slots are left out, so a child's place in the list does not tell its slot.
    EXPECT_EQ (attributeNames (*first), juce::StringArray ({ "manager_format_version", "name", "flag", "product_name", "content", "index" }));
    EXPECT_EQ (first->getIntAttribute ("index"), 2);
    EXPECT_EQ (first->getStringAttribute ("name"), "Two");
    EXPECT_EQ (second->getIntAttribute ("index"), 7);
    EXPECT_EQ (second->getStringAttribute ("content"), kelvjuce::base64Encode (seven));
}

TEST_F (PresetRecordTest, BankRecordRoundTripsIntoAnotherStore)
{
    const auto content = makeContent (1);
    // Slots 0 and 127 are the two ends of a bank, where an error in the range of indexes would
    // show.
    store->storePreset (0, 0, "First", 4, &content);
    store->storePreset (0, 127, "Last", 5, &content);
    const auto text = store->createBankXml (0)->toString();

    auto& other = makeStore ("other.db");
    // Both stores report to the same log, so whatever opening the second one posted is taken away
    // first. The comparison below then shows one message for the bank and none for its two
    // presets.
    takeMessages();
    auto record = parse (text);
    ASSERT_TRUE (other.insertBankFromXml (-1, *record));
    EXPECT_EQ (takeMessages(), juce::StringArray ({ "bi;0" }));
    EXPECT_EQ (other.createBankXml (0)->toString(), text);
}

TEST_F (PresetRecordTest, BankRecordRefusals)
{
    const juce::String good ("<bank manager_format_version=\"1\" name=\"B\" product_name=\"SORVANE 2\"/>");

    struct Case { const char* what; juce::String text; bool accepted; };
    // As with presets, a version that is missing is accepted, while one that is present but
    // unreadable is refused.
    const Case cases[] = {
        { "good record",      good, true },
        { "no version",       good.replace (" manager_format_version=\"1\"", ""), true },
        { "version 2",        good.replace ("version=\"1\"", "version=\"2\""), false },
        { "other product",    good.replace ("SORVANE 2", "Other"), false },
        { "no name",          good.replace (" name=\"B\"", ""), false },
        { "no product name",  good.replace (" product_name=\"SORVANE 2\"", ""), false },
        { "preset tag",       good.replace ("<bank", "<preset"), false },
        { "version -1",       good.replace ("version=\"1\"", "version=\"-1\""), false },
        { "version abc",      good.replace ("version=\"1\"", "version=\"abc\""), false },
        { "version 2^32 + 1", good.replace ("version=\"1\"", "version=\"4294967297\""), false },
        { "duplicate name",   good.replace (" name=\"B\"", " name=\"B\" Name=\"C\""), false },
        { "control in name",  good.replace (" name=\"B\"", " name=\"B&#27;\""), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto record = parse (c.text);
        ASSERT_NE (record, nullptr);
        // Accepted cases leave their bank in the store, so the count is taken anew in each round.
        // Each goes in at position 0, which is why the message is the same every time.
        const int banksBefore = store->getNumBanks();

        EXPECT_EQ (store->insertBankFromXml (0, *record).wasDone(), c.accepted);
        EXPECT_EQ (store->getNumBanks(), banksBefore + (c.accepted ? 1 : 0));
        EXPECT_EQ (takeMessages(), c.accepted ? juce::StringArray ({ "bi;0" }) : juce::StringArray());
    }
}

TEST_F (PresetRecordTest, PartlyAcceptedBankIsKeptAndReported)
{
    int live = 0;
    store->setPresetImporter (new TestImporter (live));

    const juce::String preset ("manager_format_version=\"1\" flag=\"1\" product_name=\"SORVANE 2\" content=\"YWJj\"");
    // Three children are refused: the second claim on slot 5, slot 200, which lies beyond the 128
    // slots, and the one without an index. The "comment" element is no preset and is passed over
    // without being counted. Tag names ignore case, so the upper-case child is stored.
    auto record = parse ("<bank manager_format_version=\"1\" name=\"Mixed\" product_name=\"SORVANE 2\">"
                         "<preset index=\"0\" name=\"zero\" " + preset + "/>"
                         "<preset index=\"5\" name=\"five\" " + preset + "/>"
                         "<preset index=\"5\" name=\"five again\" " + preset + "/>"
                         "<preset index=\"200\" name=\"far\" " + preset + "/>"
                         "<preset name=\"no index\" " + preset + "/>"
                         "<comment text=\"not a preset\"/>"
                         "<preset index=\"9\" sound=\"ZGVm\"/>"
                         "<PRESET index=\"12\" name=\"upper\" " + preset + "/>"
                         "</bank>");

    // Starts at a value no count can have, so the 3 must have been written by the call.
    int refused = -1;
    EXPECT_TRUE (store->insertBankFromXml (-1, *record, &refused));
    EXPECT_EQ (refused, 3);
    // The bank is announced once, as a whole, even though some of its children were refused.
    EXPECT_EQ (takeMessages(), juce::StringArray ({ "bi;1" }));

    ASSERT_EQ (store->getNumBanks(), 2);
    EXPECT_EQ (store->getBankName (1), "Mixed");
    EXPECT_EQ (store->getPresetName (1, 0), "zero");
    EXPECT_EQ (store->getPresetName (1, 5), "five");
    EXPECT_EQ (store->getPresetName (1, 12), "upper");

    // The first-version child keeps the index read before it was converted.
    EXPECT_EQ (store->getPresetName (1, 9), "converted");
    juce::MemoryBlock content;
    ASSERT_TRUE (store->getPresetContent (1, 9, content));
    EXPECT_EQ (content, juce::MemoryBlock ("def", 3));

    // Counting over the whole bank shows that no refused child ended up in some other slot: 0, 5,
    // 9 and 12 are filled.
    int filled = 0;

    for (int slot = 0; slot < 128; ++slot)
        filled += store->isPresetEmpty (1, slot) ? 0 : 1;

    EXPECT_EQ (filled, 4);
}

TEST_F (PresetRecordTest, SlotIndexesAreReadStrictly)
{
    const juce::String preset ("manager_format_version=\"1\" flag=\"0\" product_name=\"SORVANE 2\" content=\"YWJj\"");
    // Apart from the index the children are valid, so the index alone decides. "-0" counts as 0
    // and blanks around a number are allowed, so those two are stored and the other four refused.
    auto record = parse ("<bank name=\"Indexes\" product_name=\"SORVANE 2\">"
                         "<preset index=\"1e2\" name=\"a\" " + preset + "/>"
                         "<preset index=\"5abc\" name=\"b\" " + preset + "/>"
                         "<preset index=\"4294967301\" name=\"c\" " + preset + "/>"
                         "<preset index=\"\" name=\"d\" " + preset + "/>"
                         "<preset index=\"-0\" name=\"e\" " + preset + "/>"
                         "<preset index=\" 7 \" name=\"f\" " + preset + "/>"
                         "</bank>");

    int refused = -1;
    EXPECT_TRUE (store->insertBankFromXml (-1, *record, &refused));
    EXPECT_EQ (refused, 4);

    // "1e2" is no slot 1 or 100, "5abc" no slot 5, 2^32 + 5 no slot 5, "" no slot 0.
    for (const int slot : { 1, 5, 100 })
        EXPECT_TRUE (store->isPresetEmpty (1, slot)) << slot;

    EXPECT_EQ (store->getPresetName (1, 0), "e");
    EXPECT_EQ (store->getPresetName (1, 7), "f");
}

TEST_F (PresetRecordTest, ContentsTheProductWouldNotLoadAreRefusedOnStore)
{
    // The product's check: here, a content is loadable when it starts with "ok".
    store->setContentCheck ([] (const juce::MemoryBlock& content)
    {
        // The size is tested first, so a content of zero or one byte is answered without reading
        // past its end.
        return content.getSize() >= 2 && content[0] == 'o' && content[1] == 'k';
    });

    const auto record = [] (const juce::String& name, const juce::String& bytes, int index)
    {
        // Base64 lets a test use contents that look like XML themselves without disturbing the
        // record around them.
        juce::MemoryBlock content (bytes.toRawUTF8(), (size_t) bytes.getNumBytesAsUTF8());
        return "<preset manager_format_version=\"1\" name=\"" + name + "\" flag=\"0\" product_name=\"SORVANE 2\" content=\""
               + kelvjuce::base64Encode (content) + "\" index=\"" + juce::String (index) + "\"/>";
    };

    // The record is well formed and complete, so what turns it down is the content check: its
    // bytes start with "<p", not "ok".
    auto refused = parse (record ("hangs", "<preset>x<?p?>y</preset>", 0));
    EXPECT_FALSE (store->storePresetFromXml (0, 0, *refused, {}));
    EXPECT_TRUE (store->isPresetEmpty (0, 0));
    EXPECT_TRUE (takeMessages().isEmpty());

    auto accepted = parse (record ("loads", "ok, a sound", 0));
    EXPECT_TRUE (store->storePresetFromXml (0, 0, *accepted, {}));
    EXPECT_EQ (store->getPresetName (0, 0), "loads");

    auto bank = parse ("<bank name=\"Mixed\" product_name=\"SORVANE 2\">" + record ("bad", "nope", 3)
                       + record ("good", "ok too", 4) + "</bank>");
    int numRefused = -1;
    EXPECT_TRUE (store->insertBankFromXml (-1, *bank, &numRefused));
    // Inside a bank the check refuses just the child concerned: "nope" is counted and leaves slot
    // 3 empty, while "ok too" fills slot 4.
    EXPECT_EQ (numRefused, 1);
    EXPECT_TRUE (store->isPresetEmpty (1, 3));
    EXPECT_EQ (store->getPresetName (1, 4), "good");
}

} // namespace
} // namespace presetstoretest
