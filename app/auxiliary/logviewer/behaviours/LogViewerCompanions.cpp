/*
 * Registers the companion behaviours with the runtime and implements them around a shared
 * LogViewer. The overlay and the hooks look for the viewer on their own game object, while the
 * demo and the probe search the scene for it, and each tests its reference before using it. The
 * demo fills the log from the main thread and from a worker whose delegate is bound to the demo
 * object, so Start launches the worker and OnDestroy waits for it. The probe works the other way
 * round: it compares the viewer's and the store's state with what it last reported, and logs the
 * differences.
 */
#include "app/auxiliary/logviewer/behaviours/LogViewerCompanions.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "app/auxiliary/logviewer/LogEntryStore.h"
#include "app/auxiliary/logviewer/behaviours/ViewerText.h"
#include "xk/register.h"

#include <string>

// clang-format off
XK_BEGIN_CLASS(Auxiliary::LogViewerOverlay, "Assembly-CSharp.dll", "", "LogViewerOverlay", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(viewer, xk::FA_Private)
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(Auxiliary::LogViewerHooks, "Assembly-CSharp.dll", "", "LogViewerHooks", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(viewer, xk::FA_Private)
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(ViewerStarting, xk::MA_Public)
    XK_METHOD(ViewerOpened, xk::MA_Public)
    XK_METHOD(ViewerClosed, xk::MA_Public)
    XK_METHOD(ViewerLogAdded, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(Auxiliary::LogViewerDemo, "Assembly-CSharp.dll", "", "LogViewerDemo", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(messagesToSend, xk::FA_Public)
    XK_FIELD(threadMessagesToSend, xk::FA_Public)
    XK_FIELD(sentCount, xk::FA_Private)
    XK_FIELD(viewer, xk::FA_Private)
    XK_FIELD(labelStyle, xk::FA_Private)
    XK_FIELD(titleRect, xk::FA_Private)
    XK_FIELD(textRect, xk::FA_Private)
    XK_FIELD(firstButtonRect, xk::FA_Private)
    XK_FIELD(secondButtonRect, xk::FA_Private)
    XK_FIELD(thirdButtonRect, xk::FA_Private)
    XK_FIELD(frameRateRect, xk::FA_Private)
    XK_FIELD(worker, xk::FA_Private)
    XK_FIELD(elapsed, xk::FA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(Auxiliary::YawSpinner, "Assembly-CSharp.dll", "", "YawSpinner", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(angles, xk::FA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(Auxiliary::LogViewerProbe, "Assembly-CSharp.dll", "", "LogViewerProbe", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(expectedWarnings, xk::FA_Public)
    XK_FIELD(expectedErrors, xk::FA_Public)
    XK_FIELD(viewer, xk::FA_Private)
    XK_FIELD(wasOpen, xk::FA_Private)
    XK_FIELD(arrived, xk::FA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace Auxiliary
{
    using namespace KolviEngine;

    void LogViewerOverlay::Awake()
    {
        // The lookup covers this object alone, so the overlay has to sit beside the viewer;
        // otherwise OnGUI finds no viewer and draws nothing.
        viewer = get_gameObject()->GetComponent<LogViewer>();
    }

    void LogViewerOverlay::OnGUI()
    {
        if (viewer)
            viewer->DrawGui();
    }

    void LogViewerHooks::Awake()
    {
        viewer = get_gameObject()->GetComponent<LogViewer>();
    }

    void LogViewerHooks::ViewerStarting()
    {
        // The lookup from Awake is repeated because this class does nothing to ensure that Awake
        // has run before the notification arrives.
        if (!viewer)
            viewer = get_gameObject()->GetComponent<LogViewer>();
        if (!viewer)
            return;
        // A width of 999 gives 32 and a width of 1000 already gives 48. BuildStyles reads the unit
        // size for its fonts, heights and bars, so styles follow a new size only when they are
        // built after it is set.
        viewer->SetUnitSize(Screen::get_width() < 1000 ? 32.0f : 48.0f);
        viewer->userNote = ViewerText("Kolvi log viewer");
    }

    // These three react to nothing, but they are registered by name above, so the bodies have to
    // exist.
    void LogViewerHooks::ViewerOpened() {}
    void LogViewerHooks::ViewerClosed() {}
    void LogViewerHooks::ViewerLogAdded(Ref<CapturedLog>) {}

    namespace
    {
        // Sends one entry of each severity, so n calls raise the three kinds equally. It runs on
        // the main thread and on the worker, and uses nothing but its arguments.
        void LogBatch(const char* message, const char* warning, const char* error)
        {
            Debug::Log(ViewerText(message));
            Debug::LogWarning(ViewerText(warning));
            Debug::LogError(ViewerText(error));
        }
    } // namespace

    void LogViewerDemo::Start()
    {
        Application::set_runInBackground(true);
        viewer = Object::FindObjectOfType<LogViewer>();
        Debug::Log(ViewerText("Log viewer demo started"));
        labelStyle = xk::New<GUIStyle>();
        labelStyle->set_alignment(TextAnchor::MiddleCenter);
        labelStyle->get_normal()->set_textColor(Color(1, 1, 1, 1));
        labelStyle->set_wordWrap(true);
        // Twenty batches of three make 60 entries, all sent before the worker starts.
        for (int32_t i = 0; i < 20; ++i)
            LogBatch("Demo start message", "Demo start warning", "Demo start error");
        // The rectangles form one centred column, computed once. On an 800 by 600 screen x is 280,
        // the title starts at 75, the text at 125, the buttons at 250, 300 and 350, and the frame
        // rate at 400.
        const int32_t W = Screen::get_width(), H = Screen::get_height();
        const float x = float(W / 2 - 120);
        titleRect = Rect(x, float(H / 2 - 225), 240, 50);
        textRect = Rect(x, float(H / 2 - 175), 240, 100);
        firstButtonRect = Rect(x, float(H / 2 - 50), 240, 50);
        secondButtonRect = Rect(x, float(H / 2), 240, 50);
        thirdButtonRect = Rect(x, float(H / 2 + 50), 240, 50);
        frameRateRect = Rect(x, float(H / 2 + 100), 240, 50);
        // The delegate holds this object and WorkerBody reads its fields, so the object must
        // outlive the thread. OnDestroy ensures that by joining.
        worker = xk::New<System::Threading::Thread>(
            xk::MakeDelegate<System::Threading::ThreadStart>(this, &LogViewerDemo::WorkerBody));
        worker->Start();
    }

    // Runs on the worker thread and ends by itself after its last batch, which the Join in
    // OnDestroy depends on. The default of 100 gives 300 entries; zero or less gives none.
    void LogViewerDemo::WorkerBody()
    {
        for (int32_t i = 0; i < threadMessagesToSend; ++i)
            LogBatch("Worker thread message", "Worker thread warning", "Worker thread error");
    }

    void LogViewerDemo::Update()
    {
        // At most ten batches go out per frame, and sentCount carries the progress to the next
        // one. With the default of 100 the work is spread over ten frames of 30 entries each.
        for (int32_t batch = 0; batch < 10 && sentCount < messagesToSend; ++batch, ++sentCount)
        {
            const std::string n = std::to_string(sentCount);
            Debug::Log(ViewerText("Update message " + n));
            Debug::LogError(ViewerText("Update error " + n));
            Debug::LogWarning(ViewerText("Update warning " + n));
        }
        elapsed += Time::get_deltaTime();
        if (elapsed >= 1.0f)
        {
            // The excess over one second is dropped: 1.02 becomes 0, not 0.02.
            elapsed = 0;
            Debug::Log(ViewerText("One second passed"));
        }
    }

    void LogViewerDemo::OnGUI()
    {
        // Besides hiding the demo behind an open viewer, this guards the viewer call in the frame
        // rate label below.
        if (!viewer || viewer->isOpen)
            return;
        GUI::Label(titleRect, GUIContent::Temp(ViewerText("Log viewer")), labelStyle);
        GUI::Label(textRect, GUIContent::Temp(ViewerText("Draw a circle to open the viewer.")), labelStyle);
        if (GUI::Button(firstButtonRect, ViewerText("Reload this scene")))
            SceneManagement::SceneManager::LoadScene(ViewerText("LogViewer"));
        if (GUI::Button(secondButtonRect, ViewerText("Spinning scene")))
            SceneManagement::SceneManager::LoadScene(ViewerText("LogViewerSpin"));
        if (GUI::Button(thirdButtonRect, ViewerText("Empty scene")))
            SceneManagement::SceneManager::LoadScene(ViewerText("LogViewerEmpty"));
        GUI::Label(frameRateRect,
                   GUIContent::Temp(
                       ViewerText("Frame rate " + ViewerUtf8(ViewerNumber(auxiliary::LogEntryStore::kShortNumberFormat,
                                                                          viewer->GetFramesPerSecond())))),
                   labelStyle);
    }

    void LogViewerDemo::OnDestroy()
    {
        // The body ends after its batches: waiting for it is the safe way to stop it.
        if (worker)
            worker->Join();
        worker = nullptr;
    }

    void YawSpinner::Start()
    {
        // The angles are read once and then accumulated in the field. Reading them back each frame
        // could return a different but equivalent set of Euler angles.
        angles = get_transform()->get_eulerAngles();
    }

    void YawSpinner::Update()
    {
        // Scaling by the frame time keeps the speed independent of the frame rate: a frame of 0.02
        // seconds turns the object by 2 degrees.
        angles.y += Time::get_deltaTime() * 100.0f;
        get_transform()->set_eulerAngles(angles);
    }

    void LogViewerProbe::Start()
    {
        viewer = Object::FindObjectOfType<LogViewer>();
    }

    void LogViewerProbe::LateUpdate()
    {
        const auxiliary::LogEntryStore* store = LogViewer::Store();
        if (!viewer || store == nullptr)
            return;
        // Only a change is logged. As wasOpen starts false, a viewer that is closed from the start
        // produces no line.
        if (viewer->isOpen != wasOpen)
        {
            wasOpen = viewer->isOpen;
            Debug::Log(ViewerText(wasOpen ? "[LogViewer] opened" : "[LogViewer] closed"));
        }
        // The arrived flag makes this a single report. The message count is printed but not waited
        // for, and with both expectations left at 0 the condition holds on the first check.
        if (!arrived && store->warningCount >= expectedWarnings && store->errorCount >= expectedErrors)
        {
            arrived = true;
            Debug::Log(ViewerText("[LogViewer] arrived messages=" + std::to_string(store->messageCount) +
                                  " warnings=" + std::to_string(store->warningCount) +
                                  " errors=" + std::to_string(store->errorCount)));
        }
        // Being static, this is shared by all probes and survives a scene load, so a new probe
        // does not report the same selection again. Clearing the selection resets it without a log
        // line.
        static const auxiliary::CapturedLog* s_Reported = nullptr;
        if (store->selectedEntry != s_Reported)
        {
            s_Reported = store->selectedEntry;
            if (s_Reported != nullptr)
                Debug::Log(ViewerText("[LogViewer] selected " + *s_Reported->message));
        }
    }
} // namespace Auxiliary
