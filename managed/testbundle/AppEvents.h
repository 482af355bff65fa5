#pragma once
// AppEvents: the application's events and the quit request, as scripts see them.
//   Awake: subscribes to wantsToQuit (answers `refuseQuit`'s opposite), quitting,
//          logMessageReceived, focusChanged and lowMemory, and posts work to the
//          synchronization context; logs "[AppEvents] awake platform=<n> product=<name>".
//   Update at frame `quitAtFrame` (0: never): "[AppEvents] quit code=<n>" then
//          Application.Quit(quitExitCode).
//   Event lines: "[AppEvents] posted work ran frame=<n>", "[AppEvents] focus <True|False>",
//          "[AppEvents] low memory", "[AppEvents] log <type> <message>" (own messages
//          only), "[AppEvents] wantsToQuit -> <True|False>", "[AppEvents] quitting".
//   OnApplicationQuit: "[AppEvents] OnApplicationQuit".
//   OnDestroy: gives back the log handler of Awake, so a later instance echoes once.

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    using xk::Ref;

    class AppEvents : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AppEvents, KolviEngine::MonoBehaviour)
      public:
        int32_t quitAtFrame = 0;
        int32_t quitExitCode = 0;
        bool refuseQuit = false;

        void Awake();
        void Update();
        void OnApplicationQuit();
        void OnDestroy();
        // The echoed messages so far, one line each (tests read it: an echo logged while
        // the handler runs is printed but reaches no log callback).
        static Ref<System::String> EchoedMessages();
    };

    // PrefsKinds: a preference of each kind survives into the next run. Start logs
    //   "[PrefsKinds] int=<i> float=<f> string=<s>"
    // with what the store held (defaults -1, -1.00, "none" on the first run), then writes
    // the run number n (1 on the first run, else i + 1) as int, n * 1.25 as float and
    // "run <n>" as string, and saves.
    class PrefsKinds : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PrefsKinds, KolviEngine::MonoBehaviour)
      public:
        void Start();
    };
} // namespace TestBundle
