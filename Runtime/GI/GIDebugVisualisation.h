#pragma once
// Drawing for inspecting GI over the current picture: a renderer's bounds as a wire box and
// one of its GI textures (by GI texture type) as a flat overlay in the lower left corner,
// decoded and exposed so that it can be seen. The hidden materials are made on first use
// from "Hidden/GIDebug/TextureUV", "Unlit/Color" and "Hidden/GIDebug/UV1sAsPositions" and
// kept for the run; without a shader nothing of its kind is drawn (and nothing is logged).
// Nothing in the player selects a renderer for these views; a debug tool calls them.
// Threading: main thread, with a current graphics device.

#include "Runtime/GI/GIHelpers.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class AABB;
class ColorRGBAf;
class GfxDevice;
class Renderer;
class Texture2D;

struct GIDebugViewRect
{
    int32_t width, height;
};
// The drawn size of a width x height texture on the screen: scaled to fit the screen less
// a 10-pixel margin when scale > 0 (then times scale), else the texture's own size.
GIDebugViewRect ComputeGIDebugViewSize(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth,
                                       int32_t screenHeight, float scale);

struct GIDebugDecode
{
    Vector4f decodeHDR;
    float convertToLinearSpace;
    float staticUV1;
};
// How a texture of the type is decoded for viewing; defaultDecode is used for baked lightmaps.
GIDebugDecode GetGIDebugDecode(GITextureType type, const Vector4f& defaultDecode, bool deviceSamplesRGB9E5,
                               bool gammaColorSpace);

// One scale-offset into both "kolvi_LightmapST" and "kolvi_DynamicLightmapST".
void SetGIDebugLightmapScaleOffset(GfxDevice& device, const Vector4f& scaleOffset);
// The pass set up (0), or -1 when the material or its pass is missing.
int SetupGIDebugTextureView(Texture2D& texture, GITextureType type, const Vector4f& scaleOffset,
                            const Vector4f& defaultDecode, float exposure);
int SetupGIDebugSolidColor(const ColorRGBAf& colour);
// The box's 12 edges, 1 % larger than the box, as lines.
void DrawGIDebugBounds(const AABB& bounds);
// The texture over the lower left corner in a one-pixel frame (scale as above).
void DrawGIDebugTextureView(Texture2D& texture, const Renderer* renderer, GITextureType type, float scale);
