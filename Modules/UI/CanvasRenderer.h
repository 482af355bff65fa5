#pragma once
// UI::CanvasRenderer: the per-element component through which a drawable UI element hands
// its geometry to the nearest canvas above it: one mesh, up to 8 materials (one per
// sub-mesh), a main and an alpha texture, a colour, an optional clip rectangle, a cull flag
// and an optional second "pop" draw after its children.
//
// Setters record the value and raise dirty bits; the canvas copies the dirty parts into the
// renderer's instructions (SyncToInstructions) right before it batches.
//
// Threading: main thread. Ownership: the renderer holds one reference on its mesh's shared
// data; its instructions hold their own.

#include "Modules/UI/UIStructs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <vector>

class Mesh;
class Texture;
class Transform;

namespace UI
{
    class Canvas;

    enum CanvasRendererDirtyBits : uint16_t
    {
        kDirtyWorldRect = 0x001,
        kDirtyTransform = 0x002,
        kDirtyLocalBounds = 0x004,
        kDirtyMaterials = 0x008,
        kDirtyClip = 0x010,
        kDirtyMesh = 0x020,
        kDirtyColor = 0x040,
        kDirtyAlpha = 0x080,
        kDirtyOrder = 0x100,
        kDirtyCounts = 0x200,
        kDirtyForce = 0x400,
        kDirtyBatches = 0x800,
        kDirtyAllButForce = 0xBFF,
    };

    class CanvasRenderer : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(CanvasRenderer, Kolvi::Component)
        DECLARE_OBJECT_SERIALIZE()

      public:
        CanvasRenderer(MemLabelId label, ObjectCreationMode mode);

        void MainThreadCleanup() override;
        void WillDestroyComponent() override;

        // Null clears. A mesh that cannot be read on the CPU is refused with an error.
        void SetMesh(Mesh* mesh);
        void Clear();
        void SetColor(const ColorRGBAf& color);
        const ColorRGBAf& GetColor() const { return m_Color; }
        int GetMaterialCount() const { return int(m_Materials.size()); }
        void SetMaterialCount(int count);
        int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
        void SetPopMaterialCount(int count);
        // Out-of-range indices log "Failed setting material. Index is out of bounds.".
        void SetMaterial(int32_t materialID, int index);
        void SetPopMaterial(int32_t materialID, int index);
        int32_t GetMaterialID(int index) const;
        void SetTexture(Texture* texture);
        void SetAlphaTexture(Texture* texture);
        bool GetCull() const { return m_Cull; }
        void SetCull(bool cull);
        void EnableRectClipping(const Rectf& rect);
        void DisableRectClipping();
        bool HasRectClipping() const { return m_ClipEnabled; }
        const Rectf& GetClipRect() const { return m_ClipRect; }
        void SetHasPopInstruction(bool value);
        bool GetHasPopInstruction() const { return m_HasPopInstruction; }
        bool GetCullTransparentMesh() const { return m_CullTransparentMesh; }
        void SetCullTransparentMesh(bool value);
        // The main instruction's draw number across nested canvases; -1 without a canvas.
        int GetAbsoluteDepth() const { return m_Canvas != nullptr ? m_MainHandle.absoluteDepth : -1; }
        // Looks at the transform first, so a move made since the last canvas update counts.
        bool HasMoved();

        // --- Canvas side ---
        Canvas* GetCanvas() const { return m_Canvas; }
        uint16_t GetDirtyBits() const { return m_Dirty; }
        void RaiseDirty(uint16_t bits) { m_Dirty |= bits; }
        InstructionHandle& GetMainHandle() { return m_MainHandle; }
        InstructionHandle& GetPopHandle() { return m_PopHandle; }
        // Appends this renderer's main (or pop) instruction to the list of `canvas`.
        void AddInstruction(InstructionList& list, Canvas& canvas, bool pop);
        // Removes both instructions from their list (the canvas then rebuilds).
        void RemoveInstructions();
        // Forgets the canvas without touching its list (the canvas is clearing it).
        void DetachFromCanvas();
        // Copies the dirty state into the instructions; returns whether the batches changed.
        bool SyncToInstructions();
        // Re-reads transform and inherited alpha; raises bits when they changed. The world
        // matrix is read only for an element the transform-change tracking saw move (or one
        // never read); without the tracking every element is read. A move of an element of a
        // pixel-perfect canvas that is not in world space sends it
        // "OnRectTransformDimensionsChange" (scripts may run).
        void PollTransformAndAlpha();
        // Asks the transform-change tracking which elements' transforms changed since the
        // last call and marks them for their next poll. Cheap when nothing moved.
        static void NoteMovedTransforms();
        Transform* GetTransformPtr() const;

        static void InitializeClass();
        static void CleanupClass();

      protected:
        ~CanvasRenderer() override;

      private:
        // Whether the tracking flagged this element's transform since its last report (a move
        // made after the canvases last asked).
        bool TransformFlaggedSinceLastReport() const;
        void PollWorldMatrix(Transform& transform);
        void ReleaseMesh();
        void UpdateCounts();
        CanvasInstruction* Instruction(InstructionHandle& handle);

        ColorRGBAf m_Color{1, 1, 1, 1};
        SharedMeshData* m_Mesh = nullptr;
        UIBounds m_LocalBounds;
        std::vector<int32_t> m_Materials;
        std::vector<int32_t> m_PopMaterials;
        int32_t m_Texture = 0;
        int32_t m_AlphaTexture = 0;
        Vector4f m_TexelSize{0, 0, 0, 0};
        bool m_Alpha8Texture = false;
        uint16_t m_Dirty = 0;
        bool m_Cull = false;
        bool m_CullTransparentMesh = false;
        bool m_ClipEnabled = false;
        Rectf m_ClipRect;
        bool m_HasPopInstruction = false;
        Canvas* m_Canvas = nullptr;
        uint32_t m_VertexContribution = 0;
        uint32_t m_IndexContribution = 0;
        InstructionHandle m_MainHandle;
        InstructionHandle m_PopHandle;
        // Whether the slot of this element's transform is watched by the tracking (set on the
        // first read), and whether the tracking reported a change not read yet.
        bool m_TransformWatched = false;
        bool m_TransformMoved = true;
        // Last polled values.
        Matrix4x4f m_LastLocalToWorld;
        float m_InheritedAlpha = 1.0f;
        // The structure and group versions the polled alpha was computed at (0: never).
        uint64_t m_AlphaStructureVersion = 0;
        uint64_t m_AlphaGroupVersion = 0;
    };

    // The nearest canvas on the transform's game object or above it, enabled or not (a
    // disabled one hides its elements), unless it is being destroyed; null when none.
    Canvas* FindCanvasAbove(Transform* transform, bool includeSelf);

    DECLARE_REGISTER_CLASS(CanvasRenderer)
} // namespace UI
