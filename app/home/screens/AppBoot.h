#pragma once
// AppBoot: the first scene's behaviour. It fixes the frame rate, clears the preferences once
// when the stored data version is older than the application's (keeping the project counters,
// rebuilt from the project files, so that no new project overwrites an old one), waits two
// seconds and loads the home scene. Escape, or its Quit operation, ends the application.
// Main thread.

#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

namespace studio
{
    class AppBoot : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AppBoot, KolviEngine::MonoBehaviour)
      public:
        bool resetOnUpgrade = true;
        int32_t requiredDataVersion = 29;
        float bootSeconds = 2.0f;

        void Awake();
        void Start();
        void Update();
        // UI operation.
        void Quit();
        xk::Iterator BootSequence();
    };
} // namespace studio
