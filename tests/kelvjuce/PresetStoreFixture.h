#pragma once

#include "tests/support/MessageDelivery.h"
#include "kelvjuce/PresetManager.h"
#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <optional>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

namespace kelvjuce
{
/** Names a store result's cause in test failures. */
inline void PrintTo (StoreResult result, std::ostream* out)
{
    static const char* const names[] = { "done", "invalid input", "busy", "changed elsewhere", "not found",
                                         "read failed", "write failed", "no permission", "corrupt" };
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

/** Makes a file read-only for its lifetime, so that even root cannot write it: mode 0444,
    and the immutable attribute where the file system and the user allow it. */
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile (const juce::File& fileToUse) : file (fileToUse), path (file.getFullPathName().toStdString())
    {
        ::chmod (path.c_str(), 0444);
        setImmutable (true);
    }

    ~ReadOnlyFile()
    {
        setImmutable (false);
        ::chmod (path.c_str(), 0644);
    }

    /** True when the file really cannot be opened for writing. */
    bool isReadOnly() const
    {
        const int fd = ::open (path.c_str(), O_WRONLY);

        if (fd < 0)
            return true;

        ::close (fd);
        return false;
    }

private:
    void setImmutable (bool immutable)
    {
        const int fd = ::open (path.c_str(), O_RDONLY);

        if (fd < 0)
            return;

        int flags = 0;

        if (::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl (fd, FS_IOC_SETFLAGS, &flags);
        }

        ::close (fd);
    }

    juce::File file;
    std::string path;
};

/** A full disk for its lifetime: no file of the process may grow past a few bytes, and a
    write beyond fails with an error instead of a signal. */
class FullDisk
{
public:
    FullDisk()
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        auto limited = previous;
        limited.rlim_cur = 512;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FullDisk()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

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
