#pragma once
// Internal calls from managed code into native code.
//
//   XK_ICALL(int32_t(Ref<Object>), "KolviEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()")(self)
//
// The call site resolves its name once: the full string first, then the part
// before '('. A miss raises MissingMethodException and leaves the slot empty, so
// every later call tries again. Signatures use ABI types only: int32_t for
// booleans, Ref<T> (one pointer) for references, pointers for structs.

#include "xk/object.h"

#include <atomic>

namespace xk
{
    // Registration (any thread, also before the runtime starts).
    void AddInternalCall(const char* name, const void* function);
    // Null when nothing is registered under the name or its part before '('.
    const void* ResolveInternalCall(const char* signature);

    [[noreturn]] void ThrowMissingInternalCall(const char* signature);

    template <class Sig> struct ICallSlot;
    template <class R, class... P> struct ICallSlot<R(P...)>
    {
        static_assert((!std::is_same_v<P, bool> && ...) && !std::is_same_v<R, bool>,
                      "internal calls pass booleans as int32_t");
        static_assert((std::is_trivially_copyable_v<P> && ...), "internal-call arguments must be trivially copyable");
        using Fn = R (*)(P...);
        std::atomic<const void*> fn{nullptr};

        Fn Get(const char* signature)
        {
            const void* f = fn.load(std::memory_order_acquire);
            if (!f)
                f = Resolve(signature);
            return reinterpret_cast<Fn>(const_cast<void*>(f));
        }
        const void* Resolve(const char* signature)
        {
            const void* f = ResolveInternalCall(signature);
            if (!f)
                ThrowMissingInternalCall(signature);
            fn.store(f, std::memory_order_release);
            return f;
        }
    };
} // namespace xk

#define XK_ICALL(Sig, Name)                                                                                            \
    (                                                                                                                  \
        []()                                                                                                           \
        {                                                                                                              \
            static ::xk::ICallSlot<Sig> xk_slot;                                                                       \
            return xk_slot.Get(Name);                                                                                  \
        }())
