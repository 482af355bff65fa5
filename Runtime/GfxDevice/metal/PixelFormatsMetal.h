#pragma once
// The Metal device's translation between the engine's formats and Metal pixel formats,
// the per-format facts it needs (bytes per pixel, smallest mip size, format classes),
// the depth formats of depth surfaces, and the filling of the capability record's
// per-format usage table. Pure lookups except InitMetalFormatCaps.
#include <cstdint>

enum GraphicsFormat : uint32_t;
struct GraphicsCaps;

// The Metal pixel format of a graphics format; `actual` (optional) receives the format
// whose data the texture really holds (3-channel formats are stored as 4-channel ones).
uint32_t GetMetalPixelFormat(GraphicsFormat format, GraphicsFormat* actual = nullptr);
GraphicsFormat GetGraphicsFormatFromMetal(uint32_t metalFormat);
// The TextureFormat of CPU read-back images.
int GetTextureFormatFromMetal(uint32_t metalFormat);
uint32_t GetMetalBytesPerPixel(uint32_t metalFormat);
uint32_t GetMetalMinimumMipSize(uint32_t metalFormat);
bool IsMetalFormatCopyConvertible(uint32_t metalFormat);
bool IsMetalFormatBlendable(uint32_t metalFormat);
bool IsMetalFormatASTC(uint32_t metalFormat);
bool IsMetalFormatPVRTC(uint32_t metalFormat);
bool IsMetalFormatWithStencil(uint32_t metalFormat);
// Depth-buffer format 1 (16-bit) or 2 (24-bit with stencil) as a Metal pixel format.
uint32_t GetMetalDepthFormat(int depthBufferFormat);
// Fills the 151 usage masks of the capability record.
void InitMetalFormatCaps(GraphicsCaps& caps);
