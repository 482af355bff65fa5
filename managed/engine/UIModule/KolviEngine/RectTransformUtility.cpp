#include "KolviEngine/RectTransformUtility.h"

#include "KolviEngine/Plane.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::RectTransformUtility, "KolviEngine.UIModule.dll", "KolviEngine", "RectTransformUtility", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(PixelAdjustPoint, KolviEngine::Vector2(KolviEngine::Vector2, Ref<KolviEngine::Transform>, Ref<KolviEngine::Canvas>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PixelAdjustRect, KolviEngine::Rect(Ref<KolviEngine::RectTransform>, Ref<KolviEngine::Canvas>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PointInRectangle, bool(KolviEngine::Vector2, Ref<KolviEngine::RectTransform>, Ref<KolviEngine::Camera>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(RectangleContainsScreenPoint, bool(Ref<KolviEngine::RectTransform>, KolviEngine::Vector2), xk::MA_Public)
    XK_STATIC_METHOD_SIG(RectangleContainsScreenPoint, bool(Ref<KolviEngine::RectTransform>, KolviEngine::Vector2, Ref<KolviEngine::Camera>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ScreenPointToRay, KolviEngine::Ray(Ref<KolviEngine::Camera>, KolviEngine::Vector2), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ScreenPointToWorldPointInRectangle, bool(Ref<KolviEngine::RectTransform>, KolviEngine::Vector2, Ref<KolviEngine::Camera>, KolviEngine::Vector3&), xk::MA_Public)
    XK_STATIC_METHOD_SIG(ScreenPointToLocalPointInRectangle, bool(Ref<KolviEngine::RectTransform>, KolviEngine::Vector2, Ref<KolviEngine::Camera>, KolviEngine::Vector2&), xk::MA_Public)
    XK_STATIC_METHOD_SIG(FlipLayoutOnAxis, void(Ref<KolviEngine::RectTransform>, int32_t, bool, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(FlipLayoutAxes, void(Ref<KolviEngine::RectTransform>, bool, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetTransposed, KolviEngine::Vector2(KolviEngine::Vector2), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(PixelAdjustPoint_Injected, "KolviEngine.RectTransformUtility::PixelAdjustPoint_Injected(KolviEngine.Vector2&,KolviEngine.Transform,KolviEngine.Canvas,KolviEngine.Vector2&)", void(KolviEngine::Vector2*, Ref<KolviEngine::Transform>, Ref<KolviEngine::Canvas>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(PixelAdjustRect_Injected, "KolviEngine.RectTransformUtility::PixelAdjustRect_Injected(KolviEngine.RectTransform,KolviEngine.Canvas,KolviEngine.Rect&)", void(Ref<KolviEngine::RectTransform>, Ref<KolviEngine::Canvas>, KolviEngine::Rect*))
    XK_INTERNAL_CALL(PointInRectangle_Injected, "KolviEngine.RectTransformUtility::PointInRectangle_Injected(KolviEngine.Vector2&,KolviEngine.RectTransform,KolviEngine.Camera)", int32_t(KolviEngine::Vector2*, Ref<KolviEngine::RectTransform>, Ref<KolviEngine::Camera>))
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::UISystemProfilerApi::SampleType, "KolviEngine.UIModule.dll", "", "SampleType", xk::TA_NestedPublic)
    XK_NESTED_IN(KolviEngine::UISystemProfilerApi)
    XK_ENUM_VALUE(Layout) XK_ENUM_VALUE(Render)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::UISystemProfilerApi, "KolviEngine.UIModule.dll", "KolviEngine", "UISystemProfilerApi", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(BeginSample, void(KolviEngine::UISystemProfilerApi::SampleType), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EndSample, void(KolviEngine::UISystemProfilerApi::SampleType), xk::MA_Public)
    XK_STATIC_METHOD_SIG(AddMarker, void(Ref<System::String>, Ref<KolviEngine::Object>), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(BeginSample, "KolviEngine.UISystemProfilerApi::BeginSample(KolviEngine.UISystemProfilerApi/SampleType)", void(int32_t))
    XK_INTERNAL_CALL(EndSample, "KolviEngine.UISystemProfilerApi::EndSample(KolviEngine.UISystemProfilerApi/SampleType)", void(int32_t))
    XK_INTERNAL_CALL(AddMarker, "KolviEngine.UISystemProfilerApi::AddMarker(System.String,KolviEngine.Object)", void(Ref<System::String>, Ref<KolviEngine::Object>))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Ref<Transform> elementTransform, Ref<Canvas> canvas)
    {
        Vector2 result;
        XK_CALL(PixelAdjustPoint_Injected)(&point, elementTransform, canvas, &result);
        return result;
    }

    Rect RectTransformUtility::PixelAdjustRect(Ref<RectTransform> rectTransform, Ref<Canvas> canvas)
    {
        Rect result{};
        XK_CALL(PixelAdjustRect_Injected)(rectTransform, canvas, &result);
        return result;
    }

    bool RectTransformUtility::PointInRectangle(Vector2 screenPoint, Ref<RectTransform> rect, Ref<Camera> cam)
    {
        return XK_CALL(PointInRectangle_Injected)(&screenPoint, rect, cam) != 0;
    }

    bool RectTransformUtility::RectangleContainsScreenPoint(Ref<RectTransform> rect, Vector2 screenPoint)
    {
        return RectangleContainsScreenPoint(rect, screenPoint, Ref<Camera>());
    }

    bool RectTransformUtility::RectangleContainsScreenPoint(Ref<RectTransform> rect, Vector2 screenPoint,
                                                            Ref<Camera> cam)
    {
        return PointInRectangle(screenPoint, rect, cam);
    }

    Ray RectTransformUtility::ScreenPointToRay(Ref<Camera> cam, Vector2 screenPos)
    {
        if (KolviEngine::Object::op_Implicit(cam))
            return cam->ScreenPointToRay(Vector3(screenPos.x, screenPos.y, 0.0f));
        return Ray(Vector3(screenPos.x, screenPos.y, -100.0f), Vector3(0.0f, 0.0f, 1.0f));
    }

    bool RectTransformUtility::ScreenPointToWorldPointInRectangle(Ref<RectTransform> rect, Vector2 screenPoint,
                                                                  Ref<Camera> cam, Vector3 & worldPoint)
    {
        worldPoint = Vector3(0.0f, 0.0f, 0.0f);
        const Ray ray = ScreenPointToRay(cam, screenPoint);
        const Quaternion rotation = rect->get_rotation();
        const Plane plane(rotation * Vector3(0.0f, 0.0f, -1.0f), rect->get_position());
        float enter = 0.0f;
        if (!plane.Raycast(ray, enter))
            return false;
        worldPoint = ray.GetPoint(enter);
        return true;
    }

    bool RectTransformUtility::ScreenPointToLocalPointInRectangle(Ref<RectTransform> rect, Vector2 screenPoint,
                                                                  Ref<Camera> cam, Vector2 & localPoint)
    {
        localPoint = Vector2(0.0f, 0.0f);
        Vector3 worldPoint;
        if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, worldPoint))
            return false;
        const Vector3 local = rect->InverseTransformPoint(worldPoint);
        localPoint = Vector2(local.x, local.y);
        return true;
    }

    void RectTransformUtility::FlipLayoutOnAxis(Ref<RectTransform> rect, int32_t axis, bool keepPositioning,
                                                bool recursive)
    {
        if (!KolviEngine::Object::op_Implicit(rect))
            return;
        if (recursive)
            for (int32_t i = 0; i < rect->get_childCount(); ++i)
            {
                Ref<RectTransform> child = xk::As<RectTransform>(rect->GetChild(i));
                if (KolviEngine::Object::op_Implicit(child))
                    FlipLayoutOnAxis(child, axis, false, true);
            }
        Vector2 pivot = rect->get_pivot();
        pivot.set_Item(axis, 1.0f - pivot.get_Item(axis));
        rect->set_pivot(pivot);
        if (keepPositioning)
            return;
        Vector2 anchored = rect->get_anchoredPosition();
        anchored.set_Item(axis, -anchored.get_Item(axis));
        rect->set_anchoredPosition(anchored);
        Vector2 anchorMin = rect->get_anchorMin();
        Vector2 anchorMax = rect->get_anchorMax();
        const float oldMin = anchorMin.get_Item(axis);
        anchorMin.set_Item(axis, 1.0f - anchorMax.get_Item(axis));
        anchorMax.set_Item(axis, 1.0f - oldMin);
        rect->set_anchorMin(anchorMin);
        rect->set_anchorMax(anchorMax);
    }

    void RectTransformUtility::FlipLayoutAxes(Ref<RectTransform> rect, bool keepPositioning, bool recursive)
    {
        if (!KolviEngine::Object::op_Implicit(rect))
            return;
        if (recursive)
            for (int32_t i = 0; i < rect->get_childCount(); ++i)
            {
                Ref<RectTransform> child = xk::As<RectTransform>(rect->GetChild(i));
                if (KolviEngine::Object::op_Implicit(child))
                    FlipLayoutAxes(child, false, true);
            }
        rect->set_pivot(GetTransposed(rect->get_pivot()));
        rect->set_sizeDelta(GetTransposed(rect->get_sizeDelta()));
        if (keepPositioning)
            return;
        rect->set_anchoredPosition(GetTransposed(rect->get_anchoredPosition()));
        rect->set_anchorMin(GetTransposed(rect->get_anchorMin()));
        rect->set_anchorMax(GetTransposed(rect->get_anchorMax()));
    }

    Vector2 RectTransformUtility::GetTransposed(Vector2 input)
    {
        return Vector2(input.y, input.x);
    }

    void UISystemProfilerApi::BeginSample(SampleType type)
    {
        XK_CALL(BeginSample)(int32_t(type));
    }
    void UISystemProfilerApi::EndSample(SampleType type)
    {
        XK_CALL(EndSample)(int32_t(type));
    }
    void UISystemProfilerApi::AddMarker(Ref<System::String> name, Ref<KolviEngine::Object> obj)
    {
        XK_CALL(AddMarker)(name, obj);
    }
} // namespace KolviEngine
