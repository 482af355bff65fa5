#pragma once
// KolviEngine.UI.RectMask2D: clips the graphics below it to its rectangle in canvas space
// (nested masks intersect their rectangles) through the canvas renderers' rect clipping,
// and culls those that lie wholly outside. The rectangle is pushed only when it changed
// or a target came or went; otherwise only moved graphics are tested again. Main thread.

#include "KolviEngine/Canvas.h"
#include "KolviEngine/ICanvasRaycastFilter.h"
#include "ui/ClipperRegistry.h"
#include "ui/EventSystems/UIBehaviour.h"
#include "ui/MaskInterfaces.h"
#include "xk/hashset.h"

namespace KolviEngine::UI
{
    class MaskableGraphic;

    // Rect transforms in a canvas's space, from two of their world corners.
    class RectangularVertexClipper : public System::Object
    {
        XK_CLASS(RectangularVertexClipper, System::Object)
      public:
        Ref<xk::Array<Vector3>> m_WorldCorners;
        Ref<xk::Array<Vector3>> m_CanvasCorners;

        void ctor();
        // Spans corners 0 and 2 (a rotated rectangle gives their span, not its bounds);
        // (0, 0, 0, 0) without a canvas.
        Rect GetCanvasRect(Ref<RectTransform> t, Ref<Canvas> c);
    };

    class RectMask2D;

    class Clipping : public System::Object
    {
        XK_CLASS(Clipping, System::Object)
      public:
        // The intersection of the masks' canvas rectangles; valid only with a positive area.
        static Rect FindCullAndClipWorldRect(Ref<xk::List<Ref<RectMask2D>>> rectMaskParents, bool& validRect);
    };

    class RectMask2D : public EventSystems::UIBehaviour, public IClipper, public ICanvasRaycastFilter
    {
        XK_CLASS(RectMask2D, EventSystems::UIBehaviour)
      public:
        Ref<RectangularVertexClipper> m_VertexClipper;
        Ref<RectTransform> m_RectTransform;
        Ref<xk::HashSet<Ref<MaskableGraphic>>> m_MaskableTargets;
        Ref<xk::HashSet<Ref<IClippable>>> m_ClipTargets;
        bool m_ShouldRecalculateClipRects;
        Ref<xk::List<Ref<RectMask2D>>> m_Clippers;
        Rect m_LastClipRectCanvasSpace;
        bool m_ForceClip;
        Ref<Canvas> m_Canvas;
        Ref<xk::Array<Vector3>> m_Corners;

        void ctor();

        Rect get_canvasRect();
        Ref<RectTransform> get_rectTransform();
        void OnEnable() override;
        void OnDisable() override;
        void OnTransformParentChanged() override;
        void OnCanvasHierarchyChanged() override;
        bool IsRaycastLocationValid(Vector2 sp, Ref<Camera> eventCamera) override;
        void PerformClipping() override;
        void AddClippable(Ref<IClippable> clippable);
        void RemoveClippable(Ref<IClippable> clippable);

      private:
        Ref<Canvas> get_Canvas();
        Rect get_rootCanvasRect();
    };
} // namespace KolviEngine::UI
