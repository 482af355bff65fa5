/*
 * Declares a UI component whose drag, wheel, layout, canvas-rebuild and LateUpdate entry points
 * share one set of members: the content and view bounds, the velocity and the drag flags. Simple
 * settings go through inline setters that only store the value, while the viewport and scrollbar
 * setters are implemented out of line. The per-axis position setters meet in one virtual method,
 * SetNormalizedPosition, which takes the axis as a number. Fields named Prev keep earlier values
 * next to the current ones.
 */
#pragma once
// KolviEngine.UI.ScrollRect: makes a content rectangle scrollable inside a viewport. The
// content follows drags (with rubber-band overscroll when elastic, hard limits when
// clamped), keeps moving after a release (inertia with exponential deceleration), springs
// back into bounds, scrolls by wheel, and follows and drives optional scrollbars, which it
// can hide when nothing needs scrolling (optionally widening the viewport into the freed
// space). Every change of position is reported as a normalised position. Without content
// the component counts as inactive and the normalised-position setters do nothing. Main
// thread.

#include "KolviEngine/Bounds.h"
#include "KolviEngine/Events/KolviEvent.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/EventSystems/EventInterfaces.h"
#include "ui/EventSystems/UIBehaviour.h"
#include "ui/LayoutInterfaces.h"
#include "ui/Scrollbar.h"

namespace KolviEngine::UI
{
    // Each interface is the type through which a different caller reaches the component: input
    // events, canvas rebuilds, or layout. It is both an ILayoutElement, which answers size
    // queries, and an ILayoutGroup, which is called to perform layout.
    class ScrollRect : public EventSystems::UIBehaviour,
                       public EventSystems::IInitializePotentialDragHandler,
                       public EventSystems::IBeginDragHandler,
                       public EventSystems::IEndDragHandler,
                       public EventSystems::IDragHandler,
                       public EventSystems::IScrollHandler,
                       public ICanvasElement,
                       public ILayoutElement,
                       public ILayoutGroup
    {
        XK_CLASS(ScrollRect, EventSystems::UIBehaviour)
      public:
        // The numbers are written out so that reordering the names cannot change them. A new
        // component starts as Elastic (1), not as the zero value, so a zero-filled setting would
        // select Unrestricted instead.
        enum class MovementType : int32_t
        {
            Unrestricted = 0,
            Elastic = 1,
            Clamped = 2,
        };
        // Chosen separately for the horizontal and vertical bars, so one can stay permanent while
        // the other hides.
        enum class ScrollbarVisibility : int32_t
        {
            Permanent = 0,
            AutoHide = 1,
            AutoHideAndExpandViewport = 2,
        };
        // The single Vector2 argument carries both axes, so a listener gets x and y together even
        // when only one of them moved.
        class ScrollRectEvent : public Events::KolviEvent1<Vector2>
        {
            XK_CLASS(ScrollRectEvent, Events::KolviEvent1<Vector2>)
        };

        Ref<RectTransform> m_Content;
        bool m_Horizontal = true;
        bool m_Vertical = true;
        MovementType m_MovementType = MovementType::Elastic;
        float m_Elasticity = 0.1f;
        bool m_Inertia = true;
        float m_DecelerationRate = 0.135f;
        float m_ScrollSensitivity = 1.0f;
        Ref<RectTransform> m_Viewport;
        Ref<Scrollbar> m_HorizontalScrollbar;
        Ref<Scrollbar> m_VerticalScrollbar;
        ScrollbarVisibility m_HorizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
        ScrollbarVisibility m_VerticalScrollbarVisibility = ScrollbarVisibility::Permanent;
        float m_HorizontalScrollbarSpacing = 0.0f;
        float m_VerticalScrollbarSpacing = 0.0f;
        Ref<ScrollRectEvent> m_OnValueChanged;

        // The start of a drag is kept in members because OnBeginDrag and OnDrag arrive as separate
        // calls, and no local variable would survive between them.
        Vector2 m_PointerStartLocalCursor;
        Vector2 m_ContentStartPosition;
        Ref<RectTransform> m_ViewRect;
        Bounds m_ContentBounds;
        Bounds m_ViewBounds;
        Vector2 m_Velocity;
        bool m_Dragging;
        bool m_Scrolling;
        // Earlier position and bounds, held apart from the current ones so that a change can be
        // detected by comparison. Overwriting them too early would hide that change.
        Vector2 m_PrevPosition;
        Bounds m_PrevContentBounds;
        Bounds m_PrevViewBounds;
        bool m_HasRebuiltLayout;
        // Expansion state and bar thickness for each axis. A horizontal bar takes height from the
        // view and a vertical bar takes width, which is why the H field is a height and the V
        // field a width.
        bool m_HSliderExpand;
        bool m_VSliderExpand;
        float m_HSliderHeight;
        float m_VSliderWidth;
        Ref<RectTransform> m_Rect;
        Ref<RectTransform> m_HorizontalScrollbarRect;
        Ref<RectTransform> m_VerticalScrollbarRect;
        DrivenRectTransformTracker m_Tracker;
        // Only a reference is declared here, so the array has to be created before anything
        // indexes it.
        Ref<xk::Array<Vector3>> m_Corners;

        // An ordinary method, not the C++ constructor. The default values written beside the
        // fields are applied during C++ construction, so they are already in place when this runs.
        void ctor();

        Ref<RectTransform> get_content() { return m_Content; }
        // Only swaps the reference. m_ContentBounds, m_Velocity and the Prev fields still describe
        // the previous content until something recalculates or clears them.
        void set_content(Ref<RectTransform> value) { m_Content = value; }
        bool get_horizontal() { return m_Horizontal; }
        void set_horizontal(bool value) { m_Horizontal = value; }
        bool get_vertical() { return m_Vertical; }
        void set_vertical(bool value) { m_Vertical = value; }
        MovementType get_movementType() { return m_MovementType; }
        // Does not move the content: switching to Clamped while it is out of bounds corrects
        // nothing inside this call.
        void set_movementType(MovementType value) { m_MovementType = value; }
        float get_elasticity() { return m_Elasticity; }
        // Stored unchanged, as are the deceleration rate and scroll sensitivity below, so keeping
        // the values in a sensible range is up to the caller.
        void set_elasticity(float value) { m_Elasticity = value; }
        bool get_inertia() { return m_Inertia; }
        // Turning inertia off leaves m_Velocity as it was; call StopMovement to clear it as well.
        void set_inertia(bool value) { m_Inertia = value; }
        float get_decelerationRate() { return m_DecelerationRate; }
        void set_decelerationRate(float value) { m_DecelerationRate = value; }
        float get_scrollSensitivity() { return m_ScrollSensitivity; }
        void set_scrollSensitivity(float value) { m_ScrollSensitivity = value; }
        Ref<RectTransform> get_viewport() { return m_Viewport; }
        // Unlike the inline setters, this one has a body elsewhere, as do the scrollbar,
        // visibility and spacing setters. Assigning the public field directly bypasses that code.
        void set_viewport(Ref<RectTransform> value);
        Ref<Scrollbar> get_horizontalScrollbar() { return m_HorizontalScrollbar; }
        void set_horizontalScrollbar(Ref<Scrollbar> value);
        Ref<Scrollbar> get_verticalScrollbar() { return m_VerticalScrollbar; }
        void set_verticalScrollbar(Ref<Scrollbar> value);
        ScrollbarVisibility get_horizontalScrollbarVisibility() { return m_HorizontalScrollbarVisibility; }
        void set_horizontalScrollbarVisibility(ScrollbarVisibility value);
        ScrollbarVisibility get_verticalScrollbarVisibility() { return m_VerticalScrollbarVisibility; }
        void set_verticalScrollbarVisibility(ScrollbarVisibility value);
        float get_horizontalScrollbarSpacing() { return m_HorizontalScrollbarSpacing; }
        void set_horizontalScrollbarSpacing(float value);
        float get_verticalScrollbarSpacing() { return m_VerticalScrollbarSpacing; }
        void set_verticalScrollbarSpacing(float value);
        Ref<ScrollRectEvent> get_onValueChanged() { return m_OnValueChanged; }
        // Replaces the whole event object. Listeners added to the old one are not carried over,
        // and code holding the old reference no longer shares this component's event.
        void set_onValueChanged(Ref<ScrollRectEvent> value) { m_OnValueChanged = value; }
        Ref<RectTransform> get_viewRect();
        Vector2 get_velocity() { return m_Velocity; }
        void set_velocity(Vector2 value) { m_Velocity = value; }
        Vector2 get_normalizedPosition();
        void set_normalizedPosition(Vector2 value);
        float get_horizontalNormalizedPosition();
        // Axis 0 is horizontal and 1 is vertical. For example, passing 0.25 here becomes
        // SetNormalizedPosition(0.25, 0), which is virtual, so an override also receives calls
        // made through this setter.
        void set_horizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
        float get_verticalNormalizedPosition();
        void set_verticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
        // Method forms of the two property setters above, with the same axis numbers and the same
        // virtual call.
        void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
        void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

        void Rebuild(CanvasUpdate executing) override;
        // Empty because ICanvasElement requires these callbacks and this class has nothing to do
        // in them; its canvas work goes through Rebuild.
        void LayoutComplete() override {}
        void GraphicUpdateComplete() override {}
        // Forwards the interface's call to the Component implementation. The explicit
        // qualification matters: an unqualified call would come back to this override and recurse
        // without end. IsDestroyed below follows the same pattern.
        Ref<Transform> get_transform() override { return Component::get_transform(); }
        bool IsDestroyed() override { return UIBehaviour::IsDestroyed(); }

        // Clears the velocity only; the content stays where it is and m_Dragging is not changed.
        virtual void StopMovement() { m_Velocity = Vector2::get_zero(); }
        void OnScroll(Ref<EventSystems::PointerEventData> data) override;
        void OnInitializePotentialDrag(Ref<EventSystems::PointerEventData> eventData) override;
        void OnBeginDrag(Ref<EventSystems::PointerEventData> eventData) override;
        void OnEndDrag(Ref<EventSystems::PointerEventData> eventData) override;
        void OnDrag(Ref<EventSystems::PointerEventData> eventData) override;
        virtual void SetContentAnchoredPosition(Vector2 position);
        virtual void LateUpdate();
        virtual void SetNormalizedPosition(float value, int32_t axis);

        // Nothing to compute ahead of the size queries, since all of them return constants.
        void CalculateLayoutInputHorizontal() override {}
        void CalculateLayoutInputVertical() override {}
        // A negative number cannot be a real size, so -1 here and in the other size getters states
        // no requirement. The size of the content therefore never reaches a parent layout through
        // these getters.
        float get_minWidth() override { return -1; }
        float get_preferredWidth() override { return -1; }
        float get_flexibleWidth() override { return -1; }
        float get_minHeight() override { return -1; }
        float get_preferredHeight() override { return -1; }
        float get_flexibleHeight() override { return -1; }
        int32_t get_layoutPriority() override { return -1; }
        void SetLayoutHorizontal() override;
        void SetLayoutVertical() override;

        void OnEnable() override;
        void OnDisable() override;
        bool IsActive() override;
        // A resize goes through SetDirty rather than SetDirtyCaching.
        void OnRectTransformDimensionsChange() override { SetDirty(); }

        // Static, so it cannot read the component's bounds or movement settings; the caller must
        // supply the overstretch and the view size for the axis in question.
        static float RubberDelta(float overStretching, float viewSize);

      protected:
        void UpdateBounds();
        void SetDirty();
        void SetDirtyCaching();

      private:
        Ref<RectTransform> get_rectTransform();
        bool get_hScrollingNeeded();
        bool get_vScrollingNeeded();
        void UpdateCachedData();
        void EnsureLayoutHasRebuilt();
        void UpdateScrollbars(Vector2 offset);
        void UpdatePrevData();
        void UpdateScrollbarVisibility();
        void UpdateScrollbarLayout();
        Bounds GetBounds();
        Vector2 CalculateOffset(Vector2 delta);
        // Takes the axis state and the bar as arguments, so the same logic can serve both axes.
        // Callers must pass four values belonging to the same axis.
        void UpdateOneScrollbarVisibility(bool xScrollingNeeded, bool xAxisEnabled,
                                          ScrollbarVisibility scrollbarVisibility, Ref<Scrollbar> scrollbar);
        // contentSize and contentPos are references, so results are written back into the caller's
        // variables; viewBounds and contentPivot are copies and stay unchanged for the caller.
        void AdjustBounds(Bounds viewBounds, Vector2 contentPivot, Vector3& contentSize, Vector3& contentPos);
        // Takes no bar argument, so like RemoveScrollbarListeners it can only work from the
        // component's own state. Removal has to happen before a scrollbar field is reassigned, or
        // the old bar would keep its subscription.
        void AddScrollbarListeners();
        void RemoveScrollbarListeners();
    };
} // namespace KolviEngine::UI

// Placed outside the namespace, which is why the nested enums are given by their fully qualified
// names.
XK_ENUM_DECL(KolviEngine::UI::ScrollRect::MovementType)
XK_ENUM_DECL(KolviEngine::UI::ScrollRect::ScrollbarVisibility)
