/*
 * Runs the inner callback on a private buffer and copies its output to the device slice by slice.
 * audioDeviceAboutToStart sizes that buffer and the input pointer list, which the audio callback
 * then uses without resizing; stop and error notices pass straight through.
 */
#include "app/FinishedOutputCallback.h"

#include "app/SlicedCallback.h"

FinishedOutputCallback::FinishedOutputCallback (juce::AudioIODeviceCallback& innerToUse)
    : inner (innerToUse)
{
}

void FinishedOutputCallback::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                               float* const* outputs, int numOutputs, int numSamples,
                                                               const juce::AudioIODeviceCallbackContext& context)
{
    // With no samples prepared, no channel counts as finished and the loop below silences every
    // output. With 2 channels prepared and 4 outputs asked for, 0 and 1 are run, 2 and 3 cleared.
    const int numFinished = finished.getNumSamples() > 0 ? juce::jmin (numOutputs, finished.getNumChannels()) : 0;

    for (int c = numFinished; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    // the device's outputs, written once per slice with finished output
    runCallbackInSlices (inner, inputs, numInputs, sliceInputs, finished, numFinished, numSamples, context,
                         [outputs] (int channel, int start, const float* sliceOutput, int n)
                         {
                             // A null output channel is skipped, though the inner callback still
                             // ran on its private one.
                             if (outputs[channel] != nullptr)
                                 juce::FloatVectorOperations::copy (outputs[channel] + start, sliceOutput, n);
                         });
}

void FinishedOutputCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const int numInputs = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    const int numOutputs = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 0;
    const int bufferSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    // Old samples are dropped, and memory already large enough is kept; a null device leaves the
    // buffer empty.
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
