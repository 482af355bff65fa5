#pragma once
// IVRDevice: the VR device interface as the engine's core reaches it (GetIVRDevice,
// ModuleInterfaces.h). A loaded VR back end registers one with SetIVRDevice; this system
// builds no VR back end, so GetIVRDevice answers null and every caller takes its non-VR path.
// Main thread.

class IVRDevice
{
  public:
    virtual ~IVRDevice() = default;
    virtual bool GetActive() const = 0;
    // The device draws a splash screen of its own: the engine's is not drawn.
    virtual bool GetShowsOwnSplashScreen() const = 0;
};
