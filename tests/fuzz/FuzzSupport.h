#pragma once

#include "kelvjuce/XmlGuard.h"
#include "tests/support/ProductFolders.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

/** Shared by the fuzz targets: each target is one LLVMFuzzerTestOneInput, built either
    with libFuzzer's driver (clang sanitizer build) or with FuzzReplayMain.cpp, which runs
    the committed inputs once (every build). */
namespace fuzzsupport
{

/** A broken property: reported and aborted, so libFuzzer keeps the input. */
[[noreturn]] inline void fail (const char* what, const char* file, int line)
{
    std::fprintf (stderr, "fuzz property broken at %s:%d: %s\n", file, line, what);
    std::fflush (stderr);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    do { if (! (condition)) ::fuzzsupport::fail (#condition, __FILE__, __LINE__); } while (false)

/** Starts JUCE's message manager for the whole run (the stores and the processor post to
    it). The target's objects are made after it and handed to shutdownAtExit.

    The targets draw nothing, so they run without an X server: JUCE would otherwise open
    the display it finds (":0" when none is set), and Xlib ends the process when that
    server goes away during a run. ":-1" names no display, so none is ever opened. */
inline void initialiseJuce()
{
    static const bool initialised = []
    {
        setenv ("DISPLAY", ":-1", 1);
        juce::initialiseJuce_GUI();
        return true;
    }();
    juce::ignoreUnused (initialised);
}

/** Made at the start of an input: delivers the messages the input posted before it
    returns. libFuzzer runs an input a second time under the leak checker whenever it
    allocated more blocks than it freed, as a message still waiting in the queue is; with
    the queue emptied, only a real leak costs that second run. A marker is posted behind
    the input's messages, so the loop finds one waiting and returns without sleeping (the
    tests' deliverPostedMessages waits longer, for loaded machines, too long per input). */
struct DeliverMessagesOnReturn
{
    DeliverMessagesOnReturn() = default;

    ~DeliverMessagesOnReturn()
    {
        juce::MessageManager::callAsync ([] {});
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    JUCE_DECLARE_NON_COPYABLE (DeliverMessagesOnReturn)
};

namespace detail
{
    inline std::vector<std::function<void()>>& cleanups()
    {
        static auto* list = new std::vector<std::function<void()>>();
        return *list;
    }
}

/** Runs the clean-up when the process exits, newest first, then shuts JUCE down. Each
    call registers the exit handler again, so the handler runs before the destructors of
    every static made so far (JUCE's included): hand the target's objects over at the end
    of LLVMFuzzerInitialize. A static made later, by an input, is destroyed before the
    handler runs: JUCE's leak counter of a class whose first object an input made would
    count what the target still holds as leaked: make the state the inputs meet here, at
    start-up, before handing the clean-up over. */
inline void shutdownAtExit (std::function<void()> cleanup)
{
    detail::cleanups().push_back (std::move (cleanup));

    std::atexit ([]
    {
        auto& list = detail::cleanups();

        if (list.empty())
            return;

        for (auto it = list.rbegin(); it != list.rend(); ++it)
            (*it)();

        list.clear();
        juce::shutdownJuce_GUI();
    });
}

/** A fresh folder for this process, in memory where the system offers it (/dev/shm),
    removed at exit (after everything handed to shutdownAtExit later). */
inline juce::File makeScratchFolder (const juce::String& name)
{
    const juce::File shm ("/dev/shm");
    const auto parent = shm.isDirectory() && shm.hasWriteAccess()
                            ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto folder = parent.getNonexistentChildFile (name + "-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                                            + juce::String (juce::Random::getSystemRandom().nextInt()), {}, false);
    folder.createDirectory();
    shutdownAtExit ([folder] { folder.deleteRecursively(); });
    return folder;
}

/** Points every folder the product reads (home, configuration, runtime and common data)
    at a scratch folder of this run's own (makeScratchFolder), with no factory presets. */
inline void useScratchProductFolders (const juce::String& name)
{
    const testsupport::ProductFolderLayout layout (makeScratchFolder (name));
    FUZZ_CHECK (layout.create());
    layout.applyToProcess();
}

/** Byte equality of two blocks (JUCE's operator== hands null to memcmp for empty blocks). */
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

/** Strict UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing
    beyond U+10FFFF, no zero byte. */
inline bool isStrictUtf8 (const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto b = data[i];

        if (b == 0)
            return false;

        if (b < 0x80) { ++i; continue; }

        const size_t extra = (b >= 0xc2 && b <= 0xdf) ? 1 : (b >= 0xe0 && b <= 0xef) ? 2 : (b >= 0xf0 && b <= 0xf4) ? 3 : 0;

        if (extra == 0 || i + extra >= size)
            return false;

        uint32_t c = b & (0x3fu >> extra);

        for (size_t k = 1; k <= extra; ++k)
        {
            if ((data[i + k] & 0xc0) != 0x80)
                return false;

            c = (c << 6) | (data[i + k] & 0x3fu);
        }

        if ((extra == 2 && (c < 0x800 || (c >= 0xd800 && c <= 0xdfff))) || (extra == 3 && (c < 0x10000 || c > 0x10ffff)))
            return false;

        i += extra + 1;
    }

    return true;
}

/** The bytes as a text: UTF-8 when they are valid UTF-8, otherwise one character per byte
    (a text the program holds is always valid, whatever bytes it came from). */
inline juce::String bytesToText (const uint8_t* data, size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);

    if (isStrictUtf8 (data, size))
        return juce::String::fromUTF8 (chars, (int) size);

    std::vector<juce::juce_wchar> wide (data, data + size);
    std::replace (wide.begin(), wide.end(), (juce::juce_wchar) 0, (juce::juce_wchar) 1);
    wide.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (wide.data()));
}

/** The root element of an outside text, read as the program reads preset and bank
    files and clipboard text: through the guard, then JUCE's parser. */
inline std::unique_ptr<juce::XmlElement> parseOutsideXml (const uint8_t* data, size_t size)
{
    return kelvjuce::xml::parseOutsideText (data, size);
}

/** The body of a target that reads a record: check (record, size) runs on the input
    read as outside XML text (an input the guard refuses or that is no XML is passed
    over), and the messages it posted are delivered before it returns. */
template <typename Check>
int checkOutsideRecord (const uint8_t* data, size_t size, Check&& check)
{
    const DeliverMessagesOnReturn deliverMessages;

    if (auto record = parseOutsideXml (data, size))
        check (*record, size);

    return 0;
}

} // namespace fuzzsupport
