/*
 * Registers the reflection data of the stored-listener types and turns stored listeners into
 * callables an event can invoke. Control starts in PersistentCallGroup::Initialize, which filters
 * with IsValid, asks GetRuntimeCall for a callable and hands the result to the event's call list.
 * GetRuntimeCall leaves the method lookup to the event, then picks the callable by mode; object
 * arguments take a detour through GetObjectCall and ResolveArgumentType. That last step reads the
 * type name that TidyAssemblyTypeName rewrites on both sides of serialization, so the two have to
 * agree on the name's form.
 */
#include "KolviEngine/Events/PersistentCall.h"

#include "KolviEngine/Events/KolviEvent.h"
#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;
using KolviEngine::Serialization::FormerlySerializedAsAttribute;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::Events::PersistentListenerMode, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "PersistentListenerMode", xk::TA_Public)
    XK_ENUM_VALUE(EventDefined) XK_ENUM_VALUE(Void) XK_ENUM_VALUE(Object) XK_ENUM_VALUE(Int) XK_ENUM_VALUE(Float)
    XK_ENUM_VALUE(String) XK_ENUM_VALUE(Bool)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Events::KolviEventCallState, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "KolviEventCallState", xk::TA_Public)
    XK_ENUM_VALUE(Off) XK_ENUM_VALUE(EditorAndRuntime) XK_ENUM_VALUE(RuntimeOnly)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Events::ArgumentCache, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "ArgumentCache", xk::TA_NotPublic | xk::TA_Serializable)
    XK_IMPLEMENTS(KolviEngine::ISerializationCallbackReceiver)
    XK_FIELD(m_ObjectArgument, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"objectArgument"_s)))
    XK_FIELD(m_ObjectArgumentAssemblyTypeName, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"objectArgumentAssemblyTypeName"_s)))
    XK_FIELD(m_IntArgument, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"intArgument"_s)))
    XK_FIELD(m_FloatArgument, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"floatArgument"_s)))
    XK_FIELD(m_StringArgument, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"stringArgument"_s)))
    XK_FIELD(m_BoolArgument, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_CTOR()
    XK_METHOD(get_objectArgument, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_objectArgumentAssemblyTypeName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_intArgument, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_floatArgument, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_stringArgument, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_boolArgument, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnBeforeSerialize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnAfterDeserialize, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Events::PersistentCall, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "PersistentCall", xk::TA_NotPublic | xk::TA_Serializable)
    XK_FIELD(m_Target, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"instance"_s)))
    XK_FIELD(m_MethodName, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"methodName"_s)))
    XK_FIELD(m_Mode, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"mode"_s)))
    XK_FIELD(m_Arguments, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"arguments"_s)))
    XK_FIELD(m_CallState, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"m_Enabled"_s), XK_ATTR(FormerlySerializedAsAttribute, u"enabled"_s)))
    XK_CTOR()
    XK_METHOD(get_target, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_methodName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_arguments, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(IsValid, xk::MA_Public)
    XK_METHOD(GetRuntimeCall, xk::MA_Public)
    XK_METHOD(GetObjectCall, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Events::PersistentCallGroup, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "PersistentCallGroup", xk::TA_NotPublic | xk::TA_Serializable)
    XK_FIELD(m_Calls, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"m_Listeners"_s)))
    XK_CTOR()
    XK_METHOD(Initialize, xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::Events
{
    void ArgumentCache::TidyAssemblyTypeName()
    {
        // A null or empty name stays as it is; ResolveArgumentType gives it the engine object
        // type.
        if (System::String::IsNullOrEmpty(m_ObjectArgumentAssemblyTypeName))
            return;
        Ref<System::String> name = m_ObjectArgumentAssemblyTypeName;
        // Ends up as the smallest position of the markers found, so their order in the name does
        // not matter. Everything from there on is dropped; with no marker the cut stays at the
        // full length and the name is kept whole.
        int32_t cut = name->get_Length();
        const Ref<System::String> parts[] = {u", Version="_s, u", Culture="_s, u", PublicKeyToken="_s};
        for (const Ref<System::String>& part : parts)
        {
            const int32_t at = name->IndexOf(part);
            if (at >= 0 && at < cut)
                cut = at;
        }
        if (cut < name->get_Length())
            name = name->Substring(0, cut);
        // A type written against the engine's former single assembly now lives in the core module.
        Ref<System::String> former = u", KolviEngine"_s;
        // The version part must be gone by now, or the old assembly name would not be at the end.
        // The EndsWith test keeps longer assembly names apart: ", KolviEngine.CoreModule" contains
        // the former name too but does not end with it.
        if (name->IndexOf(former) >= 0 && name->EndsWith(former))
            name = System::String::Concat(name->Substring(0, name->IndexOf(former)), u", KolviEngine.CoreModule"_s);
        m_ObjectArgumentAssemblyTypeName = name;
    }

    // The fallback spares GetObjectCall a null check before it calls IsAssignableFrom on the
    // result.
    Ref<System::Type> ResolveArgumentType(Ref<System::String> typeName)
    {
        Ref<System::Type> fallback = xk::TypeOf<KolviEngine::Object>();
        if (System::String::IsNullOrEmpty(typeName))
            return fallback;
        Ref<System::Type> type;
        // A comma is taken as the sign that an assembly is given. "A.B" is looked up in the core
        // module first, while "A.B, C" goes straight to the lookup below.
        if (typeName->IndexOf(u',') < 0)
            type = xk::GetTypeByName(System::String::Concat(
                typeName, u", KolviEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null"_s));
        // Also the second chance for a name without an assembly that the core module does not
        // have.
        if (!type.raw())
            type = xk::GetTypeByName(typeName);
        return type.raw() ? type : fallback;
    }

    // The bool conversion is the engine object's own test, so a destroyed target fails it as well
    // as a null one. GetRuntimeCall does not repeat this check, so test here first.
    bool PersistentCall::IsValid()
    {
        return static_cast<bool>(m_Target) && !System::String::IsNullOrEmpty(m_MethodName);
    }

    Ref<BaseInvokableCall> PersistentCall::GetRuntimeCall(Ref<KolviEventBase> theEvent)
    {
        // Tested before the lookup, so a call that is switched off costs no reflection work.
        if (m_CallState == KolviEventCallState::Off || !theEvent.raw())
            return nullptr;
        // The event gets the whole call, not just the name, because the mode also decides which
        // parameters the method must have. The switch below must build a callable that fits the
        // same mode.
        Ref<System::Reflection::MethodInfo> method = theEvent->FindMethod(Ref<PersistentCall>(this));
        if (!method.raw())
            return nullptr;
        Ref<System::Object> target = m_Target;
        switch (m_Mode)
        {
        // Virtual, so the event supplies the callable for its own argument types: KolviEvent1<T0>
        // returns an InvokableCall1<T0>, which then receives the invoke's arguments.
        case PersistentListenerMode::EventDefined:
            return theEvent->GetDelegate(target, method);
        // Takes no arguments; a typed event invoking it drops its own.
        case PersistentListenerMode::Void:
            return xk::New<InvokableCall>(target, method);
        case PersistentListenerMode::Object:
            return GetObjectCall(m_Target, method, m_Arguments);
        // From here down to Bool the method gets the fixed value stored with the call, not what
        // the event is invoked with. The template argument has to match the getter's type.
        case PersistentListenerMode::Int:
            return xk::New<CachedInvokableCall<int32_t>>(m_Target, method, m_Arguments->get_intArgument());
        case PersistentListenerMode::Float:
            return xk::New<CachedInvokableCall<float>>(m_Target, method, m_Arguments->get_floatArgument());
        case PersistentListenerMode::String:
            return xk::New<CachedInvokableCall<Ref<System::String>>>(m_Target, method,
                                                                     m_Arguments->get_stringArgument());
        case PersistentListenerMode::Bool:
            return xk::New<CachedInvokableCall<bool>>(m_Target, method, m_Arguments->get_boolArgument());
        }
        // Reached when the stored mode is a number outside the enum, such as 7. Initialize skips
        // the null.
        return nullptr;
    }

    Ref<BaseInvokableCall> PersistentCall::GetObjectCall(
        Ref<KolviEngine::Object> target, Ref<System::Reflection::MethodInfo> method, Ref<ArgumentCache> arguments)
    {
        // An unresolvable name yields the engine object type, which accepts any engine object, so
        // the check below then lets the argument through.
        Ref<System::Type> type = ResolveArgumentType(arguments->get_objectArgumentAssemblyTypeName());
        Ref<KolviEngine::Object> argument = arguments->get_objectArgument();
        // A live argument of another type is passed as null; a destroyed one as it is.
        if (static_cast<bool>(argument) && !type->IsAssignableFrom(argument->GetType()))
            argument = nullptr;
        // The callable is typed on the base object class whatever type was resolved; the resolved
        // type serves just for the check above.
        return xk::New<CachedInvokableCall<Ref<KolviEngine::Object>>>(target, method, argument);
    }

    // Nothing here empties the list, so clearing persistent calls from an earlier build is up to
    // the caller.
    void PersistentCallGroup::Initialize(Ref<InvokableCallList> invokableList, Ref<KolviEventBase> theEvent)
    {
        for (int32_t i = 0; i < m_Calls->get_Count(); ++i)
        {
            Ref<PersistentCall> call = m_Calls->get_Item(i);
            // A broken entry is passed over without ending the loop, so later listeners still get
            // resolved.
            if (!call->IsValid())
                continue;
            // Null results leave no gap: with three valid stored calls and the second switched
            // off, the third becomes the second callable. Positions in the two lists therefore
            // need not match.
            if (Ref<BaseInvokableCall> runtime = call->GetRuntimeCall(theEvent))
                invokableList->AddPersistentInvokableCall(runtime);
        }
    }
} // namespace KolviEngine::Events
