#pragma once
// UI::Canvas: the component that makes a game-object hierarchy a UI surface. A root canvas
// (or a nested one that overrides sorting) is a sorting root in the canvas manager's list;
// other nested canvases sit in their parent canvas's child list and are drawn where their
// first element falls in the parent's hierarchy order.
//
// Each canvas owns an instruction list (one record per canvas-renderer draw of its part of
// the hierarchy and one placeholder per nested canvas) and the batches built from it. Once
// a frame UpdateBatches brings the list up to date: the hierarchy walk is compared with the
// list and the list rebuilt when they differ; each renderer's transform and inherited
// canvas-group alpha are compared with its instruction and its changes copied; a changed
// list schedules a batch build (BatchGenerator.h).
//
// Render modes: 0 screen-space overlay (drawn after a display's cameras with a pixel
// projection), 1 screen-space camera (placed in front of its camera; a missing camera
// counts as overlay), 2 world space. Only the root's mode, camera, scale factor, reference
// pixels per unit and target display are used.
//
// Threading: main thread; batch jobs read copies. Ownership: the canvas owns its list, its
// batch output and its device buffers (shared by reference with draws in flight).

#include "Modules/UI/BatchGenerator.h"
#include "Modules/UI/UIStructs.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rect.h"

#include <vector>

class Camera;
class Transform;
class MessageIdentifier;

extern MessageIdentifier kCanvasHierarchyChanged;

namespace UI
{
    class CanvasRenderer;
    class RectTransform;

    enum CanvasRenderMode : int32_t
    {
        kRenderModeOverlay = 0,
        kRenderModeCamera = 1,
        kRenderModeWorld = 2,
    };

    class Canvas : public Behaviour
    {
        DECLARE_OBJECT_CLASS(Canvas, Behaviour)
        DECLARE_OBJECT_SERIALIZE()

      public:
        Canvas(MemLabelId label, ObjectCreationMode mode);

        void AwakeFromLoad(AwakeFromLoadMode mode) override;
        void CheckConsistency() override;
        void MainThreadCleanup() override;
        void AddToManager() override;
        void RemoveFromManager() override;
        void WillDestroyComponent() override;

        // --- Derived values ---
        Canvas* GetParentCanvas() const { return m_Parent; }
        Canvas& GetRootCanvas();
        bool IsRootCanvas() const { return m_Parent == nullptr; }
        // Between the component's removal or destruction starting and its object going away.
        bool IsBeingDestroyed() const { return m_BeingDestroyed; }
        Canvas& GetSortingRoot();
        // The root's mode; a camera canvas without a resolvable camera counts as overlay.
        CanvasRenderMode GetRenderMode();
        Camera* GetCamera();
        bool GetPixelPerfect();
        float GetScaleFactor() { return GetRootCanvas().m_ScaleFactor; }
        float GetReferencePixelsPerUnit() { return GetRootCanvas().m_ReferencePixelsPerUnit; }
        int16_t GetSortingOrder() { return GetSortingRoot().m_SortingOrder; }
        int32_t GetSortingLayerID() { return GetSortingRoot().m_SortingLayerID; }
        // The sorting root's layer as the tag manager orders it (0 for the default or an unknown layer).
        int32_t GetSortingLayerValue();
        int GetTargetDisplay() { return GetRootCanvas().m_TargetDisplay; }
        float GetPlaneDistance() const { return m_PlaneDistance; }
        float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
        bool GetOverrideSorting() const { return m_OverrideSorting; }
        uint32_t GetAdditionalShaderChannels() const { return uint32_t(m_AdditionalShaderChannelsFlag); }
        const std::vector<Canvas*>& GetChildren() const { return m_Children; }

        // --- Setters (as the managed API gives them) ---
        void SetRenderMode(CanvasRenderMode mode);
        void SetScaleFactor(float value);
        void SetReferencePixelsPerUnit(float value);
        void SetPlaneDistance(float value);
        void SetOverrideSorting(bool value);
        void SetSortingOrder(int16_t value);
        void SetSortingLayerID(int32_t id);
        void SetAdditionalShaderChannels(uint32_t flags);
        void SetCamera(Camera* camera);
        void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
        void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
        void SetTargetDisplay(int display) { GetRootCanvas().m_TargetDisplay = int8_t(display); }

        // --- Frame work ---
        // Sizes a root overlay or camera canvas's RectTransform to its display or camera,
        // then the children's (placeInFrontOfCamera also moves a camera canvas).
        void UpdateCanvasRectTransform(bool placeInFrontOfCamera);
        void PlaceInFrontOfCamera();
        // Brings the instruction list up to date and schedules the batch build when it
        // changed; then the children's.
        void UpdateBatches(bool updateRectTransform);
        // Hands the batches (and the nested canvases') to a camera as one-frame renderers.
        void EmitBatches(Camera* camera, uint16_t& counter, bool forced);
        // Draws the canvas and its nested canvases at once with the overlay projection.
        void RenderOverlay();
        // Content bounds of this canvas and its children, in root-canvas space.
        UIBounds GetHierarchyBounds();
        void MarkHierarchyBoundsStale();

        // --- Batching data ---
        InstructionList& GetInstructionList() { return m_Instructions; }
        const BatchOutput& GetBatchOutput() const { return m_Batches; }
        // Waits for this canvas's build.
        void CompleteBatchBuild() { CompleteCanvasBatchBuild(m_BuildState); }
        // Drops the batch output and buffers and marks the list for a rebuild.
        void ReleaseBatchData();
        // The product of the canvas groups over the canvas's game object.
        float GetGroupAlpha() const { return m_GroupAlpha; }

        // Re-runs the parent search (after hierarchy changes); true when the parent changed.
        bool UpdateParentCanvas();
        void SetRebuildFlags(uint16_t flags) { m_Instructions.flags |= flags; }

        static void InitializeClass();
        static void CleanupClass();

      protected:
        ~Canvas() override;

      private:
        friend class CanvasManager;
        void AddToPlace();
        void RemoveFromPlace();
        void BroadcastDimensionsChange();
        // Tells the components below (the managed graphics and masks among them) that the
        // canvas nesting above them changed.
        void BroadcastHierarchyChanged();
        // Leaves the current list for the one the nesting and override sorting now ask for.
        void MoveToPlace();
        // The nested canvases become sorting roots of their own until their parent search.
        void ReleaseChildren();
        // Settles what an animation wrote into the serialized fields since the last look.
        void ApplyAnimatedChanges();
        void RebuildInstructionList();
        bool InstructionListMatchesHierarchy();
        void CollectHierarchy(Transform& transform, std::vector<CanvasRenderer*>& renderers,
                              std::vector<Canvas*>& children, std::vector<uint8_t>& kinds);
        void SyncRenderers();
        void ClearInstructions();
        void RefreshRootMatrix();
        Transform* GetTransformPtr() const;
        void DrawBatchOverlay(const CanvasBatch& batch, const Matrix4x4f& projection);
        // Gives every renderer instruction of this canvas and of the nested canvases drawn in
        // its place their draw number, counting on from `counter`.
        void NumberAbsoluteDepths(int32_t& counter);
        // The child canvas the next nested-canvas batch stands for (`placed` counts the batches
        // walked): null when that child sorts on its own, since the canvas manager draws it,
        // or went away after the build.
        Canvas* NextNestedBatchChild(size_t& placed) const;
        // Walks the batches in draw order: `draw` for each batch of this canvas, `child` for
        // each nested canvas drawn in its place, then for the children no placeholder took.
        template <class DrawBatch, class DrawChild> void WalkBatches(DrawBatch draw, DrawChild child);

        // Serialized.
        int32_t m_RenderMode = kRenderModeWorld;
        PPtr<Camera> m_Camera;
        float m_PlaneDistance = 100.0f;
        bool m_PixelPerfect = false;
        bool m_ReceivesEvents = true;
        bool m_OverrideSorting = false;
        bool m_OverridePixelPerfect = false;
        float m_SortingBucketNormalizedSize = 0.0f;
        int32_t m_AdditionalShaderChannelsFlag = 0;
        int32_t m_SortingLayerID = 0;
        int16_t m_SortingOrder = 0;
        int8_t m_TargetDisplay = 0;

        // Run time.
        // The values last seen, so that writes an animation made behind the setters' backs
        // (told through the animation's awake) take effect as the setters' would.
        float m_PreviousPlaneDistance = 100.0f;
        bool m_PreviousPixelPerfect = false;
        bool m_PreviousOverrideSorting = false;
        float m_PreviousSortingBucketNormalizedSize = 0.0f;
        float m_ScaleFactor = 1.0f;
        float m_ReferencePixelsPerUnit = 100.0f;
        Canvas* m_Parent = nullptr;
        std::vector<Canvas*> m_Children;
        int32_t m_PlacementIndex = -1;
        UIBounds m_HierarchyBounds;
        bool m_HierarchyBoundsStale = true;
        bool m_BeingDestroyed = false;
        bool m_InManagerList = false;
        float m_GroupAlpha = 1.0f;
        InstructionList m_Instructions;
        BatchOutput m_Batches;
        BatchBuildState m_BuildState;
        // Every nested canvas with a placeholder, in placeholder order, as the last rebuild
        // placed them; those that override sorting are drawn by the canvas manager, not here.
        std::vector<Canvas*> m_PlacedChildren;
        // The game objects' structure version when the instruction list last matched the
        // hierarchy (0: never); while it holds, the hierarchy walk is skipped.
        uint64_t m_MatchedStructureVersion = 0;
    };

    DECLARE_REGISTER_CLASS(Canvas)
} // namespace UI
