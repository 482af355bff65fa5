#pragma once
// PrefsCounter: on Start reads the integer preference "TestBundleCounter"
// (0 when missing), stores it plus one, saves the preferences and logs
//   [PrefsCounter] value=<n>
// so consecutive runs over one home folder log 1, 2, 3 ...

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    using xk::Ref;

    class PrefsCounter : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PrefsCounter, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
