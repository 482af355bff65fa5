/*
 * Holds the two registered pointers as atomics, stored with release and loaded with acquire, so a
 * thread that sees a new pointer also sees the writes made before its registration.
 */
#include "Modules/XR/RegisteredVRDevice.h"

#include <atomic>

namespace
{
    std::atomic<IVRDevice*> g_RegisteredVRDevice{nullptr};
    std::atomic<IVRDeviceInitialization*> g_VRDeviceInitialization{nullptr};
} // namespace

IVRDevice* GetRegisteredVRDevice()
{
    return g_RegisteredVRDevice.load(std::memory_order_acquire);
}

// Replaces the pointer without deleting the previous device.
void SetRegisteredVRDevice(IVRDevice* device)
{
    g_RegisteredVRDevice.store(device, std::memory_order_release);
}

IVRDeviceInitialization* GetVRDeviceInitialization()
{
    return g_VRDeviceInitialization.load(std::memory_order_acquire);
}

void SetVRDeviceInitialization(IVRDeviceInitialization* initialization)
{
    g_VRDeviceInitialization.store(initialization, std::memory_order_release);
}
