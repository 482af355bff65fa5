#pragma once
// Outlines of the opaque part of an image and their triangulation: what sprites use for
// tight meshes and physics shapes.
//
// TraceAlphaOutline walks the boundary between pixels whose alpha is above a threshold and
// the rest (after growing the inside by the extrude), giving closed paths on the pixel
// grid: outer contours counter-clockwise, holes clockwise, in image pixels with (0, 0) at
// the image's lower-left corner (rows bottom to top, as textures store them). The paths are
// then simplified by the detail: 1 keeps every corner, lower values allow the path to move
// farther from the traced edge. TriangulateOutline fills the paths (holes left open) with
// 16-bit indexed triangles.
// Threading: pure functions; any thread.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <vector>

typedef std::vector<std::vector<Vector2f>> OutlinePaths;

struct AlphaOutlineSettings
{
    // A pixel is inside when its alpha is greater than this.
    int alphaThreshold = 0;
    bool includeHoles = true;
    // Pixels the inside grows by; clamped to 1..32.
    int extrude = 1;
    // 0..1; negative: chosen from the traced area, and holes smaller than a quarter of the
    // image are dropped.
    float detail = 1.0f;
};

// False (paths empty, bounds zero) when no pixel is inside. `rgba` holds width x height
// pixels of 4 bytes, alpha last.
bool TraceAlphaOutline(const uint8_t* rgba, int width, int height, const AlphaOutlineSettings& settings,
                       OutlinePaths& paths, Rectf& bounds);

// Triangles covering the paths by the odd winding rule (`nonZero`: the non-zero rule).
// False, with nothing written, when the paths give no triangle or more than 65535 vertices.
bool TriangulateOutline(const OutlinePaths& paths, bool nonZero, std::vector<Vector2f>& vertices,
                        std::vector<uint16_t>& indices);
