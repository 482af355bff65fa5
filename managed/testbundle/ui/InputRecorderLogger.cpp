/*
 * Listens to the change event of the recorder on the same game object. Single events are only
 * counted; a change of state logs both counts and sets them back to zero, so each line covers the
 * stretch since the line before.
 */
#include "InputRecorderLogger.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "input/Recorder/InputRecorder.h"
#include "xk/register.h"

namespace TestBundle
{
    namespace kis = KolviEngine::InputSystem;

    namespace
    {
        const char* ChangeName(kis::InputRecorder::Change change)
        {
            switch (change)
            {
            case kis::InputRecorder::Change::CaptureStarted:
                return "CaptureStarted";
            case kis::InputRecorder::Change::CaptureStopped:
                return "CaptureStopped";
            case kis::InputRecorder::Change::ReplayStarted:
                return "ReplayStarted";
            case kis::InputRecorder::Change::ReplayStopped:
                return "ReplayStopped";
            // Covers the two per-event changes, which the listener handles before it asks for a
            // name.
            default:
                return "";
            }
        }
    } // namespace

    void InputRecorderLogger::Start()
    {
        xk::Ref<kis::InputRecorder> recorder = get_gameObject()->GetComponent<kis::InputRecorder>();
        // Without a recorder the ready line is never logged, so a log that has this line instead
        // shows a wrongly set up object.
        if (!recorder.raw())
        {
            LogLine("[InputRecorder] no recorder on this object").Post();
            return;
        }
        // The listener holds references to this component and to the recorder, because it runs
        // long after Start has returned.
        recorder->get_changeEvent()->AddListener(
            xk::MakeDelegate<KolviEngine::Events::KolviAction1<kis::InputRecorder::Change>>(
                [self = xk::Ref<InputRecorderLogger>(this), recorder](kis::InputRecorder::Change change)
                {
                    // Returns without logging, as these changes come once per input event. Twelve
                    // captured events followed by a stop give one line with captured=12 played=0.
                    if (change == kis::InputRecorder::Change::EventCaptured)
                        return void(++self->m_Captured);
                    if (change == kis::InputRecorder::Change::EventPlayed)
                        return void(++self->m_Played);
                    LogLine("[InputRecorder] frame=")
                        .Int(KolviEngine::Time::get_frameCount())
                        .Text(" ")
                        .Text(ChangeName(change))
                        .Text(" captured=")
                        .Int(self->m_Captured)
                        .Text(" played=")
                        .Int(self->m_Played)
                        .Post();
                    self->m_Captured = self->m_Played = 0;
                    // This number comes from the recorder itself, so the reset above doesn't touch
                    // it and it can be compared with the count logged just before.
                    if (change == kis::InputRecorder::Change::CaptureStopped)
                        LogLine("[InputRecorder] capture events=").Int(recorder->get_eventCount()).Post();
                }));
        LogLine("[InputRecorder] ready").Post();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::InputRecorderLogger, "Assembly-CSharp.dll", "", "InputRecorderLogger", xk::TA_Public)
    XK_FIELD(m_Captured, xk::FA_Private)
    XK_FIELD(m_Played, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on
