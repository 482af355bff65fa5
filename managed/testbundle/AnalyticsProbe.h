#pragma once
// AnalyticsProbe (content/AnalyticsBundle): listens to the analytics session and the remote
// settings and logs each notice, one line each:
//   [Analytics] session state=<n> new=<True|False>
//   [Analytics] remote settings updated greeting=<prefs "greeting"> object=<the same through
//       an AnalyticsPrefs filled from the prefs section> keys=<prefs member count>
//   [Analytics] remote settings completed server=<True|False> changed=<True|False> code=<n>

#include "KolviEngine/MonoBehaviour.h"
#include "xk/string.h"

namespace TestBundle
{
    // The prefs section as a script's object (RemoteSettings.GetObject).
    class AnalyticsPrefs : public System::Object
    {
        XK_CLASS(AnalyticsPrefs, System::Object)
      public:
        xk::Ref<System::String> greeting;
    };

    class AnalyticsProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AnalyticsProbe, KolviEngine::MonoBehaviour)
      public:
        void Awake();
        void OnDestroy();
    };
} // namespace TestBundle
