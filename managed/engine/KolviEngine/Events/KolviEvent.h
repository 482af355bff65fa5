#pragma once
// Serializable events: KolviEventBase (the stored persistent calls and the call list),
// KolviEvent (no arguments) and KolviEvent1 to KolviEvent4 (typed arguments).
//
// Invoking calls every persistent call first, then every runtime listener, each group
// in the order it was stored or added, skipping calls whose target engine object has
// been destroyed. Persistent calls are resolved by method name on their first invoke
// after construction or after the owner was read (OnAfterDeserialize). A listener's
// exception ends the invoke and reaches the caller. The list is walked by index and its
// length read again before each step, so listeners added during an invoke run from the
// next invoke on. Main thread only.

#include "KolviEngine/Events/InvokableCall.h"
#include "KolviEngine/Events/PersistentCall.h"

namespace KolviEngine::Events
{
    using xk::Ref;
    using TypeArray = xk::Array<Ref<System::Type>>;

    class KolviEventBase : public System::Object, public ISerializationCallbackReceiver
    {
        XK_CLASS(KolviEventBase, System::Object)
      public:
        Ref<InvokableCallList> m_Calls;
        Ref<PersistentCallGroup> m_PersistentCalls;
        bool m_CallsDirty = true;

        void ctor();
        void OnBeforeSerialize() override {}
        void OnAfterDeserialize() override { DirtyPersistentCalls(); }

        // The method of `targetObj` named `name` taking the event's own arguments.
        virtual Ref<System::Reflection::MethodInfo> FindMethod_Impl(Ref<System::String> name,
                                                                    Ref<System::Object> targetObj) = 0;
        virtual Ref<BaseInvokableCall> GetDelegate(Ref<System::Object> target,
                                                   Ref<System::Reflection::MethodInfo> theFunction) = 0;

        Ref<System::Reflection::MethodInfo> FindMethod(Ref<PersistentCall> call);
        Ref<System::Reflection::MethodInfo> FindMethod(Ref<System::String> name, Ref<System::Object> listener,
                                                       PersistentListenerMode mode, Ref<System::Type> argumentType);
        void AddCall(Ref<BaseInvokableCall> call);
        void RemoveListener(Ref<System::Object> targetObj, Ref<System::Reflection::MethodInfo> method);
        // Runtime listeners only; the persistent calls stay.
        void RemoveAllListeners();
        Ref<xk::List<Ref<BaseInvokableCall>>> PrepareInvoke();
        void DirtyPersistentCalls();
        void RebuildPersistentCallsIfNeeded();
        Ref<System::String> ToString() override;

        // An instance method of obj's type or a base type (static ones are never found)
        // with exactly these argument types; a parameter and its argument type must be
        // both primitive or both not. A null obj raises NullReferenceException.
        static Ref<System::Reflection::MethodInfo>
        GetValidMethodInfo(Ref<System::Object> obj, Ref<System::String> functionName, Ref<TypeArray> argumentTypes);
    };

    class KolviEvent : public KolviEventBase
    {
        XK_CLASS(KolviEvent, KolviEventBase)
      public:
        Ref<xk::Array<Ref<System::Object>>> m_InvokeArray;

        void ctor() { KolviEventBase::ctor(); }
        void AddListener(Ref<KolviAction> call);
        // A null call raises NullReferenceException.
        void RemoveListener(Ref<KolviAction> call);
        void Invoke();

        Ref<System::Reflection::MethodInfo> FindMethod_Impl(Ref<System::String> name,
                                                            Ref<System::Object> targetObj) override;
        Ref<BaseInvokableCall> GetDelegate(Ref<System::Object> target,
                                           Ref<System::Reflection::MethodInfo> theFunction) override;
        static Ref<BaseInvokableCall> GetDelegate(Ref<KolviAction> action);
    };

    namespace detail
    {
        template <class... T> Ref<TypeArray> TypesOf()
        {
            Ref<TypeArray> types = TypeArray::New(int32_t(sizeof...(T)));
            int32_t i = 0;
            ((types->at_unchecked(i++) = xk::TypeObjectOf(xk::ClassOf<T>())), ...);
            return types;
        }
    } // namespace detail

    // The typed events share one shape; Call is the callable of the event's argument types.
    template <class Action, class Call, class... T> class TypedKolviEvent : public KolviEventBase
    {
      public:
        using xk_base = KolviEventBase;
        Ref<xk::Array<Ref<System::Object>>> m_InvokeArray;

        void ctor() { KolviEventBase::ctor(); }

        void AddListener(Ref<Action> call) { AddCall(GetDelegate(call)); }
        void RemoveListener(Ref<Action> call)
        {
            if (!call.raw())
                xk::ThrowNullReference();
            KolviEventBase::RemoveListener(call->get_Target(), xk::MethodOf(call));
        }

        Ref<System::Reflection::MethodInfo> FindMethod_Impl(Ref<System::String> name,
                                                            Ref<System::Object> targetObj) override
        {
            return GetValidMethodInfo(targetObj, name, detail::TypesOf<T...>());
        }
        Ref<BaseInvokableCall> GetDelegate(Ref<System::Object> target,
                                           Ref<System::Reflection::MethodInfo> theFunction) override
        {
            return xk::New<Call>(target, theFunction);
        }
        static Ref<BaseInvokableCall> GetDelegate(Ref<Action> action) { return xk::New<Call>(action); }

        void Invoke(T... args)
        {
            Ref<xk::List<Ref<BaseInvokableCall>>> calls = PrepareInvoke();
            for (int32_t i = 0; i < calls->get_Count(); ++i)
            {
                Ref<BaseInvokableCall> call = calls->get_Item(i);
                if (Ref<Call> typed = xk::As<Call>(call))
                    typed->Invoke(args...);
                else if (Ref<InvokableCall> untyped = xk::As<InvokableCall>(call))
                    untyped->Invoke();
                else
                {
                    if (!m_InvokeArray.raw())
                        m_InvokeArray = xk::Array<Ref<System::Object>>::New(int32_t(sizeof...(T)));
                    int32_t k = 0;
                    ((m_InvokeArray->at_unchecked(k++) = detail::ToObject(args)), ...);
                    call->Invoke(m_InvokeArray);
                }
            }
        }
    };

    template <class T0> class KolviEvent1 : public TypedKolviEvent<KolviAction1<T0>, InvokableCall1<T0>, T0>
    {
      public:
        using xk_self = KolviEvent1;
        static constexpr const char* kName = "KolviEvent`1";
        static xk::ClassDesc& xk_desc();
    };
    template <class T0, class T1>
    class KolviEvent2 : public TypedKolviEvent<KolviAction2<T0, T1>, InvokableCall2<T0, T1>, T0, T1>
    {
      public:
        using xk_self = KolviEvent2;
        static constexpr const char* kName = "KolviEvent`2";
        static xk::ClassDesc& xk_desc();
    };
    template <class T0, class T1, class T2>
    class KolviEvent3 : public TypedKolviEvent<KolviAction3<T0, T1, T2>, InvokableCall3<T0, T1, T2>, T0, T1, T2>
    {
      public:
        using xk_self = KolviEvent3;
        static constexpr const char* kName = "KolviEvent`3";
        static xk::ClassDesc& xk_desc();
    };

    // Four arguments: persistent calls resolve, but there are no runtime listeners and no
    // invoke.
    template <class T0, class T1, class T2, class T3> class KolviEvent4 : public KolviEventBase
    {
      public:
        using xk_base = KolviEventBase;
        using xk_self = KolviEvent4;
        static constexpr const char* kName = "KolviEvent`4";
        static xk::ClassDesc& xk_desc();
        Ref<xk::Array<Ref<System::Object>>> m_InvokeArray;

        void ctor() { KolviEventBase::ctor(); }
        Ref<System::Reflection::MethodInfo> FindMethod_Impl(Ref<System::String> name,
                                                            Ref<System::Object> targetObj) override
        {
            return GetValidMethodInfo(targetObj, name, detail::TypesOf<T0, T1, T2, T3>());
        }
        Ref<BaseInvokableCall> GetDelegate(Ref<System::Object> target,
                                           Ref<System::Reflection::MethodInfo> theFunction) override
        {
            return xk::New<InvokableCall4<T0, T1, T2, T3>>(target, theFunction);
        }
    };

    namespace detail
    {
        template <class Self, class... Args> xk::ClassDesc& TypedEventDesc()
        {
            static constexpr xk::MemberDesc members[] = {
                xk::FieldEntry("m_InvokeArray", &xk::TypeOfFn<Ref<xk::Array<Ref<System::Object>>>>,
                               int32_t(offsetof(Self, m_InvokeArray)) - xk::kHeaderBias, 8, xk::FA_Private),
                xk::MethodEntry<xk::Pick<void()>::of(&Self::ctor)>(".ctor", xk::MA_Public | xk::MA_SpecialName |
                                                                                xk::MA_RTSpecialName),
            };
            static constinit xk::ClassDesc desc =
                xk::Inflated(xk::MakeDesc<Self>("KolviEngine.CoreModule.dll", "KolviEngine.Events", Self::kName,
                                                xk::TA_Public | xk::TA_Serializable, 0, members, 2),
                             &xk::GenericArgs<Args...>, Self::kName);
            return desc;
        }
    } // namespace detail

    template <class T0> xk::ClassDesc& KolviEvent1<T0>::xk_desc()
    {
        return detail::TypedEventDesc<KolviEvent1, T0>();
    }
    template <class T0, class T1> xk::ClassDesc& KolviEvent2<T0, T1>::xk_desc()
    {
        return detail::TypedEventDesc<KolviEvent2, T0, T1>();
    }
    template <class T0, class T1, class T2> xk::ClassDesc& KolviEvent3<T0, T1, T2>::xk_desc()
    {
        return detail::TypedEventDesc<KolviEvent3, T0, T1, T2>();
    }
    template <class T0, class T1, class T2, class T3> xk::ClassDesc& KolviEvent4<T0, T1, T2, T3>::xk_desc()
    {
        return detail::TypedEventDesc<KolviEvent4, T0, T1, T2, T3>();
    }
} // namespace KolviEngine::Events
