#pragma once
// KolviEngine.Component and KolviEngine.Behaviour: components attached to a game
// object; a behaviour can be enabled and disabled. The searches either reach the engine
// through the component's own internal calls or forward to its game object, which
// raises NullReferenceException (before any other engine call) when the component has
// none. Main thread.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Object.h"

namespace KolviEngine
{
    class Transform;

    class Component : public Object
    {
        XK_CLASS(Component, Object)
      public:
        Ref<GameObject> get_gameObject();
        // KolviException "The component is not attached to any game object!" without one.
        Ref<Transform> get_transform();

        Ref<Component> GetComponent(Ref<System::Type> type);
        template <class T> Ref<T> GetComponent()
        {
            GameObject::CastRecord<T> record;
            GetComponentFastPath(xk::TypeOf<T>(), &record.oneFurthestOut);
            return record.result;
        }
        Ref<Component> GetComponentInChildren(Ref<System::Type> type, bool includeInactive);
        template <class T> Ref<T> GetComponentInChildren()
        {
            return xk::Cast<T>(GetComponentInChildren(xk::TypeOf<T>(), false));
        }
        Ref<Component> GetComponentInParent(Ref<System::Type> type);
        template <class T> Ref<T> GetComponentInParent() { return xk::Cast<T>(GetComponentInParent(xk::TypeOf<T>())); }
        // The list's contents become the game object's components of the type.
        void GetComponents(Ref<System::Type> type, Ref<xk::List<Ref<Component>>> results);
        template <class T> void GetComponents(Ref<xk::List<Ref<T>>> results)
        {
            GetComponentsForListInternal(xk::TypeOf<T>(), results);
        }
        template <class T> Ref<xk::Array<Ref<T>>> GetComponents()
        {
            return get_gameObject()->template GetComponents<T>();
        }
        template <class T> Ref<xk::Array<Ref<T>>> GetComponentsInChildren(bool includeInactive = false)
        {
            return get_gameObject()->template GetComponentsInChildren<T>(includeInactive);
        }
        template <class T> void GetComponentsInChildren(bool includeInactive, Ref<xk::List<Ref<T>>> results)
        {
            get_gameObject()->template GetComponentsInChildren<T>(includeInactive, results);
        }
        template <class T> void GetComponentsInChildren(Ref<xk::List<Ref<T>>> results)
        {
            get_gameObject()->template GetComponentsInChildren<T>(false, results);
        }
        template <class T> Ref<xk::Array<Ref<T>>> GetComponentsInParent(bool includeInactive = false)
        {
            return get_gameObject()->template GetComponentsInParent<T>(includeInactive);
        }
        template <class T> void GetComponentsInParent(bool includeInactive, Ref<xk::List<Ref<T>>> results)
        {
            get_gameObject()->template GetComponentsInParent<T>(includeInactive, results);
        }
        bool CompareTag(Ref<System::String> tag);

        // Messages to the scripts of this component's game object (and, for
        // BroadcastMessage, of its children).
        void SendMessage(Ref<System::String> methodName);
        void SendMessage(Ref<System::String> methodName, Ref<System::Object> value);
        void SendMessage(Ref<System::String> methodName, Ref<System::Object> value, SendMessageOptions options);
        void BroadcastMessage(Ref<System::String> methodName);
        void BroadcastMessage(Ref<System::String> methodName, Ref<System::Object> value);
        void BroadcastMessage(Ref<System::String> methodName, Ref<System::Object> value, SendMessageOptions options);

      private:
        void GetComponentFastPath(Ref<System::Type> type, void* oneFurthestOut);
        void GetComponentsForListInternal(Ref<System::Type> type, Ref<System::Object> results);
    };

    class Behaviour : public Component
    {
        XK_CLASS(Behaviour, Component)
      public:
        bool get_enabled();
        void set_enabled(bool value);
        // Enabled and taking part in its update manager (its game object is active).
        bool get_isActiveAndEnabled();
    };
} // namespace KolviEngine
