/*
 * Turns a render texture's description into device surfaces, binds them as the active target and
 * frees them again. The description comes from stored data or the setters; CreateWithSurfaces
 * validates it, makes or borrows the surfaces and enters the owned colour and depth surfaces in a
 * map back to their texture. Binding first gathers surfaces and load actions into a
 * RenderTargetSetup, then resolves the outgoing multisampled targets, binds, and sets viewport and
 * projection. GetActive finds a texture again by asking the device for its bound surface and
 * looking that up, so the map must be initialized before textures are created.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <vector>

IMPLEMENT_REGISTER_CLASS(RenderTexture, "RenderTexture", 84)
IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

namespace
{
    // Used twice by ResolveAntiAliasedSurface: as a profiler scope and as an event on the device.
    ProfilerMarker g_ResolveAAMarker(kProfilerCategoryRender, "RenderTexture.ResolveAA");

    // The capability bit of cubemap arrays (sampled and rendered into).
    constexpr uint32_t kCapsCubemapArrays = 0x2000;

    // The list does not own its textures. AwakeFromLoad adds a texture and MainThreadCleanup takes
    // it out, so one that was not woken is missed by ReleaseAll and DestroyAllSurfaces.
    std::vector<RenderTexture*>& AllRenderTextures()
    {
        // Being local to the function, the vector is built on first use and does not depend on the
        // order in which static objects are constructed.
        static std::vector<RenderTexture*> s_All;
        return s_All;
    }

    // Surface to owning render texture, under the renderer's label (the map and its table).
    typedef core::hash_map<RenderSurfaceBase*, RenderTexture*> SurfaceOwnerMap;
    // Null until Initialize. Insert, Remove and Query accept that and do nothing or return null.
    SurfaceOwnerMap* s_RenderTextureMap = nullptr;

    // v & (v - 1) clears the lowest set bit, which leaves zero for a single bit: 64 & 63 is 0, but
    // 96 & 95 is 64. The test for v > 0 is needed because zero would pass the bit test.
    bool IsPowerOfTwo(int v)
    {
        return v > 0 && (v & (v - 1)) == 0;
    }

    // Length of a full mip chain down to one texel, taken from the longer side. 256x128 halves
    // eight times from 256 to 1 and gives 9; 100 goes 50, 25, 12, 6, 3, 1 and gives 7. Sizes of 1
    // or less give 1.
    int MipCountForSize(int width, int height)
    {
        int size = std::max(width, height);
        int count = 1;
        while (size > 1)
        {
            size >>= 1;
            ++count;
        }
        return count;
    }

    // The active colour space is 1 for linear; ResolveFormat compares the same value with 0 for
    // gamma.
    bool IsLinearColorSpace()
    {
        return GetActiveColorSpace() == 1;
    }

    // Render targets and sampled textures share their origin on the GL family; elsewhere
    // rendering into a texture inverts the projection.
    bool TargetsShareTextureOrigin()
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        return caps.isGLES || caps.isDesktopGL;
    }

    // While both eyes draw in one pass, a newly bound target is split between the eyes as the
    // VR device places them: each eye's part of the stereo camera rendering now, else of the
    // whole target. An eye the device places nowhere keeps the viewport it had.
    void SetSinglePassEyeViewports(GfxDevice& device, int stereoMode, int width, int height)
    {
        // The VR device is asked for only while single-pass stereo is on, so ordinary binds leave
        // at the next test.
        const IVRDevice* vr = device.GetSinglePassStereo() != 0 ? XRService::Get().Device() : nullptr;
        if (vr == nullptr)
            return;
        Rectf camera(0.0f, 0.0f, 1.0f, 1.0f), pixelRect, normalized;
        // The camera's normalized part replaces the whole target only in stereo mode with a camera
        // in mid-render; otherwise the unit rectangle stays.
        if (stereoMode != 0 && RendererCameraService::Get().GetRenderingCameraRects(pixelRect, normalized))
            camera = normalized;
        // Rounds halves upwards, also below zero: 2.5 becomes 3 and -0.5 becomes 0.
        const auto pixels = [](float value) { return int(std::floor(value + 0.5f)); };
        for (int eye = 0; eye < 2; ++eye)
        {
            Rectf rect;
            if (!vr->GetEyeViewportRect(eye, rect))
                continue;
            // Places the camera's part inside the eye's part. With an eye at x 0.5 and width 0.5,
            // and a camera at x 0.5 and width 0.5, the result is x 0.75 and width 0.25; on a
            // target 2000 wide that is pixel 1500, 500 wide.
            const Rectf part(rect.x + camera.x * rect.width, rect.y + camera.y * rect.height, camera.width * rect.width,
                             camera.height * rect.height);
            device.SetStereoViewport(eye,
                                     RectInt(pixels(part.x * float(width)), pixels(part.y * float(height)),
                                             pixels(part.width * float(width)), pixels(part.height * float(height))));
        }
    }

    // True when the picture is to live in the depth surface. Without depth texture support the two
    // automatic formats do not count, and validation and creation then treat the texture as a
    // colour one. Both must ask here so that they agree.
    bool IsAutomaticDepth(int format)
    {
        return (format == kFormatDepthAuto || format == kFormatShadowAuto) && GetGraphicsCaps().hasDepthTextures;
    }

    bool SupportsSampleCount(GraphicsFormat format, int samples)
    {
        // The looked-up entry must be for exactly the requested count, so a count that maps to a
        // neighbouring entry is refused instead of being tested as another one.
        const SampleCountUsage usage = GetSampleCountUsage(GetSampleCountIndex(samples));
        return usage.samples == samples && GetGraphicsCaps().IsFormatSupported(format, usage.usage);
    }

} // namespace

// Starts without surfaces. The base class's m_TexID is the texture's main ID; the secondary ID
// made here serves a depth surface that is sampled beside the colour one.
RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    if (HasGfxDevice())
        m_SecondaryTextureID = GetRealGfxDevice().CreateTextureID();
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    // Until the first bind decides it, a texture counts as not flipped exactly where target and
    // texture origins differ.
    m_NotFlipped = !TargetsShareTextureOrigin();
}

// Gives back just the secondary ID. Surfaces are released earlier, in MainThreadCleanup, and with
// the device already gone there is nobody to return the ID to.
RenderTexture::~RenderTexture()
{
    if (m_SecondaryTextureID.IsValid() && HasGfxDevice())
        GetRealGfxDevice().FreeTextureID(m_SecondaryTextureID);
}

// One function for reading and writing. The order of the calls is the order of the stored fields,
// so moving one breaks existing data. Flags and formats pass through local variables, since the
// flags are bits of the description and the formats need repair after reading.
template <class TransferFunction> void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Desc.width, "m_Width");
    transfer.Transfer(m_Desc.height, "m_Height");
    transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_Desc.mipCount, "m_MipCount");
    int32_t depthFormat = m_Desc.depthFormat;
    int32_t colorFormat = m_Desc.colorFormat;
    transfer.Transfer(depthFormat, "m_DepthFormat");
    transfer.Transfer(colorFormat, "m_ColorFormat");
    bool mipMap = m_Desc.HasFlag(kRTFlagMipMap);
    bool generateMips = m_Desc.HasFlag(kRTFlagAutoGenerateMips);
    bool sRGB = m_Desc.HasFlag(kRTFlagSRGB);
    bool dynamicScale = m_Desc.HasFlag(kRTFlagDynamicallyScalable);
    bool bindMS = m_Desc.HasFlag(kRTFlagBindMS);
    // Stored the other way round from the flag: the field says that a fallback format is allowed,
    // the flag says that it is not. Reading inverts it again.
    bool compatible = !m_Desc.HasFlag(kRTFlagDisableCompatibleFormat);
    transfer.Transfer(mipMap, "m_MipMap");
    transfer.Transfer(generateMips, "m_GenerateMips");
    transfer.Transfer(sRGB, "m_SRGB");
    transfer.Transfer(dynamicScale, "m_UseDynamicScale");
    transfer.Transfer(bindMS, "m_BindMS");
    transfer.Transfer(compatible, "m_EnableCompatibleFormat");
    // Six bools precede this, so the stream has to be brought back to its boundary before the next
    // field.
    transfer.Align();
    // When writing, the locals are unchanged copies of the description and nothing needs to go
    // back.
    if (transfer.IsReading())
    {
        m_Desc.SetFlag(kRTFlagMipMap, mipMap);
        m_Desc.SetFlag(kRTFlagAutoGenerateMips, generateMips);
        m_Desc.SetFlag(kRTFlagSRGB, sRGB);
        m_Desc.SetFlag(kRTFlagDynamicallyScalable, dynamicScale);
        m_Desc.SetFlag(kRTFlagBindMS, bindMS);
        m_Desc.SetFlag(kRTFlagDisableCompatibleFormat, !compatible);
        if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
            colorFormat = GetGraphicsFormat_RenderTextureFormat(colorFormat, sRGB ? 2 : 1);
        // An unknown format number from the data becomes kFormatNone before the conversions below
        // are given it.
        if (!IsValidGraphicsFormat(GraphicsFormat(colorFormat)))
            colorFormat = kFormatNone;
        // The stored format is fitted to the colour space now active. In a gamma project an sRGB
        // texture gets the linear partner format although its sRGB flag stays set, so
        // ResolveFormat does not meet an sRGB format there.
        if (IsLinearColorSpace() && sRGB)
            colorFormat = GetSRGBFormat(GraphicsFormat(colorFormat));
        else
            colorFormat = GetLinearFormat(GraphicsFormat(colorFormat));
        m_Desc.colorFormat = colorFormat;
        // Keeps the value in the range SetDepthFormat accepts: -1 becomes 0 and 7 becomes 2.
        m_Desc.depthFormat = std::min(std::max(depthFormat, 0), 2);
    }
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Desc.dimension, "m_Dimension");
    transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
}

// ---------------------------------------------------------------------------------------
// Life cycle

void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Must precede the texel size, which divides by width and height; stored zeros are lifted to 1
    // here.
    NormalizeDesc(m_Desc);
    // An object can be woken more than once. The flag keeps it in the list a single time.
    if (!m_Listed)
    {
        AllRenderTextures().push_back(this);
        m_Listed = true;
    }
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::MainThreadCleanup()
{
    // Surfaces go first, while the texture is still listed and its IDs are still mapped.
    Release();
    // Reached even by a texture without surfaces, for which Release has done nothing.
    RendererCameraService::Get().OnRenderTextureDestroyed(this);
    if (m_Listed)
    {
        // The erase-remove pair drops the pointer from the list; left behind, it would dangle and
        // the next ReleaseAll would call through it.
        std::vector<RenderTexture*>& all = AllRenderTextures();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
        m_Listed = false;
    }
    RemoveTextureIDMapping(m_SecondaryTextureID);
    Super::MainThreadCleanup();
}

bool RenderTexture::IsDepthTexture() const
{
    return IsDepthFormat(GraphicsFormat(m_Desc.colorFormat));
}

bool RenderTexture::IsMemoryless() const
{
    // The bit that counts follows the format: a depth format looks at the depth bit, another
    // format at the colour bit.
    return (m_Desc.memoryless & (IsDepthTexture() ? kRTMemorylessDepth : kRTMemorylessColor)) != 0;
}

// Number of 2D images at one mip level. Volumes and arrays report volumeDepth as it stands, so a
// cube array's value is not multiplied by six here.
int RenderTexture::GetImageCount() const
{
    if (m_Desc.dimension == kTexDim3D || m_Desc.dimension == kTexDim2DArray || m_Desc.dimension == kTexDimCubeArray)
        return m_Desc.volumeDepth;
    if (m_Desc.dimension == kTexDimCUBE)
        return 6;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Description

void RenderTexture::NormalizeDesc(RenderTextureDesc& desc)
{
    // Silent repair, used for loaded data, where ValidateDesc would log and refuse. Width 0
    // becomes 1, a sample count of 0 becomes 1 and 64 becomes 32.
    desc.width = std::max(desc.width, 1);
    desc.height = std::max(desc.height, 1);
    desc.volumeDepth = std::max(desc.volumeDepth, 1);
    desc.antiAliasing = std::min(std::max(desc.antiAliasing, 1), 32);
    // Textures with a depth format carry no mip chain.
    if (IsDepthFormat(GraphicsFormat(desc.colorFormat)))
        desc.SetFlag(kRTFlagMipMap, false);
    // A cube's faces are square and the width wins: 64x32 becomes 64x64. Power-of-two sizes are
    // not enforced here; ValidateDesc tests that.
    if (desc.dimension == kTexDimCUBE)
        desc.height = desc.width;
}

// Picks the format to create with and logs why it differs. kFormatNone means that nothing fits.
// With fallback allowed the device's compatible format is returned; without it the request itself
// comes back, even when an error was logged, so the caller has to test support again as
// ValidateDesc does. The messages repeat on each call, also through GetGraphicsFormat.
GraphicsFormat RenderTexture::ResolveFormat(GraphicsFormat format, bool allowCompatible) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat candidate = caps.GetCompatibleFormat(format, kUsageRender);
    const bool gamma = GetActiveColorSpace() == 0;
    const int id = GetInstanceID();
    if (candidate == kFormatNone)
    {
        ErrorStringObject(Format("Failed to create RenderTexture with %s (%d) format. The platform doesn't support "
                                 "that format, and it doesn't have a compatible format.",
                                 GetGraphicsFormatString(format).c_str(), (int)format)
                              .c_str(),
                          id);
        return kFormatNone;
    }
    if (allowCompatible)
    {
        // Tested before the general fallback so that the warning names the colour space as the
        // cause.
        if (gamma && IsSRGBFormat(format))
        {
            WarningStringObject("Requested RenderTexture with sRGB format. sRGB formats are not supported in gamma "
                                "mode, fallback to a UNorm format.",
                                id);
            return candidate;
        }
        // The usual case, a supported format that is its own candidate, passes without a message.
        if (candidate != format)
            WarningStringObject(Format("Requested RenderTexture format %s (%d) is not supported on this platform, "
                                       "using %s (%d) fallback format",
                                       GetGraphicsFormatString(format).c_str(), (int)format,
                                       GetGraphicsFormatString(candidate).c_str(), (int)candidate)
                                    .c_str(),
                                id);
        return candidate;
    }
    // With fallback forbidden the request is kept and just reported.
    if (gamma && IsSRGBFormat(format))
    {
        ErrorStringObject("Failed to create RenderTexture with an sRGB format. sRGB formats are not supported in "
                          "gamma mode.",
                          id);
        return format;
    }
    if (!caps.IsFormatSupported(format, kUsageRender))
        ErrorStringObject(Format("Failed to create RenderTexture with %s (%d) format. That format isn't supported. "
                                 "You can use %s (%d) format instead.",
                                 GetGraphicsFormatString(format).c_str(), (int)format,
                                 GetGraphicsFormatString(candidate).c_str(), (int)candidate)
                              .c_str(),
                          id);
    return format;
}

GraphicsFormat RenderTexture::GetGraphicsFormat() const
{
    // The stored flag forbids the fallback, so it is inverted into the permission.
    return ResolveFormat(GraphicsFormat(m_Desc.colorFormat), !m_Desc.HasFlag(kRTFlagDisableCompatibleFormat));
}

// Checks a description against the device and also adjusts it: an oversized power-of-two size
// shrinks, a clashing memoryless bit is dropped, a missing depth buffer is added and the shadow
// sampling mode is reset. The first refusal logs its reason and returns false, with earlier
// adjustments kept in the description. The texture may be null; messages then use ID 0 and the
// format is judged as requested, without a fallback.
bool RenderTexture::ValidateDesc(RenderTextureDesc& desc, const GraphicsCaps& caps, const RenderTexture* texture)
{
    const int id = texture != nullptr ? texture->GetInstanceID() : 0;
    if (desc.width <= 0 || desc.height <= 0)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    if (desc.dimension == kTexDimCUBE &&
        (!IsPowerOfTwo(desc.width) || !IsPowerOfTwo(desc.height) || desc.width != desc.height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height",
                          id);
        return false;
    }
    const int maxSize = caps.maxRenderTextureSize;
    // A limit of zero or less counts as no limit.
    if (maxSize > 0 && (desc.width > maxSize || desc.height > maxSize))
    {
        // Only power-of-two sizes are shrunk. With a limit of 2048, 3000x3000 is refused while
        // 4096x4096 goes on to be halved.
        if (!IsPowerOfTwo(desc.width) || !IsPowerOfTwo(desc.height))
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        // The halving below stops at 4, so with a smaller limit its loop would not end.
        if (maxSize < 4)
        {
            ErrorStringObject(
                Format("RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", maxSize).c_str(), id);
            return false;
        }
        // Halves both sides together, which keeps a cube square. For 8192x32 and a limit of 2048
        // the steps are 4096x16 and 2048x8. The floor of 4 can change the proportions of a very
        // long, thin target.
        while (desc.width > maxSize || desc.height > maxSize)
        {
            desc.width = std::max(desc.width / 2, 4);
            desc.height = std::max(desc.height / 2, 4);
        }
    }
    const GraphicsFormat requested = GraphicsFormat(desc.colorFormat);
    // ResolveFormat may hand back an unsupported request when fallback is forbidden, or
    // kFormatNone; the next test refuses those.
    const GraphicsFormat format = texture != nullptr
                                      ? texture->ResolveFormat(requested, !desc.HasFlag(kRTFlagDisableCompatibleFormat))
                                      : requested;
    if (!caps.IsFormatSupported(format, kUsageRender))
    {
        ErrorStringObject(Format("RenderTexture.Create failed: format unsupported - %s (%d).",
                                 GetGraphicsFormatString(format).c_str(), (int)requested)
                              .c_str(),
                          id);
        return false;
    }
    // Asked of the linear partner, so that an sRGB target is not refused merely because its own
    // format has no load and store support.
    if (desc.HasFlag(kRTFlagEnableRandomWrite) && !caps.IsFormatSupported(GetLinearFormat(format), kUsageLoadStore))
    {
        ErrorStringObject(Format("RenderTexture.Create failed: format unsupported for random writes - %s (%d).",
                                 GetGraphicsFormatString(format).c_str(), (int)requested)
                              .c_str(),
                          id);
        return false;
    }
    const bool depthColor = IsDepthFormat(format);
    switch (desc.dimension)
    {
    case kTexDimCUBE:
        if (depthColor && !caps.hasDepthCubemaps)
        {
            ErrorStringObject("RenderTexture.Create failed: depth cubemap not supported.", id);
            return false;
        }
        break;
    case kTexDimCubeArray:
        // Tests the device's capability bit, not the slice count.
        if ((caps.shaderCaps & kCapsCubemapArrays) == 0)
        {
            ErrorStringObject("RenderTexture.Create failed: CubeArray textures are not supported.", id);
            return false;
        }
        break;
    case kTexDim2DArray:
        if (caps.maxTextureArraySlices <= 1)
        {
            ErrorStringObject("RenderTexture.Create failed: 2DArray textures are not supported.", id);
            return false;
        }
        break;
    case kTexDim3D:
        // Two things are needed: volume textures as such, and a way to fill them, which is either
        // rendering into slices or random writes from a shader.
        if (!caps.supports3DTextures || !(caps.hasRenderTo3DTextures || desc.HasFlag(kRTFlagEnableRandomWrite)))
        {
            ErrorStringObject("RenderTexture.Create failed: volume texture not supported.", id);
            return false;
        }
        break;
    default:
        break;
    }
    // Corrected with a warning instead of refused. CreateWithSurfaces reads the memoryless bits
    // after this and would otherwise ask the device for both properties at once.
    if (desc.HasFlag(kRTFlagEnableRandomWrite) && (desc.memoryless & kRTMemorylessColor))
    {
        WarningStringObject("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not "
                            "compatible, excluding RenderTextureMemoryles.Color.",
                            id);
        desc.memoryless &= ~kRTMemorylessColor;
    }
    // Judged by the requested format, since a resolved fallback need not be one of the automatic
    // ones.
    const bool automaticDepth = IsAutomaticDepth(desc.colorFormat);
    if (desc.dimension == kTexDim3D && (automaticDepth || desc.depthFormat > 0))
    {
        ErrorStringObject("RenderTexture.Create failed: 3D textures with depth are not supported.", id);
        return false;
    }
    // The depth surface holds the picture of such a texture, so it cannot do without one. The
    // volume test above has to come first, or a 3D request would gain a depth buffer instead of
    // being refused.
    if (automaticDepth && desc.depthFormat == 0)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                            "Changing to a 16 bit depth buffer.",
                            id);
        desc.depthFormat = kDepthFormatMin16bits_NoStencil;
    }
    // Validation puts the mode back to 0. SetShadowSamplingMode works on a created texture, so
    // another mode can be chosen afterwards.
    if (desc.colorFormat == kFormatShadowAuto)
        desc.shadowSamplingMode = 0;
    return true;
}

// ---------------------------------------------------------------------------------------
// Creation and release

bool RenderTexture::Create(bool skipValidation)
{
    // Invalid handles mean that nothing is borrowed and both surfaces are made here.
    return CreateWithSurfaces(RenderSurfaceHandle(), RenderSurfaceHandle(), skipValidation);
}

// Settles format, mips and sample count, decides which surface the texture IDs name, then makes or
// borrows the surfaces and registers them. An existing texture returns true at once and ignores
// the handles passed in. Without a device, or after a refusal, it returns false.
bool RenderTexture::CreateWithSurfaces(RenderSurfaceHandle colorIn, RenderSurfaceHandle depthIn, bool skipValidation)
{
    if (IsCreated())
        return true;
    if (!HasGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The refusal has said why.
    if (!skipValidation && !ValidateDesc(m_Desc, caps, this))
        return false;
    // Resolved after validation, from the description that validation may have changed. With
    // validation skipped this is the one format check before creation.
    GraphicsFormat colorFormat = GetGraphicsFormat();
    // Conversion on write needs the flag, a linear project and a format that is not float.
    const bool sRGBWrite = m_Desc.HasFlag(kRTFlagSRGB) && IsLinearColorSpace() && !IsFloatFormat(colorFormat);
    const bool depthTexture = IsAutomaticDepth(m_Desc.colorFormat);
    const int width = m_Desc.width, height = m_Desc.height;
    const int dim = m_Desc.dimension;

    // A local copy: dropping mips below affects the surfaces made here and leaves the
    // description's flag as it was.
    bool mips = m_Desc.HasFlag(kRTFlagMipMap);
    if (mips && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) && caps.npotSupport != 2)
        mips = false;

    int samples = std::min(m_Desc.antiAliasing, 32);
    const bool hasDepth = m_Desc.depthFormat != kDepthFormatNone;
    // Looks for a sample count that the depth and colour formats both support.
    if (hasDepth && samples > 1)
    {
        const bool possible =
            caps.hasMSAA && (dim == kTexDim2D || (dim == kTexDim2DArray && caps.hasMultisampledTextureArrays));
        int chosen = 1;
        // The format the device really renders the depth in: a device without 24-bit depth
        // falls back to 32-bit float depth, whose multisample support is what counts.
        const GraphicsFormat depthStencilFormat = GraphicsFormat(GetDepthStencilGraphicsFormat(m_Desc.depthFormat));
        // Tries the request and then its halves. For 8 samples that is 8, 4, 2; if 4 is the first
        // that both formats support, 4 is used. When none fits, or the dimension rules
        // multisampling out, the count stays 1.
        if (possible)
            for (int s = samples; s >= 2; s /= 2)
                if (SupportsSampleCount(depthStencilFormat, s) && SupportsSampleCount(colorFormat, s))
                {
                    chosen = s;
                    break;
                }
        samples = chosen;
    }
    const bool multisampled = samples > 1;
    // Multisampled surfaces are made without a mip chain.
    if (multisampled)
        mips = false;
    const bool deviceResolves =
        dim == kTexDim2DArray ? caps.hasMultisampleAutoResolveArray : caps.hasMultisampleAutoResolve;
    // True when the colour surface can carry the texture ID itself, either bound as multisampled
    // or resolved by the device. Otherwise a second, single-sample surface is made for sampling.
    const bool autoResolve = multisampled && (m_Desc.HasFlag(kRTFlagBindMS) || deviceResolves);

    // Decides which surface a shader sees. m_TexID goes to exactly one of colour, resolved and
    // depth, or to none; an ID left unset tells the device that the surface is not sampled through
    // it.
    TextureID colorID, resolvedID, depthID;
    m_DepthHasTextureID = false;
    if (depthTexture)
    {
        // The depth surface is the picture here. When multisampled it can be sampled only if one
        // of these two flags asks for it.
        if (!multisampled || m_Desc.HasFlag(kRTFlagBindMS) || m_Desc.HasFlag(kRTFlagSampleableMSAADepth))
            depthID = m_TexID;
    }
    else
    {
        if (!multisampled || autoResolve)
            colorID = m_TexID;
        else
            resolvedID = m_TexID;
        // Depth is offered for sampling beside the colour for single-sample 2D and 2D array
        // targets, and for multisampled arrays just when they resolve automatically and serve VR.
        const bool canSampleDepth =
            hasDepth && caps.hasDepthTextures &&
            ((dim == kTexDim2D && !multisampled) ||
             (dim == kTexDim2DArray && (!multisampled || (autoResolve && m_Desc.vrUsage != 0))));
        if (m_Desc.HasFlag(kRTFlagSampleableDepth) || canSampleDepth)
        {
            depthID = m_SecondaryTextureID;
            // ApplySettings, GetNativeTexturePtr and the ID mapping below rely on this to know
            // that the secondary ID names a surface.
            m_DepthHasTextureID = true;
        }
    }

    uint32_t colorFlags = 0;
    if (mips)
        colorFlags |= kSurfaceCreateMipmap;
    if (m_Desc.HasFlag(kRTFlagAutoGenerateMips))
        colorFlags |= kSurfaceCreateAutoGenMips;
    if (sRGBWrite)
        colorFlags |= kSurfaceCreateSRGB;
    if (m_Desc.HasFlag(kRTFlagEnableRandomWrite))
        colorFlags |= kSurfaceCreateRandomWrite;
    if (!m_Desc.HasFlag(kRTFlagAllowVerticalFlip))
        colorFlags |= kSurfaceCreateNoVerticalFlip;
    // Each memoryless bit has its own case: the colour bit counts for one sample, the MSAA bit for
    // two or more.
    if (((m_Desc.memoryless & kRTMemorylessColor) && m_Desc.antiAliasing == 1) ||
        ((m_Desc.memoryless & kRTMemorylessMSAA) && m_Desc.antiAliasing >= 2))
        colorFlags |= kSurfaceCreateMemoryless;
    if (m_Desc.HasFlag(kRTFlagDynamicallyScalable) && caps.supportsDynamicResolution)
        colorFlags |= kSurfaceCreateDynamicScale;
    // A depth texture still gets a colour surface, because creation demands two valid handles. The
    // flag marks it as a placeholder.
    if (depthTexture)
        colorFlags |= kSurfaceCreateNeverUsed;
    if (m_AllocateColorWithVRDevice)
        colorFlags |= kSurfaceCreateAllocateWithVRDevice;
    if (m_Desc.vrUsage != 0)
        colorFlags |= kSurfaceCreateVRUsage;
    if (m_Desc.HasFlag(kRTFlagBindMS))
        colorFlags |= kSurfaceCreateBindMS;
    if (depthTexture)
    {
        // The placeholder takes a 16-bit format when the device can render to one, which halves
        // its size against the 32-bit last choice. From here on colorFormat no longer tells the
        // texture's own format.
        colorFormat = caps.IsFormatSupported(kFormatRGBA4_UNorm, kUsageRender)   ? kFormatRGBA4_UNorm
                      : caps.IsFormatSupported(kFormatBGRA4_UNorm, kUsageRender) ? kFormatBGRA4_UNorm
                                                                                 : kFormatRGBA8_UNorm;
    }

    // A volumeDepth left over in a 2D or cube description is ignored.
    const int surfaceDepth = (dim == kTexDim2D || dim == kTexDimCUBE) ? 1 : m_Desc.volumeDepth;
    // A surface marked as never used is another texture's placeholder and is not worth sharing; an
    // own one is made in its place.
    m_BorrowedColor = colorIn.IsValid() && (colorIn.object->flags & kSurfaceCreateNeverUsed) == 0;
    m_BorrowedDepth = depthIn.IsValid() && (depthIn.object->flags & kSurfaceCreateNeverUsed) == 0;
    if (m_BorrowedColor)
        m_ColorSurface = colorIn;
    else
        m_ColorSurface = device.CreateRenderColorSurface(colorID, width, height, samples, surfaceDepth, m_Desc.mipCount,
                                                         dim, colorFlags, colorFormat);
    // The surface that shaders sample when the device does not resolve by itself. It has one
    // sample and takes m_TexID through resolvedID. ResolveAntiAliasedSurface fills it.
    if (multisampled && !autoResolve && !m_Desc.HasFlag(kRTFlagNoResolvedColorSurface) &&
        !m_Desc.HasFlag(kRTFlagBindMS))
        m_ResolvedSurface = device.CreateRenderColorSurface(resolvedID, width, height, 1, surfaceDepth, m_Desc.mipCount,
                                                            dim, colorFlags, colorFormat);
    if (multisampled && !TargetsShareTextureOrigin())
        m_NotFlipped = true;

    uint32_t depthFlags = 0;
    if (m_Desc.colorFormat == kFormatShadowAuto)
        depthFlags |= kSurfaceCreateShadowmap;
    if (m_Desc.HasFlag(kRTFlagNoSurfaceHint))
        depthFlags |= kSurfaceCreateSampleOnly;
    if (!m_Desc.HasFlag(kRTFlagAllowVerticalFlip))
        depthFlags |= kSurfaceCreateNoVerticalFlip;
    if (m_Desc.memoryless & kRTMemorylessDepth)
        depthFlags |= kSurfaceCreateMemoryless;
    if (m_Desc.HasFlag(kRTFlagDynamicallyScalable) && caps.supportsDynamicResolution)
        depthFlags |= kSurfaceCreateDynamicScale;
    // Without a depth buffer a depth surface is still made, so that both handles are valid. It
    // counts as unused unless a texture ID is attached.
    if (!hasDepth)
    {
        depthFlags |= kSurfaceCreateNoDepthRescale;
        if (!depthID.IsValid())
            depthFlags |= kSurfaceCreateNeverUsed;
    }
    // Allocation by the VR device matters for depth only together with a VR usage. 0x600 is 0x200
    // plus one further bit.
    if (m_Desc.vrUsage != 0)
        depthFlags |= m_AllocateDepthWithVRDevice ? 0x600u : 0x200u;
    m_DepthBoundAsMS = m_Desc.HasFlag(kRTFlagBindMS) || (multisampled && m_Desc.HasFlag(kRTFlagSampleableDepth));
    if (m_DepthBoundAsMS)
        depthFlags |= kSurfaceCreateBindMS;
    // With a borrowed surface the flags and the ID gathered above go unused.
    if (m_BorrowedDepth)
        m_DepthSurface = depthIn;
    else
        m_DepthSurface = device.CreateRenderDepthSurface(depthID, width, height, samples, surfaceDepth, dim,
                                                         DepthBufferFormat(m_Desc.depthFormat), depthFlags);

    if (!m_ColorSurface.IsValid() || !m_DepthSurface.IsValid())
    {
        ErrorStringObject("RenderTexture.Create failed", GetInstanceID());
        DestroySurfaces();
        return false;
    }
    // Has to follow the surfaces, as the size is 0 before they exist and depends on which of them
    // are borrowed. DestroySurfaces takes the amount off again.
    device.GetFrameStats().counters.renderTextureBytes += GetRuntimeMemorySize();
    // Lets the texture be found by its ID. The secondary ID is mapped only when a depth surface
    // carries it.
    AddTextureIDMapping(m_TexID, this);
    if (m_DepthHasTextureID)
        AddTextureIDMapping(m_SecondaryTextureID, this);
    if (!m_BorrowedColor)
        device.SetRenderSurfaceName(m_ColorSurface.object, GetName());
    if (!m_BorrowedDepth)
        device.SetRenderSurfaceName(m_DepthSurface.object, GetName());
    // A borrowed surface stays its owner's in the map.
    if (!m_BorrowedColor)
        RenderTextureMap::Insert(m_ColorSurface, this);
    if (!m_BorrowedDepth)
        RenderTextureMap::Insert(m_DepthSurface, this);
    // ApplySettings reads the stored colour space back, so this must come before it.
    SetStoredColorSpaceNoDirty(sRGBWrite ? 1 : 0);
    UpdateTexelSizeAndMipCount();
    ApplySettings();
    return true;
}

// Frees owned surfaces and forgets borrowed ones. It neither unbinds nor warns; Release does that
// first, and DestroyAllSurfaces expects that nothing is bound. Calling it again does nothing.
void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    // Surfaces borrowed from another texture are its to destroy (it may have done so already:
    // a borrowed handle is never read here).
    if (!m_BorrowedColor)
        RenderTextureMap::Remove(m_ColorSurface);
    if (!m_BorrowedDepth)
        RenderTextureMap::Remove(m_DepthSurface);
    // After the device has gone, the handles are merely forgotten further down.
    if (HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        uint64_t& total = device.GetFrameStats().counters.renderTextureBytes;
        // Measured while the handles are still in place; once they are reset the size is 0.
        const uint64_t size = GetRuntimeMemorySize();
        // The counter is unsigned, so it stops at 0: 100 less 150 would otherwise wrap to a huge
        // number.
        total = total > size ? total - size : 0;
        // A camera given these surfaces as its target buffers must not bind them once gone.
        RendererCameraService& cameras = RendererCameraService::Get();
        const auto destroy = [&](RenderSurfaceHandle& surface)
        {
            // The camera service hears of it while the surface still exists, because the next line
            // ends its life.
            cameras.OnRenderSurfaceReleased(surface.object, this);
            device.DestroyRenderSurface(surface);
        };
        if (m_ColorSurface.IsValid() && !m_BorrowedColor)
            destroy(m_ColorSurface);
        if (m_ResolvedSurface.IsValid())
            destroy(m_ResolvedSurface);
        if (m_DepthSurface.IsValid() && !m_BorrowedDepth)
            destroy(m_DepthSurface);
    }
    // Runs with or without a device, so afterwards the texture counts as not created and can be
    // created again.
    m_BorrowedColor = false;
    m_BorrowedDepth = false;
    m_ColorSurface.Reset();
    m_ResolvedSurface.Reset();
    m_DepthSurface.Reset();
}

// The careful way to free surfaces: if one is still bound, it warns and binds the back buffer
// first. That must happen before DestroySurfaces, as binding another target may still resolve this
// texture's multisampled surface.
void RenderTexture::Release()
{
    if (IsCreated() && HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        const char* warning = nullptr;
        // Slot 0 is asked through the texture map; the other branch compares handles, which also
        // finds the resolved surface and further slots.
        if (GetActive(0) == this)
            warning = "Releasing render texture that is set to be RenderTexture.active!";
        else
        {
            // Ends at the first match, so one warning is given however many slots hold the
            // texture.
            for (int i = 0; i < kMaxSupportedRenderTargets && warning == nullptr; ++i)
            {
                const RenderSurfaceHandle active = device.GetActiveRenderColorSurface(i);
                if (active.IsValid() &&
                    (active == m_ColorSurface || active == m_ResolvedSurface || active == m_DepthSurface))
                    warning = "Releasing render texture that has a target bound as an active color surface!";
            }
            if (warning == nullptr && m_DepthSurface.IsValid() &&
                device.GetActiveRenderDepthSurface() == m_DepthSurface)
                warning = "Releasing render texture that has a target bound as an active depth surface!";
        }
        if (warning != nullptr)
        {
            WarningStringObject(warning, GetInstanceID());
            SetActive(nullptr);
        }
    }
    DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    // Binding the back buffer up front spares the textures below the warning about being active.
    if (HasGfxDevice())
        SetActive(nullptr);
    // Walks a copy, so that a change to the list during a release cannot upset the loop.
    const std::vector<RenderTexture*> all = AllRenderTextures();
    for (RenderTexture* texture : all)
        texture->Release();
}

void RenderTexture::DestroyAllSurfaces()
{
    // Also a copy, for the same reason. Unlike ReleaseAll this leaves the device's bindings alone.
    const std::vector<RenderTexture*> all = AllRenderTextures();
    for (RenderTexture* texture : all)
        texture->DestroySurfaces();
}

// Estimates the bytes of owned surfaces from the description. For 256x128 with 4-byte blocks and
// depth format 2, colour and depth are 131072 each, 262144 together. At four samples that is
// 1048576, and a resolved surface adds 131072 for 1179648.
uint64_t RenderTexture::GetRuntimeMemorySize() const
{
    if (!IsCreated())
        return 0;
    // Widened before multiplying; 65536 by 65536 does not fit in 32 bits.
    const uint64_t pixels = uint64_t(m_Desc.width) * uint64_t(m_Desc.height);
    const uint64_t block = GetBlockSize(GraphicsFormat(m_Desc.colorFormat));
    // A memoryless surface takes no memory only on a device that really gives it none.
    const bool memoryless = GetGraphicsCaps().hasMemorylessRenderTextures;
    // Borrowed surfaces are counted by their owner.
    uint64_t color = m_BorrowedColor || (memoryless && m_ColorSurface.IsValid() &&
                                         (m_ColorSurface.object->flags & kSurfaceCreateMemoryless))
                         ? 0
                         : pixels * block;
    if (m_Desc.dimension == kTexDim3D || m_Desc.dimension == kTexDim2DArray || m_Desc.dimension == kTexDimCubeArray)
        color *= uint64_t(m_Desc.volumeDepth);
    else if (m_Desc.dimension == kTexDimCUBE)
        color *= 6;
    // Smaller levels add a quarter, a sixteenth and so on, which together approach one third.
    if (m_Desc.HasFlag(kRTFlagMipMap))
        color += color / 3;
    uint64_t depth = 0;
    // Depth format 1 counts as 2 bytes a pixel, format 2 as 4 and none as 0.
    if (!(memoryless && (m_Desc.memoryless & kRTMemorylessDepth) != 0) && !m_BorrowedDepth)
        depth = pixels * (m_Desc.depthFormat == 1 ? 2 : m_Desc.depthFormat == 2 ? 4 : 0);
    uint64_t total = (color + depth) * uint64_t(std::max(m_Desc.antiAliasing, 1));
    if (m_ResolvedSurface.IsValid())
        total += pixels * block;
    return total;
}

// ---------------------------------------------------------------------------------------
// Settings and size

void RenderTexture::UpdateTexelSizeAndMipCount()
{
    // A usable value stays in place even if the size is still zero.
    m_MipCount = 1;
    // The size setters accept zero, so the division has to be guarded here.
    if (m_Desc.width == 0 || m_Desc.height == 0)
        return;
    // Also makes y positive again, undoing a sign set by SetTexelSignForFlip.
    m_TexelSize = Vector2f(1.0f / (float)m_Desc.width, 1.0f / (float)m_Desc.height);
    int count = m_Desc.HasFlag(kRTFlagMipMap) ? MipCountForSize(m_Desc.width, m_Desc.height) : 1;
    // A negative mipCount means no limit. For 256x128 with mips the chain is 9 long: a request of
    // 3 gives 3, 20 gives 9 and 0 gives 1. Without the mip flag the result is 1.
    if (m_Desc.mipCount >= 0)
        count = std::min(count, std::max(m_Desc.mipCount, 1));
    m_MipCount = count;
}

void RenderTexture::ApplySettings()
{
    if (!IsCreated())
        return;
    // Works on a copy, so the overrides below reach the device but not the settings that are
    // stored.
    GLTextureSettings settings = m_TextureSettings;
    const GraphicsFormat format = GetGraphicsFormat();
    settings.InvalidateFilterForFormat(format);
    // Depth values are sampled clamped and without anisotropy. A colour texture with a sampled
    // depth surface follows the same rule, as one group of settings serves both IDs.
    if (IsDepthFormat(format) || m_DepthHasTextureID)
    {
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        settings.m_Aniso = 0;
    }
    if (m_Desc.HasFlag(kRTFlagEyeTexture))
        settings.m_Aniso = 0;
    // In a gamma project the stored value is passed over and 0 is used.
    const int colorSpace = IsLinearColorSpace() ? GetStoredColorSpace() : 0;
    const bool npot = !IsPowerOfTwo(m_Desc.width) || !IsPowerOfTwo(m_Desc.height);
    settings.Apply(m_TexID, m_Desc.dimension, HasMipMap(), colorSpace, m_Desc.shadowSamplingMode, npot);
    // The depth surface is set up as having no mips, whatever the colour has.
    if (m_DepthHasTextureID)
        settings.Apply(m_SecondaryTextureID, m_Desc.dimension, false, colorSpace, m_Desc.shadowSamplingMode, npot);
}

bool RenderTexture::IsDynamicallyScaled() const
{
    return m_Desc.HasFlag(kRTFlagDynamicallyScalable) && GetGraphicsCaps().supportsDynamicResolution;
}

int RenderTexture::GetScaledWidth() const
{
    if (!IsDynamicallyScaled())
        return m_Desc.width;
    // Rounds up, as ApplyRenderTargetSetup does for its viewport: 1001 at a scale of 0.5 is 500.5
    // and becomes 501.
    return (int)std::ceil(GetDynamicResolutionScaler().GetWidthScale() * (float)m_Desc.width);
}

int RenderTexture::GetScaledHeight() const
{
    if (!IsDynamicallyScaled())
        return m_Desc.height;
    return (int)std::ceil(GetDynamicResolutionScaler().GetHeightScale() * (float)m_Desc.height);
}

bool RenderTexture::IsFlippedWhenRendered() const
{
    // Needs the texture's consent and a device whose target and texture origins differ; on the GL
    // family the answer is false.
    return m_Desc.HasFlag(kRTFlagAllowVerticalFlip) && !TargetsShareTextureOrigin();
}

void RenderTexture::SetTexelSignForFlip(bool positive)
{
    if (TargetsShareTextureOrigin())
        return;
    // Starts from the magnitude, so repeated calls with the same argument do not toggle the sign.
    const float magnitude = std::fabs(m_TexelSize.y);
    m_TexelSize.y = positive ? magnitude : -magnitude;
}

// ---------------------------------------------------------------------------------------
// Setters

bool RenderTexture::CheckNotCreated(const char* message) const
{
    // True means that the change may go ahead. The setters rely on it because existing surfaces
    // would no longer match a changed description.
    if (!IsCreated())
        return true;
    ErrorStringObject(message, GetInstanceID());
    return false;
}

void RenderTexture::SetWidth(int width)
{
    if (!CheckNotCreated("Setting width of already created render texture is not supported!"))
        return;
    // The range is not tested here: a zero leaves the texel size as it was, and ValidateDesc
    // refuses it at creation.
    m_Desc.width = width;
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetHeight(int height)
{
    if (!CheckNotCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetGraphicsFormat(GraphicsFormat format)
{
    if (!IsValidGraphicsFormat(format))
    {
        ErrorString("Invalid format used to a RenderTexture object");
        return;
    }
    if (!CheckNotCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_Desc.colorFormat = format;
    // The rule that NormalizeDesc applies to loaded data.
    if (IsDepthFormat(format))
        m_Desc.SetFlag(kRTFlagMipMap, false);
}

void RenderTexture::SetDepthFormat(int format)
{
    if (format < 0 || format > 2)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    // Comparing before the created check lets a caller set the present value again on a live
    // texture without an error. Several setters below use the same order.
    if (m_Desc.depthFormat == format)
        return;
    if (!CheckNotCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_Desc.depthFormat = format;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (!CheckNotCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    m_Desc.SetFlag(kRTFlagMipMap, mipMap);
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetMipCount(int count)
{
    if (!CheckNotCreated("Setting mipmap count of already created render texture is not supported!"))
        return;
    // Zero is taken as a request for the full chain and stored as -1, which
    // UpdateTexelSizeAndMipCount reads as no limit.
    m_Desc.mipCount = count == 0 ? -1 : count;
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetAutoGenerateMips(bool autoGenerate)
{
    if (m_Desc.HasFlag(kRTFlagAutoGenerateMips) == autoGenerate)
        return;
    if (!CheckNotCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    m_Desc.SetFlag(kRTFlagAutoGenerateMips, autoGenerate);
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    const GraphicsFormat format = GraphicsFormat(m_Desc.colorFormat);
    m_Desc.colorFormat = sRGB ? GetSRGBFormat(format) : GetLinearFormat(format);
    if (m_Desc.HasFlag(kRTFlagSRGB) == sRGB)
        return;
    if (!CheckNotCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    m_Desc.SetFlag(kRTFlagSRGB, sRGB);
}

void RenderTexture::SetAntiAliasing(int samples)
{
    // Only the lower end is tested; creation caps the count at 32 and may lower it to one the
    // formats support.
    if (samples < 1)
    {
        ErrorStringObject("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        return;
    }
    if (m_Desc.antiAliasing == samples)
        return;
    if (!CheckNotCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetBindMS(bool bindMS)
{
    // Switching it off is accepted for any dimension; switching it on needs a 2D texture or 2D
    // array.
    if (bindMS && m_Desc.dimension != kTexDim2D && m_Desc.dimension != kTexDim2DArray)
    {
        ErrorStringObject("Invalid operation for this texture type", GetInstanceID());
        return;
    }
    if (m_Desc.HasFlag(kRTFlagBindMS) == bindMS)
        return;
    if (!CheckNotCreated("Setting bind as Texture2DMS of already created render texture is not supported!"))
        return;
    m_Desc.SetFlag(kRTFlagBindMS, bindMS);
}

void RenderTexture::SetDimension(int dimension)
{
    // The range test needs the dimension constants from 2D to cube array to be consecutive.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        ErrorStringObject(Format("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, "
                                 "CubeArray are supported)",
                                 dimension)
                              .c_str(),
                          GetInstanceID());
        return;
    }
    if (m_Desc.dimension == dimension)
        return;
    if (!CheckNotCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Desc.dimension = dimension;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (m_Desc.volumeDepth == depth)
        return;
    if (!CheckNotCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_Desc.volumeDepth = depth;
}

void RenderTexture::SetVRUsage(int usage)
{
    if (m_Desc.vrUsage == usage)
        return;
    if (!CheckNotCreated("Setting XR usage of already created render texture is not supported!"))
        return;
    m_Desc.vrUsage = usage;
}

void RenderTexture::SetEyeTexture(bool eyeTexture)
{
    if (m_Desc.HasFlag(kRTFlagEyeTexture) == eyeTexture)
        return;
    if (!CheckNotCreated("Setting eye texture of already created render texture is not supported!"))
        return;
    m_Desc.SetFlag(kRTFlagEyeTexture, eyeTexture);
}

void RenderTexture::SetUseDynamicScale(bool dynamicScale)
{
    if (m_Desc.HasFlag(kRTFlagDynamicallyScalable) == dynamicScale)
        return;
    if (!CheckNotCreated("Setting dynamic scaling of already created render texture is not supported!"))
        return;
    m_Desc.SetFlag(kRTFlagDynamicallyScalable, dynamicScale);
}

void RenderTexture::SetAllocateWithVRDevice(bool color, bool depth)
{
    // The two halves are judged separately, so a value that does not change causes no error on a
    // created texture.
    if (m_AllocateColorWithVRDevice != color)
    {
        if (!CheckNotCreated(
                "Setting allocate color with VR device of already created render texture is not supported!"))
            return;
        m_AllocateColorWithVRDevice = color;
    }
    if (m_AllocateDepthWithVRDevice != depth)
    {
        if (!CheckNotCreated(
                "Setting allocate depth with VR device of already created render texture is not supported!"))
            return;
        m_AllocateDepthWithVRDevice = depth;
    }
}

intptr_t RenderTexture::GetNativeTexturePtr() const
{
    if (!HasGfxDevice())
        return 0;
    return GetGfxDevice().GetNativeTexturePointer(m_DepthHasTextureID ? m_SecondaryTextureID : m_TexID);
}

void RenderTexture::SetAsTextureProperty(int nameID, ShaderPropertySheet& sheet) const
{
    ShaderTextureSource source;
    // If the texture cannot be described, the sheet keeps what it had. The numbers are a scale of
    // 1 and an offset of 0.
    if (DescribeTextureForSheet(GetInstanceID(), source))
        sheet.SetTextureAndScaleOffset(TexturePropertyNames(FastPropertyName::FromIndex(nameID)), &source, 1.0f, 1.0f,
                                       0.0f, 0.0f);
}

void RenderTexture::SetShadowSamplingMode(int mode)
{
    // The mode belongs to sampling and not to the surfaces, so a created texture may change it.
    // Formats other than the automatic shadow one ignore the call.
    if (m_Desc.colorFormat != kFormatShadowAuto || m_Desc.shadowSamplingMode == mode)
        return;
    m_Desc.shadowSamplingMode = mode;
    // Sends the new mode to the device; before creation this does nothing and CreateWithSurfaces
    // applies it later.
    ApplySettings();
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (!CheckNotCreated("Setting render texture desc of already created render texture is not supported!"))
        return;
    // The whole copy carries the fields that have no setter call below, such as volumeDepth,
    // vrUsage and memoryless. The setters then add their own adjustments: a mip count of 0 becomes
    // -1, and the colour format is turned into its sRGB or linear partner.
    m_Desc = desc;
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetGraphicsFormat(GraphicsFormat(desc.colorFormat));
    SetDepthFormat(desc.depthFormat);
    SetMipMap(desc.HasFlag(kRTFlagMipMap));
    SetMipCount(desc.mipCount);
    SetSRGBReadWrite(desc.HasFlag(kRTFlagSRGB));
    SetUseDynamicScale(desc.HasFlag(kRTFlagDynamicallyScalable));
    SetAntiAliasing(desc.antiAliasing);
    SetBindMS(desc.HasFlag(kRTFlagBindMS));
    m_Desc.SetFlag(kRTFlagSampleableMSAADepth, desc.HasFlag(kRTFlagSampleableMSAADepth));
    m_Desc.shadowSamplingMode = desc.shadowSamplingMode;
    if (m_Desc.colorFormat == kFormatShadowAuto)
        ApplySettings();
    SetDimension(desc.dimension);
}

void RenderTexture::SetRenderTextureDescFromScript(const RenderTextureDesc& desc)
{
    SetRenderTextureDesc(desc);
    // Set after the copy, which would overwrite it.
    m_Desc.SetFlag(kRTFlagCreatedFromScript, true);
}

// ---------------------------------------------------------------------------------------
// Operations on the surfaces

void RenderTexture::GenerateMips()
{
    // Three refusals, each with its own message: no colour surface yet, no mip chain, and a chain
    // that the device fills by itself.
    if (!m_ColorSurface.IsValid())
    {
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not "
                          "have a color surface.",
                          GetInstanceID());
        return;
    }
    if (!m_Desc.HasFlag(kRTFlagMipMap))
    {
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap "
                          "to true).",
                          GetInstanceID());
        return;
    }
    if (m_Desc.HasFlag(kRTFlagAutoGenerateMips))
    {
        ErrorStringObject("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                          "automatically (set autoGenerateMips to false to disable that behavior).",
                          GetInstanceID());
        return;
    }
    GetGfxDevice().GenerateMips(m_ColorSurface);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    // Nothing to do for textures that have one sample, resolve automatically or were made without
    // a resolved surface.
    if (!m_ResolvedSurface.IsValid())
        return;
    ProfilerMarkerScope marker(g_ResolveAAMarker);
    GfxDevice& device = GetGfxDevice();
    device.BeginProfileEvent(&g_ResolveAAMarker);
    device.ResolveColorSurface(m_ColorSurface, m_ResolvedSurface);
    device.EndProfileEvent();
}

void RenderTexture::ResolveAntiAliasedSurfaceInto(RenderTexture& target)
{
    if (!target.m_ColorSurface.IsValid())
        return;
    GetGfxDevice().ResolveColorSurface(m_ColorSurface, target.m_ColorSurface);
    // The pixels keep their orientation in the resolve, so the target has to take over the flip
    // state too.
    target.m_NotFlipped = m_NotFlipped;
}

void RenderTexture::ClampRectToSize(int& x, int& y, int& width, int& height) const
{
    // Cuts off the part left of the edge and keeps the right edge in place: x -10 with width 100
    // becomes x 0 with width 90. The next block does the same for y.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Desc.width);
    height = std::min(height, m_Desc.height);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    // Makes the surfaces on demand; an existing texture passes straight through.
    if (!Create())
        return;
    const RenderSurfaceHandle surface = m_Desc.antiAliasing > 1 ? m_ResolvedSurface : m_ColorSurface;
    if (!surface.IsValid())
        return;
    ClampRectToSize(x, y, width, height);
    // Tested on the surface itself, whose flag was settled at creation, and not on the
    // description.
    if (surface.object->flags & kSurfaceCreateMemoryless)
    {
        ErrorString("Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from "
                    "Texture.");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(surface, m_DepthSurface, x, y, width, height);
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (color)
    {
        // The multisampled surface and its resolved copy are both given up, so neither can be read
        // with its old contents afterwards.
        if (m_ColorSurface.IsValid())
            device.DiscardColorSurfaceContents(m_ColorSurface, true);
        if (m_ResolvedSurface.IsValid())
            device.DiscardColorSurfaceContents(m_ResolvedSurface, true);
    }
    if (depth && m_DepthSurface.IsValid())
        device.DiscardDepthSurfaceContents(m_DepthSurface, true);
}

// ---------------------------------------------------------------------------------------
// The surface map

void RenderTextureMap::Initialize()
{
    // A second call keeps the existing map and its entries.
    if (s_RenderTextureMap == nullptr)
        s_RenderTextureMap = KOLVI_NEW(SurfaceOwnerMap, kMemRenderer)(kMemRenderer);
}

void RenderTextureMap::Cleanup()
{
    KOLVI_DELETE(s_RenderTextureMap, kMemRenderer);
}

void RenderTextureMap::Insert(RenderSurfaceHandle surface, RenderTexture* texture)
{
    // Inserting the same surface again replaces its owner. Before Initialize the entry is dropped,
    // and GetActive would not find that texture.
    if (surface.IsValid() && s_RenderTextureMap != nullptr)
        (*s_RenderTextureMap)[surface.object] = texture;
}

void RenderTextureMap::Remove(RenderSurfaceHandle surface)
{
    // The address serves just as a key; the surface is not read.
    if (surface.IsValid() && s_RenderTextureMap != nullptr)
        s_RenderTextureMap->erase(surface.object);
}

// Returns null for surfaces that were not entered. Creation enters owned colour and depth surfaces
// but not resolved ones, so asking with a resolved surface finds nothing.
RenderTexture* RenderTextureMap::Query(RenderSurfaceHandle surface)
{
    if (!surface.IsValid() || s_RenderTextureMap == nullptr)
        return nullptr;
    auto it = s_RenderTextureMap->find(surface.object);
    return it != s_RenderTextureMap->end() ? it->second : nullptr;
}

// ---------------------------------------------------------------------------------------
// The active target

RenderTargetSetup MakeRenderTargetSetupFromSurfaces(int count, const RenderSurfaceHandle* colors,
                                                    RenderSurfaceHandle depth, int mip, int face, int slice,
                                                    uint32_t flags)
{
    // Building a setup uses up the surfaces' pending load and store actions, so a second setup for
    // the same surfaces can differ. It is meant to be applied once, straight away.
    GfxDevice& device = GetGfxDevice();
    RenderTargetSetup setup;
    count = std::min(std::max(count, 0), (int)kMaxSupportedRenderTargets);
    setup.colorCount = count;
    for (int i = 0; i < count; ++i)
    {
        // A missing array or an invalid entry stands for the back buffer.
        RenderSurfaceHandle color = colors != nullptr ? colors[i] : RenderSurfaceHandle();
        if (!color.IsValid())
            color = device.GetBackBufferColorSurface();
        setup.color[i] = color;
        if (!color.IsValid())
            continue;
        RenderSurfaceBase* surface = color.object;
        // The discard flag outranks the action requested on the surface.
        setup.colorLoadAction[i] = (flags & kActivateDiscardColor) ? uint8_t(kLoadActionDontCare) : surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        // A requested action holds for one bind and then returns to 0. Memoryless surfaces keep
        // theirs.
        if ((surface->flags & kSurfaceCreateMemoryless) == 0)
            surface->loadAction = surface->storeAction = 0;
    }
    if (!depth.IsValid())
        depth = device.GetBackBufferDepthSurface();
    setup.depth = depth;
    if (depth.IsValid())
    {
        RenderSurfaceBase* surface = depth.object;
        setup.depthLoadAction = (flags & kActivateDiscardDepth) ? uint8_t(kLoadActionDontCare) : surface->loadAction;
        setup.depthStoreAction = surface->storeAction;
        if ((surface->flags & kSurfaceCreateMemoryless) == 0)
            surface->loadAction = surface->storeAction = 0;
    }
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    // The first colour surface gives the limit: 256x128 has 9 levels, so a mip of 12 becomes 8 and
    // -1 becomes 0. The back buffer has level 0 alone.
    int maxMip = 0;
    if (count > 0 && setup.color[0].IsValid() && !setup.color[0].object->backBuffer)
        maxMip = MipCountForSize(setup.color[0].object->width, setup.color[0].object->height) - 1;
    setup.mipLevel = std::min(std::max(mip, 0), maxMip);
    uint32_t setupFlags = 0;
    // The setup has its own bits for these three flags, while the two copied below keep their
    // value. ApplyRenderTargetSetup tests 0x8 and kActivateNoResolve in the setup and depends on
    // both.
    if (flags & kActivateResolveEvenWhenBound)
        setupFlags |= 0x8;
    if (flags & kActivateDiscardColor)
        setupFlags |= 0x1;
    if (flags & kActivateDiscardDepth)
        setupFlags |= 0x2;
    setupFlags |= flags & (kActivatePassThrough | kActivateNoResolve);
    setup.flags = setupFlags;
    GraphicsHelper::FixMemorylessActions(setup);
    return setup;
}

RenderTargetSetup MakeRenderTargetSetup(RenderTexture* texture, int mip, int face, int slice, uint32_t flags)
{
    if (texture != nullptr)
    {
        // Creates the surfaces on first use. If that fails, the texture is dropped and the invalid
        // handles lead to the back buffer.
        texture->Create();
        if (!texture->IsCreated())
            texture = nullptr;
    }
    RenderSurfaceHandle color, depth;
    if (texture != nullptr)
    {
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
        // Limited by the texture's own mip count, which can be shorter than the full chain that
        // the next function allows.
        mip = texture->HasMipMap() ? std::min(std::max(mip, 0), texture->GetMipmapCount() - 1) : 0;
    }
    else
    {
        mip = 0;
    }
    return MakeRenderTargetSetupFromSurfaces(1, &color, depth, mip, face, slice, flags);
}

// Resolves what is being left, binds, then sets viewport, eye viewports and projection. The
// resolve must come before the bind, because GetActive asks the device what is bound now. Of the
// textures array only the first entry is read; it may be null and has to belong to the setup's
// first colour surface.
void ApplyRenderTargetSetup(const RenderTargetSetup& setup, RenderTexture* const* textures, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    if ((setup.flags & kActivateNoResolve) == 0)
    {
        const int bound = device.GetActiveRenderTargetCount();
        for (int i = 0; i < bound; ++i)
        {
            const RenderSurfaceHandle current = device.GetActiveRenderColorSurface(i);
            bool staying = false;
            for (int j = 0; j < setup.colorCount; ++j)
                staying = staying || setup.color[j] == current;
            // A target that stays bound is still being drawn into, so its resolve waits unless 0x8
            // asks for it now.
            if (staying && (setup.flags & 0x8) == 0)
                continue;
            RenderTexture* texture = RenderTexture::GetActive(i);
            // Asks about the same three properties that decided at creation whether a resolved
            // surface was wanted; without one the call does nothing.
            if (texture != nullptr && texture->GetRenderTextureDesc().antiAliasing > 1 &&
                !texture->GetRenderTextureDesc().HasFlag(kRTFlagNoResolvedColorSurface) &&
                !texture->GetRenderTextureDesc().HasFlag(kRTFlagBindMS))
                texture->ResolveAntiAliasedSurface();
        }
    }
    ::ApplyRenderTargetSetup(device, setup);

    const RenderSurfaceBase* first = setup.colorCount > 0 ? setup.color[0].object : nullptr;
    int width = 1, height = 1;
    if (first != nullptr)
    {
        // Size of the bound level: 256x128 at mip 3 is 32x16. At mip 8 the height shifts to 0 and
        // is lifted to 1.
        width = std::max(first->width >> setup.mipLevel, 1);
        height = std::max(first->height >> setup.mipLevel, 1);
        if (first->flags & kSurfaceCreateDynamicScale)
        {
            width = (int)std::ceil((float)width * GetDynamicResolutionScaler().GetWidthScale());
            height = (int)std::ceil((float)height * GetDynamicResolutionScaler().GetHeightScale());
        }
    }
    RenderTexture* texture = textures != nullptr ? textures[0] : nullptr;
    const bool backBuffer = first == nullptr || first->backBuffer;
    // Before the buffer manager exists, stereo counts as off.
    const int stereoMode = GetRenderBufferManager() != nullptr ? GetRenderBufferManager()->stereoMode : 0;
    if ((flags & kActivateKeepViewport) == 0)
    {
        RectInt viewport(0, 0, width, height);
        Rectf pixelRect, normalized;
        // Other targets use their whole bound level. For the back buffer or in stereo the first
        // match wins: the rendering camera's part, then in stereo the texture's data size, then
        // the screen. If none applies, the whole level remains.
        if (backBuffer || stereoMode != 0)
        {
            // A camera in the middle of its render keeps drawing into its own part of the target.
            if (RendererCameraService::Get().GetRenderingCameraRects(pixelRect, normalized))
                viewport =
                    backBuffer
                        ? RoundRectToRectInt(pixelRect)
                        : RoundRectToRectInt(Rectf(normalized.x * float(width), normalized.y * float(height),
                                                   normalized.width * float(width), normalized.height * float(height)));
            else if (stereoMode != 0 && texture != nullptr)
                viewport = RectInt(0, 0, texture->GetDataWidth(), texture->GetDataHeight());
            else if (ScreenManager* screen = GetScreenManagerPtr())
                viewport = RectInt(0, 0, screen->GetWidth(), screen->GetHeight());
        }
        device.SetViewport(viewport);
    }
    SetSinglePassEyeViewports(device, stereoMode, width, height);
    // Rendering upside down is needed only for a known off-screen texture that allows the flip, on
    // a device whose origins differ.
    const bool invert = texture != nullptr && !backBuffer &&
                        texture->GetRenderTextureDesc().HasFlag(kRTFlagAllowVerticalFlip) &&
                        !TargetsShareTextureOrigin();
    device.SetInvertProjectionMatrix(invert);
    // Remembered on the texture so that the flip state matches how it was last bound.
    if (texture != nullptr)
        texture->SetNotFlipped(!invert);
}

bool RenderTexture::SetActive(RenderTexture* texture, int mip, int face, int slice, uint32_t flags)
{
    const RenderTargetSetup setup = MakeRenderTargetSetup(texture, mip, face, slice, flags);
    // Read after the setup, which may have created the texture. One that could not be created is
    // left out, in step with the setup having gone to the back buffer.
    RenderTexture* textures[1] = {texture != nullptr && texture->IsCreated() ? texture : nullptr};
    ApplyRenderTargetSetup(setup, textures, flags);
    return true;
}

// For callers that hold surfaces and not a texture: nothing is created here, and the textures
// array may be null.
bool RenderTexture::SetActiveSurfaces(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                      RenderTexture** textures, int mip, int face, int slice, uint32_t flags)
{
    const RenderTargetSetup setup = MakeRenderTargetSetupFromSurfaces(count, colors, depth, mip, face, slice, flags);
    ApplyRenderTargetSetup(setup, textures, flags);
    return true;
}

RenderTexture* RenderTexture::GetActive(int index)
{
    if (!HasGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle surface = device.GetActiveRenderColorSurface(index);
    // A slot without a colour surface falls back to the depth surface, whose owner is then the
    // answer.
    if (!surface.IsValid())
        surface = device.GetActiveRenderDepthSurface();
    return RenderTextureMap::Query(surface);
}

// Clears one texture and leaves the device's targets as they were. If the texture is already bound
// it is cleared in place, otherwise it is bound for the clear and the earlier targets are put
// back.
void RenderTexture::ClearContents(RenderTexture* texture)
{
    if (texture == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Arrays are bound with slice -1 so that the clear is not confined to slice 0.
    const int slice = texture->GetDimension() == kTexDim2DArray ? -1 : 0;
    const ColorRGBAf clear(0, 0, 0, 0);
    const int bound = device.GetActiveRenderTargetCount();
    for (int i = 0; i < bound; ++i)
        if (GetActive(i) == texture)
        {
            device.Clear(kGfxClearAll, clear, 1.0f, 0);
            texture->IncrementUpdateCount();
            return;
        }
    // Everything needed for the way back is collected before SetActive replaces it.
    RenderSurfaceHandle colors[kMaxSupportedRenderTargets];
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};
    RenderSurfaceHandle depth;
    const int count = device.GetActiveRenderSurfaces(colors, &depth);
    // The owners are looked up so that the restoring bind can set projection and flip state for
    // the first of them.
    for (int i = 0; i < count; ++i)
        textures[i] = RenderTextureMap::Query(colors[i]);
    const int face = device.GetActiveCubemapFace();
    // Both binds below set a viewport of their own, so the caller's is saved here and set again
    // last.
    const RectInt viewport = device.GetViewport();
    SetActive(texture, 0, -1, slice, 0);
    device.Clear(kGfxClearAll, clear, 1.0f, 0);
    const int restoreSlice = (count > 0 && colors[0].IsValid() && colors[0].object->dim == kTexDim2DArray) ? -1 : 0;
    // With no colour target bound, one slot is still passed; its invalid handle stands for the
    // back buffer.
    const RenderTargetSetup setup =
        MakeRenderTargetSetupFromSurfaces(std::max(count, 1), colors, depth, 0, face, restoreSlice, 0);
    ApplyRenderTargetSetup(setup, textures, 0);
    device.SetViewport(viewport);
    texture->IncrementUpdateCount();
}

void RegisterRenderTextureClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the calls, so a nested call returns at once. The base class is registered ahead
    // of the class derived from it.
    s_Registered = true;
    Texture::RegisterClass();
    RegisterClass_RenderTexture();
}
