// Another program on the X server that holds the clipboard ("CLIPBOARD" and "PRIMARY") with
// the bytes of a file, as a desktop program does: it gives them in UTF-8 ("UTF8_STRING") and
// as "STRING", in one piece or, past the part size, in parts ("INCR", as xclip and the
// toolkits do). It prints "owning" and closes its standard output once the server names it
// the holder, and ends when another program takes the clipboard or it is ended.
//
// Usage: ClipboardOwner MODE FILE [PART_BYTES]
//   serve    answers every request (parts of PART_BYTES, 65536 by default)
//   latin1   refuses UTF8_STRING and gives the bytes as STRING only
//   silent   never answers
//   stall    starts a transfer in parts and sends only its first part
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    struct Transfer
    {
        Window requestor = None;
        Atom property = None;
        Atom type = None;
        size_t sent = 0;
        bool ended = false;      // the empty part that ends it has been set
    };

    int fail (const char* why)
    {
        std::fprintf (stderr, "ClipboardOwner: %s\n", why);
        return 1;
    }

    // A reader may destroy its window while the last part of a transfer is being ended on
    // it: the request then fails with BadWindow. Xlib's default handler would end the
    // program, and with it the clipboard; a holder goes on holding.
    int keepHolding (Display*, XErrorEvent*)
    {
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: ClipboardOwner serve|latin1|silent|stall FILE [PART_BYTES]");

    const std::string mode = argv[1];
    std::ifstream in (argv[2], std::ios::binary);

    if (! in)
        return fail ("cannot read the file");

    const std::vector<char> text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const size_t partBytes = argc > 3 ? (size_t) std::strtoul (argv[3], nullptr, 10) : 65536;

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return fail ("no X display");

    XSetErrorHandler (keepHolding);

    const Window window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom (display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom (display, "UTF8_STRING", False);
    const Atom targets = XInternAtom (display, "TARGETS", False);
    const Atom incr = XInternAtom (display, "INCR", False);

    XSetSelectionOwner (display, clipboard, window, CurrentTime);
    XSetSelectionOwner (display, XA_PRIMARY, window, CurrentTime);

    if (XGetSelectionOwner (display, clipboard) != window)
        return fail ("the server did not make it the holder");

    // Closed after the word, so that a reader of whole blocks sees it at once.
    std::printf ("owning\n");
    std::fclose (stdout);

    Transfer transfer;

    // Sets the next part of the transfer, or the empty part that ends it.
    const auto sendPart = [&]
    {
        const auto size = std::min (partBytes, text.size() - transfer.sent);
        XChangeProperty (display, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (text.data() + transfer.sent), (int) size);
        transfer.sent += size;
        transfer.ended = size == 0;
        XFlush (display);
    };

    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);

        if (event.type == SelectionClear)
            return 0;

        if (event.type == PropertyNotify && event.xproperty.window == transfer.requestor
             && event.xproperty.atom == transfer.property && event.xproperty.state == PropertyDelete)
        {
            if (transfer.ended)
            {
                XSelectInput (display, transfer.requestor, NoEventMask);
                transfer = {};
            }
            else if (mode != "stall" || transfer.sent == 0)
            {
                sendPart();
            }

            continue;
        }

        if (event.type != SelectionRequest || mode == "silent")
            continue;

        const auto& request = event.xselectionrequest;
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property != None ? request.property : request.target;

        const bool givesText = request.target == XA_STRING || (request.target == utf8 && mode != "latin1");

        if (request.target == targets)
        {
            const Atom offered[] = { targets, utf8, XA_STRING };
            XChangeProperty (display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (offered), 3);
        }
        else if (givesText && text.size() <= partBytes)
        {
            XChangeProperty (display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (text.data()), (int) text.size());
        }
        else if (givesText && transfer.requestor == None)
        {
            // In parts: the size first; each part follows once the one before is deleted.
            transfer = { request.requestor, reply.property, request.target, 0, false };
            XSelectInput (display, request.requestor, PropertyChangeMask);
            const long size = (long) text.size();
            XChangeProperty (display, request.requestor, reply.property, incr, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&size), 1);
        }
        else
        {
            reply.property = None;
        }

        XSendEvent (display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*> (&reply));
        XFlush (display);
    }
}
