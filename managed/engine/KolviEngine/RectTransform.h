#pragma once
// KolviEngine.RectTransform: the transform of layout objects. A rectangle placed in its
// parent's rectangle by two anchors, an anchored position, a size delta and a pivot (the
// five values live in the native rect transform); the offsets, corners and sizing along
// an axis are computed here from them, each value read through its internal call where
// a step uses it. The static reapplyDrivenProperties event is raised by the engine after
// it loaded a rect transform. KolviEngine.DrivenRectTransformTracker records nothing in
// this system.
//
// Main thread, except the event's add and remove (any thread).

#include "KolviEngine/Rect.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector2.h"
#include "xk/delegate.h"

namespace KolviEngine
{
    class RectTransform;

    class ReapplyDrivenProperties : public xk::DelegateOf<void(Ref<RectTransform>)>
    {
        XK_CLASS(ReapplyDrivenProperties, xk::DelegateOf<void(Ref<RectTransform>)>)
    };

    class RectTransform : public Transform
    {
        XK_CLASS(RectTransform, Transform)
      public:
        enum class Axis : int32_t
        {
            Horizontal = 0,
            Vertical = 1,
        };

        static inline constinit Ref<ReapplyDrivenProperties> reapplyDrivenProperties;
        static void add_reapplyDrivenProperties(Ref<ReapplyDrivenProperties> handler);
        static void remove_reapplyDrivenProperties(Ref<ReapplyDrivenProperties> handler);
        // The engine's call: the handlers in order (nothing without any).
        static void SendReapplyDrivenProperties(Ref<RectTransform> driven);

        Rect get_rect();
        Vector2 get_anchorMin();
        void set_anchorMin(Vector2 value);
        Vector2 get_anchorMax();
        void set_anchorMax(Vector2 value);
        Vector2 get_anchoredPosition();
        void set_anchoredPosition(Vector2 value);
        Vector2 get_sizeDelta();
        void set_sizeDelta(Vector2 value);
        Vector2 get_pivot();
        void set_pivot(Vector2 value);
        // The lower-left and upper-right corners relative to the anchors.
        void set_offsetMin(Vector2 value);
        Vector2 get_offsetMax();
        void set_offsetMax(Vector2 value);

        // Clockwise from the lower left; an array shorter than 4 (or null) is logged and
        // left unchanged.
        void GetLocalCorners(Ref<xk::Array<Vector3>> fourCornersArray);
        void GetWorldCorners(Ref<xk::Array<Vector3>> fourCornersArray);
        // The size along the axis, keeping the anchors; an axis other than 0 or 1 raises
        // IndexOutOfRangeException before anything changes.
        void SetSizeWithCurrentAnchors(Axis axis, float size);

      private:
        Vector2 GetParentSize();
    };

    // Declares which properties of a rect transform layout code drives; nothing is
    // recorded in this system.
    struct DrivenRectTransformTracker
    {
        XK_STRUCT(DrivenRectTransformTracker)
        void Add(Ref<Object> driver, Ref<RectTransform> rectTransform, int32_t drivenProperties) {}
        void Clear() {}
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::RectTransform::Axis)
