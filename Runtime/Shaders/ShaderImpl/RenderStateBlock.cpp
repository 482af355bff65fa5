/*
 * Overlays a caller's chosen states on a pass: mask 9 (1 | 8) replaces blend, stencil and the
 * stencil reference, while raster and depth keep the pass's values.
 */
#include "Runtime/Shaders/ShaderImpl/RenderStateBlock.h"

void ApplyRenderStateBlock(const RenderStateBlock& block, PassRenderStates& states, int32_t& stencilReference)
{
    if ((block.mask & kRenderStateBlend) != 0)
        states.blend = block.blend;
    if ((block.mask & kRenderStateRaster) != 0)
        states.raster = block.raster;
    if ((block.mask & kRenderStateDepth) != 0)
        states.depth = block.depth;
    if ((block.mask & kRenderStateStencil) != 0)
    {
        states.stencil = block.stencil;
        stencilReference = block.stencilReference;
    }
}
