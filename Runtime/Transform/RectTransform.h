#pragma once
// UI::RectTransform: the transform of user-interface objects. Besides the
// transform's values it places a rectangle relative to the parent's rectangle
// (anchors as fractions of the parent rectangle, a pivot as a fraction of its
// own, an anchored position and a size delta) and derives its own rectangle
// and the x and y of its local position from them. Moves made through the
// Transform setters are folded back into the anchored position by the next
// getter, setter or update step. Rectangle changes cascade to child rect
// transforms and send "OnRectTransformDimensionsChange".
//
// Threading: main thread only. Nested rect-transform operations are counted
// process-wide; pending position changes are processed only at the outermost
// level.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Transform.h"

extern MessageIdentifier kRectTransformRemoved;
extern MessageIdentifier kRectTransformDimensionsChange;

namespace UI
{
    class RectTransform : public Transform
    {
        DECLARE_OBJECT_CLASS(RectTransform, Transform)
        DECLARE_OBJECT_SERIALIZE()

      public:
        RectTransform(MemLabelId label, ObjectCreationMode mode);

        // --- Overrides ---
        void AwakeFromLoad(AwakeFromLoadMode mode) override;
        // The Transform repair, then non-finite layout values take their reset values.
        void CheckConsistency() override;
        void Reset() override;
        void ResetFromContext() override;
        void Deactivate(DeactivateOperation operation) override;
        void ResetLayout() override;

        // --- Layout values ---
        const Rectf& GetRect();
        Vector2f GetAnchoredPosition();
        const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
        const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
        const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
        const Vector2f& GetPivot() const { return m_Pivot; }
        // Each returns false (nothing changes) when the value equals the stored
        // one within 10 units in the last place per component.
        bool SetAnchorMin(const Vector2f& v);
        bool SetAnchorMax(const Vector2f& v);
        bool SetAnchoredPosition(const Vector2f& v);
        bool SetSizeDelta(const Vector2f& v);
        bool SetPivot(const Vector2f& v);
        // No comparison, layout or message (object-model code only).
        void SetAnchoredPositionRaw(const Vector2f& v) { m_AnchoredPosition = v; }

        // Runs the layout and, when the rectangle changed, the children's and
        // (flags bit 1) the dimension message.
        void SetRectAndPropagate(uint32_t flags);
        // Bits: 1 local position changed, 2 rectangle changed.
        uint32_t UpdateRectFromLayout();
        void UpdateAnchoredPositionFromLocalPosition(bool viaSetter);
        void ProcessPendingPositionChanges(bool viaSetter);
        void SendReapplyDrivenProperties();

        // Driven-property bookkeeping keeps nothing in this build.
        void SetDrivenByObject(Object*) {}
        void SetDrivenProperties(uint32_t) {}
        Object* GetDrivenByObject() const { return nullptr; }

        // World-position-stays support of Transform::SetParent.
        void SaveWorldRect(Vector3f& worldPosition, Vector2f& size);
        void RestoreWorldRect(const Vector3f& worldPosition, const Vector2f& size);

        bool IsRectDirty() const { return m_RectDirty; }

        // The per-frame update step ("PostLateUpdate/UpdateRectTransform"):
        // folds transform moves into anchored positions.
        static void UpdateAllRectTransforms();
        // Index of "gRectTransformGlobalTChangeSystem" (-1 before registration).
        static int32_t GetGlobalChangeSystem();

        // What ResetFromContext needs of a sprite renderer on the game object. The sprite
        // module installs the query (main thread, at start-up); it answers false when the
        // game object has no sprite renderer, else fills the record (hasSprite false when
        // the renderer shows none).
        struct SpriteInfo
        {
            bool hasSprite = false;
            Vector2f rectSizeInPixels;
            float pixelsPerUnit = 1.0f;
            Vector2f boundsMin; // minimum corner of the sprite's local bounds
        };
        typedef bool (*SpriteRendererQuery)(GameObject& gameObject, SpriteInfo& out);
        static void SetSpriteRendererQuery(SpriteRendererQuery query);

        static void InitializeClass();
        static void CleanupClass();

      protected:
        ~RectTransform() override;

      private:
        Rectf GetParentRect();
        void GetAnchorReferencePoints(const Rectf& parent, Vector2f& amin, Vector2f& amax) const;

        Rectf m_Rect;
        Vector2f m_AnchorMin;
        Vector2f m_AnchorMax;
        Vector2f m_AnchoredPosition;
        Vector2f m_SizeDelta;
        Vector2f m_Pivot;
        bool m_PositionFromLayout = false;
        bool m_RectDirty = true;
    };

    DECLARE_REGISTER_CLASS(RectTransform)
} // namespace UI
