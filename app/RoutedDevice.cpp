/*
 * Stands between an inner device and two listeners, the route's callback and the manager's. Device
 * queries and controls go straight to the inner device, but start registers this object as its
 * callback, so blocks, starts, stops and errors arrive here and are passed on, to the route first.
 * The manager pointer set by start is shared by these handlers. audioDeviceAboutToStart sizes the
 * scratch buffer and the slice pointers that feedManager uses later in the audio block, where
 * nothing should be allocated.
 */
#include "app/RoutedDevice.h"

#include "app/SlicedCallback.h"

// The base class is initialised before the members, so the name and type are read from the device
// before it is moved into inner.
RoutedDevice::RoutedDevice (std::unique_ptr<juce::AudioIODevice> device, const Route& routeToUse)
    : juce::AudioIODevice (device->getName(), device->getTypeName()),
      inner (std::move (device)),
      route (routeToUse)
{
}

// Members are destroyed in reverse order of declaration, which would take the scratch buffer and
// the manager pointer away before inner; resetting inner here keeps them alive for its last calls.
RoutedDevice::~RoutedDevice()
{
    // the inner device stops, and so calls this one no more, before it goes
    inner = nullptr;
}

juce::StringArray RoutedDevice::getOutputChannelNames()                 { return inner->getOutputChannelNames(); }
juce::StringArray RoutedDevice::getInputChannelNames()                  { return inner->getInputChannelNames(); }
juce::Array<double> RoutedDevice::getAvailableSampleRates()             { return inner->getAvailableSampleRates(); }
juce::Array<int> RoutedDevice::getAvailableBufferSizes()                { return inner->getAvailableBufferSizes(); }
int RoutedDevice::getDefaultBufferSize()                                { return inner->getDefaultBufferSize(); }

juce::String RoutedDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                 double sampleRate, int bufferSizeSamples)
{
    return inner->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
}

void RoutedDevice::close()                                              { inner->close(); }
bool RoutedDevice::isOpen()                                             { return inner->isOpen(); }

// The manager is stored before the inner device starts, since starting leads to
// audioDeviceAboutToStart and to blocks that read it. A null callback is passed on as null, so the
// route is not started either.
void RoutedDevice::start (juce::AudioIODeviceCallback* managerCallback)
{
    manager.store (managerCallback);
    inner->start (managerCallback != nullptr ? this : nullptr);
}

// The manager pointer is left set, because audioDeviceStopped still needs it to pass the stop on.
void RoutedDevice::stop()                                               { inner->stop(); }
bool RoutedDevice::isPlaying()                                          { return inner->isPlaying(); }
juce::String RoutedDevice::getLastError()                               { return inner->getLastError(); }
int RoutedDevice::getCurrentBufferSizeSamples()                         { return inner->getCurrentBufferSizeSamples(); }
double RoutedDevice::getCurrentSampleRate()                             { return inner->getCurrentSampleRate(); }
int RoutedDevice::getCurrentBitDepth()                                  { return inner->getCurrentBitDepth(); }
juce::BigInteger RoutedDevice::getActiveOutputChannels() const          { return inner->getActiveOutputChannels(); }
juce::BigInteger RoutedDevice::getActiveInputChannels() const           { return inner->getActiveInputChannels(); }
int RoutedDevice::getOutputLatencyInSamples()                           { return inner->getOutputLatencyInSamples(); }
int RoutedDevice::getInputLatencyInSamples()                            { return inner->getInputLatencyInSamples(); }
bool RoutedDevice::hasControlPanel() const                              { return inner->hasControlPanel(); }
bool RoutedDevice::showControlPanel()                                   { return inner->showControlPanel(); }
bool RoutedDevice::setAudioPreprocessingEnabled (bool shouldBeEnabled)  { return inner->setAudioPreprocessingEnabled (shouldBeEnabled); }
int RoutedDevice::getXRunCount() const noexcept                         { return inner->getXRunCount(); }

//==============================================================================
void RoutedDevice::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                     float* const* outputs, int numOutputs, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext& context)
{
    // The route writes its output first; feedManager then adds to it, so the other order would let
    // the route overwrite the tone.
    route.callback.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

    // The flag guards no other data, so a relaxed load is enough: a change seen a little late just
    // moves the first or last fed block.
    if (route.feedsManager.load (std::memory_order_relaxed))
        if (auto* managerCallback = manager.load (std::memory_order_acquire))
            if (route.managerLock.tryEnter())
            {
                // (the manager's callback enters the lock again: held by this thread, it never waits)
                feedManager (*managerCallback, inputs, numInputs, outputs, numOutputs, numSamples, context);
                // Reached whenever feedManager returns, and feedManager is noexcept, so no
                // exception can skip this and leave the lock held.
                route.managerLock.exit();
            }
}

void RoutedDevice::feedManager (juce::AudioIODeviceCallback& managerCallback, const float* const* inputs, int numInputs,
                                float* const* outputs, int numOutputs, int numSamples,
                                const juce::AudioIODeviceCallbackContext& context) noexcept
{
    // The manager's callback gets scratch as its output so that it cannot overwrite the route's
    // audio. A slice with start 512 and n 512 is added to samples 512 to 1023 of the block.
    // Outputs beyond the channels of scratch keep the route's audio alone.
    runCallbackInSlices (managerCallback, inputs, numInputs, sliceInputs, scratch, juce::jmin (numOutputs, scratch.getNumChannels()),
                         numSamples, context,
                         [outputs] (int channel, int start, const float* sliceOutput, int n)
                         {
                             if (outputs[channel] != nullptr)
                                 juce::FloatVectorOperations::add (outputs[channel] + start, sliceOutput, n);
                         });
}

void RoutedDevice::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // Channels are counted by set bits, not by the highest one: active outputs 0 and 3 need 2
    // channels. With no outputs, one channel is still kept.
    scratch.setSize (juce::jmax (1, getActiveOutputChannels().countNumberOfSetBits()),
                     juce::jmax (0, getCurrentBufferSizeSamples()), false, true, true);
    sliceInputs.assign ((size_t) getActiveInputChannels().countNumberOfSetBits(), nullptr);

    // Both listeners are given this object instead of the device passed in, so the manager sees
    // the routed device it started.
    route.callback.audioDeviceAboutToStart (this);

    if (auto* managerCallback = manager.load())
        managerCallback->audioDeviceAboutToStart (this);
}

void RoutedDevice::audioDeviceStopped()
{
    route.callback.audioDeviceStopped();

    if (auto* managerCallback = manager.load())
        managerCallback->audioDeviceStopped();
}

void RoutedDevice::audioDeviceError (const juce::String& message)
{
    route.callback.audioDeviceError (message);

    if (auto* managerCallback = manager.load())
        managerCallback->audioDeviceError (message);
}
