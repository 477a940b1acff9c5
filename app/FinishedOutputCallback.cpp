#include "app/FinishedOutputCallback.h"

FinishedOutputCallback::FinishedOutputCallback (juce::AudioIODeviceCallback& innerToUse)
    : inner (innerToUse)
{
}

void FinishedOutputCallback::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                               float* const* outputs, int numOutputs, int numSamples,
                                                               const juce::AudioIODeviceCallbackContext& context)
{
    const int sliceSamples = finished.getNumSamples();
    const int numFinished = sliceSamples > 0 ? juce::jmin (numOutputs, finished.getNumChannels()) : 0;
    const int numSliceInputs = juce::jmin (numInputs, (int) sliceInputs.size());

    for (int c = numFinished; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    if (numFinished == 0)
        return;

    for (int start = 0; start < numSamples; start += sliceSamples)
    {
        const int n = juce::jmin (sliceSamples, numSamples - start);

        for (int c = 0; c < numSliceInputs; ++c)
            sliceInputs[(size_t) c] = inputs[c] != nullptr ? inputs[c] + start : nullptr;

        inner.audioDeviceIOCallbackWithContext (sliceInputs.data(), numSliceInputs, finished.getArrayOfWritePointers(),
                                                numFinished, n, context);

        // the device's outputs, written once per slice with finished output
        for (int c = 0; c < numFinished; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::copy (outputs[c] + start, finished.getReadPointer (c), n);
    }
}

void FinishedOutputCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const int numInputs = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    const int numOutputs = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 0;
    const int bufferSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    finished.setSize (numOutputs, juce::jmax (0, bufferSize), false, true, true);
    sliceInputs.assign ((size_t) numInputs, nullptr);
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
