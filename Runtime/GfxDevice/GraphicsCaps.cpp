/*
 * Answers what the graphics device can do from one static capability record. Format queries start
 * from per-format usage bits and may then follow a fallback chain or search for a format with
 * matching properties. Default formats and deferred support are derived from bits and limits that
 * must already be filled in, so those two methods have to run after the back end has written them.
 * The remaining functions turn a version shortfall into a message and list the formats that pixel
 * transfers can use.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include <cstdio>
#include <new>

namespace
{
    GraphicsCaps s_Caps;

    // Format and usage are checked before the array is indexed and the bit shifted, as a shift by
    // a negative count or by 32 and more is undefined. Usage 4, for example, tests mask 0x10.
    bool HasUsage(const GraphicsCaps& caps, GraphicsFormat format, int usage)
    {
        if (!IsValidGraphicsFormat(format) || usage < 0 || usage > 31)
            return false;
        return (caps.formatUsage[format] & (1u << usage)) != 0;
    }

    bool InList(GraphicsFormat format, std::initializer_list<int> list)
    {
        for (int v : list)
            if (int(format) == v)
                return true;
        return false;
    }

    // The property classes FindCompatibleFormat compares.
    const uint32_t kClassFlags = kFormatFlagNorm | kFormatFlagSigned | kFormatFlagInteger | kFormatFlagFloat |
                                 kFormatFlagPacked | kFormatFlagDepth | kFormatFlagStencil;
} // namespace

GraphicsCaps::GraphicsCaps()
{
    // 0x422 sets bits 1, 5 and 10 (linear, blend, load/store). Sampling and rendering stay off
    // until a back end adds them. The array has no initialiser of its own, so this loop has to
    // cover every entry.
    for (uint32_t& u : formatUsage)
        u = 0x422;
}

GraphicsCaps& GetGraphicsCaps()
{
    return s_Caps;
}

void ResetGraphicsCaps()
{
    // Rebuilding in place keeps the address, so references handed out by GetGraphicsCaps still
    // refer to the record; the destructor call first releases the old strings.
    s_Caps.~GraphicsCaps();
    new (&s_Caps) GraphicsCaps();
}

bool GraphicsCaps::IsFormatSupported(GraphicsFormat format, int usage, int compatibilityMode) const
{
    if (format == kFormatNone)
        return false;
    if (HasUsage(*this, format, usage))
        return true;
    if (compatibilityMode == 1)
        return GetCompatibleFormat(format, usage) != kFormatNone;
    return false;
}

GraphicsFormat GraphicsCaps::GetCompatibleFormat(GraphicsFormat format, int usage) const
{
    if (format == kFormatNone)
        return kFormatNone;
    if (HasUsage(*this, format, usage))
        return format;
    GraphicsFormat current = format;
    for (;;)
    {
        const GraphicsFormat next = GetGraphicsFormatDesc(current).fallbackFormat;
        // Ends at a format without a fallback, at one that names itself, or when the chain is back
        // at the starting format.
        if (next == kFormatNone || next == format || next == current)
            return kFormatNone;
        if (HasUsage(*this, next, usage))
            return next;
        current = next;
    }
}

bool GraphicsCaps::IsFormatSupportedForScripting(GraphicsFormat format, int usage) const
{
    if (format == kFormatNone || !HasUsage(*this, format, usage))
        return false;
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    // Linear and sparse count as sampling usages. A fresh record has the linear bit but not the
    // sample bit, so it still answers false for linear.
    if (usage >= 0 && usage <= 2)
        return HasUsage(*this, format, kUsageSample) && d.textureFormat != 0;
    if (usage == 4 || usage == 5 || (usage >= 9 && usage <= 14))
        return HasUsage(*this, format, kUsageRender) &&
               (d.renderTextureFormat != kRenderTextureFormatNone || renderToNonRenderTextureFormats);
    // Usages outside both groups, such as the get and set pixel ones (6 to 8), need no more than
    // their own bit.
    return true;
}

// Tries the format itself, then a relative with the same layout, then the fallback chain.
// Compressed formats skip the middle step.
GraphicsFormat GraphicsCaps::FindCompatibleFormat(GraphicsFormat format, int usage) const
{
    if (IsFormatSupportedForScripting(format, usage))
        return format;
    if (!IsCompressedFormat(format))
    {
        const GraphicsFormatDesc& want = GetGraphicsFormatDesc(format);
        // The lowest-numbered match wins, so the order of the format enum decides between equal
        // candidates.
        for (uint32_t v = 0; v < kGraphicsFormatCount; ++v)
        {
            const GraphicsFormat candidate = GraphicsFormat(v);
            if (!IsFormatSupportedForScripting(candidate, usage))
                continue;
            const GraphicsFormatDesc& d = GetGraphicsFormatDesc(candidate);
            if (d.blockSize != want.blockSize || d.colorComponents != want.colorComponents ||
                d.alphaComponents != want.alphaComponents || (d.flags & kClassFlags) != (want.flags & kClassFlags))
                continue;
            // sRGB is not among the class flags, so it is handled here and in one direction: a
            // linear candidate may replace an sRGB format, but not the reverse.
            if ((d.flags & kFormatFlagSRGB) && !(want.flags & kFormatFlagSRGB))
                continue;
            return candidate;
        }
    }
    // No format of the same make is usable: the usage's own fallback may still be.
    const GraphicsFormat compatible = GetCompatibleFormat(format, usage);
    // GetCompatibleFormat looks at the usage bit alone, so its answer has to pass the stricter
    // scripting rule as well.
    return IsFormatSupportedForScripting(compatible, usage) ? compatible : kFormatNone;
}

GraphicsFormat GraphicsCaps::GetDefaultFormat(int kind) const
{
    return kind >= 0 && kind < 5 ? GraphicsFormat(defaultFormats[kind]) : kFormatNone;
}

// Reads the render bits, so formatUsage must be complete first. With setting 2 and only
// RGBA32_SFloat renderable, both earlier choices fail and HDR becomes RGBA32_SFloat; with none
// renderable it ends at RGBA8_UNorm, unchecked.
void GraphicsCaps::InitializeDefaultFormats(int hdrTierSetting, int activeColorSpace)
{
    ldrFormatByColorSpace[0] = kFormatRGBA8_UNorm;
    ldrFormatByColorSpace[1] = kFormatRGBA8_SRGB;
    if (hdrTierSetting == 2 && HasUsage(*this, kFormatRG11B10_UFloat, kUsageRender))
        defaultFormats[kDefaultFormatHDR] = kFormatRG11B10_UFloat;
    else if (HasUsage(*this, kFormatRGBA16_SFloat, kUsageRender))
        defaultFormats[kDefaultFormatHDR] = kFormatRGBA16_SFloat;
    else if (HasUsage(*this, kFormatRGBA32_SFloat, kUsageRender))
        defaultFormats[kDefaultFormatHDR] = kFormatRGBA32_SFloat;
    else
        defaultFormats[kDefaultFormatHDR] = kFormatRGBA8_UNorm;
    // Any colour space value other than 1 is treated as gamma.
    defaultFormats[kDefaultFormatLDR] = ldrFormatByColorSpace[activeColorSpace == 1 ? 1 : 0];
    defaultFormats[kDefaultFormatDepthStencil] = kFormatD24_UNorm_S8_UInt;
    defaultFormats[kDefaultFormatShadow] = kFormatD16_UNorm;
    defaultFormats[kDefaultFormatVideo] = kFormatYUV;
    defaultFormatsInitialized = true;
}

void GraphicsCaps::UpdateDeferredSupport(int physicalMemoryMB)
{
    // Unknown memory (0) passes, 449 MB fails and 450 MB passes.
    supportsDeferredLighting =
        (shaderCaps & 0x80) != 0 && deviceSupportsDeferred && (physicalMemoryMB == 0 || physicalMemoryMB > 449);
    supportsDeferredShading =
        supportsDeferredLighting && maxRenderTargets > 3 && (!deviceIsMetal || metalSupportsDeferredShading);
    // Fired on every call, and after both flags are set, so that listeners reading the record see
    // the new values.
    GlobalCallbacks::Get().graphicsCapsInitialized.Invoke();
}

// Drops the text only; the numeric capabilities stay usable. A requirements message built
// afterwards would have an empty GPU name.
void GraphicsCaps::ReleaseStrings()
{
    rendererString = core::string();
    vendorString = core::string();
    driverVersionString = core::string();
    fixedVersionString = core::string();
    driverBuildString = core::string();
}

core::string GetGraphicsRequirementsError(const GraphicsCaps& caps, int renderer, bool linearColorSpace)
{
    char text[512];
    const char* gpu = caps.rendererString.c_str();
    const int major = caps.glMajorVersion, minor = caps.glMinorVersion;
    // Tested before any version, so a device failing both checks reports the linear rendering
    // problem.
    if (!caps.supportsLinearRendering && renderer != kGfxRendererNull && linearColorSpace)
    {
        snprintf(text, sizeof(text), "Your GPU (%s) or driver doesn't support linear rendering", gpu);
        return core::string(text);
    }
    // Folds the version into one number for comparing: 3.1 becomes 31. This relies on a minor
    // version below 10.
    const int v = 10 * major + minor;
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        const char* required = nullptr;
        switch (caps.glesLevel)
        {
        case 1:
            required = v >= 20 ? nullptr : "OpenGL ES 2.0 is required";
            break;
        case 2:
            // No version was recorded, so the message leaves out the "only supports OpenGL 0.0"
            // ending.
            if (v == 0)
            {
                snprintf(text, sizeof(text), "Your GPU (%s) or driver doesn't support OpenGL ES 3", gpu);
                return core::string(text);
            }
            required = v >= 30 ? nullptr : "OpenGL ES 3.0 is required";
            break;
        case 3:
        case 4:
            required = v >= 31 ? nullptr : "OpenGL ES 3.1 is required";
            break;
        case 5:
            required = v >= 32 ? nullptr : "OpenGL ES 3.2 is required";
            break;
        // Other levels set no minimum for an OpenGL ES renderer.
        default:
            break;
        }
        if (required)
        {
            snprintf(text, sizeof(text), "%s. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", required,
                     gpu, major, minor);
            return core::string(text);
        }
    }
    else if (renderer == kGfxRendererOpenGLCore && v < 32)
    {
        snprintf(text, sizeof(text),
                 "OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", gpu, major,
                 minor);
        return core::string(text);
    }
    return core::string();
}

// The lists hold raw GraphicsFormat values, so renumbering that enum means updating them too. This
// list is no subset of the SetPixels one: 56 to 59 appear only here.
bool IsFormatUsableForSetPixels32(GraphicsFormat format)
{
    return InList(format, {1, 3, 4, 5, 7, 8, 54, 56, 57, 58, 59, 87, 88});
}

bool IsFormatUsableForSetPixels(GraphicsFormat format)
{
    return InList(format, {1, 2, 3, 4, 5, 6, 7, 8, 21, 54, 87, 88, 66, 69, 45, 46, 48, 49, 50, 52, 89});
}

bool IsFormatUsableForGetPixels(GraphicsFormat format)
{
    return IsFormatUsableForSetPixels(format) || IsCompressedFormat(format);
}

bool IsFormatUsableForReadPixels(const GraphicsCaps& caps, GraphicsFormat format)
{
    // The one format whose answer depends on the device; the rest come from the fixed list.
    if (format == kFormatB5G6R5_UNorm)
        return caps.canReadPixelsFormat69;
    return InList(format, {2, 3, 4, 6, 7, 8, 87, 88, 45, 21, 48, 52});
}
