#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Runs a device's audio through another callback (the processor's player) on output
    channels of its own, and writes the device's outputs once, when the whole block is
    done. JUCE's player copies the input into the output channels it is given and the
    processor works on them in place; a device whose server may read its buffers before the
    callback returns (a JACK server collecting a late period) would find the raw input there,
    or the part of a block not yet processed. The device's outputs here hold only what the
    last finished block gave.

    The channels are made in audioDeviceAboutToStart for the device's channel count and
    buffer size (message thread, allocates). A block that does not fit them (a device that
    grew its buffer without restarting) is run in the device's own channels rather than
    allocated for on the audio thread. The callback itself is lock- and allocation-free.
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FinishedOutputCallback)
};
