#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

/** Runs a device callback over a block in slices no longer than `slice` holds, the callback
    writing each slice into `slice`'s first numSliceChannels channels; then
    takeSlice (channel, startSample, slicePointer, numSliceSamples) moves what it gave into
    the device's own outputs. So a block longer than the one prepared still runs in
    buffers of the prepared size. `sliceInputs` holds the input pointers of one slice (its
    size caps the inputs passed on). Audio thread; takes no lock and allocates nothing. */
template <typename TakeSlice>
void runCallbackInSlices (juce::AudioIODeviceCallback& callback, const float* const* inputs, int numInputs,
                          std::vector<const float*>& sliceInputs, juce::AudioBuffer<float>& slice, int numSliceChannels,
                          int numSamples, const juce::AudioIODeviceCallbackContext& context, TakeSlice&& takeSlice) noexcept
{
    const int sliceSamples = slice.getNumSamples();
    const int numSliceInputs = juce::jmin (numInputs, (int) sliceInputs.size());

    if (sliceSamples == 0 || numSliceChannels == 0)
        return;

    for (int start = 0; start < numSamples; start += sliceSamples)
    {
        const int n = juce::jmin (sliceSamples, numSamples - start);

        for (int c = 0; c < numSliceInputs; ++c)
            sliceInputs[(size_t) c] = inputs[c] != nullptr ? inputs[c] + start : nullptr;

        callback.audioDeviceIOCallbackWithContext (sliceInputs.data(), numSliceInputs, slice.getArrayOfWritePointers(),
                                                   numSliceChannels, n, context);

        for (int c = 0; c < numSliceChannels; ++c)
            takeSlice (c, start, slice.getReadPointer (c), n);
    }
}
