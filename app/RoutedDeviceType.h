#pragma once

#include "app/RoutedDevice.h"

/** A device type that hands out another type's devices (it owns the type) as
    RoutedDevices, so that every device plays through the program's own route. Names,
    lists, scans and change notices are the other type's. Message thread only, as for
    every device type.
*/
class RoutedDeviceType : public juce::AudioIODeviceType,
                         private juce::AudioIODeviceType::Listener
{
public:
    /** Wraps `type` (not null); `route` must outlive every device made. */
    RoutedDeviceType (std::unique_ptr<juce::AudioIODeviceType> type, const RoutedDevice::Route& route);
    ~RoutedDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    void audioDeviceListChanged() override;

    std::unique_ptr<juce::AudioIODeviceType> inner;
    RoutedDevice::Route route;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutedDeviceType)
};
