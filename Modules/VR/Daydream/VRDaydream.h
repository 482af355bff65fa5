#pragma once
// The VR back end of the cardboard viewers. It talks to the viewer runtime, which this program
// does not contain, through a table of plain functions that the platform's integration class
// fills for the library name "gvr" (LoadCardboardPlugin). The VR module registers it as the
// device "cardboard"; its Initialize loads the table, opens the runtime and fills the device's
// context. Without the integration class (or when the runtime cannot be opened) it fails
// without a message, and no device is made. Its render-thread half, GoogleVRFrameHandler, owns
// the runtime's swap chain and eye viewports.
//
// Contract:
// - The state lives from a successful Initialize to the device's shutdown event; only one
//   exists at a time. Every callback does nothing (answers false) without it.
// - The main thread hands the render thread the frame parameters as a whole at Initialize and
//   at every frame start; the render thread reads only that copy.
// - A frame the swap chain does not give within kGoogleVRAcquireTimeoutMs is skipped with one
//   warning; the distortion search stops after kGoogleVRDistortionIterations steps.
// Threading: main thread, except OnRenderEvent (the render thread, in command order).

#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include <cstddef>
#include <cstdint>

struct VRDeviceContext;

inline constexpr int kGoogleVRTableEntries = 123;
inline constexpr int kGoogleVRAcquireTimeoutMs = 100;
inline constexpr int kGoogleVRDistortionIterations = 64;

// The runtime's table as the integration class fills it: 123 pointer-sized entries. The back
// end calls those of GoogleVREntry, each at its byte offset, with the signature given there.
struct GoogleVRTable
{
    void* entries[kGoogleVRTableEntries];
};

// Byte offsets of the entries the back end calls.
enum class GoogleVREntry : size_t
{
    kCreate = 0x00,                        // void* (): the runtime handle, null on failure
    kDestroy = 0x58,                       // void (void** handle)
    kInitializeGraphics = 0x60,            // void (void* handle)
    kGetRecommendedViewports = 0x70,       // void (void* handle, void* list)
    kGetMaximumRenderSize = 0x80,          // void (void* handle, int32_t* width, int32_t* height)
    kIsFeatureSupported = 0xa0,            // bool (void* handle, int32_t feature)
    kCreateViewport = 0xa8,                // void* (void* handle)
    kDestroyViewport = 0xb0,               // void (void** viewport)
    kSetViewportTargetEye = 0xb8,          // void (void* viewport, int32_t eye)
    kSetViewportSourceUv = 0xc0,           // void (void* viewport, const float rect[4])
    kGetViewportSourceFov = 0xc8,          // void (const void* viewport, float fov[4]): left, right, bottom, top
    kSetViewportSourceBuffer = 0x100,      // void (void* viewport, int32_t buffer)
    kSetViewportSourceLayer = 0x128,       // void (void* viewport, int32_t layer)
    kCreateViewportList = 0x148,           // void* (void* handle)
    kDestroyViewportList = 0x150,          // void (void** list)
    kGetViewportListItem = 0x160,          // void (const void* list, int32_t index, void* viewport)
    kSetViewportListItem = 0x168,          // void (int32_t index, const void* viewport, void* list)
    kCreateBufferSpec = 0x170,             // void* (void* handle)
    kDestroyBufferSpec = 0x178,            // void (void** spec)
    kSetBufferSpecSize = 0x188,            // void (void* spec, int32_t width, int32_t height)
    kSetBufferSpecSamples = 0x198,         // void (void* spec, int32_t samples)
    kSetBufferSpecColorFormat = 0x1a0,     // void (void* spec, int32_t format)
    kSetBufferSpecDepthFormat = 0x1a8,     // void (void* spec, int32_t format)
    kSetBufferSpecMultiviewLayers = 0x1b0, // void (void* spec, int32_t layers)
    kCreateSwapChain = 0x1b8,              // void* (void* handle, void* const* specs, int32_t count)
    kDestroySwapChain = 0x1c0,             // void (void** chain)
    kAcquireFrame = 0x1e0,                 // void* (void* chain): null while none is free
    kBindFrame = 0x1f0,                    // void (void* frame, int32_t buffer)
    kGetFrameBufferId = 0x200,             // int32_t (const void* frame, int32_t buffer)
    kSubmitFrame = 0x210,                  // void (void** frame, const void* list, const float head[16])
    kGetTimeNanos = 0x220,                 // int64_t ()
    kGetHeadRotation = 0x228,              // void (void* handle, int64_t time, float matrix[16])
    kApplyNeckModel = 0x238,               // void (void* handle, const float in[16], float factor, float out[16])
    kPauseTracking = 0x240,                // void (void* handle)
    kRefreshViewerProfile = 0x248,         // void (void* handle)
    kRecenterTracking = 0x250,             // void (void* handle)
    kResumeTracking = 0x268,               // void (void* handle)
    kGetViewerVendor = 0x270,              // const char* (void* handle)
    kGetViewerModel = 0x278,               // const char* (void* handle)
    kGetEyeFromHead = 0x288,               // void (void* handle, int32_t eye, float matrix[16])
    kDistortPoint = 0x298,                 // void (void* handle, int32_t eye, const float in[2], float out[2])
};

class VRDevice;
class VRSplashScreen;

// The context's Initialize of the "cardboard" device (the Daydream flag off): false, with the
// state gone, without the integration class or when the runtime cannot be opened.
bool VRDaydreamInitialize(VRDeviceContext* context);
// The device's splash: the grey ground, the image 2 m ahead, a 1.5 s fade, Escape quits.
VRSplashScreen* MakeCardboardSplashScreen(VRDevice& device);
// Whether the back end's state exists (from its Initialize to its shutdown event).
bool HasVRDaydreamState();
// The registry whose device registry the back end asks (null: the process's).
void SetVRDaydreamRegistry(PluginInterfaceRegistry* registry);
