#pragma once
// Zavazozizu.GLR_CanvasText: the text component that draws inside a UI canvas. It takes
// part in the canvas's layout and graphic rebuilds (its preferred size drives layout
// groups and fitters), in stencil masking and rectangle clipping, and hands its mesh (one
// quad per visible character; the distance-field scale in the second texture channel) to
// its canvas renderer. Characters of further materials (fallback fonts, fonts and materials
// chosen by markup) draw through one GLR_CanvasSubMesh child per material, made on first
// need and kept for later layouts. Without a font asset it takes the settings' default. It
// draws the font's shared material until its own look changes (face or outline colour,
// outline width, rectangle masking, a read of `material`): from then on it draws an
// instance of its own, so the other labels of the font keep theirs. Main thread.

#include "GLR_CanvasSubMesh.h"
#include "GLR_Text.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Mesh.h"

namespace Zavazozizu
{
    class GLR_CanvasText : public GLR_Text
    {
        XK_CLASS(GLR_CanvasText, GLR_Text)
      public:
        float m_lastWorldScaleY = -1;
        bool m_wakeCompleted = false;
        bool m_rebuildWhenInactive = false;
        int32_t m_generationCount = 0;
        // Slot i draws material i of the layout; slot 0 stays empty (the component itself).
        Ref<xk::Array<Ref<GLR_CanvasSubMesh>>> m_subTextObjects;
        // The rectangle's local corners (bottom-left, top-left, top-right, bottom-right).
        Ref<xk::Array<KolviEngine::Vector3>> m_rectCorners;
        // The material draws with the distance-field shader's own rectangle clip.
        bool m_rectMaskingOn = false;
        // Older data's base material: taken as the shared material when none is set, and drawn
        // again when rectangle masking ends outside any mask.
        Ref<Material> m_legacyBaseMaterial;
        // The material rectangle masking started from, drawn again when it ends without a
        // base material (the label would otherwise lose its material).
        Ref<Material> m_maskingSourceMaterial;
        KolviEngine::Vector4 m_clipRectOffset;
        KolviEngine::Matrix4x4 m_envMapRotation;
        bool m_layoutDirty = false;
        bool m_paddingStale = false;
        // The array `sharedMaterials` reads answer in.
        Ref<xk::Array<Ref<Material>>> m_sharedMaterialArray;

        void ctor();

        void Awake() override;
        void OnEnable() override;
        void OnDisable() override;
        void OnDestroy() override;
        void OnRectTransformDimensionsChange() override;
        void OnDidApplyAnimationProperties() override;
        // The bounds of the meshes the canvas renderers draw: the component's widened in x and y
        // by every sub-mesh's; z size 0.
        KolviEngine::Bounds ComputeContentBounds() override;
        void OnTransformParentChanged() override;
        void Cull(KolviEngine::Rect clipRect, bool validRect) override;

        void SetAllDirty() override;
        // The preferred sizes are measured again at their next read.
        void SetLayoutDirty() override;
        // Under masks: the shared stencil material for the mask depth (the previous one
        // released); masking recalculated asks for it again at the next material request.
        Ref<Material> GetModifiedMaterial(Ref<Material> baseMaterial) override;
        void RecalculateMasking() override;
        // The shared material (the component's own instance once it has one) through the
        // material modifiers; reading it never makes an instance.
        Ref<Material> get_materialForRendering() override;
        void UpdateMaterial() override;
        void Rebuild(KolviEngine::UI::CanvasUpdate update) override;
        void UpdateGeometry() override;
        Ref<KolviEngine::Texture> get_mainTexture() override;
        Ref<KolviEngine::Mesh> get_mesh() override { return m_mesh; }
        // Measured again only when the layout changed or the rectangle moved; otherwise the
        // cached preferred size answers.
        void CalculateLayoutInputHorizontal() override;
        void CalculateLayoutInputVertical() override;
        void set_autoSizeContainer(bool value) override;

        void RebuildIfDirty();
        void RebuildNow() override;
        void ForceMeshUpdate() override;
        // Follows a change of the world scale without a new layout: the distance-field
        // scales of the meshes (second texture channel, y) are rescaled and only that
        // channel is uploaded again.
        void PerFrameUpdate() override;
        // Multiplies every stored distance-field scale by |ratio| (a bold glyph keeps its
        // sign); a ratio of 0 or +infinity rebuilds instead.
        void RescaleDistanceField(float ratio);
        // Mesh 0 goes to the component's renderer, mesh i to its sub-mesh's.
        void UpdateGeometry(Ref<KolviEngine::Mesh> mesh, int32_t index) override;
        using GLR_Text::UpdateGeometry;

        // Every sub-mesh from slot 1 up to the first empty slot enabled or disabled.
        void EnableSubMeshes(bool state);
        // Bits: 1 positions (and triangles), 2 UV0, 4 UV1 (the second UV list), 16 colours, from
        // each material's buffers into its mesh, bounds recalculated and handed to its renderer.
        void UploadVertexChannels(int32_t flags);
        void UploadVertexChannels();
        // Lays `text` out into the text info without touching the meshes or the renderers.
        Ref<GLR_TextInfo> LayoutOnlyTextInfo(Ref<System::String> text);
        // Every sub-mesh from slot 1 up to the first empty slot takes the component's pivot.
        void CopyPivotToSubMeshes();
        // A fade of the component reaches the sub-meshes of its further materials.
        void CrossFadeColorToSubMeshes(KolviEngine::Color color, float duration, bool ignoreTimeScale, bool useAlpha);
        void CrossFadeAlphaToSubMeshes(float alpha, float duration, bool ignoreTimeScale);
        void CrossFadeColor(KolviEngine::Color targetColor, float duration, bool ignoreTimeScale,
                            bool useAlpha) override;
        void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) override;
        using KolviEngine::UI::MaskableGraphic::CrossFadeColor;
        // The first active and enabled canvas among the object's parents, itself included.
        Ref<KolviEngine::Canvas> GetActiveCanvas();
        Ref<xk::Array<KolviEngine::Vector3>> GetRectCorners();

        // Materials: the component's own instance made on first need (a colour, outline or
        // masking change, a read of `material`), the font's shared material until then.
        Ref<Material> ResolveMaterialInstance(Ref<Material> material) override;
        Ref<xk::Array<Ref<Material>>> ResolveMaterialInstances() override;
        void OnSharedMaterialAssigned(Ref<Material> material) override;
        Ref<xk::Array<Ref<Material>>> CollectSharedMaterials() override;
        void AssignSharedMaterials(Ref<xk::Array<Ref<Material>>> materials) override;
        void ApplyFaceColor(KolviEngine::Color32 color) override;
        void ApplyOutlineColor(KolviEngine::Color32 color) override;
        void ApplyOutlineWidth(float width) override;
        float DistanceFieldScale(float lossyScaleY) override;
        void ApplyOverlayDepth() override;
        void ApplyCulling() override;
        // The mesh and the canvas renderer that draw mesh buffer `i` (0: the component's own, then
        // its sub-meshes'); false when either is missing.
        bool BufferTargets(int32_t i, Ref<KolviEngine::Mesh>& mesh, Ref<KolviEngine::CanvasRenderer>& renderer);
        void ApplyPerspectiveCorrection();
        void RefreshEnvMapRotation();
        void RefreshPadding() override;
        float ComputeMaterialPadding();
        float ComputeMaterialPaddingFor(Ref<Material> material);

        // Rectangle masking in the distance-field shader itself (soft edges by its softness
        // properties), on the component's own material instance.
        void TurnOnRectMasking();
        void TurnOffRectMasking();
        // The clip rectangle from the rectangle, the margins and the softness.
        void UpdateMaskRect();
        KolviEngine::Vector4 get_clipRectOffset() { return m_clipRectOffset; }
        void set_clipRectOffset(KolviEngine::Vector4 value);

      protected:
        void ReleaseMaskMaterial();
        void OnFontAssetChanged() override;
        void UploadMesh() override;
        void EmptyMeshes() override;
        void RecomputeMarginArea() override;
        void EndOverflowMasking() override
        {
            if (m_rectMaskingOn)
                TurnOffRectMasking();
        }
        // Hands `material` and its main texture to the component's canvas renderer.
        void ShowMaterial(Ref<Material> material);
    };
} // namespace Zavazozizu
