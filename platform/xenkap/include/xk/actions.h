#pragma once
// The class library's general delegate types: System.Action (no arguments),
// System.Action`1 to `4, System.Func`1 to `2, System.Comparison`1 and
// System.Predicate`1, and the descriptor helper that gives any generic delegate
// template its own instantiated class (`Name`N with the type arguments), as List<T> has.
//
//   template <class T> class KolviAction1 : public xk::DelegateOf<void(T)>
//   {
//     public:
//       XK_GENERIC_DELEGATE(KolviAction1, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "KolviAction`1", T)
//   };

#include "xk/collections.h"
#include "xk/delegate.h"

namespace xk
{
    // Descriptor of one instantiation D of a generic delegate template: sealed, public,
    // with its Invoke callable by name.
    template <class D, class... Args> ClassDesc& GenericDelegateDesc()
    {
        static constexpr MemberDesc members[] = {
            MethodEntry<&D::Invoke>("Invoke", MA_Public | MA_Virtual),
        };
        static constinit ClassDesc desc =
            Inflated(MakeDesc<D>(D::kImage, D::kNs, D::kName, TA_Public | TA_Sealed, 0, members, 1),
                     &GenericArgs<Args...>, D::kName);
        return desc;
    }
} // namespace xk

#define XK_GENERIC_DELEGATE(SelfT, Image, Ns, Name, ...)                                                               \
    using xk_base = typename SelfT::DelegateOf;                                                                        \
    using xk_self = SelfT;                                                                                             \
    static constexpr const char* kImage = Image;                                                                       \
    static constexpr const char* kNs = Ns;                                                                             \
    static constexpr const char* kName = Name;                                                                         \
    static ::xk::ClassDesc& xk_desc()                                                                                  \
    {                                                                                                                  \
        return ::xk::GenericDelegateDesc<SelfT, __VA_ARGS__>();                                                        \
    }

namespace System
{
    class Action : public xk::DelegateOf<void()>
    {
        XK_CLASS(Action, xk::DelegateOf<void()>)
    };

    template <class T1> class Action1 : public xk::DelegateOf<void(T1)>
    {
      public:
        XK_GENERIC_DELEGATE(Action1, "mscorlib.dll", "System", "Action`1", T1)
    };
    template <class T1, class T2> class Action2 : public xk::DelegateOf<void(T1, T2)>
    {
      public:
        XK_GENERIC_DELEGATE(Action2, "mscorlib.dll", "System", "Action`2", T1, T2)
    };
    template <class T1, class T2, class T3> class Action3 : public xk::DelegateOf<void(T1, T2, T3)>
    {
      public:
        XK_GENERIC_DELEGATE(Action3, "mscorlib.dll", "System", "Action`3", T1, T2, T3)
    };
    template <class T1, class T2, class T3, class T4> class Action4 : public xk::DelegateOf<void(T1, T2, T3, T4)>
    {
      public:
        XK_GENERIC_DELEGATE(Action4, "mscorlib.dll", "System", "Action`4", T1, T2, T3, T4)
    };
    template <class TResult> class Func1 : public xk::DelegateOf<TResult()>
    {
      public:
        XK_GENERIC_DELEGATE(Func1, "mscorlib.dll", "System", "Func`1", TResult)
    };
    template <class T1, class TResult> class Func2 : public xk::DelegateOf<TResult(T1)>
    {
      public:
        XK_GENERIC_DELEGATE(Func2, "mscorlib.dll", "System", "Func`2", T1, TResult)
    };
    // The order of two values: negative when x comes first, 0 when equal, positive after.
    template <class T> class Comparison : public xk::DelegateOf<int32_t(T, T)>
    {
      public:
        XK_GENERIC_DELEGATE(Comparison, "mscorlib.dll", "System", "Comparison`1", T)
    };
    template <class T> class Predicate : public xk::DelegateOf<bool(T)>
    {
      public:
        XK_GENERIC_DELEGATE(Predicate, "mscorlib.dll", "System", "Predicate`1", T)
    };
} // namespace System
