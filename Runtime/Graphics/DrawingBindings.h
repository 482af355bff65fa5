#pragma once
// The native side of the managed drawing helpers that need no renderer: texture blits of
// Graphics, the immediate-mode vertices and texture coordinates of GL, the debug shapes
// of Gizmos (inert in the player) and the frustum planes and box tests of
// GeometryUtility. Registered with the scripting runtime's internal calls.
// Main thread, against the current graphics device (calls without a device do nothing).

#include <cstdint>

class AABB;
class Material;
class RenderTexture;
class Texture;
struct Matrix4x4f;
struct Plane;

namespace DrawingBindings
{
    // The built-in copy into `destination` (null: the screen); a null source copies the
    // active target. Array sources copy every slice.
    void Blit(Texture* source, RenderTexture* destination);
    // Every pass (-1) or one pass of `material` over a full-screen quad; with
    // `setRenderTarget` the destination is made active first.
    void BlitMaterial(Texture* source, RenderTexture* destination, Material& material, int pass, bool setRenderTarget);
    // All six planes when `count` is 6, else the first `count`: false as soon as the box is
    // entirely behind one of them (true for none).
    bool TestPlanesAABB(const Plane* planes, int count, const AABB& box);
    // The six frustum planes of a world-to-clip matrix.
    void ExtractPlanes(const Matrix4x4f& worldToClip, Plane out[6]);
} // namespace DrawingBindings

void RegisterDrawingBindings();
