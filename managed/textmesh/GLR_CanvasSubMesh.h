#pragma once
// Zavazozizu.GLR_CanvasSubMesh: the child that draws one further material of a canvas text
// component (a fallback font's atlas, a font or material chosen by markup). The owner makes
// it with AddSubTextObject, writes its geometry into the sub-mesh's own mesh and hands that to
// the child's canvas renderer; the child's rectangle covers the owner's (stretched, same
// pivot), so it shares the owner's local space; it picks the
// material actually drawn (under masks the stencil copy) and forwards any geometry change of
// its own to the owner. It never rebuilds geometry itself. Main thread.

#include "GLR_MaterialReference.h"
#include "KolviEngine/Mesh.h"
#include "ui/MaskableGraphic.h"

namespace Zavazozizu
{
    class GLR_CanvasText;

    class GLR_CanvasSubMesh : public KolviEngine::UI::MaskableGraphic
    {
        XK_CLASS(GLR_CanvasSubMesh, KolviEngine::UI::MaskableGraphic)
      public:
        Ref<GLR_FontAsset> m_fontAsset;
        Ref<GLR_SpriteAsset> m_spriteAsset;
        Ref<Material> m_material;
        Ref<Material> m_sharedMaterial;
        Ref<Material> m_fallbackMaterial;
        Ref<Material> m_fallbackSourceMaterial;
        bool m_isDefaultMaterial = false;
        float m_padding = 0;
        Ref<KolviEngine::Mesh> m_mesh;
        Ref<GLR_CanvasText> m_TextComponent;
        bool m_isRegisteredForEvents = false;
        bool m_materialDirty = false;
        int32_t m_materialReferenceIndex = 0;

        // A new child of `textComponent` drawing `materialReference`.
        static Ref<GLR_CanvasSubMesh> AddSubTextObject(Ref<GLR_CanvasText> textComponent,
                                                       MaterialReference materialReference);

        Ref<GLR_FontAsset> get_fontAsset() { return m_fontAsset; }
        void set_fontAsset(Ref<GLR_FontAsset> value) { m_fontAsset = value; }
        Ref<GLR_SpriteAsset> get_spriteAsset() { return m_spriteAsset; }
        void set_spriteAsset(Ref<GLR_SpriteAsset> value) { m_spriteAsset = value; }
        Ref<Material> get_material() override { return GetMaterial(m_sharedMaterial); }
        void set_material(Ref<Material> value) override;
        Ref<Material> get_sharedMaterial() { return m_sharedMaterial; }
        void set_sharedMaterial(Ref<Material> value) { SetSharedMaterial(value); }
        Ref<Material> get_fallbackMaterial() { return m_fallbackMaterial; }
        // Holds one reference on a shared fallback material (the previous one released) and
        // draws it.
        void set_fallbackMaterial(Ref<Material> value);
        Ref<Material> get_fallbackSourceMaterial() { return m_fallbackSourceMaterial; }
        void set_fallbackSourceMaterial(Ref<Material> value) { m_fallbackSourceMaterial = value; }
        bool get_isDefaultMaterial() { return m_isDefaultMaterial; }
        void set_isDefaultMaterial(bool value) { m_isDefaultMaterial = value; }
        float get_padding() { return m_padding; }
        void set_padding(float value) { m_padding = value; }
        Ref<KolviEngine::Mesh> get_mesh();
        Ref<GLR_CanvasText> get_textComponent() { return m_TextComponent; }
        Ref<KolviEngine::Texture> get_mainTexture() override;
        Ref<Material> get_materialForRendering() override;
        // Under masks: the shared stencil material for the mask depth (the previous one
        // released).
        Ref<Material> GetModifiedMaterial(Ref<Material> baseMaterial) override;

        void SetSharedMaterial(Ref<Material> material);
        float GetPaddingForMaterial();
        float GetPaddingForMaterial(Ref<Material> material);
        void RecomputeSubMeshPadding(bool extraPadding, bool isBold);
        // The owner's pivot, so the child keeps covering the owner's rectangle.
        void SetPivotDirty();
        void RefreshMaterial() { UpdateMaterial(); }

        void OnEnable() override;
        void OnDisable() override;
        void OnDestroy() override;
        void OnTransformParentChanged() override;
        void SetAllDirty() override {}
        void SetLayoutDirty() override {}
        void SetVerticesDirty() override;
        void SetMaterialDirty() override;
        // The owner uploads the geometry: this only says so in the log.
        void UpdateGeometry() override;
        void Rebuild(KolviEngine::UI::CanvasUpdate update) override;
        void RecalculateMasking() override;
        // An owner that ignores culling (a scrolling input field's text) keeps every one of
        // its materials drawn, so a fallback-font character is not cut where the owner's are not.
        void Cull(KolviEngine::Rect clipRect, bool validRect) override;

        // A copy of `source` with its keywords, named as its instance (the 3-D sub-mesh and
        // text component make theirs here too).
        static Ref<Material> CreateMaterialInstance(Ref<Material> source);

      protected:
        Ref<Material> GetMaterial(Ref<Material> material);
    };
} // namespace Zavazozizu
