#pragma once
// Delegates. Every delegate type is a real managed class deriving from
// xk::DelegateOf<R(A...)> (itself a System.MulticastDelegate), so type checks
// and Invoke by name work:
//
//   class KolviAction : public xk::DelegateOf<void()> { XK_CLASS(KolviAction, xk::DelegateOf<void()>) };
//   Ref<KolviAction> a = xk::MakeDelegate<KolviAction>(this, &FrameStrip::OnClick);   // bound member
//   Ref<KolviAction> b = xk::MakeDelegate<KolviAction>([self = Ref(this)] { self->Refresh(); });
//
// Closures live in the collected heap and are never destroyed: captures must be
// managed-compatible (Ref<T>, values). Combine/Remove follow the class library:
// Remove drops the last matching run of the invocation list.

#include "xk/array.h"

#include <cstring>
#include <new>

namespace System
{
    class Delegate : public Object
    {
        XK_CLASS(Delegate, Object)
      public:
        Ref<Object> m_target;
        void* method_ptr;  // MethodInfo when bound through reflection
        void* invoke_impl; // typed call thunk
        void* fnPtr_;      // member or function pointer bytes (fnPtr_, fnAdj_)
        void* fnAdj_;
        void* closure_; // collected block holding a lambda

        Ref<Object> get_Target() { return m_target; }
        bool Equals(Ref<Object> other) override;
        int32_t GetHashCode() override;
        // Thunk that calls a MethodInfo through the runtime with this delegate's signature.
        virtual void* ReflectionThunk() { return nullptr; }

        static Ref<Delegate> Combine(Ref<Delegate> a, Ref<Delegate> b);
        static Ref<Delegate> Remove(Ref<Delegate> source, Ref<Delegate> value);
        // Binds a registered method (instance: target required) to a delegate class.
        static Ref<Delegate> CreateDelegate(xk::ClassInfo* delegateClass, Ref<Object> target,
                                            const xk::MethodInfo* method);
    };

    class MulticastDelegate : public Delegate
    {
        XK_CLASS(MulticastDelegate, Delegate)
      public:
        Ref<xk::Array<Ref<Delegate>>> delegates; // invocation list; null for a single target
    };
} // namespace System

namespace xk
{
    void* AllocClosure(size_t size); // scanned, collected block
    void* InvokeMethodForDelegate(const MethodInfo* method, void* target, void** args);

    template <class T> void* ArgAddress(T& value)
    {
        if constexpr (requires { value.raw(); })
            return value.raw();
        else
            return &value;
    }
    template <class R> R ResultFromObject(void* result)
    {
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (requires { R::FromRaw(result); })
            return R::FromRaw(result);
        else
            return result ? *static_cast<R*>(static_cast<void*>(static_cast<char*>(result) + 16)) : R();
    }

    template <class Sig> class DelegateOf;
    template <class R, class... A> class DelegateOf<R(A...)> : public System::MulticastDelegate
    {
      public:
        using Thunk = R (*)(System::Delegate* self, A... args);

        R Invoke(A... args)
        {
            if (delegates.raw())
            {
                int32_t n = delegates->get_Length();
                if constexpr (std::is_void_v<R>)
                {
                    for (int32_t i = 0; i < n; ++i)
                        Call(delegates->at_unchecked(i).get(), args...);
                }
                else
                {
                    R last{};
                    for (int32_t i = 0; i < n; ++i)
                        last = Call(delegates->at_unchecked(i).get(), args...);
                    return last;
                }
            }
            else
                return Call(this, args...);
        }

        void* ReflectionThunk() override { return reinterpret_cast<void*>(&ReflectThunk); }

        static R Call(System::Delegate* d, A... args) { return reinterpret_cast<Thunk>(d->invoke_impl)(d, args...); }

        template <class C, class M> static R MemberThunk(System::Delegate* self, A... args)
        {
            M fn;
            std::memcpy(&fn, &self->fnPtr_, sizeof fn);
            C* target = Ref<C>::FromRaw(self->m_target.raw()).operator->();
            return (target->*fn)(args...);
        }
        static R FunctionThunk(System::Delegate* self, A... args)
        {
            R (*fn)(A...);
            std::memcpy(&fn, &self->fnPtr_, sizeof fn);
            return fn(args...);
        }
        template <class L> static R ClosureThunk(System::Delegate* self, A... args)
        {
            return (*static_cast<L*>(self->closure_))(args...);
        }
        static R ReflectThunk(System::Delegate* self, A... args)
        {
            void* argv[sizeof...(A) ? sizeof...(A) : 1] = {ArgAddress(args)...};
            void* result =
                InvokeMethodForDelegate(static_cast<const MethodInfo*>(self->method_ptr), self->m_target.raw(), argv);
            return ResultFromObject<R>(result);
        }
    };

    // A static event's add and remove: read the field, combine (or remove) the handler,
    // check the result's delegate class (InvalidCastException otherwise), and store it
    // with a compare-exchange against the value read, starting over when another thread
    // changed the field meanwhile. Safe from any thread.
    template <class D> void EventAdd(Ref<D>& field, Ref<D> handler)
    {
        void** slot = reinterpret_cast<void**>(&field);
        for (;;)
        {
            void* seen = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
            Ref<D> combined = Cast<D>(System::Delegate::Combine(Ref<System::Delegate>::FromRaw(seen), handler));
            if (__atomic_compare_exchange_n(slot, &seen, combined.raw(), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                return;
        }
    }
    template <class D> void EventRemove(Ref<D>& field, Ref<D> handler)
    {
        void** slot = reinterpret_cast<void**>(&field);
        for (;;)
        {
            void* seen = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
            Ref<D> remaining = Cast<D>(System::Delegate::Remove(Ref<System::Delegate>::FromRaw(seen), handler));
            if (__atomic_compare_exchange_n(slot, &seen, remaining.raw(), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                return;
        }
    }

    template <class D, class C, class M> Ref<D> MakeDelegate(C* target, M fn)
    {
        static_assert(sizeof(M) <= sizeof(void*) * 2 &&
                      offsetof(System::Delegate, fnAdj_) == offsetof(System::Delegate, fnPtr_) + 8);
        Ref<D> d = New<D>();
        d->m_target = Ref<System::Object>::FromRaw(Ref<C>(target).raw());
        std::memcpy(&d->fnPtr_, &fn, sizeof fn);
        d->invoke_impl = reinterpret_cast<void*>(&D::template MemberThunk<C, M>);
        return d;
    }
    template <class D, class R, class... A> Ref<D> MakeDelegate(R (*fn)(A...))
    {
        Ref<D> d = New<D>();
        std::memcpy(&d->fnPtr_, &fn, sizeof fn);
        d->invoke_impl = reinterpret_cast<void*>(&D::FunctionThunk);
        return d;
    }
    template <class D, class L> Ref<D> MakeDelegate(L closure)
    {
        Ref<D> d = New<D>();
        d->closure_ = ::new (AllocClosure(sizeof(L))) L(std::move(closure));
        d->invoke_impl = reinterpret_cast<void*>(&D::template ClosureThunk<L>);
        return d;
    }
} // namespace xk
