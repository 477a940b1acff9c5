#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace kelvjuce
{

/** Calls a function on the message thread whenever a descriptor has something to read, for
    as long as the watch lives.

    JUCE's Linux event loop collects the callbacks of every descriptor that is ready before
    it calls the first of them, and calls each it collected even if an earlier one in the
    same round unregistered it. A callback that ends another watch (or the object owning
    it) would otherwise still run that watch's callback on the object gone, or on another
    watch that took over the closed descriptor's number. So the loop is handed only a
    token of the watch, which the watch's end clears: a callback collected before the end
    does nothing. The function itself may end the watch.

    The descriptor stays the caller's: the watch never reads or closes it. Where there is
    no message loop to watch descriptors (no message manager, another system) the watch
    does nothing and isActive is false. Message thread only.
*/
class DescriptorWatch
{
public:
    DescriptorWatch (int descriptor, std::function<void()> onReadable);

    /** Stops watching: the function is never called again, also not by a round of the
        loop already under way. To be called before the descriptor is closed. */
    ~DescriptorWatch();

    /** True while the message loop watches the descriptor. */
    bool isActive() const noexcept          { return active; }

private:
    int descriptor;
    std::shared_ptr<std::function<void()>> function;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (DescriptorWatch)
};

} // namespace kelvjuce
