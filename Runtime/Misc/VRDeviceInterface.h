#pragma once
// IVRDevice: the VR device interface as the engine's core reaches it (GetIVRDevice,
// ModuleInterfaces.h). A loaded VR back end registers one with SetIVRDevice; this system
// builds no VR back end, so GetIVRDevice answers null and every caller takes its non-VR path.
// Main thread.

#include "Runtime/Math/Vector3.h"

#include <string>
#include <vector>

class IVRDevice
{
  public:
    virtual ~IVRDevice() = default;
    virtual bool GetActive() const = 0;
    // The device draws a splash screen of its own: the engine's is not drawn.
    virtual bool GetShowsOwnSplashScreen() const = 0;

    // What the device reports of itself (the analytics device information reads these); a
    // back end overrides what it knows, the rest answers as a device that says nothing.
    virtual std::string GetDeviceName() const { return std::string(); }
    virtual std::string GetDeviceModel() const { return std::string(); }
    virtual float GetRefreshRate() const { return 0.0f; }
    virtual float GetFieldOfView() const { return 0.0f; }
    virtual float GetAspectRatio() const { return -1.0f; }
    virtual float GetUserDeviceIPD() const { return 0.0f; }
    virtual int GetStereoRenderingMode() const { return -1; }
    virtual int GetMirrorMode() const { return -1; }
    virtual float GetRenderScale() const { return 0.0f; }
    virtual Vector3f GetPlayAreaDimensions() const { return Vector3f(0, 0, 0); }
    virtual Vector3f GetTrackedAreaDimensions() const { return Vector3f(0, 0, 0); }
    // Fill the list with the area's outline; false (the list untouched) when there is none.
    virtual bool GetPlayAreaGeometry(std::vector<Vector3f>&) const { return false; }
    virtual bool GetTrackedAreaGeometry(std::vector<Vector3f>&) const { return false; }
};
