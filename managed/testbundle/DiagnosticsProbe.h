#pragma once
// DiagnosticsProbe (content/DiagnosticsBundle): the scripts' console, formatted and
// assertion logging, debug lines, profiler samples, an exception escaping a thread the
// script started, and the obsolete level loading. LevelMarker stands in each loaded level
// and, when it names a next level, loads that one asynchronously. One line each:
//   [Console] written through the class library            (Console.WriteLine)
//   [Diagnostics] warning 3 of 4 / error 1 of 2 / assert    (Debug.Log...Formatted, LogAssertMessage)
//   [Diagnostics] drawn and sampled
//   [Diagnostics] thread joined frame=<n>                   (after the thread's exception was logged)
//   [Diagnostics] loading level frame=<n>
//   [Level] <name> Awake scene=<active scene> sceneCount=<n>
//   [Level] <name> async isDone=<bool>
//   [Level] <name> Update frame=<n>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/YieldInstruction.h"
#include "xk/iterator.h"

namespace TestBundle
{
    using xk::Ref;

    class DiagnosticsProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(DiagnosticsProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> nextLevel;

        void Start();
        void Update();
        static void ThrowFromThread();
    };

    class LevelMarker : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LevelMarker, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> levelName;
        Ref<System::String> nextLevel;
        bool updateLogged = false;

        void Awake();
        void Start();
        void Update();
    };
} // namespace TestBundle
