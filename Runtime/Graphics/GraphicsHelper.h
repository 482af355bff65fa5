#pragma once
// GraphicsHelper: clearing the active render target and binding render targets with
// their pending load and store actions, between the rendering code and the device.
//
// Clear uses the device's clear when that is exact (the viewport covers the target, or
// the device's clear honours the scissor) and otherwise draws a quad with the built-in
// clear shader, whose passes the shader subsystem applies through ClearShaderService
// (Runtime/Core/Services/ShaderServices.h).
//
// Threading: the thread that records rendering, with that thread's device.

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

class GfxDevice;

namespace GraphicsHelper
{
    // Whether the device's viewport spans the whole active target at its bound mip.
    bool ViewportCoversTarget(GfxDevice& device);
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil);
    // The clear by drawing: nothing without a clear shader of eight passes.
    void DrawClearQuad(uint32_t clearFlags, const ColorRGBAf& color, float depth);
    // Binds the surfaces with their pending actions (applied once: a surface that is not
    // memoryless has them reset to 0 here).
    void SetRenderTargets(GfxDevice& device, int colorCount, const RenderSurfaceHandle* colors,
                          RenderSurfaceHandle depth, int mipLevel, int cubemapFace, int depthSlice, uint32_t flags);
    // A memoryless surface can neither be loaded nor stored: load 0 becomes "don't care"
    // and store 0 "discard", each with a warning logged once per process.
    void FixMemorylessActions(RenderTargetSetup& setup);
    // Writes the full-target blit quad (positions 0..1 at z 0.1, texture coordinates over
    // `source`, upside down with `flip`) into the device's dynamic vertex buffer as 4 vertices
    // of position and first texture coordinate; false when the buffer gives no room.
    bool FillBlitQuad(GfxDevice& device, bool flip, const Rectf& source);
    // Draws the quad FillBlitQuad wrote last, for a pass that reads `channels`.
    void DrawBlitQuad(GfxDevice& device, uint32_t channels);
} // namespace GraphicsHelper

// Colour gamut codes of the player settings' "m_ColorGamuts".
enum ColorGamut : int32_t
{
    kColorGamutSRGB = 0,
    kColorGamutDisplayP3 = 3,
};
// The gamut the display uses: the first of the player settings' list that the display
// supports (sRGB always is), sRGB when none is. The answer is kept for the rest of the
// frame (the time manager's frame count); main thread.
int GetActiveColorGamut();

// 1 (the device's single-pass path) answers the device's value for it; 2 answers 2 when
// the device supports that path; anything else 0.
int GetSupportedStereoRenderingPath(int requested);
