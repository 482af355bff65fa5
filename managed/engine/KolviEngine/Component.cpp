/*
 * Registers Component and Behaviour and forwards their methods to the engine, keeping no state of
 * its own here. Lookups of a single component and tag comparison first fetch the game object and
 * ask it, while listing components and sending messages go straight to the component's own
 * internal calls. The shorter message overloads fill in defaults and end in the three-argument
 * one. Each XK_CALL uses the internal call registered under that name for the class, so the
 * registered signature and the arguments passed must stay in step.
 */
#include "KolviEngine/Component.h"

#include "KolviEngine/Transform.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Component, "KolviEngine.CoreModule.dll", "KolviEngine", "Component", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_gameObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_transform, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_OWN(GetComponent, Ref<KolviEngine::Component>(Ref<System::Type>), xk::MA_Public)
    XK_METHOD_OWN(GetComponentInChildren, Ref<KolviEngine::Component>(Ref<System::Type>, bool), xk::MA_Public)
    XK_METHOD_OWN(GetComponentInParent, Ref<KolviEngine::Component>(Ref<System::Type>), xk::MA_Public)
    XK_METHOD_OWN(GetComponents, void(Ref<System::Type>, Ref<xk::List<Ref<KolviEngine::Component>>>), xk::MA_Public)
    XK_METHOD(CompareTag, xk::MA_Public)
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>, Ref<System::Object>), xk::MA_Public)
    XK_METHOD_SIG(SendMessage, void(Ref<System::String>, Ref<System::Object>, KolviEngine::SendMessageOptions), xk::MA_Public)
    XK_METHOD_SIG(BroadcastMessage, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(BroadcastMessage, void(Ref<System::String>, Ref<System::Object>), xk::MA_Public)
    XK_METHOD_SIG(BroadcastMessage, void(Ref<System::String>, Ref<System::Object>, KolviEngine::SendMessageOptions), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_gameObject, "KolviEngine.Component::get_gameObject()", Ref<KolviEngine::GameObject>(Ref<Self>))
    XK_INTERNAL_CALL(get_transform, "KolviEngine.Component::get_transform()", Ref<KolviEngine::Transform>(Ref<Self>))
    XK_INTERNAL_CALL(GetComponentFastPath, "KolviEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)", void(Ref<Self>, Ref<System::Type>, void*))
    XK_INTERNAL_CALL(GetComponentsForListInternal, "KolviEngine.Component::GetComponentsForListInternal(System.Type,System.Object)", void(Ref<Self>, Ref<System::Type>, Ref<System::Object>))
    XK_INTERNAL_CALL(SendMessage, "KolviEngine.Component::SendMessage(System.String,System.Object,KolviEngine.SendMessageOptions)", int32_t(Ref<Self>, Ref<System::String>, Ref<System::Object>, int32_t))
    XK_INTERNAL_CALL(BroadcastMessage, "KolviEngine.Component::BroadcastMessage(System.String,System.Object,KolviEngine.SendMessageOptions)", int32_t(Ref<Self>, Ref<System::String>, Ref<System::Object>, int32_t))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Behaviour, "KolviEngine.CoreModule.dll", "KolviEngine", "Behaviour", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_enabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_enabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isActiveAndEnabled, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_enabled, "KolviEngine.Behaviour::get_enabled()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_enabled, "KolviEngine.Behaviour::set_enabled(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_isActiveAndEnabled, "KolviEngine.Behaviour::get_isActiveAndEnabled()", int32_t(Ref<Self>))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<GameObject> Component::get_gameObject()
    {
        // Asks the engine on each call; nothing is cached, so code that needs the object
        // repeatedly pays for a call each time.
        return XK_CALL(get_gameObject)(this);
    }
    Ref<Transform> Component::get_transform()
    {
        return XK_CALL(get_transform)(this);
    }
    Ref<Component> Component::GetComponent(Ref<System::Type> type)
    {
        // Two steps: an internal call for the game object, then its own lookup. The search
        // therefore covers the whole object, not just this component.
        return get_gameObject()->GetComponent(type);
    }
    void Component::GetComponentFastPath(Ref<System::Type> type, void* oneFurthestOut)
    {
        // Returns nothing itself and hands the raw pointer on unchecked, as the System.IntPtr of
        // the registered signature. The caller must supply an address that suits what the engine
        // expects there.
        XK_CALL(GetComponentFastPath)(this, type, oneFurthestOut);
    }
    Ref<Component> Component::GetComponentInChildren(Ref<System::Type> type, bool includeInactive)
    {
        // includeInactive is passed through unchanged; the game object's method decides what it
        // admits.
        return get_gameObject()->GetComponentInChildren(type, includeInactive);
    }
    Ref<Component> Component::GetComponentInParent(Ref<System::Type> type)
    {
        return get_gameObject()->GetComponentInParent(type);
    }
    void Component::GetComponents(Ref<System::Type> type, Ref<xk::List<Ref<Component>>> results)
    {
        // Unlike the single lookups, this does not pass through the game object. There is no
        // return value: the caller supplies the list that receives the results.
        GetComponentsForListInternal(type, results);
    }
    void Component::GetComponentsForListInternal(Ref<System::Type> type, Ref<System::Object> results)
    {
        // The list travels as a plain System::Object, so its element type is not checked at this
        // point; GetComponents is the typed way in.
        XK_CALL(GetComponentsForListInternal)(this, type, results);
    }
    bool Component::CompareTag(Ref<System::String> tag)
    {
        return get_gameObject()->CompareTag(tag);
    }
    void Component::SendMessage(Ref<System::String> methodName)
    {
        // Goes directly to the three-argument overload with a null value. Callers that want an
        // option other than RequireReceiver must use that overload themselves.
        SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
    }
    void Component::SendMessage(Ref<System::String> methodName, Ref<System::Object> value)
    {
        SendMessage(methodName, value, SendMessageOptions::RequireReceiver);
    }
    void Component::SendMessage(Ref<System::String> methodName, Ref<System::Object> value, SendMessageOptions options)
    {
        // The option crosses as a plain integer, so the enum's numeric values must agree with the
        // engine's. The integer the call returns is dropped, so callers learn nothing of the
        // outcome here.
        XK_CALL(SendMessage)(this, methodName, value, int32_t(options));
    }
    void Component::BroadcastMessage(Ref<System::String> methodName)
    {
        // Same defaults as the one-argument SendMessage, but ending in the separate
        // BroadcastMessage internal call.
        BroadcastMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
    }
    void Component::BroadcastMessage(Ref<System::String> methodName, Ref<System::Object> value)
    {
        BroadcastMessage(methodName, value, SendMessageOptions::RequireReceiver);
    }
    void Component::BroadcastMessage(Ref<System::String> methodName, Ref<System::Object> value,
                                     SendMessageOptions options)
    {
        // Takes the same arguments as the SendMessage call and likewise discards the integer
        // result.
        XK_CALL(BroadcastMessage)(this, methodName, value, int32_t(options));
    }
    bool Behaviour::get_enabled()
    {
        // Booleans cross the engine boundary as int32_t; any nonzero answer reads as true.
        return XK_CALL(get_enabled)(this) != 0;
    }
    void Behaviour::set_enabled(bool value)
    {
        // Sends exactly 1 or 0, matching the integer parameter registered for System.Boolean.
        XK_CALL(set_enabled)(this, value ? 1 : 0);
    }
    bool Behaviour::get_isActiveAndEnabled()
    {
        // A separate engine query, not worked out from get_enabled, so the two can differ. It has
        // no setter.
        return XK_CALL(get_isActiveAndEnabled)(this) != 0;
    }
} // namespace KolviEngine
