#include "app/AudioDeviceFolderWatch.h"

#if JUCE_LINUX
 #include <sys/inotify.h>
 #include <unistd.h>
#endif

namespace
{
    // JACK's server folder on Linux, and the name of its request socket in it.
    const char* const jackServerFolder = "/dev/shm";

    juce::String jackServerSocketName()
    {
        auto server = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});

        if (server.isEmpty())
            server = "default";

       #if JUCE_LINUX
        return "jack_" + server + "_" + juce::String ((int) ::getuid()) + "_0";
       #else
        return "jack_" + server;
       #endif
    }
}

std::vector<AudioDeviceFolderWatch::Folder> AudioDeviceFolderWatch::audioDeviceFolders()
{
    // /dev is watched for the coming of /dev/snd only.
    // In JACK's folder only the socket of the server this process would meet counts: other
    // servers' files (and a busy machine's other shared memory) come and go there too.
    return { { "/dev/snd", {} }, { "/dev", "snd" }, { jackServerFolder, jackServerSocketName() } };
}

bool AudioDeviceFolderWatch::jackServerSocketExists()
{
    return juce::File (jackServerFolder).getChildFile (jackServerSocketName()).exists();
}

AudioDeviceFolderWatch::AudioDeviceFolderWatch (std::vector<Folder> foldersToWatch, std::function<void()> onChange)
    : folders (std::move (foldersToWatch)),
      watches (folders.size(), -1),
      changed (std::move (onChange))
{
   #if JUCE_LINUX
    descriptor = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);

    if (descriptor < 0)
        return;

    addMissingWatches();
    descriptorWatch = std::make_unique<kelvjuce::DescriptorWatch> (descriptor, [this] { readChanges(); });
   #endif
}

AudioDeviceFolderWatch::~AudioDeviceFolderWatch()
{
   #if JUCE_LINUX
    descriptorWatch = nullptr;

    if (descriptor >= 0)
        ::close (descriptor);
   #endif
}

bool AudioDeviceFolderWatch::isWatching() const noexcept
{
    for (auto watch : watches)
        if (watch >= 0)
            return true;

    return false;
}

void AudioDeviceFolderWatch::addMissingWatches()
{
   #if JUCE_LINUX
    // A node closed after writing is a card that another program let go of.
    constexpr auto events = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF;

    for (size_t i = 0; i < folders.size(); ++i)
        if (watches[i] < 0)
            watches[i] = ::inotify_add_watch (descriptor, folders[i].path.toRawUTF8(), events);
   #endif
}

void AudioDeviceFolderWatch::readChanges()
{
   #if JUCE_LINUX
    alignas (inotify_event) char buffer[4096];
    bool anyChange = false;

    for (;;)
    {
        const auto length = ::read (descriptor, buffer, sizeof (buffer));

        if (length <= 0)
            break;

        for (ssize_t offset = 0; offset < length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
            offset += (ssize_t) (sizeof (inotify_event) + event->len);

            for (size_t i = 0; i < folders.size(); ++i)
            {
                if (watches[i] != event->wd)
                    continue;

                // A folder that went is watched again once it comes back.
                if ((event->mask & (IN_DELETE_SELF | IN_IGNORED)) != 0)
                {
                    watches[i] = -1;
                    anyChange = true;
                }
                else if (event->len > 0 && juce::String (juce::CharPointer_UTF8 (event->name)).startsWith (folders[i].namePrefix))
                {
                    anyChange = true;
                }
            }
        }
    }

    if (! anyChange)
        return;

    addMissingWatches();

    if (changed != nullptr)
        changed();
   #endif
}
