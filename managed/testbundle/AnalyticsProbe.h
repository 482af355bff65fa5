#pragma once
// AnalyticsProbe (content/AnalyticsBundle): listens to the analytics session and the remote
// settings and logs each notice, one line each:
//   [Analytics] session state=<n> new=<True|False>
//   [Analytics] remote settings updated
//   [Analytics] remote settings completed server=<True|False> changed=<True|False> code=<n>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class AnalyticsProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AnalyticsProbe, KolviEngine::MonoBehaviour)
      public:
        void Awake();
        void OnDestroy();
    };
} // namespace TestBundle
