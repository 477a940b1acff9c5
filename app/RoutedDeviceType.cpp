/*
 * Wraps another device type and changes just what concerns the devices themselves: createDevice
 * puts a RoutedDevice around each new device, and getIndexOfDevice takes that wrapper off again
 * before it asks the inner type. Other queries pass straight through, and list changes come back
 * by way of a listener.
 */
#include "app/RoutedDeviceType.h"

RoutedDeviceType::RoutedDeviceType (std::unique_ptr<juce::AudioIODeviceType> type, const RoutedDevice::Route& routeToUse)
    : juce::AudioIODeviceType (type->getTypeName()),
      inner (std::move (type)),
      route (routeToUse)
{
    // Callers register with this object, not with inner, so its change notices have to be caught
    // here and sent on.
    inner->addListener (this);
}

RoutedDeviceType::~RoutedDeviceType()
{
    inner->removeListener (this);
}

void RoutedDeviceType::scanForDevices()                                        { inner->scanForDevices(); }
juce::StringArray RoutedDeviceType::getDeviceNames (bool wantInputNames) const  { return inner->getDeviceNames (wantInputNames); }
int RoutedDeviceType::getDefaultDeviceIndex (bool forInput) const              { return inner->getDefaultDeviceIndex (forInput); }
bool RoutedDeviceType::hasSeparateInputsAndOutputs() const                     { return inner->hasSeparateInputsAndOutputs(); }

int RoutedDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // the other type knows only its own devices
    if (auto* routed = dynamic_cast<RoutedDevice*> (device))
        return inner->getIndexOfDevice (&routed->getInner(), asInput);

    return inner->getIndexOfDevice (device, asInput);
}

juce::AudioIODevice* RoutedDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> device (inner->createDevice (outputDeviceName, inputDeviceName));

    // A device that could not be made stays nullptr instead of being wrapped, as RoutedDevice
    // reads its name at once.
    return device != nullptr ? new RoutedDevice (std::move (device), route) : nullptr;
}

void RoutedDeviceType::audioDeviceListChanged()
{
    callDeviceChangeListeners();
}
