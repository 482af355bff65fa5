#pragma once
// Process-wide slots through which optional modules publish their interfaces.
//
// A getter returns what the module's registration stored, or null while the
// module is absent or stopped; the module clears its slot (set null) when it
// shuts down. Callers must handle null.
//
// Thread safety: slots are set on the main thread during module start-up and
// shutdown; reading from other threads is fine while the module runs.

class IAnimation;
class IAudio;
class IAudioExtension;
class IEnlighten;
class IIMGUI;
class IParticleSystem;
class IPhysics;
class IPhysics2D;
class IRaycast;
class ITextRendering;
class IVRDevice;
class IVRDeviceInitialization;
class IVideo;
class IWind;
class IAnalytics;
class ICaptureScreenshot;
class IXRPreInit;
class ISceneCullingExtension;
class ICullingResultsExtension;

#define KOLVI_MODULE_INTERFACE_SLOT(Type, Name)                                                                        \
    Type* Get##Name();                                                                                                 \
    void Set##Name(Type* value);

KOLVI_MODULE_INTERFACE_SLOT(IAnimation, IAnimation)
KOLVI_MODULE_INTERFACE_SLOT(IAudio, IAudio)
KOLVI_MODULE_INTERFACE_SLOT(IEnlighten, IEnlighten)
KOLVI_MODULE_INTERFACE_SLOT(IIMGUI, IIMGUI)
KOLVI_MODULE_INTERFACE_SLOT(IParticleSystem, IParticleSystem)
KOLVI_MODULE_INTERFACE_SLOT(IPhysics, IPhysics)
KOLVI_MODULE_INTERFACE_SLOT(IPhysics2D, IPhysics2D)
KOLVI_MODULE_INTERFACE_SLOT(IRaycast, IRaycast)
KOLVI_MODULE_INTERFACE_SLOT(ITextRendering, ITextRendering)
KOLVI_MODULE_INTERFACE_SLOT(IVRDevice, IVRDevice)
KOLVI_MODULE_INTERFACE_SLOT(IVRDeviceInitialization, VRDeviceInitialization)
KOLVI_MODULE_INTERFACE_SLOT(IVideo, IVideo)
KOLVI_MODULE_INTERFACE_SLOT(IWind, IWind)
KOLVI_MODULE_INTERFACE_SLOT(IAnalytics, AnalyticsInterface)
KOLVI_MODULE_INTERFACE_SLOT(ICaptureScreenshot, CaptureScreenshotImplementation)
KOLVI_MODULE_INTERFACE_SLOT(IXRPreInit, XRPreInitInterface)

#undef KOLVI_MODULE_INTERFACE_SLOT

// Interfaces no module of this system publishes: always null.
inline IAudioExtension* GetIAudioExtension()
{
    return nullptr;
}
inline ISceneCullingExtension* GetISceneCullingExtension()
{
    return nullptr;
}
inline ICullingResultsExtension* GetICullingResultsExtension()
{
    return nullptr;
}
