#pragma once
// LifecycleLogger: logs each engine message it receives, one line each:
//   [Lifecycle] Awake
//   [Lifecycle] OnEnable
//   [Lifecycle] Start frame=<n>
//   [Lifecycle] Update frame=<n> time=<s> deltaTime=<s> fixedUpdates=<n>
//   [Lifecycle] OnApplicationPause paused=<True|False>
//   [Lifecycle] OnApplicationFocus focused=<True|False>
//   [Lifecycle] OnDisable
//   [Lifecycle] OnDestroy
//   [Lifecycle] OnApplicationQuit
// Times are seconds with four decimals; fixedUpdates counts the FixedUpdate
// calls received so far (FixedUpdate itself logs nothing).

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    using xk::Ref;

    class LifecycleLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LifecycleLogger, KolviEngine::MonoBehaviour)
      public:
        int32_t fixedUpdateCount = 0;

        void Awake();
        void OnEnable();
        void Start();
        void FixedUpdate();
        void Update();
        void OnApplicationPause(bool pauseStatus);
        void OnApplicationFocus(bool hasFocus);
        void OnDisable();
        void OnDestroy();
        void OnApplicationQuit();
    };
} // namespace TestBundle
