#pragma once
// The states a pass draws with, and the block of them a caller replaces a pass's own
// states with (the scriptable pipeline's state overrides). The pass applies the block when it
// sets its states up, so the block lives with the passes; the render context fills it.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// Which states of a pass a RenderStateBlock replaces.
enum RenderStateMask : int32_t
{
    kRenderStateBlend = 1 << 0,
    kRenderStateRaster = 1 << 1,
    kRenderStateDepth = 1 << 2,
    kRenderStateStencil = 1 << 3,
};

struct RenderStateBlock
{
    GfxBlendState blend;
    GfxRasterState raster;
    GfxDepthState depth;
    GfxStencilState stencil;
    int32_t stencilReference = 0;
    int32_t mask = 0;
};

// The states a pass draws with.
struct PassRenderStates
{
    GfxBlendState blend;
    GfxRasterState raster;
    GfxDepthState depth;
    GfxStencilState stencil;
};

// Copies the states whose mask bits are set; the stencil bit also replaces the reference.
void ApplyRenderStateBlock(const RenderStateBlock& block, PassRenderStates& states, int32_t& stencilReference);
