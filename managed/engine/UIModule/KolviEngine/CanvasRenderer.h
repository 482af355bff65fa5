#pragma once
// KolviEngine.CanvasRenderer (image "KolviEngine.UIModule.dll"): the per-element holder of
// the geometry, materials, textures, colour and clipping that a UI element hands to its
// canvas. Every member wraps one internal call. Main thread.
//
// The static vertex-stream helpers convert between a flat list of UI vertices (one per
// triangle corner) and per-channel lists plus an index list, in native code, writing the
// lists' backing arrays (grown to exactly the count when short). Channel lists shorter than
// the indices raise ArgumentException and write nothing; null lists raise
// NullReferenceException.

#include "KolviEngine/Color.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/UIVertex.h"
#include "xk/collections.h"

namespace KolviEngine
{
    using xk::Ref;

    class CanvasRenderer : public Component
    {
        XK_CLASS(CanvasRenderer, Component)
      public:
        void set_hasPopInstruction(bool value);
        int32_t get_materialCount();
        void set_materialCount(int32_t value);
        void set_popMaterialCount(int32_t value);
        int32_t get_absoluteDepth();
        bool get_hasMoved();
        bool get_cull();
        void set_cull(bool value);
        void SetColor(Color color);
        Color GetColor();
        void EnableRectClipping(Rect rect);
        void DisableRectClipping();
        void SetMaterial(Ref<Material> material, int32_t index);
        Ref<Material> GetMaterial(int32_t index);
        void SetPopMaterial(Ref<Material> material, int32_t index);
        void SetTexture(Ref<Texture> texture);
        void SetAlphaTexture(Ref<Texture> texture);
        void SetMesh(Ref<Mesh> mesh);
        void Clear();
        // materialCount becomes at least 1; the material goes to slot 0, then the texture.
        void SetMaterialAndTexture(Ref<Material> material, Ref<Texture> texture);
        Ref<Material> GetFirstMaterial();

        // Splits the vertices into the channel lists, then fills `indices` with 0 .. n - 1.
        static void SplitUIVertexStreams(Ref<xk::List<UIVertex>> verts, Ref<xk::List<Vector3>> positions,
                                         Ref<xk::List<Color32>> colors, Ref<xk::List<Vector2>> uv0S,
                                         Ref<xk::List<Vector2>> uv1S, Ref<xk::List<Vector2>> uv2S,
                                         Ref<xk::List<Vector2>> uv3S, Ref<xk::List<Vector3>> normals,
                                         Ref<xk::List<Vector4>> tangents, Ref<xk::List<int32_t>> indices);
        // One vertex per index, from that element of every channel list.
        static void CreateUIVertexStream(Ref<xk::List<UIVertex>> verts, Ref<xk::List<Vector3>> positions,
                                         Ref<xk::List<Color32>> colors, Ref<xk::List<Vector2>> uv0S,
                                         Ref<xk::List<Vector2>> uv1S, Ref<xk::List<Vector2>> uv2S,
                                         Ref<xk::List<Vector2>> uv3S, Ref<xk::List<Vector3>> normals,
                                         Ref<xk::List<Vector4>> tangents, Ref<xk::List<int32_t>> indices);
        // The channel split alone, without an index list.
        static void SplitUIVertexChannels(Ref<xk::List<UIVertex>> verts, Ref<xk::List<Vector3>> positions,
                                          Ref<xk::List<Color32>> colors, Ref<xk::List<Vector2>> uv0S,
                                          Ref<xk::List<Vector2>> uv1S, Ref<xk::List<Vector2>> uv2S,
                                          Ref<xk::List<Vector2>> uv3S, Ref<xk::List<Vector3>> normals,
                                          Ref<xk::List<Vector4>> tangents);
    };
} // namespace KolviEngine
