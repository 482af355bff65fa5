#pragma once
// What a display plug-in sees: the records it exchanges with the engine and the display
// table. The plug-in gives two halves: a main-thread provider that reports the display's
// state once per frame, and a graphics-thread provider that starts and stops the display,
// fills the description of the next frame (render passes with eye poses, projections and
// target textures, and culling passes) and submits the finished frame. Textures come from the
// engine's texture manager by id. Status codes: 0 success, 1 failure, 2 invalid argument.
//
// Threading: the main-thread provider on the main thread, the graphics-thread provider on the
// render thread; texture requests from any thread.

#include "Modules/XR/XRPluginInterface.h"

#include <cstddef>
#include <cstdint>

struct XRDisplayState
{
    uint8_t focusLost; // non-zero while the display does not have the user's focus
};

struct XRDisplayHints
{
    uint8_t singlePass;
    uint8_t pad0[3];
    float viewport[4]; // x, y, width, height
    float zNear;
    float zFar;
    uint8_t linearColorSpace;
    uint8_t not32BitDisplayBuffer;
    uint8_t pad1[2];
    float renderScale;
    uint8_t reserved[44];
};
static_assert(sizeof(XRDisplayHints) == 80 && offsetof(XRDisplayHints, zNear) == 20 &&
                  offsetof(XRDisplayHints, renderScale) == 32 && offsetof(XRDisplayHints, reserved) == 36,
              "display hints are shared with plug-ins");

// Bits of the hints' changeFlags: what changed since the previous frame's hints.
enum XRDisplayHintChange : uint64_t
{
    kXRHintSinglePassChanged = 1u << 0,
    kXRHintViewportChanged = 1u << 1,
    kXRHintRenderScaleChanged = 1u << 2,
    kXRHintReservedChanged = 1u << 4,
};

// What PopulateNextFrame receives: the hints followed by their change flags.
struct XRDisplayHintsWithChanges
{
    XRDisplayHints hints;
    uint64_t changeFlags;
};
static_assert(sizeof(XRDisplayHintsWithChanges) == 88, "88 bytes of hints are passed");

enum XRDisplayCapsFlag : uint32_t
{
    kXRDisplaySuppressMainScreenPresent = 1u << 0,
};

struct XRDisplayCaps
{
    uint8_t disableSinglePass;
    uint8_t wrapInPluginRender;
    uint8_t pad[2];
    float frameElapsedInterval; // seconds
    uint32_t flags;             // XRDisplayCapsFlag bits
};
static_assert(sizeof(XRDisplayCaps) == 12, "display caps are 12 bytes");

// An eye's projection as plug-ins exchange it: half-angle tangents or a matrix.
struct XRProjectionRecord
{
    int32_t type; // 0 half angles (left, right, top, bottom), 1 matrix (column-major)
    union
    {
        float halfAngles[4];
        float matrix[16];
    };
};
static_assert(sizeof(XRProjectionRecord) == 68, "projection records are 68 bytes");

struct XRRenderParams
{
    float position[3];
    float rotation[4]; // x, y, z, w
    XRProjectionRecord projection;
    int32_t textureArraySlice;
    float viewport[4]; // normalized x, y, width, height
};
static_assert(sizeof(XRRenderParams) == 116 && offsetof(XRRenderParams, textureArraySlice) == 96,
              "render params are 116 bytes");

inline constexpr int kXRMaxRenderPasses = 4;
inline constexpr int kXRMaxRenderParams = 2;
inline constexpr int kXRMaxCullingPasses = 4;

struct XRRenderPass
{
    int32_t textureId;
    int32_t cullingPassIndex;
    XRRenderParams renderParams[kXRMaxRenderParams];
    int32_t renderParamsCount;
};
static_assert(sizeof(XRRenderPass) == 244 && offsetof(XRRenderPass, renderParamsCount) == 240,
              "render passes are 244 bytes");

struct XRCullingPass
{
    float position[3];
    float rotation[4];
    XRProjectionRecord projection;
    float separation;
};
static_assert(sizeof(XRCullingPass) == 100, "culling passes are 100 bytes");

struct XRFrameDescription
{
    XRRenderPass renderPasses[kXRMaxRenderPasses];
    XRCullingPass cullingPasses[kXRMaxCullingPasses];
    int32_t renderPassCount;
};
static_assert(sizeof(XRFrameDescription) == 1380 && offsetof(XRFrameDescription, cullingPasses) == 976 &&
                  offsetof(XRFrameDescription, renderPassCount) == 1376,
              "the frame description is shared with plug-ins");

struct XRDisplayMainThreadProvider
{
    void* userData;
    int32_t (*UpdateDisplayState)(KolviSubsystemHandle handle, void* userData, XRDisplayState* state);
    int32_t (*OnFrameElapsed)(KolviSubsystemHandle handle, void* userData, const XRFrameDescription* frame);
};

struct XRDisplayGraphicsThreadProvider
{
    void* userData;
    int32_t (*StartGraphics)(KolviSubsystemHandle handle, void* userData, XRDisplayCaps* caps);
    int32_t (*SubmitFrame)(KolviSubsystemHandle handle, void* userData);
    int32_t (*PopulateNextFrame)(KolviSubsystemHandle handle, void* userData, const XRDisplayHintsWithChanges* hints,
                                 XRFrameDescription* frame);
    int32_t (*StopGraphics)(KolviSubsystemHandle handle, void* userData);
};

// ---- Textures --------------------------------------------------------------------------
enum XRTextureColorFormat : uint32_t
{
    kXRColorRGBA8 = 0,
    kXRColorBGRA8 = 1,
    kXRColorRGB10A2 = 2,
    kXRColorShare = 3, // share the colour buffer of the texture whose id is in nativeColorTexture
    kXRColorNone = 4,
};
enum XRTextureDepthFormat : uint32_t
{
    kXRDepth24 = 0,
    kXRDepth16 = 1,
    kXRDepthShare = 2, // share the depth buffer of the texture whose id is in nativeDepthTexture
    kXRDepthNone = 3,
};
enum XRTextureFlag : uint32_t
{
    kXRTextureAntiAlias = 1u << 1,
    kXRTextureSRGB = 1u << 4,
};

struct XRTextureDescriptor
{
    uint32_t colorFormat; // XRTextureColorFormat
    uint32_t pad0;
    uint64_t nativeColorTexture;
    uint32_t depthFormat; // XRTextureDepthFormat
    uint32_t pad1;
    uint64_t nativeDepthTexture;
    uint32_t width;
    uint32_t height;
    uint32_t textureArrayLength; // 2 or more: an array of that many slices
    uint32_t flags;              // XRTextureFlag bits
};
static_assert(sizeof(XRTextureDescriptor) == 48, "texture descriptors are 48 bytes");

struct XRDisplayProviderInterface : IKolviXRSubsystemInterface
{
    int32_t (*RegisterMainThreadProvider)(KolviSubsystemHandle handle, const XRDisplayMainThreadProvider* provider);
    int32_t (*RegisterGraphicsThreadProvider)(KolviSubsystemHandle handle,
                                              const XRDisplayGraphicsThreadProvider* provider);
    int32_t (*CreateTexture)(KolviSubsystemHandle handle, const XRTextureDescriptor* descriptor, uint32_t* outId);
    int32_t (*QueryTextureDesc)(KolviSubsystemHandle handle, uint32_t id, XRTextureDescriptor* outDescriptor);
    int32_t (*DestroyTexture)(KolviSubsystemHandle handle, uint32_t id);
    int32_t (*GetDeviceNativeHandle)(KolviSubsystemHandle handle, void** outHandle);
};
