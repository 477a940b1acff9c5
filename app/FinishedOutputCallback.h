#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

/** Runs a device's audio through another callback (the processor's player) on output
    channels of its own, and writes the device's outputs only with finished output. The
    player copies the input into the output channels it is given and the processor works
    on them in place; a device whose server may read its buffers before the callback
    returns (a JACK server collecting a late period) would find the raw input there, or
    the part of a block not yet processed. The device's outputs here hold only what
    finished blocks gave.

    The channels are made in audioDeviceAboutToStart for the device's channel counts and
    buffer size (allocates; the thread that starts the device). A longer block (a server
    that raised its buffer size without restarting the device) is run in slices of that
    size, each finished before it is written; outputs beyond those counted at the start
    stay silent. The callback itself is lock- and allocation-free.
*/
class FinishedOutputCallback : public juce::AudioIODeviceCallback
{
public:
    /** Passes everything on to `inner`, which must outlive this object. */
    explicit FinishedOutputCallback (juce::AudioIODeviceCallback& inner);

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

private:
    juce::AudioIODeviceCallback& inner;
    juce::AudioBuffer<float> finished;
    std::vector<const float*> sliceInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FinishedOutputCallback)
};
