/*
 * Translates render-texture format numbers and depth-buffer choices into graphics formats. Colour
 * requests first settle whether sRGB is wanted, then read a table or, for the two default formats,
 * the device's capabilities. Depth requests try a list of candidates and take the first the device
 * can render to. An answer of 0 means no format, and the capabilities are read at each call, so
 * results follow their current state.
 */
#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    // One row holds both forms of a format, so a format without an sRGB form can fall back to its
    // linear one.
    struct RTColorRow
    {
        GraphicsFormat linear;
        GraphicsFormat sRGB; // kFormatNone: the format has no sRGB form
    };
    // Indexed by render-texture format.
    const RTColorRow kRTColorTable[kRTFormatCount] = {
        {kFormatRGBA8_UNorm, kFormatRGBA8_SRGB},       // 0 RGBA32
        {kFormatDepthAuto, kFormatNone},               // 1 Depth
        {kFormatRGBA16_SFloat, kFormatNone},           // 2 RGBAHalf
        {kFormatShadowAuto, kFormatNone},              // 3 Shadowmap
        {kFormatB5G6R5_UNorm, kFormatNone},            // 4 RGB565
        {kFormatBGRA4_UNorm, kFormatNone},             // 5 BGRA4444
        {kFormatBGR5A1_UNorm, kFormatNone},            // 6 BGRA5551
        {kFormatNone, kFormatNone},                    // 7 Default: the device's default colour format
        {kFormatRGB10A2_UNorm, kFormatNone},           // 8 RGB10A2
        {kFormatNone, kFormatNone},                    // 9 DefaultHDR: the device's default HDR format
        {kFormatRGBA16_UNorm, kFormatNone},            // 10 RGBA64
        {kFormatRGBA32_SFloat, kFormatNone},           // 11 RGBAFloat
        {kFormatRG32_SFloat, kFormatNone},             // 12 RGFloat
        {kFormatRG16_SFloat, kFormatNone},             // 13 RGHalf
        {kFormatR32_SFloat, kFormatNone},              // 14 RFloat
        {kFormatR16_SFloat, kFormatNone},              // 15 RHalf
        {kFormatR8_UNorm, kFormatNone},                // 16 R8
        {kFormatRGBA32_SInt, kFormatNone},             // 17 RGBAInt
        {kFormatRG32_SInt, kFormatNone},               // 18 RGInt
        {kFormatR32_SInt, kFormatNone},                // 19 RInt
        {kFormatBGRA8_UNorm, kFormatBGRA8_SRGB},       // 20 BGRA32
        {kFormatVideoAuto, kFormatNone},               // 21 Video
        {kFormatRG11B10_UFloat, kFormatNone},          // 22 RG11B10Float
        {kFormatRG16_UNorm, kFormatNone},              // 23 RG32
        {kFormatRGBA16_UInt, kFormatNone},             // 24 RGBAUShort
        {kFormatRG8_UNorm, kFormatNone},               // 25 RG16
        {kFormatBGRA10XR_UNorm, kFormatBGRA10XR_SRGB}, // 26 BGRA10XR
        {kFormatBGR10XR_UNorm, kFormatBGR10XR_SRGB},   // 27 BGR10XR
        {kFormatR16_UNorm, kFormatNone},               // 28 R16
    };

    bool CapsCanRender(uint32_t format)
    {
        return GetGraphicsCaps().IsFormatSupported(static_cast<GraphicsFormat>(format), kUsageRender);
    }
} // namespace

uint32_t GetGraphicsFormatForRenderTextureFormat(int format, bool sRGB)
{
    // The two defaults are answered before the table is read because their rows hold kFormatNone.
    // The sRGB argument has no effect on them.
    if (format == kRTFormatDefault)
        return GetGraphicsCaps().GetDefaultFormat(kDefaultFormatLDR);
    if (format == kRTFormatDefaultHDR)
        return GetGraphicsCaps().GetDefaultFormat(kDefaultFormatHDR);
    if (format < 0 || format >= kRTFormatCount)
        return 0;
    const RTColorRow& row = kRTColorTable[format];
    // With sRGB asked for, format 0 gives kFormatRGBA8_SRGB, while format 2 has no such form and
    // gives kFormatRGBA16_SFloat.
    return sRGB && row.sRGB != 0 ? row.sRGB : row.linear;
}

uint32_t GetGraphicsFormat_RenderTextureFormat(int format, int readWriteMode)
{
    const bool linearProject = ActiveColorSpaceService::Get().ActiveColorSpace() == 1;
    // Mode 2 forces sRGB and mode 0 follows the project, giving sRGB only when its colour space is
    // linear. Any other mode gives the linear form.
    const bool sRGB = readWriteMode == 2 || (readWriteMode == 0 && linearProject);
    return GetGraphicsFormatForRenderTextureFormat(format, sRGB);
}

uint32_t GetDepthStencilGraphicsFormat(int depthBufferFormat)
{
    // 0 asks for no depth buffer, 2 for the 24-bit list, and every other value takes the 16-bit
    // list.
    if (depthBufferFormat == 0)
        return 0;
    // Order is preference: each list starts with the closest match and falls back to deeper
    // formats, so a request never ends up with fewer depth bits. The 24-bit list holds only
    // formats with stencil. For a choice of 1 on a device that renders only to
    // kFormatD32_SFloat_S8_UInt, the first two candidates fail and the third is returned.
    static const uint32_t k24[] = {kFormatD24_UNorm_S8_UInt, kFormatD32_SFloat_S8_UInt};
    static const uint32_t k16[] = {kFormatD16_UNorm, kFormatD24_UNorm_S8_UInt, kFormatD32_SFloat_S8_UInt};
    const uint32_t* candidates = depthBufferFormat == 2 ? k24 : k16;
    const int count = depthBufferFormat == 2 ? 2 : 3;
    for (int i = 0; i < count; ++i)
        if (CapsCanRender(candidates[i]))
            return candidates[i];
    // No candidate can be rendered to; the caller sees the same 0 as for a request without depth.
    return 0;
}

KOLVI_SERVICE(ActiveColorSpaceService, NullActiveColorSpaceService, Subsystem::kObjectModel)
