#pragma once
// The log viewer's companions:
// - LogViewerOverlay carries the viewer's GUI callback and exists only while it is open.
// - LogViewerHooks, beside the viewer, receives its four notifications; on ViewerStarting it
//   picks the unit size for the screen (32 below 1,000 pixels wide, else 48) and the user note.
// - LogViewerDemo floods the viewer from the main thread and from one worker thread, and while
//   the viewer is closed offers three buttons that load the bundle's scenes.
// - YawSpinner turns its object about y at 100 degrees a second.
// - LogViewerProbe, for the end-to-end test, logs what the viewer shows:
//     [LogViewer] opened | [LogViewer] closed
//     [LogViewer] arrived messages=<n> warnings=<n> errors=<n>  (once the warning and error
//                                                                counts reach the expected ones)
//     [LogViewer] selected <message>                              (a row picked)
//   Its own lines are captured like any other.

#include "KolviEngine/GUIStyle.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/Vector3.h"
#include "app/auxiliary/logviewer/behaviours/LogViewer.h"
#include "xk/threading.h"

namespace Auxiliary
{
    class LogViewerOverlay : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LogViewerOverlay, KolviEngine::MonoBehaviour)
      public:
        Ref<LogViewer> viewer;
        void Awake();
        void OnGUI();
    };

    class LogViewerHooks : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LogViewerHooks, KolviEngine::MonoBehaviour)
      public:
        Ref<LogViewer> viewer;
        void Awake();
        void ViewerStarting();
        void ViewerOpened();
        void ViewerClosed();
        void ViewerLogAdded(Ref<CapturedLog> record);
    };

    class LogViewerDemo : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LogViewerDemo, KolviEngine::MonoBehaviour)
      public:
        int32_t messagesToSend = 100;
        int32_t threadMessagesToSend = 100;
        int32_t sentCount = 0;
        Ref<LogViewer> viewer;
        Ref<KolviEngine::GUIStyle> labelStyle;
        KolviEngine::Rect titleRect, textRect, firstButtonRect, secondButtonRect, thirdButtonRect, frameRateRect;
        Ref<System::Threading::Thread> worker;
        float elapsed = 0;

        void Start();
        void Update();
        void OnGUI();
        void OnDestroy();

      private:
        void WorkerBody();
    };

    class YawSpinner : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(YawSpinner, KolviEngine::MonoBehaviour)
      public:
        KolviEngine::Vector3 angles;
        void Start();
        void Update();
    };

    class LogViewerProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LogViewerProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t expectedWarnings = 0;
        int32_t expectedErrors = 0;
        Ref<LogViewer> viewer;
        bool wasOpen = false;
        bool arrived = false;
        void Start();
        void LateUpdate();
    };
} // namespace Auxiliary
