// JUCE's X11 declarations come with its GUI module only when asked for before it is first included.
#if defined (__linux__) || defined (__FreeBSD__) || defined (__NetBSD__) || defined (__OpenBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "kelvjuce/gui/ClipboardTextReader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#if JUCE_LINUX || JUCE_BSD
 #include <poll.h>

 // The reader tells this program's own clipboard apart by JUCE's message window, which owns
 // the selections JUCE sets, and leaves that text to JUCE. Another version may name or use
 // the window otherwise: check the reader against it (tests/kelvjuce/ClipboardTextReaderTest),
 // then change the version here.
 #if JUCE_MAJOR_VERSION != 7 || JUCE_MINOR_VERSION != 0 || JUCE_BUILDNUMBER != 5
  #error "kelvjuce::ClipboardTextReader was checked against JUCE 7.0.5 only: check it against this JUCE version again"
 #endif

namespace juce
{
    extern ::Window juce_messageWindowHandle;   // juce_linux_XWindowSystem.cpp
}
#endif

namespace kelvjuce
{

namespace
{
    juce::String megabytes (size_t numBytes)
    {
        return juce::String ((double) numBytes / (1024.0 * 1024.0), numBytes % (1024 * 1024) == 0 ? 0 : 1) + " MB";
    }

    juce::String tooLarge (const ClipboardTextReader::Limits& limits)
    {
        return "the clipboard text is larger than " + megabytes (limits.maxBytes);
    }

    /** The bytes as text: UTF-8 (refused when not valid), or Latin-1. */
    juce::Result decodeText (const std::string& bytes, bool latin1, juce::String& text)
    {
        const auto* data = bytes.data();
        const auto numBytes = bytes.size();

        if (numBytes == 0)
            return juce::Result::ok();

        if (std::memchr (data, 0, numBytes) != nullptr)
            return juce::Result::fail ("the clipboard text holds a NUL character");

        if (! latin1)
        {
            if (! juce::CharPointer_UTF8::isValidString (data, (int) numBytes))
                return juce::Result::fail ("the clipboard text is not valid UTF-8");

            text = juce::String::fromUTF8 (data, (int) numBytes);
            return juce::Result::ok();
        }

        juce::MemoryOutputStream utf8 (numBytes * 2);

        for (size_t i = 0; i < numBytes; ++i)
            utf8.appendUTF8Char ((juce::juce_wchar) (juce::uint8) data[i]);

        text = juce::String::fromUTF8 (static_cast<const char*> (utf8.getData()), (int) utf8.getDataSize());
        return juce::Result::ok();
    }

   #if JUCE_LINUX || JUCE_BSD
    /** One read on an X connection of its own with a window of its own, so that nothing of
        it reaches JUCE's connection or event loop, and JUCE's events stay where they are. */
    class SelectionRead
    {
    public:
        explicit SelectionRead (const ClipboardTextReader::Limits& l)
            : limits (l),
              wholeDeadline (juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, l.wholeTimeoutMs))
        {
            // JUCE's window system loads the library's functions and opens the program's
            // own connection (and its message window) first.
            auto* programDisplay = juce::XWindowSystem::getInstance()->getDisplay();

            if (programDisplay == nullptr)
                return;

            {
                // A copy just made is still in JUCE's output buffer: the server must know
                // this program holds the clipboard before the holder is asked for.
                juce::XWindowSystemUtilities::ScopedXLock xLock;
                x11->xSync (programDisplay, False);
            }

            juce::String displayName (std::getenv ("DISPLAY"));

            if (displayName.isEmpty())
                displayName = ":0.0";

            display = x11->xOpenDisplay (displayName.toRawUTF8());

            if (display == nullptr)
                return;

            XSetWindowAttributes attributes {};
            attributes.event_mask = PropertyChangeMask;
            window = x11->xCreateWindow (display, x11->xDefaultRootWindow (display), 0, 0, 1, 1, 0, 0, InputOnly,
                                         nullptr, CWEventMask, &attributes);

            clipboardAtom = x11->xInternAtom (display, "CLIPBOARD", False);
            utf8Atom = x11->xInternAtom (display, "UTF8_STRING", False);
            incrAtom = x11->xInternAtom (display, "INCR", False);
            propertyAtom = x11->xInternAtom (display, "KELVJUCE_CLIPBOARD_TEXT", False);
        }

        ~SelectionRead()
        {
            if (display == nullptr)
                return;

            // A holder still sending parts sees the window go and ends its transfer.
            x11->xDestroyWindow (display, window);
            x11->xCloseDisplay (display);
        }

        juce::Result read (juce::String& text)
        {
            if (display == nullptr)
                return juce::Result::fail ("there is no X display to read it from");

            for (const auto selection : { clipboardAtom, (Atom) XA_PRIMARY })
            {
                const auto owner = x11->xGetSelectionOwner (display, selection);

                if (owner == None)
                    continue;

                // This program's own text: JUCE holds it and would have to answer on this very
                // thread, which waits here.
                if (owner == juce::juce_messageWindowHandle)
                {
                    text = juce::SystemClipboard::getTextFromClipboard();
                    return juce::Result::ok();
                }

                std::string bytes;      // grows geometrically: a text of many parts is copied a few times only
                bool latin1 = false;
                auto answer = convert (selection, utf8Atom, bytes);

                if (answer == Answer::refused)
                {
                    latin1 = true;
                    answer = convert (selection, XA_STRING, bytes);
                }

                if (answer == Answer::failed)
                    return failure;

                if (answer == Answer::refused || bytes.empty())
                    continue;

                return decodeText (bytes, latin1, text);
            }

            return juce::Result::ok();
        }

        /** True when another program holds the clipboard, or this one with text. */
        bool isHeld()
        {
            if (display == nullptr)
                return false;

            for (const auto selection : { clipboardAtom, (Atom) XA_PRIMARY })
            {
                const auto owner = x11->xGetSelectionOwner (display, selection);

                if (owner == juce::juce_messageWindowHandle)
                    return juce::SystemClipboard::getTextFromClipboard().isNotEmpty();

                if (owner != None)
                    return true;
            }

            return false;
        }

    private:
        enum class Answer { text, refused, failed };

        /** Asks the holder of the selection for its text in the given form. */
        Answer convert (Atom selection, Atom target, std::string& bytes)
        {
            x11->xDeleteProperty (display, window, propertyAtom);
            x11->xConvertSelection (display, selection, target, propertyAtom, window, CurrentTime);

            XEvent event;
            const auto answered = waitFor (event, [&] (const XEvent& e)
            {
                return e.type == SelectionNotify && e.xselection.selection == selection;
            });

            if (! answered)
                return fail ("the program holding the clipboard did not answer within " + secondsText (limits.answerTimeoutMs));

            if (event.xselection.property == None)
                return Answer::refused;

            Atom type = None;
            int format = 0;
            unsigned long numItems = 0, bytesLeft = 0;
            unsigned char* data = nullptr;

            if (x11->xGetWindowProperty (display, window, propertyAtom, 0, 1, False, AnyPropertyType,
                                         &type, &format, &numItems, &bytesLeft, &data) != Success)
                return fail ("the program holding the clipboard did not give its text");

            // The first item of an "INCR" property is at least the size of the text to come.
            const auto announcedBytes = type == incrAtom && format == 32 && numItems > 0
                                           ? (size_t) *reinterpret_cast<unsigned long*> (data) : (size_t) 0;

            if (data != nullptr)
                x11->xFree (data);

            if (type == incrAtom)
                return readInParts (announcedBytes, bytes);

            if (format != 8)
                return Answer::refused;

            return readProperty (bytes) ? Answer::text : Answer::failed;
        }

        /** The "INCR" transfer: the holder sets each part once the one before is deleted, and
            an empty part ends the text. */
        Answer readInParts (size_t announcedBytes, std::string& bytes)
        {
            if (announcedBytes > limits.maxBytes)
                return fail (tooLarge (limits));

            x11->xDeleteProperty (display, window, propertyAtom);

            for (;;)
            {
                XEvent event;
                const auto partSet = waitFor (event, [&] (const XEvent& e)
                {
                    return e.type == PropertyNotify && e.xproperty.atom == propertyAtom
                        && e.xproperty.state == PropertyNewValue;
                });

                if (! partSet)
                    return fail (juce::Time::getMillisecondCounter() >= wholeDeadline
                                    ? "the program holding the clipboard did not give the whole text within "
                                          + secondsText (limits.wholeTimeoutMs)
                                    : juce::String ("the program holding the clipboard stopped sending its text"));

                const auto sizeBefore = bytes.size();

                if (! readProperty (bytes))
                    return Answer::failed;

                if (bytes.size() == sizeBefore)
                    return Answer::text;
            }
        }

        /** Appends the whole property to the bytes and deletes it. */
        bool readProperty (std::string& bytes)
        {
            constexpr long longsPerRequest = 1 << 20;    // 4 MB at a time
            long offsetLongs = 0;

            for (;;)
            {
                Atom type = None;
                int format = 0;
                unsigned long numItems = 0, bytesLeft = 0;
                unsigned char* data = nullptr;

                if (x11->xGetWindowProperty (display, window, propertyAtom, offsetLongs, longsPerRequest, True,
                                             AnyPropertyType, &type, &format, &numItems, &bytesLeft, &data) != Success)
                {
                    failure = juce::Result::fail ("the program holding the clipboard did not give its text");
                    return false;
                }

                const auto numBytes = format == 8 ? (size_t) numItems : (size_t) 0;
                const auto fits = bytes.size() + numBytes + bytesLeft <= limits.maxBytes;

                if (fits && numBytes > 0)
                    bytes.append (reinterpret_cast<const char*> (data), numBytes);

                if (data != nullptr)
                    x11->xFree (data);

                if (! fits)
                {
                    x11->xDeleteProperty (display, window, propertyAtom);
                    failure = juce::Result::fail (tooLarge (limits));
                    return false;
                }

                if (bytesLeft == 0)
                    return true;

                offsetLongs += longsPerRequest;
            }
        }

        /** Waits for the first event of the window that the predicate takes, within the time
            for one answer and the whole read; other events of the window are dropped. */
        template <typename Predicate>
        bool waitFor (XEvent& event, Predicate&& isWanted)
        {
            const auto deadline = juce::jmin (wholeDeadline, juce::Time::getMillisecondCounter()
                                                                 + (juce::uint32) juce::jmax (0, limits.answerTimeoutMs));
            const auto connection = x11->xConnectionNumber (display);

            for (;;)
            {
                while (x11->xPending (display) > 0)
                {
                    x11->xNextEvent (display, &event);

                    if (event.xany.window == window && isWanted (event))
                        return true;
                }

                const auto now = juce::Time::getMillisecondCounter();

                if (now >= deadline)
                    return false;

                pollfd readable { connection, POLLIN, 0 };
                ::poll (&readable, 1, (int) (deadline - now));
            }
        }

        Answer fail (const juce::String& why)
        {
            failure = juce::Result::fail (why);
            return Answer::failed;
        }

        static juce::String secondsText (int milliseconds)
        {
            return juce::String ((double) milliseconds / 1000.0, milliseconds % 1000 == 0 ? 0 : 1) + " s";
        }

        juce::X11Symbols* const x11 = juce::X11Symbols::getInstance();
        const ClipboardTextReader::Limits& limits;
        const juce::uint32 wholeDeadline;
        ::Display* display = nullptr;
        ::Window window = 0;
        Atom clipboardAtom = None, utf8Atom = None, incrAtom = None, propertyAtom = None;
        juce::Result failure = juce::Result::ok();
    };
   #endif
}

juce::Result ClipboardTextReader::read (juce::String& text, const Limits& limits)
{
    text = {};

   #if JUCE_LINUX || JUCE_BSD
    juce::String read;
    const auto result = SelectionRead (limits).read (read);

    if (result.wasOk())
        text = read;

    return result;
   #else
    text = juce::SystemClipboard::getTextFromClipboard();
    return text.getNumBytesAsUTF8() > limits.maxBytes ? juce::Result::fail (tooLarge (limits)) : juce::Result::ok();
   #endif
}

juce::Result ClipboardTextReader::read (juce::String& text)
{
    return read (text, Limits());
}

bool ClipboardTextReader::hasText()
{
   #if JUCE_LINUX || JUCE_BSD
    return SelectionRead (Limits()).isHeld();
   #else
    return juce::SystemClipboard::getTextFromClipboard().isNotEmpty();
   #endif
}

} // namespace kelvjuce
