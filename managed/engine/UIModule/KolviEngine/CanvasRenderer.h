#pragma once
// KolviEngine.CanvasRenderer (image "KolviEngine.UIModule.dll"): the per-element holder of
// the geometry, materials, textures, colour and clipping that a UI element hands to its
// canvas. Every member wraps one internal call. Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Texture.h"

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
        void Clear();
        // materialCount becomes at least 1; the material goes to slot 0, then the texture.
        void SetMaterialAndTexture(Ref<Material> material, Ref<Texture> texture);
        Ref<Material> GetFirstMaterial();
    };
} // namespace KolviEngine
