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

// ---- Older display interfaces ----------------------------------------------------------
// Plug-ins built against earlier versions of the display table keep working: each older
// table is published under its own identifier; its texture and handle entries are the
// current ones, its two registration entries accept the older provider records.
inline constexpr KolviInterfaceGUID kKolviXRDisplayInterfaceV1GUID = {0x2f7de56e69394316ULL, 0x965e41857933bff9ULL};
inline constexpr KolviInterfaceGUID kKolviXRDisplayInterfaceV2GUID = {0xc9515d21f4cd4db9ULL, 0xb4501d74c87d7267ULL};
inline constexpr KolviInterfaceGUID kKolviXRDisplayInterfaceV3GUID = {0xe5777c1084284045ULL, 0x95f5c39b70ea6d9cULL};

struct XRDisplayHintsV3
{
    uint8_t singlePass;
    uint8_t pad0[3];
    float viewport[4];
    float zNear;
    float zFar;
    uint8_t linearColorSpace;
    uint8_t not32BitDisplayBuffer;
    uint8_t pad1[2];
    float renderScale;
    uint8_t firstBlock[768];
    uint32_t firstCount;
    uint8_t secondBlock[768];
    uint32_t secondCount;
    uint8_t pad2[4];
    uint64_t changeFlags;
};
static_assert(offsetof(XRDisplayHintsV3, renderScale) == 32 && offsetof(XRDisplayHintsV3, firstCount) == 804 &&
                  offsetof(XRDisplayHintsV3, secondBlock) == 808 && offsetof(XRDisplayHintsV3, secondCount) == 1576 &&
                  offsetof(XRDisplayHintsV3, changeFlags) == 1584 && sizeof(XRDisplayHintsV3) == 1592,
              "version 3 hints are shared with plug-ins");

struct XRDisplayHintsV2
{
    uint8_t singlePass;
    uint8_t pad0[3];
    float viewport[4];
    float zNear;
    float zFar;
    uint8_t linearColorSpace;
    uint8_t not32BitDisplayBuffer;
    uint8_t pad1[2];
    uint8_t firstBlock[768];
    uint32_t firstCount;
    uint8_t pad2[4];
    uint8_t secondBlock[768];
    uint32_t secondCount;
    uint8_t changed; // bit 3 of the version 3 change flags
    uint8_t pad3[3];
};
static_assert(offsetof(XRDisplayHintsV2, firstBlock) == 32 && offsetof(XRDisplayHintsV2, firstCount) == 800 &&
                  offsetof(XRDisplayHintsV2, secondBlock) == 808 && offsetof(XRDisplayHintsV2, secondCount) == 1576 &&
                  offsetof(XRDisplayHintsV2, changed) == 1580 && sizeof(XRDisplayHintsV2) == 1584,
              "version 2 hints are shared with plug-ins");

struct XRDisplayMainThreadProviderV1
{
    void* userData;
    int32_t (*UpdateDisplayState)(KolviSubsystemHandle handle, void* userData, XRDisplayState* state);
};
static_assert(sizeof(XRDisplayMainThreadProviderV1) == 16, "version 1 main-thread providers are 16 bytes");
// Versions 2 and 3 of the main-thread provider are the current record.
using XRDisplayMainThreadProviderV2 = XRDisplayMainThreadProvider;
using XRDisplayMainThreadProviderV3 = XRDisplayMainThreadProvider;

struct XRDisplayGraphicsThreadProviderV2
{
    void* userData;
    int32_t (*StartGraphics)(KolviSubsystemHandle handle, void* userData, XRDisplayCaps* caps);
    int32_t (*PopulateNextFrame)(KolviSubsystemHandle handle, void* userData, const XRDisplayHintsV2* hints,
                                 XRFrameDescription* frame);
    int32_t (*StopGraphics)(KolviSubsystemHandle handle, void* userData);
};
static_assert(sizeof(XRDisplayGraphicsThreadProviderV2) == 32, "version 2 graphics providers are 32 bytes");
using XRDisplayGraphicsThreadProviderV1 = XRDisplayGraphicsThreadProviderV2;

struct XRDisplayGraphicsThreadProviderV3
{
    void* userData;
    int32_t (*StartGraphics)(KolviSubsystemHandle handle, void* userData, XRDisplayCaps* caps);
    int32_t (*SubmitFrame)(KolviSubsystemHandle handle, void* userData);
    int32_t (*PopulateNextFrame)(KolviSubsystemHandle handle, void* userData, const XRDisplayHintsV3* hints,
                                 XRFrameDescription* frame);
    int32_t (*StopGraphics)(KolviSubsystemHandle handle, void* userData);
};
static_assert(sizeof(XRDisplayGraphicsThreadProviderV3) == 40, "version 3 graphics providers are 40 bytes");

template <class MainProvider, class GraphicsProvider> struct XRDisplayLegacyInterfaceBase : IKolviXRSubsystemInterface
{
    int32_t (*RegisterMainThreadProvider)(KolviSubsystemHandle handle, const MainProvider* provider);
    int32_t (*RegisterGraphicsThreadProvider)(KolviSubsystemHandle handle, const GraphicsProvider* provider);
    int32_t (*CreateTexture)(KolviSubsystemHandle handle, const XRTextureDescriptor* descriptor, uint32_t* outId);
    int32_t (*QueryTextureDesc)(KolviSubsystemHandle handle, uint32_t id, XRTextureDescriptor* outDescriptor);
    int32_t (*DestroyTexture)(KolviSubsystemHandle handle, uint32_t id);
    int32_t (*GetDeviceNativeHandle)(KolviSubsystemHandle handle, void** outHandle);
};
// Versions 1 and 2 add a log entry: the text through the plain log output.
template <class MainProvider, class GraphicsProvider>
struct XRDisplayLegacyInterfaceWithLog : XRDisplayLegacyInterfaceBase<MainProvider, GraphicsProvider>
{
    int32_t (*LegacyLog)(KolviSubsystemHandle handle, const char* text);
};
using XRDisplayProviderInterfaceV1 =
    XRDisplayLegacyInterfaceWithLog<XRDisplayMainThreadProviderV1, XRDisplayGraphicsThreadProviderV1>;
using XRDisplayProviderInterfaceV2 =
    XRDisplayLegacyInterfaceWithLog<XRDisplayMainThreadProviderV2, XRDisplayGraphicsThreadProviderV2>;
using XRDisplayProviderInterfaceV3 =
    XRDisplayLegacyInterfaceBase<XRDisplayMainThreadProviderV3, XRDisplayGraphicsThreadProviderV3>;
