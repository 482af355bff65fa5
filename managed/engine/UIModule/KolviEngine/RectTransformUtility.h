#pragma once
// KolviEngine.RectTransformUtility and KolviEngine.UISystemProfilerApi (image
// "KolviEngine.UIModule.dll"): pixel snapping of UI elements through internal calls, the
// layout mirroring helpers in managed code, and the UI profiler entry points (which record
// nothing in this player). Main thread.

#include "KolviEngine/Canvas.h"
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
