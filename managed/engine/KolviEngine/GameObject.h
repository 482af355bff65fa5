#pragma once
// KolviEngine.GameObject: a named object with an ordered list of components, the first
// always its Transform. Created, activated, tagged, given components and searched
// through the engine (internal calls); the generic members cast the untyped results
// (a null result stays null, another class raises InvalidCastException), except
// GetComponent<T>, whose result the engine writes straight into a typed slot.
// KolviEngine.SendMessageOptions is accepted by the message calls and not acted on.
//
// A destroyed game object raises NullReferenceException from every member that reaches
// the engine. Main thread.

#include "KolviEngine/Object.h"
#include "xk/collections.h"

namespace KolviEngine
{
    class Component;
    class Transform;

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
        // A new game object with a Transform, named "New Game Object" without a name.
        void ctor();
        void ctor(Ref<System::String> name);
        // Then one component per type, in order; a null array raises NullReferenceException
        // after the game object was made.
        void ctor(Ref<System::String> name, Ref<xk::Array<Ref<System::Type>>> components);

        // Null (after the engine's message) for a null or unsuitable type.
        Ref<Component> AddComponent(Ref<System::Type> componentType);
        template <class T> Ref<T> AddComponent() { return xk::Cast<T>(AddComponent(xk::TypeOf<T>())); }

        Ref<Component> GetComponent(Ref<System::Type> type);
        template <class T> Ref<T> GetComponent()
        {
            CastRecord<T> record;
            GetComponentFastPath(xk::TypeOf<T>(), &record.oneFurthestOut);
            return record.result;
        }
        Ref<Component> GetComponentInChildren(Ref<System::Type> type, bool includeInactive);
        template <class T> Ref<T> GetComponentInChildren(bool includeInactive = false)
        {
            return xk::Cast<T>(GetComponentInChildren(xk::TypeOf<T>(), includeInactive));
        }
        Ref<Component> GetComponentInParent(Ref<System::Type> type);
        template <class T> Ref<T> GetComponentInParent() { return xk::Cast<T>(GetComponentInParent(xk::TypeOf<T>())); }

        // Arrays of T (new each call); the list forms replace the list's contents.
        template <class T> Ref<xk::Array<Ref<T>>> GetComponents()
        {
            return ArrayOf<T>(GetComponentsInternal(xk::TypeOf<T>(), true, false, true, false, nullptr));
        }
        template <class T> void GetComponents(Ref<xk::List<Ref<T>>> results)
        {
            GetComponentsInternal(xk::TypeOf<T>(), false, false, true, false, results);
        }
        template <class T> Ref<xk::Array<Ref<T>>> GetComponentsInChildren(bool includeInactive = false)
        {
            return ArrayOf<T>(GetComponentsInternal(xk::TypeOf<T>(), true, true, includeInactive, false, nullptr));
        }
        template <class T> void GetComponentsInChildren(bool includeInactive, Ref<xk::List<Ref<T>>> results)
        {
            GetComponentsInternal(xk::TypeOf<T>(), true, true, includeInactive, false, results);
        }
        template <class T> void GetComponentsInChildren(Ref<xk::List<Ref<T>>> results)
        {
            GetComponentsInChildren<T>(false, results);
        }
        template <class T> Ref<xk::Array<Ref<T>>> GetComponentsInParent(bool includeInactive = false)
        {
            return ArrayOf<T>(GetComponentsInternal(xk::TypeOf<T>(), true, true, includeInactive, true, nullptr));
        }
        template <class T> void GetComponentsInParent(bool includeInactive, Ref<xk::List<Ref<T>>> results)
        {
            GetComponentsInternal(xk::TypeOf<T>(), true, true, includeInactive, true, results);
        }

        Ref<Transform> get_transform();
        Ref<GameObject> get_gameObject() { return this; }
        int32_t get_layer();
        // Outside 0..31 the engine logs an error and keeps the layer.
        void set_layer(int32_t value);
        void SetActive(bool value);
        bool get_activeSelf();
        bool get_activeInHierarchy();
        // A null, empty or undefined tag is logged and gives false.
        bool CompareTag(Ref<System::String> tag);
        // A null or empty tag raises ArgumentException, an undefined one KolviException.
        static Ref<GameObject> FindGameObjectWithTag(Ref<System::String> tag);
        static Ref<xk::Array<Ref<GameObject>>> FindGameObjectsWithTag(Ref<System::String> tag);
        // An active game object by name or by a path of names ("/" first: roots only).
        static Ref<GameObject> Find(Ref<System::String> name);

        void SendMessage(Ref<System::String> methodName);
        void SendMessage(Ref<System::String> methodName, Ref<System::Object> value);
        void SendMessage(Ref<System::String> methodName, Ref<System::Object> value, SendMessageOptions options);

        // The engine's component search (flags in this order; with a list the list is
        // filled and the result is null).
        Ref<System::Array> GetComponentsInternal(Ref<System::Type> type, bool useSearchTypeAsArrayReturnType,
                                                 bool recursive, bool includeInactive, bool reverse,
                                                 Ref<System::Object> resultList);

      private:
        // The engine writes the found component into the word before oneFurthestOut.
        template <class T> struct CastRecord
        {
            Ref<T> result;
            void* oneFurthestOut = nullptr;
        };
        void GetComponentFastPath(Ref<System::Type> type, void* oneFurthestOut);
        template <class T> static Ref<xk::Array<Ref<T>>> ArrayOf(Ref<System::Array> array)
        {
            return Ref<xk::Array<Ref<T>>>::FromRaw(array.raw());
        }

        friend class Component;
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::SendMessageOptions)
