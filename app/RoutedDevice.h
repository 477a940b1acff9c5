#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

/** An audio device that plays another device (which it owns) through the program's own
    route instead of through JUCE's device manager: the manager's callback takes its
    audioCallbackLock around every block. The manager still hears of every start, stop
    and error first hand, so it knows what plays.

    The manager's callback also drives what the "Audio Settings" dialog shows: its input
    level meter and its "Test" tone. While `Route::feedsManager` is set (the dialog is
    open) each block also runs that callback on a scratch buffer and adds what it gives
    (the tone) to the route's output, but only when the manager's lock is free: a try-lock,
    never a wait, and a block that finds it taken skips the meter and the tone once. The
    manager's own callback list stays empty: the route is the only thing that plays.
*/
class RoutedDevice : public juce::AudioIODevice,
                     private juce::AudioIODeviceCallback
{
public:
    /** Where a device's audio goes. */
    struct Route
    {
        /** Plays each block (lock- and allocation-free); outlives every device. */
        juce::AudioIODeviceCallback& callback;

        /** The device manager's audioCallbackLock. */
        const juce::CriticalSection& managerLock;

        /** True while the manager's callback is to be fed (message thread sets it). */
        const std::atomic<bool>& feedsManager;
    };

    /** Plays `device` (not null), which it owns, through `route`. */
    RoutedDevice (std::unique_ptr<juce::AudioIODevice> device, const Route& route);
    ~RoutedDevice() override;

    /** The device it plays. */
    juce::AudioIODevice& getInner() const noexcept      { return *inner; }

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;

    /** Starts the inner device with the route; `managerCallback` hears of start, stop and errors. */
    void start (juce::AudioIODeviceCallback* managerCallback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    bool hasControlPanel() const override;
    bool showControlPanel() override;
    bool setAudioPreprocessingEnabled (bool shouldBeEnabled) override;
    int getXRunCount() const noexcept override;

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

    /** The manager's callback on the scratch buffer, its output added to `outputs`. */
    void feedManager (juce::AudioIODeviceCallback& manager, const float* const* inputs, int numInputs,
                      float* const* outputs, int numOutputs, int numSamples,
                      const juce::AudioIODeviceCallbackContext& context) noexcept;

    std::unique_ptr<juce::AudioIODevice> inner;
    Route route;
    std::atomic<juce::AudioIODeviceCallback*> manager { nullptr };
    juce::AudioBuffer<float> scratch;               // the manager's output
    std::vector<const float*> sliceInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutedDevice)
};
