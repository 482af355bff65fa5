#pragma once
// Geometry from a sprite's pixels: the outline of the opaque pixels of its rectangle (for
// physics shapes and tight meshes), the triangle mesh filling it written into the sprite's
// render data, and the outline of an existing triangle mesh (for polygon sprites).
// Threading: main thread (reads texture pixels, writes render data).

#include "Runtime/Graphics/AlphaOutline.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class SpriteRenderData;
class Texture2D;

struct SpriteOutlineRequest
{
    Rectf rect;           // texture pixels
    Vector2f pivotOffset; // pixels from the rectangle's centre (the sprite's m_Offset)
    int alphaThreshold = 0;
    bool includeHoles = true;
    uint32_t extrude = 1;
    bool nonZeroTriangulation = false;
    float pixelsPerUnit = 100.0f;
    float tolerance = 0.0f;
};

// Traces (or, when `paths` holds paths on entry, takes: points in pixels from the crop's
// centre) the outline of the rectangle's opaque pixels and writes what is asked: the paths
// in pixels from the pivot, the triangulated mesh into `renderData` (positions in sprite
// units), the outline's bounds in crop pixels and the pixel-to-unit mapping (scale and
// offset for x, then y). Nothing happens for a null texture or a rectangle more than one
// pixel outside the texture; unreadable pixels log an error and produce nothing.
void GenerateSpriteOutline(Texture2D* texture, const SpriteOutlineRequest& request, OutlinePaths* paths,
                           SpriteRenderData* renderData, Rectf* outlineBounds, Vector4f* pixelToUnit);

// The boundary of a 16-bit indexed triangle list: the edges used by one triangle only,
// chained end to start, as the first point of each edge (separate loops follow each other).
void MeshOutlineFromTriangles(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions,
                              uint32_t positionStride, uint32_t vertexCount, std::vector<Vector2f>& path);
