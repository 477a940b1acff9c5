#pragma once

#include "tests/support/MessageDelivery.h"
#include "kelvjuce/PresetManager.h"
#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <juce_events/juce_events.h>

namespace kelvjuce
{
/** Names a store result's cause in test failures. */
inline void PrintTo (StoreResult result, std::ostream* out)
{
    static const char* const names[] = { "done", "invalid input", "busy", "changed elsewhere", "write failed" };
    *out << names[(int) result.getCause()];
}
}

namespace presetstoretest
{

constexpr const char* productName = "SORVANE 2";

/** Collects a store's change messages as they are delivered on the message thread. */
struct MessageLog final : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** Bytes that stand for a sound's content, seeded so every run is the same. */
inline juce::MemoryBlock makeContent (int seed, size_t numBytes = 300)
{
    juce::Random random (seed);
    juce::MemoryBlock block (numBytes);

    for (size_t i = 0; i < numBytes; ++i)
        block[i] = (char) random.nextInt (256);

    return block;
}

/** Runs raw SQL on a database file (to prepare or inspect a file behind the store's back). */
inline bool execSql (const juce::File& file, const juce::String& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
           && sqlite3_exec (db, sql.toRawUTF8(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close (db);
    return ok;
}

/** The rows of a query as text, one line per row with fields separated by "|". */
inline juce::String queryText (const juce::File& file, const juce::String& sql)
{
    sqlite3* db = nullptr;
    juce::String result;

    if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_exec (db, sql.toRawUTF8(), [] (void* target, int numColumns, char** values, char**)
        {
            auto& text = *static_cast<juce::String*> (target);

            for (int i = 0; i < numColumns; ++i)
                text << (i > 0 ? "|" : "") << (values[i] != nullptr ? juce::String::fromUTF8 (values[i]) : juce::String ("NULL"));

            text << "\n";
            return 0;
        }, &result, nullptr);
    }

    sqlite3_close (db);
    return result;
}

/** Everything the three tables hold, in a fixed order. */
inline juce::String dumpDatabase (const juce::File& file)
{
    return queryText (file, "SELECT * FROM banks ORDER BY bankid;"
                            "SELECT * FROM presets ORDER BY presetid;"
                            "SELECT contentid, hex(content) FROM presetcontents ORDER BY contentid");
}

class PresetStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::createUniqueTempFolder ("preset-store-test");
        ASSERT_TRUE (folder.isDirectory());
        databaseFile = folder.getChildFile ("presets.db");
    }

    void TearDown() override
    {
        stores.clear();
        folder.deleteRecursively();
    }

    /** A store on a file of the folder, with a message log attached. */
    kelvjuce::PresetManager& makeStore (const juce::String& fileName = "presets.db", const juce::String& product = productName)
    {
        auto& store = *stores.add (std::make_unique<kelvjuce::PresetManager> (product));
        store.addActionListener (&log);
        store.open (folder.getChildFile (fileName));
        return store;
    }

    /** Delivers the messages posted so far and returns them, clearing the log. */
    juce::StringArray takeMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        testsupport::deliverPostedMessages();
        auto messages = log.messages;
        log.messages.clear();
        return messages;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    MessageLog log;
    juce::File folder, databaseFile;
    juce::OwnedArray<kelvjuce::PresetManager> stores;
};

} // namespace presetstoretest
