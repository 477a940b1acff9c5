#include "app/RoutedDevice.h"

RoutedDevice::RoutedDevice (std::unique_ptr<juce::AudioIODevice> device, const Route& routeToUse)
    : juce::AudioIODevice (device->getName(), device->getTypeName()),
      inner (std::move (device)),
      route (routeToUse)
{
}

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

void RoutedDevice::start (juce::AudioIODeviceCallback* managerCallback)
{
    manager.store (managerCallback);
    inner->start (managerCallback != nullptr ? this : nullptr);
}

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
    route.callback.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

    if (route.feedsManager.load (std::memory_order_relaxed))
        if (auto* managerCallback = manager.load (std::memory_order_acquire))
            if (route.managerLock.tryEnter())
            {
                // (the manager's callback enters the lock again: held by this thread, it never waits)
                feedManager (*managerCallback, inputs, numInputs, outputs, numOutputs, numSamples, context);
                route.managerLock.exit();
            }
}

void RoutedDevice::feedManager (juce::AudioIODeviceCallback& managerCallback, const float* const* inputs, int numInputs,
                                float* const* outputs, int numOutputs, int numSamples,
                                const juce::AudioIODeviceCallbackContext& context) noexcept
{
    const int sliceSamples = scratch.getNumSamples();
    const int numScratch = juce::jmin (numOutputs, scratch.getNumChannels());
    const int numSliceInputs = juce::jmin (numInputs, (int) sliceInputs.size());

    if (sliceSamples == 0)
        return;

    for (int start = 0; start < numSamples; start += sliceSamples)
    {
        const int n = juce::jmin (sliceSamples, numSamples - start);

        for (int c = 0; c < numSliceInputs; ++c)
            sliceInputs[(size_t) c] = inputs[c] != nullptr ? inputs[c] + start : nullptr;

        managerCallback.audioDeviceIOCallbackWithContext (sliceInputs.data(), numSliceInputs, scratch.getArrayOfWritePointers(),
                                                          numScratch, n, context);

        for (int c = 0; c < numScratch; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::add (outputs[c] + start, scratch.getReadPointer (c), n);
    }
}

void RoutedDevice::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    scratch.setSize (juce::jmax (1, getActiveOutputChannels().countNumberOfSetBits()),
                     juce::jmax (0, getCurrentBufferSizeSamples()), false, true, true);
    sliceInputs.assign ((size_t) getActiveInputChannels().countNumberOfSetBits(), nullptr);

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
