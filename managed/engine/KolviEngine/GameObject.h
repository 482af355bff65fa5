#pragma once
// KolviEngine.GameObject (messages to its scripts) and KolviEngine.SendMessageOptions.

#include "KolviEngine/Object.h"
#include "xk/type.h"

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

        // Component lookups by type (a component class, a script class or an interface).
        Ref<Object> GetComponent(Ref<System::Type> type);
        Ref<Object> GetComponentInChildren(Ref<System::Type> type, bool includeInactive);
        Ref<Object> GetComponentInParent(Ref<System::Type> type);
        // Every match on this game object, as an array of the requested type.
        Ref<System::Object> GetComponents(Ref<System::Type> type);
        Ref<System::Object> GetComponentsInChildren(Ref<System::Type> type, bool includeInactive);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::SendMessageOptions)
