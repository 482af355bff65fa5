#pragma once
// Probe: a behaviour that asks the engine through the calls a player wires at start-up
// and logs what came back, one line per fact ("[Probe] ..."). Each field switches on one
// group; all are off by default.
//   Always:     "[Probe] screen frame=<n> orientation=<o> size=<w>x<h>" at Awake (frame 0)
//               and whenever the screen's orientation or size changed since the last line.
//   clock:      Time's calls at frame 3 (time, unscaled, fixed unscaled, smoothed delta,
//               scale, realtime advancing within the frame); after Time.fixedDeltaTime was
//               set to `fixedStep`, "[Probe] fixed step=<s>" from two successive fixed
//               updates; Application.targetFrameRate = `targetFrameRate` when above 0.
//   input:      "[Probe] input frame=<n> button=<b> down=<b> up=<b> axis=<f> raw=<f>" for
//               "Fire1" on every frame where one of them is set.
//   events:     a before-render callback ("[Probe] before render frame=<n>", first call),
//               a hit test that reports the probe's own object under the pointer, so the
//               mouse messages arrive ("[Probe] OnMouseDown frame=<n>" ...); in frame 12
//               it throws InvalidOperationException("hit test fails on purpose"), once.
//   resources:  Resources.GetBuiltinResource of a mesh name and of an empty path.
//   logText:    Debug.Log of texts the log must print unchanged.
//   logFaults:  a throwing log-message handler, then a throwing log handler while an
//               exception escapes Update; "[Probe] log faults survived" afterwards.
//   quitAtFrame (0: never): Application.Quit() in that frame.

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    using xk::Ref;

    class Probe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(Probe, KolviEngine::MonoBehaviour)
      public:
        int32_t quitAtFrame = 0;
        bool clock = false;
        float fixedStep = 0.0f;
        int32_t targetFrameRate = 0;
        bool input = false;
        bool events = false;
        bool resources = false;
        bool logText = false;
        bool logFaults = false;

        void Awake();
        void Start();
        void Update();
        void FixedUpdate();
        void OnDestroy();
        void OnMouseEnter();
        void OnMouseOver();
        void OnMouseDown();
        void OnMouseDrag();
        void OnMouseUp();
        void OnMouseUpAsButton();
        void OnMouseExit();

      private:
        void LogScreen();
        void LogMouse(const char* message);
        void ProbeClock();
        void ProbeInput();
        void ProbeResources();
        void ProbeLogText();
        void ProbeLogFaults(int32_t frame);

        int32_t m_Orientation = -1;
        int32_t m_Width = -1;
        int32_t m_Height = -1;
        float m_LastFixed = -1.0f;
        bool m_StepReported = false;
        bool m_OverLogged = false;
        bool m_DragLogged = false;
    };
} // namespace TestBundle
