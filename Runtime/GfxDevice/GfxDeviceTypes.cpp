/*
 * Supplies the renderer name lookup and the default blend, stencil and raster descriptions. Each
 * constructor clears the whole object before setting its nonzero defaults, because devices compare
 * and hash these records as raw bytes.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace
{
    // Indexed directly by renderer number, so positions must match GfxDeviceRenderer: entry 16 is
    // "Metal". Empty strings hold the places of unnamed values, and removing one would shift every
    // later name.
    const char* const kRendererNames[kGfxRendererCount] = {"",
                                                           "",
                                                           "Direct3D 11",
                                                           "",
                                                           "Null",
                                                           "",
                                                           "",
                                                           "",
                                                           "OpenGL ES 2",
                                                           "",
                                                           "",
                                                           "OpenGL ES 3",
                                                           "PS Vita",
                                                           "PS4",
                                                           "Xbox One",
                                                           "",
                                                           "Metal",
                                                           "OpenGL Core",
                                                           "Direct3D 12",
                                                           "",
                                                           "",
                                                           "Vulkan",
                                                           "Nintendo Switch (NVN)",
                                                           "Xbox One D3D12"};
} // namespace

const char* GetGfxDeviceTypeName(int renderer)
{
    // The parameter is a signed int, so both ends are checked before it is used as an index.
    if (renderer < 0 || renderer >= kGfxRendererCount)
        return "Unknown device type";
    return kRendererNames[renderer];
}

GfxBlendState::GfxBlendState()
{
    // Must come first, as it would wipe later assignments. It also clears the padding, which would
    // otherwise make equal descriptions differ by their bytes.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (RenderTarget& target : renderTarget)
    {
        target.writeMask = 0xF;
        // One and zero with add give source * 1 + destination * 0, so the target is simply
        // overwritten.
        target.srcBlend = kBlendOne;
        target.dstBlend = kBlendZero;
        target.srcBlendAlpha = kBlendOne;
        target.dstBlendAlpha = kBlendZero;
        target.blendOp = kBlendOpAdd;
        target.blendOpAlpha = kBlendOpAdd;
    }
}

GfxStencilState::GfxStencilState()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    readMask = 0xFF;
    writeMask = 0xFF;
    // Stencil testing stays disabled from the clear; the compare function still needs setting
    // because zero means kFuncDisabled, not always.
    stencilFuncFront = stencilFuncBack = kFuncAlways;
}

GfxRasterState::GfxRasterState()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    cullMode = kCullBack;
    // The clear leaves both bias floats at 0.0f, since all-zero bytes represent that value.
    depthClip = 1;
}
