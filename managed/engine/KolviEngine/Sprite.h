#pragma once
// KolviEngine.Sprite: the managed face of an engine sprite, a rectangle of a texture with a
// pivot, a pixels-per-unit scale and a nine-slice border. Every member reads the engine's
// sprite; a destroyed sprite raises NullReferenceException. SpriteUVUtility gives the UI the
// texture coordinates and padding of a sprite. Main thread.

#include "KolviEngine/Bounds.h"
#include "KolviEngine/Object.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector4.h"
#include "xk/array.h"

namespace KolviEngine
{
    enum class SpriteMeshType : int32_t
    {
        FullRect = 0,
        Tight = 1,
    };

    enum class SpritePackingMode : int32_t
    {
        Tight = 0,
        Rectangle = 1,
    };

    class Sprite : public Object
    {
        XK_CLASS(Sprite, Object)
      public:
        // Null for a null or destroyed texture; ArgumentException for a rectangle beyond the
        // texture or pixelsPerUnit <= 0. Shorter forms: border zero, no fallback physics
        // shape, mesh type Tight, extrude 0, 100 pixels per unit.
        static Ref<Sprite> Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                  uint32_t extrude, SpriteMeshType meshType, Vector4 border,
                                  bool generateFallbackPhysicsShape);
        static Ref<Sprite> Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                  uint32_t extrude, SpriteMeshType meshType, Vector4 border);
        static Ref<Sprite> Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                  uint32_t extrude, SpriteMeshType meshType);
        static Ref<Sprite> Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                  uint32_t extrude);
        static Ref<Sprite> Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit);
        static Ref<Sprite> Create(Ref<Texture2D> texture, Rect rect, Vector2 pivot);

        Bounds get_bounds();
        Rect get_rect();
        Vector4 get_border();
        Ref<Texture2D> get_texture();
        Ref<Texture2D> get_associatedAlphaSplitTexture();
        float get_pixelsPerUnit();
        // In pixels: the rectangle's size times the normalised pivot.
        Vector2 get_pivot();
        bool get_packed();
        SpritePackingMode get_packingMode();
        // The all-zero rectangle for a sprite packed tightly; else the engine's texture rectangle.
        Rect get_textureRect();

        Ref<xk::Array<Vector2>> get_vertices();
        Ref<xk::Array<uint16_t>> get_triangles();
        // The texture coordinates are regenerated first when they are out of date.
        Ref<xk::Array<Vector2>> get_uv();

        Vector4 GetInnerUVs();
        Vector4 GetOuterUVs();
        Vector4 GetPadding();
    };

    namespace Sprites
    {
        class SpriteUVUtility : public System::Object
        {
            XK_CLASS(SpriteUVUtility, System::Object)
          public:
            static Vector4 GetInnerUV(Ref<Sprite> sprite);
            static Vector4 GetOuterUV(Ref<Sprite> sprite);
            static Vector4 GetPadding(Ref<Sprite> sprite);
            // (left + right, bottom + top) of the border.
            static Vector2 GetMinSize(Ref<Sprite> sprite);
        };
    } // namespace Sprites
} // namespace KolviEngine
