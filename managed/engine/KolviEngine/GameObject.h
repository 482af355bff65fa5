#pragma once
// KolviEngine.GameObject (messages to its scripts) and KolviEngine.SendMessageOptions.

#include "KolviEngine/Object.h"

namespace KolviEngine
{
    // Accepted by the message calls; the engine does not act on it.
    enum class SendMessageOptions : int32_t
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    };

    class GameObject : public Object
    {
        XK_CLASS(GameObject, Object)
      public:
        void SendMessage(Ref<System::String> methodName);
        void SendMessage(Ref<System::String> methodName, Ref<System::Object> value);
        void SendMessage(Ref<System::String> methodName, Ref<System::Object> value, SendMessageOptions options);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::SendMessageOptions)
