#pragma once
// InputRecorderLogger: on the game object of an input recorder, logs each change of the
// recorder's state with the events captured or played since the last one:
//   [InputRecorder] frame=<n> <CaptureStarted|CaptureStopped|ReplayStarted|ReplayStopped> captured=<n> played=<n>
// At a capture's stop it also logs the capture's size: "[InputRecorder] capture events=<n>".

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class InputRecorderLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(InputRecorderLogger, KolviEngine::MonoBehaviour)
      public:
        int32_t m_Captured;
        int32_t m_Played;
        void Start();
    };
} // namespace TestBundle
