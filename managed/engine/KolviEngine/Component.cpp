#include "KolviEngine/Component.h"

#include "xk/icall.h"
#include "xk/register.h"

namespace KolviEngine
{
Ref<Object> Component::get_gameObject()
{
    return XK_ICALL(Ref<Object>(Ref<Component>), "KolviEngine.Component::get_gameObject()")(this);
}
Ref<Object> Component::get_transform()
{
    return XK_ICALL(Ref<Object>(Ref<Component>), "KolviEngine.Component::get_transform()")(this);
}
bool Behaviour::get_enabled()
{
    return XK_ICALL(int32_t(Ref<Behaviour>), "KolviEngine.Behaviour::get_enabled()")(this) != 0;
}
void Behaviour::set_enabled(bool value)
{
    XK_ICALL(void(Ref<Behaviour>, int32_t), "KolviEngine.Behaviour::set_enabled(System.Boolean)")(this, value ? 1 : 0);
}
bool Behaviour::get_isActiveAndEnabled()
{
    return XK_ICALL(int32_t(Ref<Behaviour>), "KolviEngine.Behaviour::get_isActiveAndEnabled()")(this) != 0;
}
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Component, "KolviEngine.CoreModule.dll", "KolviEngine", "Component", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_gameObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_transform, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Behaviour, "KolviEngine.CoreModule.dll", "KolviEngine", "Behaviour", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_enabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_enabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isActiveAndEnabled, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on
