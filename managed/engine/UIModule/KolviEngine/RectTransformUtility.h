#pragma once
// KolviEngine.RectTransformUtility and KolviEngine.UISystemProfilerApi (image
// "KolviEngine.UIModule.dll"): pixel snapping and the rectangle hit test of UI elements
// through internal calls; the screen-point geometry and the layout mirroring helpers in
// managed code; and the UI profiler entry points (which record nothing in this player).
// Without a camera a screen point stands for a ray from z = -100 towards +z, the space of
// overlay canvases, whose rectangles live in screen pixels. Main thread.

#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Ray.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Vector2.h"

namespace KolviEngine
{
    using xk::Ref;

    class RectTransformUtility : public System::Object
    {
        XK_CLASS(RectTransformUtility, System::Object)
      public:
        static Vector2 PixelAdjustPoint(Vector2 point, Ref<Transform> elementTransform, Ref<Canvas> canvas);
        static Rect PixelAdjustRect(Ref<RectTransform> rectTransform, Ref<Canvas> canvas);
        // Whether the screen point falls inside the rectangle seen through the camera (false
        // for a missing rectangle).
        static bool PointInRectangle(Vector2 screenPoint, Ref<RectTransform> rect, Ref<Camera> cam);
        static bool RectangleContainsScreenPoint(Ref<RectTransform> rect, Vector2 screenPoint);
        static bool RectangleContainsScreenPoint(Ref<RectTransform> rect, Vector2 screenPoint, Ref<Camera> cam);
        static Ray ScreenPointToRay(Ref<Camera> cam, Vector2 screenPos);
        // The point where the screen point's ray meets the rectangle's plane; false, with
        // (0, 0, 0), when the ray misses it. NullReferenceException for a null rectangle.
        static bool ScreenPointToWorldPointInRectangle(Ref<RectTransform> rect, Vector2 screenPoint, Ref<Camera> cam,
                                                       Vector3& worldPoint);
        // The same point in the rectangle's local space, relative to its pivot.
        static bool ScreenPointToLocalPointInRectangle(Ref<RectTransform> rect, Vector2 screenPoint, Ref<Camera> cam,
                                                       Vector2& localPoint);
        // Mirrors the layout on axis 0 (x) or 1 (y); children first when recursive.
        static void FlipLayoutOnAxis(Ref<RectTransform> rect, int32_t axis, bool keepPositioning, bool recursive);
        // Swaps x and y of the layout; children first when recursive.
        static void FlipLayoutAxes(Ref<RectTransform> rect, bool keepPositioning, bool recursive);
        static Vector2 GetTransposed(Vector2 input);
    };

    class UISystemProfilerApi : public System::Object
    {
        XK_CLASS(UISystemProfilerApi, System::Object)
      public:
        enum class SampleType : int32_t
        {
            Layout = 0,
            Render = 1,
        };
        static void BeginSample(SampleType type);
        static void EndSample(SampleType type);
        static void AddMarker(Ref<System::String> name, Ref<KolviEngine::Object> obj);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::UISystemProfilerApi::SampleType)
