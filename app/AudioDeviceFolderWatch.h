#pragma once

#include "kelvjuce/DescriptorWatch.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

/**
    Tells when an audio device may have come or gone, without polling: the folders where
    devices show are watched (inotify) from the message loop. ALSA's cards come and go as
    nodes in /dev/snd (a folder that itself comes with the first card), a JACK server as its
    socket "jack_<server>_<uid>_0" in /dev/shm. An entry of a watched folder that is made,
    removed, renamed, given new permissions (as udev does to a new card) or closed after
    writing (a card that another program let go of), and whose name
    starts with that folder's prefix counts as a change; other servers' and programs' files
    in /dev/shm do not. Where nothing can be watched (no inotify), isWatching is false and the caller
    has to look for itself. Message thread only.
*/
class AudioDeviceFolderWatch
{
public:
    /** A folder to watch, and the start of the names in it that count (empty: every name). */
    struct Folder
    {
        juce::String path;
        juce::String namePrefix;
    };

    /** The folders where ALSA cards and JACK servers show. */
    static std::vector<Folder> audioDeviceFolders();

    /** True while the socket of the JACK server that a client of this process would meet
        (JACK_DEFAULT_SERVER, else "default") exists: a server runs, or one stopped without
        removing it. */
    static bool jackServerSocketExists();

    /** Watches the folders that exist now, and each missing one once its parent shows it;
        calls the function on the message thread after each batch of changes. */
    AudioDeviceFolderWatch (std::vector<Folder> foldersToWatch, std::function<void()> onChange);
    ~AudioDeviceFolderWatch();

    /** False when no folder could be watched: a change would go unseen. */
    bool isWatching() const noexcept;

private:
    void addMissingWatches();
    void readChanges();

    std::vector<Folder> folders;
    std::vector<int> watches;       // per folder: its watch, or -1
    std::function<void()> changed;
    int descriptor = -1;
    std::unique_ptr<kelvjuce::DescriptorWatch> descriptorWatch;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceFolderWatch)
};
