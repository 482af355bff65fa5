#pragma once
// Callable listeners of events: BaseInvokableCall and its untyped (InvokableCall) and
// typed (InvokableCall1 to InvokableCall4, CachedInvokableCall) forms, and the
// InvokableCallList an event keeps: its resolved persistent calls, its runtime
// listeners and the list an invoke walks (persistent calls first).
//
// A call whose target is a destroyed engine object does nothing (AllowInvoke). The
// array path (Invoke(object[])) checks the length and each element's type, unboxes
// value types and then calls; the typed path passes the arguments as they are.
// Main thread only; the callback fields change by compare-and-swap.

#include "KolviEngine/Events/KolviAction.h"
#include "KolviEngine/Object.h"
#include "xk/collections.h"
#include "xk/reflection.h"
#include "xk/threading.h"

#include <cstddef>

namespace KolviEngine::Events
{
    using xk::Ref;
    using ObjectArray = xk::Array<Ref<System::Object>>;

    namespace detail
    {
        template <class T> constexpr bool kIsRef = requires(T t)
        {
            t.raw();
        };

        [[noreturn]] void ThrowWrongArgumentType(Ref<System::Object> argument, xk::ClassInfo* expected);
        [[noreturn]] void ThrowWrongArgumentCount(int32_t expected);

        // An array element as a T: references as they are, value types unboxed (a null
        // element raises NullReferenceException, another box InvalidCastException).
        template <class T> T FromObject(Ref<System::Object> value)
        {
            if constexpr (kIsRef<T>)
                return T::FromRaw(value.raw());
            else
            {
                if (!value.raw())
                    xk::ThrowNullReference();
                if (xk::ClassOfObject(value) != xk::ClassOf<T>())
                    xk::ThrowInvalidCast();
                return *reinterpret_cast<T*>(static_cast<char*>(value.raw()) + 16);
            }
        }

        template <class T> Ref<System::Object> ToObject(const T& value)
        {
            if constexpr (kIsRef<T>)
                return Ref<System::Object>::FromRaw(value.raw());
            else
                return Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<T>(), &value));
        }

        // Adds or removes a callback with a compare-and-swap loop.
        template <class D> void ChangeCallback(Ref<D>& field, Ref<D> callback, bool add)
        {
            for (;;)
            {
                Ref<D> read = field;
                Ref<D> changed = xk::Cast<D>(add ? System::Delegate::Combine(read, callback)
                                                 : System::Delegate::Remove(read, callback));
                if (System::Threading::Interlocked::CompareExchange(field, changed, read).raw() == read.raw())
                    return;
            }
        }

        bool SameTargetAndMethod(Ref<System::Delegate> callback, Ref<System::Object> target,
                                 Ref<System::Reflection::MethodInfo> method);
    } // namespace detail

    class BaseInvokableCall : public System::Object
    {
        XK_CLASS(BaseInvokableCall, System::Object)
      public:
        void ctor() {}
        // A null target raises ArgumentNullException "target", then a null method "function".
        void ctor(Ref<System::Object> target, Ref<System::Reflection::MethodInfo> function);
        virtual void Invoke(Ref<ObjectArray> args) = 0;
        virtual bool Find(Ref<System::Object> targetObj, Ref<System::Reflection::MethodInfo> method) = 0;

        // False when the callback's target is a destroyed engine object; a null callback
        // raises NullReferenceException.
        static bool AllowInvoke(Ref<System::Delegate> callback);
        // Null passes; an argument that is not a T raises ArgumentException.
        template <class T> static void ThrowOnInvalidArg(Ref<System::Object> arg)
        {
            if (!arg.raw())
                return;
            xk::ClassInfo* expected = xk::ClassOf<T>();
            const bool fits = detail::kIsRef<T> ? xk::ClassIsSubclassOf(xk::ClassOfObject(arg), expected)
                                                : xk::ClassOfObject(arg) == expected;
            if (!fits)
                detail::ThrowWrongArgumentType(arg, expected);
        }

      protected:
        // Binds `function` on `target` to a new callback of the delegate class D.
        template <class D> static Ref<D> Bind(Ref<System::Object> target, Ref<System::Reflection::MethodInfo> function)
        {
            return xk::Cast<D>(xk::CreateDelegate(xk::TypeOf<D>(), target, function));
        }
    };

    class InvokableCall : public BaseInvokableCall
    {
        XK_CLASS(InvokableCall, BaseInvokableCall)
      public:
        Ref<KolviAction> Delegate;

        void ctor(Ref<System::Object> target, Ref<System::Reflection::MethodInfo> theFunction);
        void ctor(Ref<KolviAction> action);
        void Invoke(Ref<ObjectArray> args) override;
        void Invoke();
        bool Find(Ref<System::Object> targetObj, Ref<System::Reflection::MethodInfo> method) override;
    };

    // The typed callables share one shape; N is the number of arguments.
    template <class Action, class... T> class TypedInvokableCall : public BaseInvokableCall
    {
      public:
        using xk_base = BaseInvokableCall;
        Ref<Action> Delegate;

        void ctor(Ref<System::Object> target, Ref<System::Reflection::MethodInfo> theFunction)
        {
            BaseInvokableCall::ctor(target, theFunction);
            detail::ChangeCallback(Delegate, Bind<Action>(target, theFunction), true);
        }
        void ctor(Ref<Action> action)
        {
            if (action.raw())
                detail::ChangeCallback(Delegate, action, true);
        }

        void Invoke(Ref<ObjectArray> args) override
        {
            if (!args.raw())
                xk::ThrowNullReference();
            if (args->get_Length() != int32_t(sizeof...(T)))
                detail::ThrowWrongArgumentCount(int32_t(sizeof...(T)));
            InvokeArray(args, std::index_sequence_for<T...>{});
        }

        void InvokeTyped(T... args)
        {
            if (AllowInvoke(Delegate))
                Delegate->Invoke(args...);
        }

        bool Find(Ref<System::Object> targetObj, Ref<System::Reflection::MethodInfo> method) override
        {
            return detail::SameTargetAndMethod(Delegate, targetObj, method);
        }

      private:
        template <size_t... I> void InvokeArray(Ref<ObjectArray> args, std::index_sequence<I...>)
        {
            (ThrowOnInvalidArg<T>((*args)[int32_t(I)]), ...);
            if (!AllowInvoke(Delegate))
                return;
            Delegate->Invoke(detail::FromObject<T>((*args)[int32_t(I)])...);
        }
    };

    template <class T1> class InvokableCall1 : public TypedInvokableCall<KolviAction1<T1>, T1>
    {
      public:
        using xk_self = InvokableCall1;
        static constexpr const char* kName = "InvokableCall`1";
        static xk::ClassDesc& xk_desc();
        // Virtual, so that a cached call substitutes its stored argument.
        virtual void Invoke(T1 args0) { this->InvokeTyped(args0); }
        using TypedInvokableCall<KolviAction1<T1>, T1>::Invoke;
    };
    template <class T1, class T2> class InvokableCall2 : public TypedInvokableCall<KolviAction2<T1, T2>, T1, T2>
    {
      public:
        using xk_self = InvokableCall2;
        static constexpr const char* kName = "InvokableCall`2";
        static xk::ClassDesc& xk_desc();
        void Invoke(T1 args0, T2 args1) { this->InvokeTyped(args0, args1); }
        using TypedInvokableCall<KolviAction2<T1, T2>, T1, T2>::Invoke;
    };
    template <class T1, class T2, class T3>
    class InvokableCall3 : public TypedInvokableCall<KolviAction3<T1, T2, T3>, T1, T2, T3>
    {
      public:
        using xk_self = InvokableCall3;
        static constexpr const char* kName = "InvokableCall`3";
        static xk::ClassDesc& xk_desc();
        void Invoke(T1 args0, T2 args1, T3 args2) { this->InvokeTyped(args0, args1, args2); }
        using TypedInvokableCall<KolviAction3<T1, T2, T3>, T1, T2, T3>::Invoke;
    };
    // Four arguments: reachable only through the array path.
    template <class T1, class T2, class T3, class T4>
    class InvokableCall4 : public TypedInvokableCall<KolviAction4<T1, T2, T3, T4>, T1, T2, T3, T4>
    {
      public:
        using xk_self = InvokableCall4;
        static constexpr const char* kName = "InvokableCall`4";
        static xk::ClassDesc& xk_desc();
    };

    // A persistent call with a fixed argument: both invoke forms ignore what they are
    // given and pass the stored argument.
    template <class T> class CachedInvokableCall : public InvokableCall1<T>
    {
      public:
        using xk_base = InvokableCall1<T>;
        using xk_self = CachedInvokableCall;
        static xk::ClassDesc& xk_desc();
        T m_Arg1{};

        void ctor(Ref<KolviEngine::Object> target, Ref<System::Reflection::MethodInfo> theFunction, T argument)
        {
            InvokableCall1<T>::ctor(target, theFunction);
            m_Arg1 = argument;
        }
        void Invoke(Ref<ObjectArray>) override { InvokableCall1<T>::Invoke(m_Arg1); }
        void Invoke(T) override { InvokableCall1<T>::Invoke(m_Arg1); }
    };

    class InvokableCallList : public System::Object
    {
        XK_CLASS(InvokableCallList, System::Object)
      public:
        Ref<xk::List<Ref<BaseInvokableCall>>> m_PersistentCalls;
        Ref<xk::List<Ref<BaseInvokableCall>>> m_RuntimeCalls;
        Ref<xk::List<Ref<BaseInvokableCall>>> m_ExecutingCalls;
        bool m_NeedsUpdate = true;

        void ctor();
        int32_t get_Count() { return m_PersistentCalls->get_Count() + m_RuntimeCalls->get_Count(); }
        void AddPersistentInvokableCall(Ref<BaseInvokableCall> call);
        void AddListener(Ref<BaseInvokableCall> call);
        // Removes every runtime call that Find matches (also several); persistent calls stay.
        void RemoveListener(Ref<System::Object> targetObj, Ref<System::Reflection::MethodInfo> method);
        void Clear();
        void ClearPersistent();
        // Persistent calls, then runtime calls; the same list object every time, refilled
        // only after a change.
        Ref<xk::List<Ref<BaseInvokableCall>>> PrepareInvoke();
    };

    // ---- descriptors of the typed callables --------------------------------------------
    namespace detail
    {
        template <class Self, class... Args> xk::ClassDesc& TypedCallDesc()
        {
            static constexpr xk::MemberDesc members[] = {
                xk::FieldEntry("Delegate", &xk::TypeOfFn<decltype(Self::Delegate)>,
                               int32_t(offsetof(Self, Delegate)) - xk::kHeaderBias, 8, xk::FA_Private),
                xk::MethodEntry<xk::Pick<void(Ref<ObjectArray>)>::of(&Self::Invoke)>("Invoke",
                                                                                     xk::MA_Public | xk::MA_Virtual),
                xk::MethodEntry<&Self::Find>("Find", xk::MA_Public | xk::MA_Virtual),
            };
            static constinit xk::ClassDesc desc =
                xk::Inflated(xk::MakeDesc<Self>("KolviEngine.CoreModule.dll", "KolviEngine.Events", Self::kName,
                                                xk::TA_Public, 0, members, 3),
                             &xk::GenericArgs<Args...>, Self::kName);
            return desc;
        }
    } // namespace detail

    template <class T1> xk::ClassDesc& InvokableCall1<T1>::xk_desc()
    {
        return detail::TypedCallDesc<InvokableCall1, T1>();
    }
    template <class T1, class T2> xk::ClassDesc& InvokableCall2<T1, T2>::xk_desc()
    {
        return detail::TypedCallDesc<InvokableCall2, T1, T2>();
    }
    template <class T1, class T2, class T3> xk::ClassDesc& InvokableCall3<T1, T2, T3>::xk_desc()
    {
        return detail::TypedCallDesc<InvokableCall3, T1, T2, T3>();
    }
    template <class T1, class T2, class T3, class T4> xk::ClassDesc& InvokableCall4<T1, T2, T3, T4>::xk_desc()
    {
        return detail::TypedCallDesc<InvokableCall4, T1, T2, T3, T4>();
    }
    template <class T> xk::ClassDesc& CachedInvokableCall<T>::xk_desc()
    {
        static constexpr xk::MemberDesc members[] = {
            xk::FieldEntry("m_Arg1", &xk::TypeOfFn<T>, int32_t(offsetof(CachedInvokableCall, m_Arg1)) - xk::kHeaderBias,
                           int32_t(sizeof(T)), xk::FA_Private),
        };
        static constinit xk::ClassDesc desc =
            xk::Inflated(xk::MakeDesc<CachedInvokableCall>("KolviEngine.CoreModule.dll", "KolviEngine.Events",
                                                           "CachedInvokableCall`1", xk::TA_Public, 0, members, 1),
                         &xk::GenericArgs<T>, "CachedInvokableCall`1");
        return desc;
    }
} // namespace KolviEngine::Events
