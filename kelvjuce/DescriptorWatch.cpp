#include "kelvjuce/DescriptorWatch.h"

namespace kelvjuce
{

DescriptorWatch::DescriptorWatch (int descriptorToWatch, std::function<void()> onReadable)
    : descriptor (descriptorToWatch),
      function (std::make_shared<std::function<void()>> (std::move (onReadable)))
{
   #if JUCE_LINUX || JUCE_BSD
    if (descriptor < 0 || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    // The loop holds only the token: once this watch has gone, a call it collected earlier
    // finds nothing. The function is held for the length of its own call, which may end the watch.
    juce::LinuxEventLoop::registerFdCallback (descriptor, [token = std::weak_ptr<std::function<void()>> (function)] (int)
    {
        if (const auto held = token.lock())
            (*held)();
    });

    active = true;
   #endif
}

DescriptorWatch::~DescriptorWatch()
{
   #if JUCE_LINUX || JUCE_BSD
    if (active)
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
   #endif
}

} // namespace kelvjuce
