#pragma once
// KolviEngine.Component and KolviEngine.Behaviour: components attached to a
// game object; a behaviour can be enabled and disabled.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Object.h"
#include "xk/collections.h"
#include "xk/type.h"

namespace KolviEngine
{
    class Component : public Object
    {
        XK_CLASS(Component, Object)
      public:
        Ref<Object> get_gameObject();
        Ref<Object> get_transform();
        // Messages to the scripts of this component's game object (and, for
        // BroadcastMessage, of its children).
        void SendMessage(Ref<System::String> methodName);
        void SendMessage(Ref<System::String> methodName, Ref<System::Object> value);
        void SendMessage(Ref<System::String> methodName, Ref<System::Object> value, SendMessageOptions options);
        void BroadcastMessage(Ref<System::String> methodName);
        void BroadcastMessage(Ref<System::String> methodName, Ref<System::Object> value);
        void BroadcastMessage(Ref<System::String> methodName, Ref<System::Object> value, SendMessageOptions options);
        // The first component of the type (a component class, a script class or an
        // interface) on this component's game object, or null.
        Ref<Object> GetComponent(Ref<System::Type> type);
        // Replaces the list's contents with every such component, in order.
        void GetComponents(Ref<System::Type> type, Ref<xk::List<Ref<Component>>> results);
    };

    class Behaviour : public Component
    {
        XK_CLASS(Behaviour, Component)
      public:
        bool get_enabled();
        void set_enabled(bool value);
        bool get_isActiveAndEnabled();
    };
} // namespace KolviEngine
