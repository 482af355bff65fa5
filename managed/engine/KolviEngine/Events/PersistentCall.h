#pragma once
// The stored listeners of an event: PersistentCall (a target engine object, a method
// name, how the method is chosen and what it is passed, and an on/off state), the
// ArgumentCache holding a fixed argument, and PersistentCallGroup, the ordered list an
// event keeps. Serialized fields keep their earlier names readable through
// FormerlySerializedAs.

#include "KolviEngine/Object.h"
#include "KolviEngine/SerializationAttributes.h"
#include "xk/collections.h"
#include "xk/reflection.h"

namespace KolviEngine::Events
{
    using xk::Ref;
    class KolviEventBase;
    class BaseInvokableCall;
    class InvokableCallList;

    enum class PersistentListenerMode : int32_t
    {
        EventDefined = 0,
        Void = 1,
        Object = 2,
        Int = 3,
        Float = 4,
        String = 5,
        Bool = 6,
    };

    // 1 and 2 both mean on.
    enum class KolviEventCallState : int32_t
    {
        Off = 0,
        EditorAndRuntime = 1,
        RuntimeOnly = 2,
    };

    class ArgumentCache : public System::Object, public ISerializationCallbackReceiver
    {
        XK_CLASS(ArgumentCache, System::Object)
      public:
        Ref<KolviEngine::Object> m_ObjectArgument;
        Ref<System::String> m_ObjectArgumentAssemblyTypeName;
        int32_t m_IntArgument = 0;
        float m_FloatArgument = 0;
        Ref<System::String> m_StringArgument;
        bool m_BoolArgument = false;

        void ctor() {}
        Ref<KolviEngine::Object> get_objectArgument() { return m_ObjectArgument; }
        Ref<System::String> get_objectArgumentAssemblyTypeName() { return m_ObjectArgumentAssemblyTypeName; }
        int32_t get_intArgument() { return m_IntArgument; }
        float get_floatArgument() { return m_FloatArgument; }
        Ref<System::String> get_stringArgument() { return m_StringArgument; }
        bool get_boolArgument() { return m_BoolArgument; }

        // Both keep the type name to its type and assembly (no version, culture or key),
        // and name the core module for types written against the engine's old assembly.
        void OnBeforeSerialize() override { TidyAssemblyTypeName(); }
        void OnAfterDeserialize() override { TidyAssemblyTypeName(); }
        void TidyAssemblyTypeName();
    };

    class PersistentCall : public System::Object
    {
        XK_CLASS(PersistentCall, System::Object)
      public:
        Ref<KolviEngine::Object> m_Target;
        Ref<System::String> m_MethodName;
        PersistentListenerMode m_Mode = PersistentListenerMode::EventDefined;
        Ref<ArgumentCache> m_Arguments;
        KolviEventCallState m_CallState = KolviEventCallState::RuntimeOnly;

        void ctor() { m_Arguments = xk::New<ArgumentCache>(); }
        Ref<KolviEngine::Object> get_target() { return m_Target; }
        Ref<System::String> get_methodName() { return m_MethodName; }
        PersistentListenerMode get_mode() { return m_Mode; }
        Ref<ArgumentCache> get_arguments() { return m_Arguments; }

        // A live target and a method name.
        bool IsValid();
        // The callable for this call on `theEvent`, or null (off, no method, bad mode).
        Ref<BaseInvokableCall> GetRuntimeCall(Ref<KolviEventBase> theEvent);
        static Ref<BaseInvokableCall> GetObjectCall(Ref<KolviEngine::Object> target,
                                                    Ref<System::Reflection::MethodInfo> method,
                                                    Ref<ArgumentCache> arguments);
    };

    class PersistentCallGroup : public System::Object
    {
        XK_CLASS(PersistentCallGroup, System::Object)
      public:
        Ref<xk::List<Ref<PersistentCall>>> m_Calls;

        void ctor() { m_Calls = xk::New<xk::List<Ref<PersistentCall>>>(); }
        // Resolves every valid call, in order, into the list's persistent calls.
        void Initialize(Ref<InvokableCallList> invokableList, Ref<KolviEventBase> theEvent);
    };

    // The type an argument cache names: as a type of the core module when the name has no
    // assembly, then under the name itself; the engine object type when neither is found.
    Ref<System::Type> ResolveArgumentType(Ref<System::String> typeName);
} // namespace KolviEngine::Events

XK_ENUM_DECL(KolviEngine::Events::PersistentListenerMode)
XK_ENUM_DECL(KolviEngine::Events::KolviEventCallState)
