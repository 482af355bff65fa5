#include "KolviEngine/GameObject.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::GameObject, "KolviEngine.CoreModule.dll", "KolviEngine", "GameObject", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>, Ref<System::Object>), xk::MA_Public)
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>, Ref<System::Object>, KolviEngine::SendMessageOptions), xk::MA_Public)
    XK_METHOD(GetComponent, xk::MA_Public)
    XK_METHOD(GetComponentInChildren, xk::MA_Public)
    XK_METHOD(GetComponentInParent, xk::MA_Public)
    XK_METHOD(GetComponents, xk::MA_Public)
    XK_METHOD(GetComponentsInChildren, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(SendMessage, "KolviEngine.GameObject::SendMessage(System.String,System.Object,KolviEngine.SendMessageOptions)", int32_t(Ref<Self>, Ref<System::String>, Ref<System::Object>, int32_t))
    XK_INTERNAL_CALL(GetComponent, "KolviEngine.GameObject::GetComponent(System.Type)", Ref<KolviEngine::Object>(Ref<Self>, Ref<System::Type>))
    XK_INTERNAL_CALL(GetComponentInChildren, "KolviEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)", Ref<KolviEngine::Object>(Ref<Self>, Ref<System::Type>, int32_t))
    XK_INTERNAL_CALL(GetComponentInParent, "KolviEngine.GameObject::GetComponentInParent(System.Type)", Ref<KolviEngine::Object>(Ref<Self>, Ref<System::Type>))
    XK_INTERNAL_CALL(GetComponentsInternal, "KolviEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)", Ref<System::Object>(Ref<Self>, Ref<System::Type>, int32_t, int32_t, int32_t, int32_t, Ref<System::Object>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void GameObject::SendMessage(Ref<System::String> methodName)
    {
        SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
    }

    void GameObject::SendMessage(Ref<System::String> methodName, Ref<System::Object> value)
    {
        SendMessage(methodName, value, SendMessageOptions::RequireReceiver);
    }

    void GameObject::SendMessage(Ref<System::String> methodName, Ref<System::Object> value, SendMessageOptions options)
    {
        XK_CALL(SendMessage)(this, methodName, value, int32_t(options));
    }

    Ref<Object> GameObject::GetComponent(Ref<System::Type> type)
    {
        return XK_CALL(GetComponent)(this, type);
    }

    Ref<Object> GameObject::GetComponentInChildren(Ref<System::Type> type, bool includeInactive)
    {
        return XK_CALL(GetComponentInChildren)(this, type, includeInactive ? 1 : 0);
    }

    Ref<Object> GameObject::GetComponentInParent(Ref<System::Type> type)
    {
        return XK_CALL(GetComponentInParent)(this, type);
    }

    Ref<System::Object> GameObject::GetComponents(Ref<System::Type> type)
    {
        return XK_CALL(GetComponentsInternal)(this, type, 1, 0, 1, 0, nullptr);
    }

    Ref<System::Object> GameObject::GetComponentsInChildren(Ref<System::Type> type, bool includeInactive)
    {
        return XK_CALL(GetComponentsInternal)(this, type, 1, 1, includeInactive ? 1 : 0, 0, nullptr);
    }
} // namespace KolviEngine

// clang-format off
XK_BEGIN_ENUM(KolviEngine::SendMessageOptions, "KolviEngine.CoreModule.dll", "KolviEngine", "SendMessageOptions", xk::TA_Public)
    XK_ENUM_VALUE(RequireReceiver) XK_ENUM_VALUE(DontRequireReceiver)
XK_END_CLASS()
    // clang-format on
