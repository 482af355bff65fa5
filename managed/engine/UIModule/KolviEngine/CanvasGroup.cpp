#include "KolviEngine/CanvasGroup.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::CanvasGroup, "KolviEngine.UIModule.dll", "KolviEngine", "CanvasGroup", xk::TA_Public | xk::TA_Sealed)
    XK_IMPLEMENTS(KolviEngine::ICanvasRaycastFilter)
    XK_CTOR()
    XK_METHOD(get_alpha, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_alpha, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_interactable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_interactable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_blocksRaycasts, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_blocksRaycasts, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_ignoreParentGroups, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_ignoreParentGroups, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(AcceptsRaycast, xk::MA_Public)
    XK_METHOD(IsRaycastLocationValid, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_alpha, "KolviEngine.CanvasGroup::get_alpha()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_alpha, "KolviEngine.CanvasGroup::set_alpha(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_interactable, "KolviEngine.CanvasGroup::get_interactable()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_interactable, "KolviEngine.CanvasGroup::set_interactable(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_blocksRaycasts, "KolviEngine.CanvasGroup::get_blocksRaycasts()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_blocksRaycasts, "KolviEngine.CanvasGroup::set_blocksRaycasts(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(set_ignoreParentGroups, "KolviEngine.CanvasGroup::set_ignoreParentGroups(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_ignoreParentGroups, "KolviEngine.CanvasGroup::get_ignoreParentGroups()", int32_t(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    float CanvasGroup::get_alpha()
    {
        return XK_CALL(get_alpha)(this);
    }
    void CanvasGroup::set_alpha(float value)
    {
        XK_CALL(set_alpha)(this, value);
    }
    bool CanvasGroup::get_interactable()
    {
        return XK_CALL(get_interactable)(this) != 0;
    }
    void CanvasGroup::set_interactable(bool value)
    {
        XK_CALL(set_interactable)(this, value ? 1 : 0);
    }
    void CanvasGroup::set_blocksRaycasts(bool value)
    {
        XK_CALL(set_blocksRaycasts)(this, value ? 1 : 0);
    }
    void CanvasGroup::set_ignoreParentGroups(bool value)
    {
        XK_CALL(set_ignoreParentGroups)(this, value ? 1 : 0);
    }
    bool CanvasGroup::get_blocksRaycasts()
    {
        return XK_CALL(get_blocksRaycasts)(this) != 0;
    }
    bool CanvasGroup::get_ignoreParentGroups()
    {
        return XK_CALL(get_ignoreParentGroups)(this) != 0;
    }
    bool CanvasGroup::AcceptsRaycast(Vector2, Ref<Camera>)
    {
        return get_blocksRaycasts();
    }
    bool CanvasGroup::IsRaycastLocationValid(Vector2 sp, Ref<Camera> eventCamera)
    {
        return AcceptsRaycast(sp, eventCamera);
    }
} // namespace KolviEngine
