#pragma once
// Zavazozizu.GLR_CanvasText: the text component that draws inside a UI canvas. It takes
// part in the canvas's layout and graphic rebuilds (its preferred size drives layout
// groups and fitters), in stencil masking and rectangle clipping, and hands its mesh (one
// quad per visible character; the distance-field scale in the second texture channel) to
// its canvas renderer. Characters of further materials (fallback fonts, fonts and materials
// chosen by markup) draw through one GLR_CanvasSubMesh child per material, made on first
// need and kept for later layouts. Without a font asset it takes the settings' default. Main
// thread.

#include "GLR_CanvasSubMesh.h"
#include "GLR_Text.h"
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

        void ctor();

        void Awake() override;
        void OnEnable() override;
        void OnDisable() override;
        void OnDestroy() override;
        void OnRectTransformDimensionsChange() override;
        void OnDidApplyAnimationProperties() override;
        // The bounds of the mesh the canvas renderer draws.
        KolviEngine::Bounds ComputeContentBounds() override;
        void OnTransformParentChanged() override;
        void Cull(KolviEngine::Rect clipRect, bool validRect) override;

        void SetAllDirty() override;
        // Under masks: the shared stencil material for the mask depth (the previous one
        // released); masking recalculated asks for it again at the next material request.
        Ref<Material> GetModifiedMaterial(Ref<Material> baseMaterial) override;
        void RecalculateMasking() override;
        void Rebuild(KolviEngine::UI::CanvasUpdate update) override;
        void UpdateGeometry() override;
        Ref<KolviEngine::Texture> get_mainTexture() override;
        Ref<KolviEngine::Mesh> get_mesh() override { return m_mesh; }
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

      protected:
        void ReleaseMaskMaterial();
        void OnFontAssetChanged() override;
        void UploadMesh() override;
        void EmptyMeshes() override;
    };
} // namespace Zavazozizu
