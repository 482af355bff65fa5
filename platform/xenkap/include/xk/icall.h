#pragma once
// Internal calls from managed code into native code.
//
// A managed class declares each internal call it makes once, typed, in its class
// table (xk/register.h), and its methods call it by that name:
//
//   XK_INTERNAL_CALLS()
//     XK_INTERNAL_CALL(GetName, "KolviEngine.Object::GetName(KolviEngine.Object)",
//                      Ref<System::String>(Ref<Self>))
//   ...
//   return XK_CALL(GetName)(this);
//
// Signatures use ABI types only: int32_t for booleans, Ref<T> (one pointer) for
// references, pointers for structs. Every declaration is linked into one
// program-wide list at static initialisation, so a check can resolve each declared
// name against the registrations (FirstDeclaredInternalCall).
//
// A call resolves its name once: the full string first, then the part before '('.
// A miss raises MissingMethodException and leaves the slot empty, so every later
// call tries again. A registration whose signature text differs from the
// declaration's raises the same exception (calling it would mismatch arguments).
//
// Signature text: the return type's letter, then the parameters' letters in
// parentheses. v void, p pointer or reference, b/h/i/l integers and enums of 1, 2,
// 4 and 8 bytes, f float, d double. The engine's registration computes the same
// text from the native function's type.

#include "xk/object.h"

#include <atomic>

namespace xk
{
    struct InternalCallFound
    {
        const void* function = nullptr;
        // Null when the registration gave none.
        const char* signature = nullptr;
    };

    // Registration (any thread, also before the runtime starts). `signature` (may be
    // null) must outlive the program, as string literals do.
    void AddInternalCall(const char* name, const void* function, const char* signature = nullptr);
    // Null when nothing is registered under the name or its part before '('.
    const void* ResolveInternalCall(const char* name);
    InternalCallFound FindInternalCall(const char* name);

    [[noreturn]] void ThrowMissingInternalCall(const char* name);

    namespace icall_detail
    {
        template <class T> struct IsRef : std::false_type
        {
        };
        template <class T> struct IsRef<Ref<T>> : std::true_type
        {
        };
        template <class T> inline constexpr bool kAlwaysFalse = false;

        template <class T> constexpr char Letter()
        {
            using U = std::remove_cv_t<T>;
            static_assert(!std::is_same_v<U, bool>, "internal calls pass booleans as int32_t");
            if constexpr (std::is_void_v<U>)
                return 'v';
            else if constexpr (std::is_pointer_v<U> || IsRef<U>::value)
                return 'p';
            else if constexpr (std::is_floating_point_v<U>)
                return sizeof(U) == 4 ? 'f' : 'd';
            else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>)
                return sizeof(U) == 1 ? 'b' : sizeof(U) == 2 ? 'h' : sizeof(U) == 4 ? 'i' : 'l';
            else
                static_assert(kAlwaysFalse<U>, "internal calls pass structs by pointer");
        }
    } // namespace icall_detail

    template <class R, class... P> struct InternalCallSignature
    {
        static constexpr char text[] = {icall_detail::Letter<R>(), '(', icall_detail::Letter<P>()..., ')', '\0'};
    };

    // One declared internal call; see XK_INTERNAL_CALL. Declarations are static
    // objects: they link themselves into the program-wide list while static
    // initialisation runs (single-threaded) and are never unlinked.
    class InternalCallDecl
    {
      public:
        InternalCallDecl(const InternalCallDecl&) = delete;
        InternalCallDecl& operator=(const InternalCallDecl&) = delete;

        const char* Name() const { return m_Name; }
        const char* Signature() const { return m_Signature; }
        const InternalCallDecl* Next() const { return m_Next; }

      protected:
        InternalCallDecl(const char* name, const char* signature);
        const void* Function()
        {
            const void* f = m_Function.load(std::memory_order_acquire);
            return f ? f : Resolve();
        }

      private:
        const void* Resolve();

        const char* m_Name;
        const char* m_Signature;
        const InternalCallDecl* m_Next;
        std::atomic<const void*> m_Function{nullptr};
    };

    // The most recently linked declaration; follow Next() for the others.
    const InternalCallDecl* FirstDeclaredInternalCall();

    template <class Sig> class InternalCall;
    template <class R, class... P> class InternalCall<R(P...)> : public InternalCallDecl
    {
        static_assert((std::is_trivially_copyable_v<P> && ...), "internal-call arguments must be trivially copyable");

      public:
        explicit InternalCall(const char* name) : InternalCallDecl(name, InternalCallSignature<R, P...>::text) {}

        R operator()(P... args) { return reinterpret_cast<R (*)(P...)>(const_cast<void*>(Function()))(args...); }
    };
} // namespace xk

// The internal call `Name` declared in the class table of the class whose method
// this is; XK_CALL_OF names the class explicitly (for code outside its methods).
#define XK_CALL(Name) (::xk::Reg<xk_self>::Calls::Name)
#define XK_CALL_OF(C, Name) (::xk::Reg<C>::Calls::Name)
