#pragma once
// KolviEngine.Events.KolviAction and KolviAction<T0...T3>: the callbacks that event
// listeners are given as. Like every delegate they may hold several functions, called
// in subscription order.

#include "xk/actions.h"

namespace KolviEngine::Events
{
    using xk::Ref;

    class KolviAction : public xk::DelegateOf<void()>
    {
        XK_CLASS(KolviAction, xk::DelegateOf<void()>)
    };

    template <class T0> class KolviAction1 : public xk::DelegateOf<void(T0)>
    {
      public:
        XK_GENERIC_DELEGATE(KolviAction1, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "KolviAction`1", T0)
    };
    template <class T0, class T1> class KolviAction2 : public xk::DelegateOf<void(T0, T1)>
    {
      public:
        XK_GENERIC_DELEGATE(KolviAction2, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "KolviAction`2", T0, T1)
    };
    template <class T0, class T1, class T2> class KolviAction3 : public xk::DelegateOf<void(T0, T1, T2)>
    {
      public:
        XK_GENERIC_DELEGATE(KolviAction3, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "KolviAction`3", T0, T1,
                            T2)
    };
    template <class T0, class T1, class T2, class T3> class KolviAction4 : public xk::DelegateOf<void(T0, T1, T2, T3)>
    {
      public:
        XK_GENERIC_DELEGATE(KolviAction4, "KolviEngine.CoreModule.dll", "KolviEngine.Events", "KolviAction`4", T0, T1,
                            T2, T3)
    };
} // namespace KolviEngine::Events
