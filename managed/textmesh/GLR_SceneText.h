#pragma once
// Zavazozizu.GLR_SceneText: the text component that draws in the 3-D scene rather than in a
// canvas. It lays text out with the passes of GLR_Text (sizes in points become world units
// x 0.1 unless `orthographic` is set; the distance-field scale follows the transform's lossy
// scale) and shows mesh 0 through its own mesh filter and renderer; every further material
// draws through a GLR_SubMesh child made on first need and kept for later layouts (one that
// a later text no longer needs keeps an empty mesh). It keeps the graphic base but no canvas:
// wake-up adds a hidden canvas renderer, and rebuilds queue with the package's update manager,
// which calls the per-frame update, the layout rebuild and the pre-render rebuild before a
// camera culls. Without a font asset (none assigned, none in the settings) it stays inert.
// Its material side: the renderer draws the font asset's material unless it already has one
// of the same atlas; colour, outline and depth writes switch it to the renderer's own copy;
// rectangle masking lives in shader keywords of the shared material. Main thread.

#include "GLR_SubMesh.h"
#include "GLR_Text.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Renderer.h"

namespace Zavazozizu
{
    class GLR_SceneText : public GLR_Text
    {
        XK_CLASS(GLR_SceneText, GLR_Text)
      public:
        bool m_savedAutoSize = false;
        float m_lastWorldScaleY = -1;
        Ref<KolviEngine::Renderer> m_renderer;
        Ref<KolviEngine::MeshFilter> m_meshFilter;
        int32_t m_initialBufferCapacity = 8;
        // Slot i draws material i of the layout; slot 0 stays empty (the component itself).
        Ref<xk::Array<Ref<GLR_SubMesh>>> m_subMeshSlots;
        bool m_rectMaskingOn = false;
        bool m_maskRefreshPending = false;
        int32_t m_maskMode = 0;
        KolviEngine::Matrix4x4 m_envMapRotation;
        Ref<xk::Array<KolviEngine::Vector3>> m_rectCorners;
        bool m_perFrameRegistered = false;
        int32_t m_generationCount = 0;
        bool m_wakeCompleted = false;
        bool m_verticesDirtyQueued = false;
        bool m_layoutDirtyQueued = false;
        bool m_layoutDirty = false;
        bool m_rebuildWhenInactive = false;
        bool m_paddingStale = false;
        // The array `sharedMaterials` reads answer in.
        Ref<xk::Array<Ref<Material>>> m_sharedMaterialArray;

        void ctor();

        int32_t get_sortingLayerID();
        void set_sortingLayerID(int32_t value);
        int32_t get_sortingOrder();
        void set_sortingOrder(int32_t value);
        // No container is attached: the rectangle is the rect transform's.
        Ref<System::Object> get_attachedContainer() { return nullptr; }
        Ref<KolviEngine::Renderer> get_renderer();
        Ref<KolviEngine::MeshFilter> get_meshFilter();
        Ref<KolviEngine::Mesh> get_mesh() override;
        bool get_isOverlay() { return m_isOverlay; }
        void set_isOverlay(bool value);
        bool get_enableCulling() { return m_isCullingEnabled; }
        void set_enableCulling(bool value);
        bool get_autoSizeContainer() override { return m_autoSizeTextContainer; }
        // On: queued for a layout rebuild, which sizes the rectangle to the unconstrained
        // preferred size.
        void set_autoSizeContainer(bool value) override;
        float PointScale() override { return m_isOrthographic ? 1.0f : 0.1f; }

        void Awake() override;
        void OnEnable() override;
        void OnDisable() override;
        void OnDestroy() override;
        void OnRectTransformDimensionsChange() override;
        void OnTransformParentChanged() override;
        void OnDidApplyAnimationProperties() override;

        // Queued with the update manager at most once between drains.
        void SetVerticesDirty() override;
        // Picked up by the next pre-render rebuild (nothing is queued).
        void SetLayoutDirty() override;
        void SetMaterialDirty() override;
        void SetAllDirty() override;
        // 3: the pre-render rebuild; 0: the layout stage (auto-sized container).
        void Rebuild(KolviEngine::UI::CanvasUpdate update) override;
        void UpdateGeometry() override {}
        void CalculateLayoutInputHorizontal() override;
        void CalculateLayoutInputVertical() override;

        void RebuildIfDirty();
        void RebuildNow() override;
        // Rebuilds now, also while the component is inactive, whatever the argument.
        void RebuildNow(bool ignoreActiveState);
        void ForceMeshUpdate() override { RebuildNow(true); }
        // Lays `text` out into the text info without touching the meshes.
        Ref<GLR_TextInfo> LayoutOnlyTextInfo(Ref<System::String> text);
        void UpdateFontAsset() { OnFontAssetChanged(); }
        // A lossy-scale change alone rescales the stored distance-field scales (second texture
        // channel, y) and uploads only that channel; `refreshEachUpdate` rebuilds every drain.
        void PerFrameUpdate() override;
        // Multiplies every stored distance-field scale by |ratio|; 0 or +infinity rebuilds.
        void RescaleDistanceField(float ratio);
        void UpdateGeometry(Ref<KolviEngine::Mesh> mesh, int32_t index) override;
        using GLR_Text::UpdateGeometry;
        // Bits: 1 positions, 2 UV0, 4 UV1 (the second UV list), 16 colours; bounds recalculated.
        void UploadVertexChannels(int32_t flags);
        void UploadVertexChannels();
        // Every mesh buffer cleared; the cleared buffers uploaded to their meshes when asked.
        void EmptyMeshes(bool upload);

        void AttachMeshes(bool state);
        void EnableSubMeshes(bool state);
        // Destroys every sub-mesh component now (one information line each); the slots keep
        // their destroyed references.
        void DestroySubMeshes();
        // Bounds of the main mesh widened in x and y by the sub-meshes'; z size 0.
        KolviEngine::Bounds ComputeContentBounds() override;
        // The rect transform's local corners (bottom-left, top-left, top-right, bottom-right).
        Ref<xk::Array<KolviEngine::Vector3>> GetRectCorners();

        // Materials and masking.
        int32_t get_maskMode() { return m_maskMode; }
        void set_maskMode(int32_t value);
        void ApplyMaskMode(int32_t mode);
        void SetMaskRectangle(KolviEngine::Vector4 rect);
        void SetMaskRectangle(KolviEngine::Vector4 rect, float softnessX, float softnessY);
        void SetMaskRectangle(int32_t mode, KolviEngine::Vector4 rect);
        void SetMaskRectangle(int32_t mode, KolviEngine::Vector4 rect, float softnessX, float softnessY);
        void TurnOnRectMasking();
        void TurnOffRectMasking();
        void RefreshMaskMaterial();
        void EnsureMaterialInstance();
        void ApplyFaceColor(KolviEngine::Color32 color) override;
        void ApplyOutlineColor(KolviEngine::Color32 color) override;
        void ApplyOutlineWidth(float thickness) override;
        void ApplyOverlayDepth() override;
        void ApplyCulling() override;
        void ApplyPerspectiveCorrection();
        void RefreshEnvMapRotation();
        Ref<Material> ResolveMaterialInstance(Ref<Material> material) override;
        void OnSharedMaterialAssigned(Ref<Material> material) override;
        Ref<xk::Array<Ref<Material>>> ResolveMaterialInstances() override;
        Ref<xk::Array<Ref<Material>>> CollectSharedMaterials() override;
        void AssignSharedMaterials(Ref<xk::Array<Ref<Material>>> materials) override;
        float ComputeMaterialPadding();
        float ComputeMaterialPaddingFor(Ref<Material> material);
        void UpdateSDFScale() { RescaleDistanceField(1.0f); }
        void RefreshPadding() override;

      protected:
        KolviEngine::Vector2 DefaultContainerSize(GLR_Settings& settings) override;
        void OnFontAssetChanged() override;
        void UploadMesh() override;
        void EmptyMeshes() override { EmptyMeshes(true); }
        // Ellipsis and truncate zero the buffers only, linked clears and uploads; the rebuild
        // uploads the (empty) buffers after the pass in every mode, so a text that no longer
        // fits never leaves the previous text showing.
        void ClearMeshesForOverflow(TextOverflowModes mode) override;
        void EndOverflowMasking() override
        {
            if (m_rectMaskingOn)
                TurnOffRectMasking();
        }
        void UpdateMaterialOnRenderer();
        void RecomputeMarginArea() override;
        // `withTopology` (a fresh layout) also replaces normals, tangents and triangles; the
        // channel uploads set only the channels their flags name.
        void UploadBuffer(int32_t index, int32_t flags, bool withTopology);
        Ref<KolviEngine::Mesh> TargetMesh(int32_t index);
    };
} // namespace Zavazozizu
