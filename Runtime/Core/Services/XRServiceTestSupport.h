#pragma once
// For tests: a VR device the engine sees through the XR service for a scope, as the XR layer
// gives it once a device is registered; Set changes it (null: no device). The service's other
// answers are the null implementation's; the one in place before comes back when the scope
// ends.

#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRService.h"

class ScopedXRDevice
{
  public:
    explicit ScopedXRDevice(IVRDevice* device = nullptr) : m_Service(device), m_Installed(&m_Service) {}
    ScopedXRDevice(const ScopedXRDevice&) = delete;
    ScopedXRDevice& operator=(const ScopedXRDevice&) = delete;

    void Set(IVRDevice* device) { m_Service.device = device; }

  private:
    struct DeviceService final : NullXRService
    {
        explicit DeviceService(IVRDevice* given) : device(given) {}
        IVRDevice* Device() override { return device; }
        IVRDevice* device;
    };
    DeviceService m_Service;
    ScopedService<XRService> m_Installed;
};
