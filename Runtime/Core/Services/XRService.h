#pragma once
// The engine's one way into XR: the player loop's frame points, the pause and present
// decisions, and the VR device that cameras, render loops, analytics and screen capture
// talk to (Runtime/Graphics/VRDeviceInterface.h). The XR module installs it when it starts, the
// VR module its own in its place. The null implementation is a player with no device
// loaded: it allows every pause change, presents nothing itself, starts no scene and has
// no device nor stereo targets. Main thread (the render thread for ActiveForRendering,
// GetStereoTarget and Device, which the device answers without locks).

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

class IVRDevice;
class RenderSurfaceBase;

class XRService
{
  public:
    KOLVI_SERVICE_ACCESS(XRService)
    virtual ~XRService() = default;

    // The player loop's frame points.
    virtual void FrameStarted() = 0;
    virtual void FrameComplete() = 0;
    virtual void PostPresent() = 0;

    // Asked first by a pause change; false refuses it. Then told of the change.
    virtual bool AllowPauseChange(int currentState, int newState) = 0;
    virtual void PauseChanged(bool paused) = 0;
    // True when the device presented the frame itself.
    virtual bool PresentFrame() = 0;
    // True when the device starts the first scene itself.
    virtual bool StartsFirstScene() = 0;
    // True when the device waits for the render thread's pending present itself, so the
    // threaded device client must not wait for it too.
    virtual bool DeviceWaitsForPresent() = 0;

    // A device is loaded / its display is showing / the display's refresh rate.
    virtual bool DevicePresent() = 0;
    virtual bool DisplayShowing() = 0;
    virtual float RefreshRate() = 0;

    // The device renders (the Metal device picks its queue by it).
    virtual bool ActiveForRendering() = 0;
    // The eye's render target; null when the device gives none.
    virtual RenderSurfaceBase* GetStereoTarget(int eye) = 0;
    // Eye textures a display plug-in owns: a device creating a surface made to be allocated
    // with the VR device asks for the native texture first (true: `nativeTexture` holds it,
    // and the surface wraps it instead of making storage), and asks again when the surface
    // goes (true: the VR device keeps the texture, which is not deleted). Render thread too.
    virtual bool CreateEyeTextureResources(uint32_t nativeName, RenderSurfaceBase* surface, void** nativeTexture) = 0;
    virtual bool DestroyEyeTextureResources(RenderSurfaceBase* surface) = 0;
    // The VR device the XR layer registered (the display's shim where a display took
    // operations over); null while none is: callers then take their non-VR path.
    virtual IVRDevice* Device() = 0;
};

// The answers without the subsystem; tests derive from it to record the calls they check.
class NullXRService : public XRService
{
  public:
    void FrameStarted() override {}
    void FrameComplete() override {}
    void PostPresent() override {}
    bool AllowPauseChange(int, int) override { return true; }
    void PauseChanged(bool) override {}
    bool PresentFrame() override { return false; }
    bool StartsFirstScene() override { return false; }
    bool DeviceWaitsForPresent() override { return false; }
    bool DevicePresent() override { return false; }
    bool DisplayShowing() override { return false; }
    float RefreshRate() override { return 0.0f; }
    bool ActiveForRendering() override { return false; }
    RenderSurfaceBase* GetStereoTarget(int) override { return nullptr; }
    bool CreateEyeTextureResources(uint32_t, RenderSurfaceBase*, void**) override { return false; }
    bool DestroyEyeTextureResources(RenderSurfaceBase*) override { return false; }
    IVRDevice* Device() override { return nullptr; }
};
