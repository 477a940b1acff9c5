#include "app/FinishedOutputCallback.h"

FinishedOutputCallback::FinishedOutputCallback (juce::AudioIODeviceCallback& innerToUse)
    : inner (innerToUse)
{
}

void FinishedOutputCallback::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                               float* const* outputs, int numOutputs, int numSamples,
                                                               const juce::AudioIODeviceCallbackContext& context)
{
    if (numOutputs > finished.getNumChannels() || numSamples > finished.getNumSamples())
    {
        inner.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        return;
    }

    inner.audioDeviceIOCallbackWithContext (inputs, numInputs, finished.getArrayOfWritePointers(), numOutputs,
                                            numSamples, context);

    // the device's outputs, written once
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::copy (outputs[c], finished.getReadPointer (c), numSamples);
}

void FinishedOutputCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const int numOutputs = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 0;
    const int bufferSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    finished.setSize (numOutputs, bufferSize, false, true, true);
    inner.audioDeviceAboutToStart (device);
}

void FinishedOutputCallback::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

void FinishedOutputCallback::audioDeviceError (const juce::String& message)
{
    inner.audioDeviceError (message);
}
