#include "KolviEngine/GameObject.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::GameObject, "KolviEngine.CoreModule.dll", "KolviEngine", "GameObject", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>, Ref<System::Object>), xk::MA_Public)
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>, Ref<System::Object>, KolviEngine::SendMessageOptions), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(SendMessage, "KolviEngine.GameObject::SendMessage(System.String,System.Object,KolviEngine.SendMessageOptions)", int32_t(Ref<Self>, Ref<System::String>, Ref<System::Object>, int32_t))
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
} // namespace KolviEngine

// clang-format off
XK_BEGIN_ENUM(KolviEngine::SendMessageOptions, "KolviEngine.CoreModule.dll", "KolviEngine", "SendMessageOptions", xk::TA_Public)
    XK_ENUM_VALUE(RequireReceiver) XK_ENUM_VALUE(DontRequireReceiver)
XK_END_CLASS()
    // clang-format on
