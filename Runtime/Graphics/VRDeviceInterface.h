#pragma once
// IVRDevice: the VR device interface as the engine reaches it, through the XR service
// (XRService::Device, Runtime/Core/Services/XRService.h). Cameras, render loops, analytics
// and screen capture talk to a head-mounted display only through it. A back end registers
// one with the XR layer (SetRegisteredVRDevice, Modules/XR/RegisteredVRDevice.h); an XR
// display subsystem takes part of it over through the device shim (Modules/XR), which
// registers itself in its place. Without either, the service answers no device and every
// caller takes its non-VR path.
//
// Every operation is a row of KOLVI_VR_DEVICE_OPERATIONS, in the interface's slot order; the
// interface's declarations, the shim's operation indices, its table-calling operations and
// its forwarders are all generated from it, so the shim mirrors the interface one to one.
//
// A row: OP(return type, name, (parameters), (argument names), const or nothing,
//           default, fallback)
// - default: what the interface's own body answers, for a device that does not override
//   the operation (a back end that says nothing about it);
// - fallback: what the shim answers for an operation nobody overrode while no device was
//   registered before it.
// A void operation's default and fallback are empty.
//
// Threading: main thread, except where the render loop asks eye-texture questions from the
// render thread; implementations answer those from state the main thread only swaps.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/StereoRenderingPath.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

#include <string>
#include <vector>

class Camera;
class Image;

// How the eye images are mirrored to the screen.
enum VRMirrorViewMode : int
{
    kVRMirrorViewNone = 0,
    kVRMirrorViewLeftEye = 1,
    kVRMirrorViewRightEye = 2,
    kVRMirrorViewSideBySide = 3,         // both eyes, each through its own viewport
    kVRMirrorViewSideBySideFullEyes = 4, // both eyes, each through the full eye's default viewport
    kVRMirrorViewDistortion = 5,         // both eyes through the device's lens-distortion meshes
};
inline constexpr int kVRMirrorViewModeLast = kVRMirrorViewDistortion;

// clang-format off
#define KOLVI_VR_DEVICE_OPERATIONS(OP) \
    /* ---- Identity and state ---- */ \
    OP(bool, GetActive, (), (), const, false, false) \
    /* The device draws a splash screen of its own: the engine's is not drawn. */ \
    OP(bool, GetShowsOwnSplashScreen, (), (), const, false, false) \
    OP(bool, GetEnabled, (), (), const, false, false) \
    OP(bool, IsDisplaySubsystem, (), (), const, false, false) \
    OP(bool, IsCapabilitySupported, (int capability), (capability), const, false, false) \
    OP(void*, GetNativeHandle, (), (), const, nullptr, nullptr) \
    /* The handle plug-ins are given in place of GetNativeHandle's; null: that one. */ \
    OP(void*, GetNativeHandleOverride, (), (), const, nullptr, nullptr) \
    /* The device paces frames itself (the player does not wait for the display's rate). */ \
    OP(bool, OverridesFramePacing, (), (), const, false, false) \
    /* The device presents; the player's own present of the main screen is skipped. */ \
    OP(bool, SuppressMainScreenPresent, (), (), const, false, false) \
    /* The device waits for the render thread's pending present itself: the threaded device \
       client then does not. */ \
    OP(bool, WaitsForPresent, (), (), const, false, false) \
    /* The code the pause logic is told: 1 allows the change. */ \
    OP(int, AllowPauseStateChange, (int currentState, int newState), (currentState, newState), const, 1, 1) \
    /* ---- What the device reports of itself (analytics reads these) ---- */ \
    OP(std::string, GetDeviceName, (), (), const, std::string(), std::string()) \
    OP(std::string, GetDeviceModel, (), (), const, std::string(), std::string()) \
    OP(float, GetRefreshRate, (), (), const, 0.0f, 0.0f) \
    OP(float, GetFieldOfView, (), (), const, 0.0f, 0.0f) \
    /* Whether the device's field of view replaces its stereo cameras' own (scripts may then \
       not set one). */ \
    OP(bool, GetUsesDeviceFieldOfView, (), (), const, false, false) \
    OP(float, GetAspectRatio, (), (), const, -1.0f, 0.0f) \
    OP(float, GetUserDeviceIPD, (), (), const, 0.0f, 0.0f) \
    OP(int, GetStereoRenderingMode, (), (), const, -1, -1) \
    OP(int, GetMirrorMode, (), (), const, -1, 0) \
    OP(void, SetMirrorMode, (int mode), (mode), , , ) \
    /* How the eyes are mirrored to the screen (a VRMirrorViewMode); setting it is refused \
       (false) while the device is not active, for an unknown mode, or when the device locks it. */ \
    OP(int, GetMirrorViewMode, (), (), const, kVRMirrorViewLeftEye, kVRMirrorViewNone) \
    OP(bool, SetMirrorViewMode, (int mode), (mode), , false, false) \
    OP(Vector3f, GetPlayAreaDimensions, (), (), const, Vector3f(0, 0, 0), Vector3f(0, 0, 0)) \
    OP(Vector3f, GetTrackedAreaDimensions, (), (), const, Vector3f(0, 0, 0), Vector3f(0, 0, 0)) \
    /* Fill the list with the area's outline; false (the list untouched) when there is none. */ \
    OP(bool, GetPlayAreaGeometry, (std::vector<Vector3f>& points), (points), const, false, false) \
    OP(bool, GetTrackedAreaGeometry, (std::vector<Vector3f>& points), (points), const, false, false) \
    OP(void, DisableAutoXRCameraTracking, (Camera* camera, bool disabled), (camera, disabled), , , ) \
    /* ---- Eye textures ---- */ \
    /* The engine renders the cameras into the device's eye textures. */ \
    OP(bool, RendersToEyeTextures, (), (), const, false, false) \
    OP(RenderTexture*, GetEyeTexture, (int eye), (eye), const, nullptr, nullptr) \
    OP(RenderTexture*, GetEyeTextureAt, (int index), (index), const, nullptr, nullptr) \
    OP(int, GetEyeTextureWidth, (), (), const, 0, 0) \
    OP(int, GetEyeTextureHeight, (), (), const, 0, 0) \
    OP(float, GetEyeTextureAspect, (), (), const, 0.0f, 0.0f) \
    /* A texture dimension: 2 plain, 5 array; -1 when the device has none. */ \
    OP(int, GetEyeTextureDimension, (), (), const, -1, -1) \
    OP(int, GetEyeTextureDimensionFor, (int value), (value), const, -1, -1) \
    /* Without eye textures the default descriptor: 256 x 256 RGBA8, 24-bit depth, flags 130. */ \
    OP(RenderTextureDesc, GetEyeTextureDesc, (), (), const, RenderTextureDesc(), RenderTextureDesc()) \
    OP(bool, EyeTextureHasDepth, (), (), const, false, false) \
    /* A camera's stereo pair for a description that leaves it to the device (XR usage 3) \
       takes one texture for both eyes unless this answers false. */ \
    OP(bool, UsesSingleTextureForBothEyes, (const RenderTextureDesc& desc), (desc), const, true, true) \
    /* The graphics device asks for the native texture of a render surface made to be \
       allocated with the device (its GL name or null written where the fourth argument \
       points); true: the device gave one, and the surface's own storage is not made. */ \
    OP(bool, CreateEyeTextureResources, (uint32_t nativeName, RenderSurfaceBase* surface, int reserved, void* nativeTexture), (nativeName, surface, reserved, nativeTexture), , false, false) \
    /* Such a surface goes; true: the device keeps its native texture (not deleted then). */ \
    OP(bool, DestroyEyeTextureResources, (int reserved, RenderSurfaceBase* surface), (reserved, surface), , false, false) \
    /* Copies the camera's stereo targets (the first serves both eyes when the second is \
       null) into the eye textures: colour when asked, depth when the eyes have it. */ \
    OP(void, CopyCameraTargetsToEyeTextures, (RenderTexture* first, RenderTexture* second, bool copyColor), (first, second, copyColor), , , ) \
    /* A stereo camera stack's cameras have rendered (their targets handed over). */ \
    OP(void, OnCameraRendered, (Camera* camera), (camera), , , ) \
    /* A quality level whose anti-aliasing or vertical sync differs was applied: eye textures \
       made with the old sample count are made again. */ \
    OP(void, OnQualitySettingsChanged, (), (), , , ) \
    /* Draws the eyes onto the current target (the screen) as the mode says. */ \
    OP(void, MirrorToGameView, (int mode), (mode), , , ) \
    /* ---- Stereo configuration ---- */ \
    OP(bool, CanUseSinglePass, (), (), const, false, false) \
    OP(bool, NeedsPerEyeCulling, (), (), const, false, false) \
    /* 0 one pass per eye, 1 both eyes side by side in one pass, 2 both in one instanced \
       pass into a texture array. */ \
    OP(int, GetStereoRenderingPath, (const Camera* camera), (camera), const, 0, 0) \
    /* A stereo camera draws its sky through each eye's matrices; false: once, with the mono \
       transform (a cube held inside the far plane) over whatever eye matrices are set. */ \
    OP(bool, GetStereoSkybox, (), (), const, true, true) \
    /* ---- Eye rendering ---- */ \
    OP(void, BeginEyeRendering, (Camera* camera, int eye), (camera, eye), , , ) \
    OP(void, EndEyeRendering, (), (), , , ) \
    OP(bool, IsRenderingEye, (), (), const, false, false) \
    OP(bool, IsEyeViewportFull, (), (), const, false, false) \
    /* The eye's normalized viewport inside its texture; true when the device gives one. */ \
    OP(bool, GetEyeViewportRect, (int eye, Rectf& rect), (eye, rect), const, false, false) \
    OP(Rectf, GetMainEyeViewportRect, (), (), const, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1)) \
    OP(Matrix4x4f, GetEyeViewMatrix, (Camera* camera, int eye), (camera, eye), const, Matrix4x4f::identity, Matrix4x4f::identity) \
    OP(Matrix4x4f, GetEyeProjectionMatrix, (Camera* camera, int eye), (camera, eye), const, Matrix4x4f::identity, Matrix4x4f::identity) \
    /* The frustum both eyes share for one culling pass. */ \
    OP(void, GetCullingParameters, (Camera* camera, Matrix4x4f& view, Matrix4x4f& projection, float& separation), (camera, view, projection, separation), const, , ) \
    /* Nodes: 0 left eye, 1 right eye, 2 centre eye. */ \
    OP(Vector3f, GetNodePosition, (int node), (node), const, Vector3f(0, 0, 0), Vector3f(0, 0, 0)) \
    OP(Quaternionf, GetNodeRotation, (int node), (node), const, Quaternionf::identity(), Quaternionf::identity()) \
    /* ---- Scales ---- */ \
    OP(float, GetRenderViewportScale, (), (), const, 1.0f, 0.0f) \
    OP(void, SetRenderViewportScale, (float scale), (scale), , , ) \
    OP(float, GetRenderScale, (), (), const, 0.0f, 0.0f) \
    OP(void, SetRenderScale, (float scale), (scale), , , ) \
    /* ---- Splash screen ---- */ \
    OP(bool, ShouldShowSplashScreen, (), (), const, false, false) \
    OP(void, CreateSplashScreen, (), (), , , ) \
    OP(void, UpdateSplashScreen, (), (), , , ) \
    /* ---- Statistics: true when the device keeps the value ---- */ \
    OP(bool, GetGpuLastFrameTime, (float& seconds), (seconds), const, false, false) \
    OP(bool, GetDroppedFrameCount, (int& count), (count), const, false, false) \
    OP(bool, GetFramePresentCount, (int& count), (count), const, false, false) \
    /* ---- Screen capture from the eye textures ---- */ \
    OP(bool, SupportsScreenCapture, (), (), const, false, false) \
    /* A capture of width x height in a stereo capture mode (1 left eye, 2 right eye, 3 both \
       side by side); false when the device has no eye textures to take it from. */ \
    OP(bool, BeginScreenCapture, (int width, int height, int mode), (width, height, mode), , false, false) \
    /* The begun capture's image, owned by the caller; null when none was begun or the \
       read failed. */ \
    OP(Image*, FinishScreenCapture, (), (), , nullptr, nullptr)
// clang-format on

class IVRDevice
{
  public:
    virtual ~IVRDevice() = default;

    // A void row's default is empty, so its body is a bare `return;`.
#define KOLVI_VR_DEVICE_OPERATION_DECL(ret, name, params, args, cv, byDefault, fallback)                               \
    virtual ret name params cv                                                                                         \
    {                                                                                                                  \
        return byDefault;                                                                                              \
    }
    KOLVI_VR_DEVICE_OPERATIONS(KOLVI_VR_DEVICE_OPERATION_DECL)
#undef KOLVI_VR_DEVICE_OPERATION_DECL
};

// Loading VR devices by name, listing the devices the build can load and switching VR on and
// off, where an XR display answers that in place of the VR module: its descriptor is the
// XR layer's VRDeviceInitialization (Modules/XR/RegisteredVRDevice.h) from the registry's
// acceptance of it to its removal; null otherwise.
class IVRDeviceInitialization
{
  public:
    virtual void LoadDevice(const std::vector<core::string>& names) = 0;
    // Clears the list, then names each device once.
    virtual void GetSupportedDevices(std::vector<core::string>& devices) const = 0;
    virtual void SetEnabled(bool enabled) = 0;

  protected:
    ~IVRDeviceInitialization() = default;
};
