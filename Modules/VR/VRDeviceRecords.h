#pragma once
// The two plain records a VR back end shares with the engine. A back end describes itself
// with a VRDeviceDefinition (written into a zeroed buffer, registered by value through the
// device registry); once the engine made a VRDevice for it, the back end fills that
// device's VRDeviceContext in its Initialize. Both are fixed layouts a back end compiled
// apart relies on, so every field sits at its fixed offset (checked below) and nothing is
// ever serialised. Every callback may be null: "not supported", and the engine takes its
// default where it uses it.

#include <cstddef>
#include <cstdint>

class VRDevice;
struct VRDeviceContext;
struct Matrix4x4f;

inline constexpr int kVRDeviceNameSize = 64;
inline constexpr int kVRDeviceLibraryNameSlots = 5;

// The device registry's identifier in the plug-in interface registry.
inline constexpr uint64_t kVRDeviceRegistryGUIDHigh = 0x3C1FEEFF22F14E65ULL;
inline constexpr uint64_t kVRDeviceRegistryGUIDLow = 0x80CCBA4F19682DF3ULL;

// How many eye-texture sets the engine makes for a back end (the context's eyeTextureMode):
// a count, with names for the values back ends give.
enum VREyeTextureSets : int32_t
{
    kVREyeTexturesNone = 0, // the device renders itself; the engine makes no eye textures
    kVREyeTexturesOneSet = 1,
    kVREyeTexturesThreeSets = 3,
};

// How the main thread keeps pace with the GPU (the context's gpuSyncMode).
enum VRGpuSyncMode : int32_t
{
    kVRGpuSyncNone = 0,
    kVRGpuSyncWaitAfterPresent = 1, // the main thread waits for the GPU after each present
    kVRGpuSyncFrameFence = 2,       // a CPU fence at frame end, waited on at the next frame start
};

struct VRDeviceDefinition
{
    char deviceName[kVRDeviceNameSize];
    char productName[kVRDeviceNameSize];
    char libraryNames[kVRDeviceLibraryNameSlots][kVRDeviceNameSize];
    uint32_t libraryNameCount;
    // XR subsystem kinds to create for the device: one subsystem per kind whose descriptor
    // id contains deviceName.
    uint32_t subsystemMask;
    uint8_t reserved456[784 - 456];
    uint8_t flag784;
    uint8_t flag785;
    uint8_t rendersPerEyeToBackBuffer;
    uint8_t flag787;
    uint8_t flag788;
    uint8_t flag789;
    uint8_t flag790;
    uint8_t splashNoFollow;
    uint8_t noScreenCapture;
    uint8_t reserved793[7];
    bool (*Initialize)(VRDeviceContext* context);
    int (*Shutdown)();
    bool (*GetUserPresent)(VRDevice* device);
    int (*CheckGraphicsAdapter)(void* argument);
    const uint8_t* (*GetAudioOutputId)();
    const uint8_t* (*GetAudioInputId)();
    void (*Callback848)(void* a, void* b);
    void (*Callback856)(void* a, void* b);
};
static_assert(sizeof(VRDeviceDefinition) == 864, "a back end registers 864 bytes");
static_assert(offsetof(VRDeviceDefinition, libraryNameCount) == 448);
static_assert(offsetof(VRDeviceDefinition, subsystemMask) == 452);
static_assert(offsetof(VRDeviceDefinition, flag785) == 785);
static_assert(offsetof(VRDeviceDefinition, noScreenCapture) == 792);
static_assert(offsetof(VRDeviceDefinition, Initialize) == 800);
static_assert(offsetof(VRDeviceDefinition, Callback856) == 856);

// A normalized rectangle inside an eye texture.
struct VRDeviceViewport
{
    float x, y, width, height;
};

struct VRDeviceValue
{
    uint32_t valid;
    int32_t value;
};

// The graphics device's before/after plug-in render hooks a back end calls around its own
// graphics work on the render thread.
struct VRRenderHooks
{
    void (*before)();
    void (*after)();
};

struct VRDeviceContext
{
    char model[kVRDeviceNameSize];
    float fieldOfView;
    float aspectRatio;
    VRDeviceViewport leftEyeViewport;
    VRDeviceViewport rightEyeViewport;
    float refreshRate;
    // Written by the engine: 0 when rendering starts, one more at each frame end.
    uint32_t frameIndex;
    uint32_t supportedLayouts;
    uint32_t eyeTextureWidth;
    uint32_t eyeTextureHeight;
    // Eye-texture sets to create (VREyeTextureSets); 0: the device renders itself.
    int32_t eyeTextureMode;
    int32_t eyeTextureFormat;
    int32_t eyeTextureDepthFormat;
    uint32_t renderFlags;
    uint32_t hmdDeviceId;
    uint32_t distortionColumns;
    uint32_t distortionRows;
    int32_t mirrorViewMode;
    uint8_t mirrorViewModeLocked;
    uint8_t reserved157[3];
    uint32_t mirrorFitMode;
    uint8_t presentsFrames;
    uint8_t skipsPlayerPresent;
    uint8_t reserved166[2];
    VRGpuSyncMode gpuSyncMode;
    int32_t metalFlushMode;
    uint8_t monoSkybox;
    uint8_t invertEyeOffset;
    uint8_t tracksCameras;
    uint8_t usesDeviceFieldOfView;
    uint8_t useDeviceAspect;
    uint8_t usesDeviceEyeSeparation;
    uint8_t hasEyeViewports;
    uint8_t noBackgroundRendering;
    uint8_t blocksPauseWhileActive;
    uint8_t cannotUnload;
    uint8_t alwaysSubmitInput;
    uint8_t reserved187;
    VRDeviceValue deviceValues[3];
    float renderScaleOffset;
    void* nativeDevicePtr;
    void* nativeDevicePtr2;
    int32_t layerCount;
    int32_t layerBufferCount;
    void (*OnEvent)(int code, intptr_t argument);
    void (*OnRenderEvent)(int code, intptr_t argument, const VRRenderHooks* hooks);
    void (*UpdateTrackingNodes)(void* nodes, int count);
    void (*UpdateDeviceInfo)(VRDeviceContext* context);
    void (*SubmitEyeTexture)(void* texture, int eye, int samples, const uint32_t* descriptor);
    bool (*PrepareEyeTexture)(int width, int height, int antiAliasing);
    void (*OnCameraClipPlanes)(bool reversedDepth, void* camera, float nearClip, float farClip);
    bool (*GetProjection)(int eye, Matrix4x4f* matrix, float nearClip, float farClip);
    bool (*GetViewMatrix)(Matrix4x4f* view, Matrix4x4f* projection);
    bool (*ShouldPause)();
    bool (*ShouldQuit)();
    void (*WaitWhilePaused)();
    void (*GetOcclusionMesh)(int eye, void* vertices, int* vertexCount, int* indexCount,
                             const VRDeviceViewport* viewport);
    // The eye's distortion grid: columns x rows positions and texture coordinates (pairs of
    // floats) and 6 x (columns - 1) x (rows - 1) triangle indices.
    void (*GetDistortionMesh)(int eye, uint32_t columns, uint32_t rows, float* positions, float* uvs,
                              uint32_t* indices);
    // True when the meshes are to be built anew (the material's instance ID is passed).
    bool (*SetupDistortionMaterial)(int32_t material);
    void (*SetOcclusionMaskScale)(float scale);
    void (*BeginEye)(int eye);
    void (*OnTrackTransform)(uint32_t transformInstanceID, void* localPosition, void* localRotation);
    void (*OnTrackingReset)();
    int (*ShowSplashTexture)(void* texture, const float* position, const float* scale);
    void (*OnSplashScreenFinished)();
    // Describes the device in place of the default feature lists (a KolviXRInputDeviceDefinition).
    void (*RegisterInputFeatures)(uint32_t deviceId, void* definition);
    void (*UpdateControllerStates)(void* controllers, int count);
    bool (*HasDeviceChanged)(bool userPresent);
    void (*Callback432)(void* a, void* b);
    int (*Callback440)(void* a, void* b);
    int (*Callback448)(void* a, void* b);
    int (*GetUserPresence)();
    bool (*TryGetBoundaryDimensions)(float* dimensions, int area);
    bool (*GetBoundaryConfigured)();
    void (*SetBoundaryVisible)(bool visible);
    bool (*TryGetBoundaryGeometry)(int area, void* points);
    bool (*GetBoundaryVisible)();
    void (*SetReferencePose)(const Matrix4x4f* pose);
    bool (*SendHapticImpulse)(uint32_t device, uint32_t channel, float amplitude, float duration);
    void (*SendHapticBuffer)(uint32_t device, uint32_t channel, const uint8_t* bytes, uint32_t length);
    void (*StopHaptics)(uint32_t device);
    void* reserved536;
    bool (*GetHapticCapabilities)(uint32_t device, void* capabilities);
    void (*GetHapticState)(uint32_t device, uint32_t channel, void* state);
    bool (*GetEyeViewportOverride)(int eye, float* rect, float* projection);
    int (*Callback568)(void* a, void* b);
    bool (*RegisterLayers)(int layerCount);
    void (*SubmitLayers)(const void* layers, int count);
};
static_assert(sizeof(VRDeviceContext) == 592, "the back end fills 592 bytes");
static_assert(offsetof(VRDeviceContext, refreshRate) == 104);
static_assert(offsetof(VRDeviceContext, supportedLayouts) == 112);
static_assert(offsetof(VRDeviceContext, renderFlags) == 136);
static_assert(offsetof(VRDeviceContext, mirrorFitMode) == 160);
static_assert(offsetof(VRDeviceContext, gpuSyncMode) == 168);
static_assert(offsetof(VRDeviceContext, alwaysSubmitInput) == 186);
static_assert(offsetof(VRDeviceContext, deviceValues) == 188);
static_assert(offsetof(VRDeviceContext, renderScaleOffset) == 212);
static_assert(offsetof(VRDeviceContext, layerCount) == 232);
static_assert(offsetof(VRDeviceContext, OnEvent) == 240);
static_assert(offsetof(VRDeviceContext, ShouldPause) == 312);
static_assert(offsetof(VRDeviceContext, HasDeviceChanged) == 424);
static_assert(offsetof(VRDeviceContext, GetUserPresence) == 456);
static_assert(offsetof(VRDeviceContext, SetReferencePose) == 504);
static_assert(offsetof(VRDeviceContext, GetHapticCapabilities) == 544);
static_assert(offsetof(VRDeviceContext, SubmitLayers) == 584);

// Main-thread events a back end receives through OnEvent.
enum class VRDeviceEvent : int
{
    kInputFrameStart = 0,
    kAfterScriptUpdate = 1,
    kGPUWaited = 2,
    kFrameStart = 3,
    kViewportScale = 4,
    kFirstEye = 5,
    kFrameStartFinished = 6,
    kStereoCulling = 7,
    kFrameSubmitted = 8,
    kFrameEnd = 9,
    kRenderingStarting = 10,
    kRenderingStarted = 11,
    kRenderingStopped = 12,
    kRenderScale = 13,
    kMirrorMode = 14,
    kRecenter = 15,
    kShutdown = 16,
    kPauseChanged = 17,
};

// Render-thread events, in the graphics device's command order.
enum class VRDeviceRenderEvent : int
{
    kFrameStart = 0,
    kEyeEnd = 1,
    kPresent = 2,
    kFrameEnd = 3,
    kRenderingStarts = 4,
    kRenderingStops = 5,
    kPauseChanged = 6,
    kViewportScaleApplied = 7,
    kFirstEye = 8,
    kShutdown = 9,
};

// What the device registry publishes to plug-ins, in this order.
struct IVRDeviceRegistry
{
    void (*RegisterDevice)(VRDeviceDefinition definition);
    void (*RequestEyeTextureRebuild)();
    bool (*HasSubsystemKinds)(uint32_t mask);
};
