/*
 * Records input events into a trace, replays that trace through an input manager and lets two
 * button paths toggle both. The managed fields hold the settings, while the trace, the replay
 * controller and the manager hook sit in a Native record found by way of the component. Captured
 * events pass OnFilterCaptureEvent before they are stored, and both stored and played events come
 * back as callbacks that SendChange turns into change events. The trace outlives StopCapture,
 * since replaying, saving and counting need it, and OnDestroy frees it after the controller made
 * from it.
 */
#include "input/Recorder/InputRecorder.h"

#include "KolviEngine/InspectorAttributes.h"
#include "input/Controls/InputControlExtensions.h"
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"
#include "input/System/InputPackage.h"
#include "input/Traces/InputEventReplay.h"
#include "input/Traces/InputEventTrace.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/ObjectParts.h"
#include "ui/ClassTables.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <memory>
#include <string>

namespace kis = KolviEngine::InputSystem;

// clang-format off
XK_BEGIN_ENUM(kis::InputRecorder::Change, "Kolvi.InputSystem.Recorder.dll", "KolviEngine.InputSystem", "InputRecorder/Change", xk::TA_NestedPublic)
    XK_ENUM_VALUE(EventCaptured) XK_ENUM_VALUE(EventPlayed) XK_ENUM_VALUE(CaptureStarted)
    XK_ENUM_VALUE(CaptureStopped) XK_ENUM_VALUE(ReplayStarted) XK_ENUM_VALUE(ReplayStopped)
XK_END_CLASS()
XK_BEGIN_CLASS(kis::InputRecorder::ChangeEvent, "Kolvi.InputSystem.Recorder.dll", "", "ChangeEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(kis::InputRecorder)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(kis::InputRecorder, "Kolvi.InputSystem.Recorder.dll", "KolviEngine.InputSystem", "InputRecorder", xk::TA_Public)
    XK_FIELD(m_StartRecordingWhenEnabled, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_RecordFrames, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"If enabled, additional events will be recorded that demarcate frame boundaries. When replaying, this allows spacing out input events across frames corresponding to the original distribution across frames when input was recorded. If this is turned off, all input events will be queued in one block when replaying the trace."_s)))
    XK_FIELD(m_ReplayOnNewDevices, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"If enabled, new devices will be created for captured events when replaying them. If disabled (default), events will be queued as is and thus keep their original device ID."_s)))
    XK_FIELD(m_SimulateTimingOnReplay, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"If enabled, the system will try to simulate the original event timing on replay. This differs from replaying frame by frame in that replay will try to compensate for differences in frame timings and redistribute events to frames that more closely match the original timing. Note that this is not perfect and will not necessarily create a 1:1 match."_s)))
    XK_FIELD(m_RecordStateEventsOnly, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"If enabled, only StateEvents and DeltaStateEvents will be captured."_s)))
    XK_FIELD(m_CaptureMemoryDefaultSize, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_CaptureMemoryMaxSize, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_DevicePath, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_RecordButtonPath, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_PlayButtonPath, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ChangeEvent, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_captureIsRunning, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_replayIsRunning, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_startRecordingWhenEnabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startRecordingWhenEnabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_recordFrames, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_recordFrames, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_recordStateEventsOnly, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_recordStateEventsOnly, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_simulateTimingOnReplay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_simulateTimingOnReplay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_replayOnNewDevices, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_replayOnNewDevices, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_devicePath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_devicePath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_recordButtonPath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_recordButtonPath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_playButtonPath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_playButtonPath, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_eventCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_totalEventSizeInBytes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_allocatedSizeInBytes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_replayPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_changeEvent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(StartCapture, xk::MA_Public)
    XK_METHOD(StopCapture, xk::MA_Public)
    XK_METHOD(StartReplay, xk::MA_Public)
    XK_METHOD(StopReplay, xk::MA_Public)
    XK_METHOD(PauseReplay, xk::MA_Public)
    XK_METHOD(ClearCapture, xk::MA_Public)
    XK_METHOD(LoadCaptureFromFile, xk::MA_Public)
    XK_METHOD(SaveCaptureToFile, xk::MA_Public)
    XK_METHOD(OnEnable, xk::MA_Family)
    XK_METHOD(OnDisable, xk::MA_Family)
    XK_METHOD(OnDestroy, xk::MA_Family)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::InputSystem
{
    // Held in the table behind RecorderParts, not in the managed object, so OnDestroy or Finalize
    // has to remove it.
    struct InputRecorder::Native
    {
        std::unique_ptr<LowLevel::InputEventTrace> m_EventTrace;
        std::unique_ptr<LowLevel::ReplayController> m_ReplayController;
        // A controller that stopped itself from inside its own update: freed at the next
        // replay change or with the component, never while its callback still runs.
        std::unique_ptr<LowLevel::ReplayController> finished;
        // The handler on the manager's event list (0: not hooked) and the manager it is on.
        int32_t m_OnInputEventDelegate = 0;
        // Not owned. Kept so that the listener is removed from the manager it was added to, even
        // if the current manager has changed since.
        InputManager* hookedManager = nullptr;
    };

    namespace
    {
        using InputRecorderParts = Utilities::ObjectParts<InputRecorder, InputRecorder::Native>;
        InputRecorderParts& RecorderParts()
        {
            static InputRecorderParts parts;
            return parts;
        }

        bool IsStateEvent(const LowLevel::InputEvent& event)
        {
            return event.type == LowLevel::EventType::kState || event.type == LowLevel::EventType::kDelta;
        }

        // The value the event would give the button; none (-1) when the event does not hold it.
        float ReadButtonFromEvent(const ButtonControl& button, LowLevel::InputEventPtr eventPtr)
        {
            float value = 0.0f;
            return InputControlExtensions::TryReadValueFromEvent<float>(button, eventPtr, value) ? value : -1.0f;
        }

        // Whether the event presses the button at `path` of its device.
        bool PressesButton(InputDevice& device, const std::string& path, LowLevel::InputEventPtr eventPtr)
        {
            // A missing control and one that is not a button both leave the cast null, so neither
            // counts as a press. A button the event does not hold reads -1, which stays below a
            // press point of zero or more; a value equal to the press point counts.
            const auto* button = dynamic_cast<const ButtonControl*>(InputControlPath::TryFindControl(device, path));
            return button != nullptr &&
                   ReadButtonFromEvent(*button, eventPtr) >= ButtonControl::globalDefaultButtonPressPoint;
        }
    } // namespace

    void InputRecorder::ctor()
    {
        // The base constructor runs first, then the settings that must not start at zero. The
        // sizes are in bytes: 2 * 1024 * 1024 = 2097152 to begin with and 10 * 1024 * 1024 =
        // 10485760 at most.
        MonoBehaviour::ctor();
        m_RecordFrames = true;
        m_CaptureMemoryDefaultSize = kDefaultCaptureMemory;
        m_CaptureMemoryMaxSize = kDefaultCaptureMemoryMax;
    }

    InputRecorder::Native& InputRecorder::native()
    {
        return RecorderParts().Of(this);
    }

    InputManager& InputRecorder::Manager()
    {
        return InputManager::current() != nullptr ? *InputManager::current() : InputPackage::manager();
    }

    LowLevel::InputEventTrace* InputRecorder::capture()
    {
        return native().m_EventTrace.get();
    }

    LowLevel::ReplayController* InputRecorder::replay()
    {
        return native().m_ReplayController.get();
    }

    bool InputRecorder::get_captureIsRunning()
    {
        // A stopped capture leaves its trace in place, so a trace alone does not mean that
        // recording goes on.
        return capture() != nullptr && capture()->enabled();
    }

    bool InputRecorder::get_replayIsRunning()
    {
        // A paused replay still counts as running, because it is not finished; StartReplay relies
        // on this to tell a resume from a new start.
        return replay() != nullptr && !replay()->isFinished();
    }

    void InputRecorder::set_startRecordingWhenEnabled(bool value)
    {
        // Turning the setting on catches up with an enable that has already happened. Turning it
        // off leaves a running capture alone, and on a disabled component the value waits for
        // OnEnable.
        m_StartRecordingWhenEnabled = value;
        if (value && get_isActiveAndEnabled() && !get_captureIsRunning())
            StartCapture();
    }

    void InputRecorder::set_recordFrames(bool value)
    {
        if (m_RecordFrames == value)
            return;
        m_RecordFrames = value;
        if (capture() != nullptr)
            capture()->SetRecordFrameEvents(value);
    }

    void InputRecorder::set_recordButtonPath(Ref<System::String> value)
    {
        // The assignment comes first because HookOnInputEvent reads both paths to decide: a first
        // path adds the listener, and clearing the last one removes it.
        m_RecordButtonPath = value;
        HookOnInputEvent();
    }

    void InputRecorder::set_playButtonPath(Ref<System::String> value)
    {
        m_PlayButtonPath = value;
        HookOnInputEvent();
    }

    int64_t InputRecorder::get_eventCount()
    {
        return capture() != nullptr ? capture()->eventCount() : 0;
    }

    int64_t InputRecorder::get_totalEventSizeInBytes()
    {
        return capture() != nullptr ? capture()->totalEventSizeInBytes() : 0;
    }

    int64_t InputRecorder::get_allocatedSizeInBytes()
    {
        return capture() != nullptr ? capture()->allocatedSizeInBytes() : 0;
    }

    int32_t InputRecorder::get_replayPosition()
    {
        // Back at 0 as soon as StopReplay has moved the controller away, so a listener of
        // ReplayStopped cannot read the final position here.
        return replay() != nullptr ? replay()->eventsPlayed() : 0;
    }

    Ref<InputRecorder::ChangeEvent> InputRecorder::get_changeEvent()
    {
        if (m_ChangeEvent.raw() == nullptr)
            m_ChangeEvent = xk::New<ChangeEvent>();
        return m_ChangeEvent;
    }

    void InputRecorder::SendChange(Change change)
    {
        if (m_ChangeEvent.raw() != nullptr)
            m_ChangeEvent->Invoke(change);
    }

    // Makes sure there is a trace to record or load into. One with a nonzero maximum size is
    // reused, so later changes of the memory sizes do not reach it.
    void InputRecorder::CreateEventTrace()
    {
        Native& own = native();
        if (own.m_EventTrace != nullptr && own.m_EventTrace->maxSizeInBytes() != 0)
            return;
        own.m_EventTrace =
            std::make_unique<LowLevel::InputEventTrace>(m_CaptureMemoryDefaultSize, true, m_CaptureMemoryMaxSize);
        own.m_EventTrace->SetRecordFrameEvents(m_RecordFrames);
        // Both callbacks hold a bare this, so the trace must not outlive the component; OnDestroy
        // resets it. The filter looks up its settings per event, which lets them change during a
        // capture.
        own.m_EventTrace->onFilterEvent = [this](const LowLevel::InputEvent& event, InputDevice* device)
        { return OnFilterCaptureEvent(event, device); };
        own.m_EventTrace->AddOnEvent([this](const LowLevel::InputEvent&) { OnEventRecorded(); });
    }

    bool InputRecorder::OnFilterCaptureEvent(const LowLevel::InputEvent& event, InputDevice* device)
    {
        // This test comes first and also covers frame markers: with the setting on, a marker is
        // refused before the path is looked at.
        if (m_RecordStateEventsOnly && !IsStateEvent(event))
            return false;
        const std::string devicePath = xk::Utf8Of(m_DevicePath);
        // Events of no device, such as frame markers, pass whatever the path: there is no device
        // to match, and a replay needs the markers to space out frames.
        if (devicePath.empty() || device == nullptr)
            return true;
        return InputControlPath::MatchesPrefix(devicePath, *device);
    }

    void InputRecorder::OnEventRecorded()
    {
        SendChange(Change::EventCaptured);
    }

    void InputRecorder::OnEventPlayed()
    {
        SendChange(Change::EventPlayed);
    }

    void InputRecorder::StartCapture()
    {
        if (get_captureIsRunning())
            return;
        // The trace must exist before it can be enabled. Older events are not cleared by this
        // method; ClearCapture is there for that.
        CreateEventTrace();
        capture()->Enable(Manager());
        SendChange(Change::CaptureStarted);
    }

    void InputRecorder::StopCapture()
    {
        if (!get_captureIsRunning())
            return;
        capture()->Disable();
        SendChange(Change::CaptureStopped);
    }

    void InputRecorder::StartReplay()
    {
        Native& own = native();
        if (own.m_EventTrace == nullptr)
            return;
        // Resuming keeps the controller and its position and sends no change event. Replay
        // settings changed meanwhile wait until a new controller is made.
        if (get_replayIsRunning() && replay()->isPaused())
        {
            replay()->SetPaused(false);
            return;
        }
        // Capture ends first, or the trace could record the very events it is playing.
        StopCapture();
        own.finished.reset();
        if (own.m_ReplayController != nullptr)
            own.m_ReplayController->Dispose();
        own.m_ReplayController = own.m_EventTrace->Replay(Manager());
        // Callbacks and device mapping are set before either play call, so that they are in place
        // for the first event. Reaching the end goes through StopReplay, the same path as a manual
        // stop.
        own.m_ReplayController->SetFinishedCallback([this] { StopReplay(); });
        own.m_ReplayController->SetEventCallback([this](LowLevel::InputEvent&) { OnEventPlayed(); });
        if (m_ReplayOnNewDevices)
            own.m_ReplayController->MapAllDevicesToNewInstances();
        if (m_SimulateTimingOnReplay)
            own.m_ReplayController->PlayByTimestamps();
        else
            own.m_ReplayController->PlayFrameByFrame();
        SendChange(Change::ReplayStarted);
    }

    void InputRecorder::StopReplay()
    {
        Native& own = native();
        if (own.m_ReplayController == nullptr)
            return;
        own.m_ReplayController->Dispose();
        // This may run inside the controller's own finished callback, so the object is parked;
        // deleting it here would destroy it while its code is still on the stack. The move also
        // empties m_ReplayController, so replay() is null by the time listeners hear of the stop.
        own.finished = std::move(own.m_ReplayController);
        SendChange(Change::ReplayStopped);
    }

    void InputRecorder::PauseReplay()
    {
        // A pause sends no change event. StartReplay resumes from here, whereas the play button
        // stops a paused replay.
        if (replay() != nullptr)
            replay()->SetPaused(true);
    }

    void InputRecorder::ClearCapture()
    {
        if (capture() != nullptr)
            capture()->Clear();
    }

    void InputRecorder::LoadCaptureFromFile(Ref<System::String> filePath)
    {
        const std::string path = xk::Utf8Of(filePath);
        // Checked before the trace is made, so a refused path leaves a recorder without a trace as
        // it was. A null string is refused in the same way as an empty one.
        if (path.empty())
            throw ArgumentNullException("filePath");
        CreateEventTrace();
        capture()->ReadFrom(path);
    }

    void InputRecorder::SaveCaptureToFile(Ref<System::String> filePath)
    {
        const std::string path = xk::Utf8Of(filePath);
        if (path.empty())
            throw ArgumentNullException("filePath");
        if (capture() != nullptr)
            capture()->WriteTo(path);
    }

    void InputRecorder::HookOnInputEvent()
    {
        // One listener serves both buttons, so it goes when both paths are empty and stays while
        // either is set.
        if (xk::Utf8Of(m_PlayButtonPath).empty() && xk::Utf8Of(m_RecordButtonPath).empty())
            return UnhookOnInputEvent();
        Native& own = native();
        // A second listener would toggle twice per press, and the two toggles would cancel out:
        // capture on, then off.
        if (own.m_OnInputEventDelegate != 0)
            return;
        own.hookedManager = &Manager();
        own.m_OnInputEventDelegate = own.hookedManager->AddEventListener(
            [this](LowLevel::InputEventPtr eventPtr, InputDevice* device) { OnInputEvent(eventPtr, device); });
    }

    void InputRecorder::UnhookOnInputEvent()
    {
        Native& own = native();
        if (own.m_OnInputEventDelegate == 0)
            return;
        // Removal comes first, while the id and the manager are still known; clearing both then
        // lets a later hook start anew.
        own.hookedManager->RemoveEventListener(own.m_OnInputEventDelegate);
        own.m_OnInputEventDelegate = 0;
        own.hookedManager = nullptr;
    }

    void InputRecorder::OnInputEvent(LowLevel::InputEventPtr eventPtr, InputDevice * device)
    {
        // The order matters: the event's data is read once the pointer is known to be valid.
        if (device == nullptr || !eventPtr.valid() || !IsStateEvent(*eventPtr.data()))
            return;
        const std::string playPath = xk::Utf8Of(m_PlayButtonPath);
        if (!playPath.empty() && PressesButton(*device, playPath, eventPtr))
        {
            // Null or finished starts a replay; anything else, a paused one included, is stopped.
            if (replay() == nullptr || replay()->isFinished())
                StartReplay();
            else
                StopReplay();
            // Marked even when there was no trace to replay, so the press stays away from the
            // device either way.
            eventPtr.SetHandled(true);
        }
        const std::string recordPath = xk::Utf8Of(m_RecordButtonPath);
        if (!recordPath.empty() && PressesButton(*device, recordPath, eventPtr))
        {
            if (get_captureIsRunning())
                StopCapture();
            else
                StartCapture();
            eventPtr.SetHandled(true);
        }
    }

    void InputRecorder::OnEnable()
    {
        HookOnInputEvent();
        if (m_StartRecordingWhenEnabled)
            StartCapture();
    }

    void InputRecorder::OnDisable()
    {
        StopCapture();
        StopReplay();
        UnhookOnInputEvent();
    }

    void InputRecorder::OnDestroy()
    {
        Native& own = native();
        // The controller goes before the trace it was made from. It is disposed directly, not
        // through StopReplay, so this step sends no ReplayStopped.
        if (own.m_ReplayController != nullptr)
            own.m_ReplayController->Dispose();
        own.m_ReplayController.reset();
        own.finished.reset();
        own.m_EventTrace.reset();
        // Last, because own refers to the record that this removes.
        RecorderParts().Erase(this);
    }

    void InputRecorder::Finalize()
    {
        // One that never woke heard no OnDestroy; its record must not pass to a new one made
        // at the same address.
        InputRecorderParts::Forget(this);
    }
} // namespace KolviEngine::InputSystem
