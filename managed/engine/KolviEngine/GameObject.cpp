/*
 * Gives managed code its game objects by forwarding each operation to an engine internal call and
 * registering the members under their managed names. No state is kept here: the constructors end
 * in one creation call that ties this managed object to its native one, and the other instance
 * members pass this object so the engine can find it. The tag and name lookups are static and pass
 * only their string. Booleans cross the boundary as int32_t, so they are turned into 1 or 0 on the
 * way in and compared with 0 on the way out.
 */
#include "KolviEngine/GameObject.h"

#include "KolviEngine/Component.h"
#include "KolviEngine/Transform.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::GameObject, "KolviEngine.CoreModule.dll", "KolviEngine", "GameObject", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<xk::Array<Ref<System::Type>>>))
    XK_METHOD_OWN(AddComponent, Ref<KolviEngine::Component>(Ref<System::Type>), xk::MA_Public)
    XK_METHOD_OWN(GetComponent, Ref<KolviEngine::Component>(Ref<System::Type>), xk::MA_Public)
    XK_METHOD_OWN(GetComponentInChildren, Ref<KolviEngine::Component>(Ref<System::Type>, bool), xk::MA_Public)
    XK_METHOD_OWN(GetComponentInParent, Ref<KolviEngine::Component>(Ref<System::Type>), xk::MA_Public)
    XK_METHOD(GetComponentsInternal, xk::MA_Private)
    XK_METHOD(get_transform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_gameObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_layer, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_layer, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetActive, xk::MA_Public)
    XK_METHOD(get_activeSelf, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_activeInHierarchy, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(CompareTag, xk::MA_Public)
    XK_METHOD(FindGameObjectWithTag, xk::MA_Public)
    XK_METHOD(FindGameObjectsWithTag, xk::MA_Public)
    XK_METHOD(Find, xk::MA_Public)
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>, Ref<System::Object>), xk::MA_Public)
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>, Ref<System::Object>, KolviEngine::SendMessageOptions), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetComponent, "KolviEngine.GameObject::GetComponent(System.Type)", Ref<KolviEngine::Component>(Ref<Self>, Ref<System::Type>))
    XK_INTERNAL_CALL(GetComponentFastPath, "KolviEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)", void(Ref<Self>, Ref<System::Type>, void*))
    XK_INTERNAL_CALL(GetComponentInChildren, "KolviEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)", Ref<KolviEngine::Component>(Ref<Self>, Ref<System::Type>, int32_t))
    XK_INTERNAL_CALL(GetComponentInParent, "KolviEngine.GameObject::GetComponentInParent(System.Type)", Ref<KolviEngine::Component>(Ref<Self>, Ref<System::Type>))
    XK_INTERNAL_CALL(GetComponentsInternal, "KolviEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)",
                     Ref<System::Array>(Ref<Self>, Ref<System::Type>, int32_t, int32_t, int32_t, int32_t, Ref<System::Object>))
    XK_INTERNAL_CALL(Internal_AddComponentWithType, "KolviEngine.GameObject::Internal_AddComponentWithType(System.Type)", Ref<KolviEngine::Component>(Ref<Self>, Ref<System::Type>))
    XK_INTERNAL_CALL(get_transform, "KolviEngine.GameObject::get_transform()", Ref<KolviEngine::Transform>(Ref<Self>))
    XK_INTERNAL_CALL(get_layer, "KolviEngine.GameObject::get_layer()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_layer, "KolviEngine.GameObject::set_layer(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetActive, "KolviEngine.GameObject::SetActive(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_activeSelf, "KolviEngine.GameObject::get_activeSelf()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_activeInHierarchy, "KolviEngine.GameObject::get_activeInHierarchy()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(CompareTag, "KolviEngine.GameObject::CompareTag(System.String)", int32_t(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(FindGameObjectWithTag, "KolviEngine.GameObject::FindGameObjectWithTag(System.String)", Ref<Self>(Ref<System::String>))
    XK_INTERNAL_CALL(FindGameObjectsWithTag, "KolviEngine.GameObject::FindGameObjectsWithTag(System.String)", Ref<xk::Array<Ref<Self>>>(Ref<System::String>))
    XK_INTERNAL_CALL(SendMessage, "KolviEngine.GameObject::SendMessage(System.String,System.Object,KolviEngine.SendMessageOptions)", int32_t(Ref<Self>, Ref<System::String>, Ref<System::Object>, int32_t))
    XK_INTERNAL_CALL(Internal_CreateGameObject, "KolviEngine.GameObject::Internal_CreateGameObject(KolviEngine.GameObject,System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(Find, "KolviEngine.GameObject::Find(System.String)", Ref<Self>(Ref<System::String>))
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::SendMessageOptions, "KolviEngine.CoreModule.dll", "KolviEngine", "SendMessageOptions", xk::TA_Public)
    XK_ENUM_VALUE(RequireReceiver) XK_ENUM_VALUE(DontRequireReceiver)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    void GameObject::ctor()
    {
        // The null converts to a String reference and picks the one-argument constructor, where
        // the engine supplies the default name.
        ctor(nullptr);
    }

    void GameObject::ctor(Ref<System::String> name)
    {
        // The call returns nothing; it works on the object passed in. It has to run before any
        // other instance member, since those rely on the native object it creates.
        XK_CALL(Internal_CreateGameObject)(this, name);
    }

    void GameObject::ctor(Ref<System::String> name, Ref<xk::Array<Ref<System::Type>>> components)
    {
        // The native object must exist before AddComponent can attach anything to it, so the
        // naming constructor runs first.
        ctor(name);
        // AddComponent's result is dropped, so a type that gives null is skipped and the loop goes
        // on. If an exception leaves the loop, the game object stays, along with the components
        // added so far.
        for (Ref<System::Type> type : *components)
            AddComponent(type);
    }

    Ref<Component> GameObject::AddComponent(Ref<System::Type> componentType)
    {
        // The engine creates the component and hands back the managed object. The template form
        // builds on this one and casts the result to T.
        return XK_CALL(Internal_AddComponentWithType)(this, componentType);
    }

    Ref<Component> GameObject::GetComponent(Ref<System::Type> type)
    {
        // This is the untyped route, with the component as the return value. GetComponent<T> does
        // not pass through here but uses GetComponentFastPath.
        return XK_CALL(GetComponent)(this, type);
    }

    // The pointer is not where the result goes: it is the address of the field after it in
    // CastRecord, and the engine steps back one word to write. The two fields must therefore stay
    // adjacent and in that order, or the write lands on something else. With nothing written,
    // result keeps its initial null.
    void GameObject::GetComponentFastPath(Ref<System::Type> type, void* oneFurthestOut)
    {
        XK_CALL(GetComponentFastPath)(this, type, oneFurthestOut);
    }

    Ref<Component> GameObject::GetComponentInChildren(Ref<System::Type> type, bool includeInactive)
    {
        // The flag is spelled out as 1 or 0 because the internal call is declared with int32_t
        // where the managed signature has System.Boolean.
        return XK_CALL(GetComponentInChildren)(this, type, includeInactive ? 1 : 0);
    }

    Ref<Component> GameObject::GetComponentInParent(Ref<System::Type> type)
    {
        return XK_CALL(GetComponentInParent)(this, type);
    }

    // All the GetComponents templates end here and differ only in their flags. GetComponents<T>()
    // sends 1, 0, 1, 0; GetComponentsInChildren<T>() sends 1, 1, 0, 0;
    // GetComponentsInParent<T>(true) sends 1, 1, 1, 1, where the last flag turns the search
    // towards the parents.
    Ref<System::Array> GameObject::GetComponentsInternal(Ref<System::Type> type, bool useSearchTypeAsArrayReturnType,
                                                         bool recursive, bool includeInactive, bool reverse,
                                                         Ref<System::Object> resultList)
    {
        // The four flags are all int32_t by now, so swapping two of them would still compile and
        // quietly change the search. Keep them in the order of the registered signature.
        return XK_CALL(GetComponentsInternal)(this, type, useSearchTypeAsArrayReturnType ? 1 : 0, recursive ? 1 : 0,
                                              includeInactive ? 1 : 0, reverse ? 1 : 0, resultList);
    }

    Ref<Transform> GameObject::get_transform()
    {
        return XK_CALL(get_transform)(this);
    }

    int32_t GameObject::get_layer()
    {
        return XK_CALL(get_layer)(this);
    }

    void GameObject::set_layer(int32_t value)
    {
        XK_CALL(set_layer)(this, value);
    }

    void GameObject::SetActive(bool value)
    {
        XK_CALL(SetActive)(this, value ? 1 : 0);
    }

    bool GameObject::get_activeSelf()
    {
        // Any nonzero answer counts as true, so the code does not depend on the engine returning
        // exactly 1.
        return XK_CALL(get_activeSelf)(this) != 0;
    }

    bool GameObject::get_activeInHierarchy()
    {
        return XK_CALL(get_activeInHierarchy)(this) != 0;
    }

    bool GameObject::CompareTag(Ref<System::String> tag)
    {
        return XK_CALL(CompareTag)(this, tag) != 0;
    }

    Ref<GameObject> GameObject::FindGameObjectWithTag(Ref<System::String> tag)
    {
        // Being static, this passes no object, and the engine searches by the tag alone.
        return XK_CALL(FindGameObjectWithTag)(tag);
    }

    Ref<xk::Array<Ref<GameObject>>> GameObject::FindGameObjectsWithTag(Ref<System::String> tag)
    {
        return XK_CALL(FindGameObjectsWithTag)(tag);
    }

    Ref<GameObject> GameObject::Find(Ref<System::String> name)
    {
        return XK_CALL(Find)(name);
    }

    void GameObject::SendMessage(Ref<System::String> methodName)
    {
        // Both shorter overloads fill in their defaults and go through the three-argument one, so
        // the engine call is made in a single place.
        SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
    }

    void GameObject::SendMessage(Ref<System::String> methodName, Ref<System::Object> value)
    {
        SendMessage(methodName, value, SendMessageOptions::RequireReceiver);
    }

    void GameObject::SendMessage(Ref<System::String> methodName, Ref<System::Object> value, SendMessageOptions options)
    {
        // The option travels as its number, 0 for RequireReceiver and 1 for DontRequireReceiver.
        // The internal call returns an int32_t that is dropped here, so callers get no result from
        // sending a message.
        XK_CALL(SendMessage)(this, methodName, value, int32_t(options));
    }
} // namespace KolviEngine
