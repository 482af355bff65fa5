#pragma once
// Render-texture formats to graphics formats: a colour render-texture format with an sRGB
// choice, the read-write mode (0 default, 1 linear, 2 sRGB) and the depth-buffer size to
// the first depth-stencil format the device can render to.
//
// Threading: pure apart from reading the capabilities and the active colour space.

#include <cstdint>

enum RenderTextureFormat : int32_t
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatR16 = 28,
    kRTFormatCount = 29,
};

// Values outside 0..28 give 0.
uint32_t GetGraphicsFormatForRenderTextureFormat(int renderTextureFormat, bool sRGB);
// Mode 0 is sRGB when the project's colour space is linear.
uint32_t GetGraphicsFormat_RenderTextureFormat(int renderTextureFormat, int readWriteMode);
// 0 none, 1 16-bit, 2 24-bit: the first supported candidate for rendering, 0 when none.
uint32_t GetDepthStencilGraphicsFormat(int depthBufferFormat);
