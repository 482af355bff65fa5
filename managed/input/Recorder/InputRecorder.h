#pragma once
// KolviEngine.InputSystem.InputRecorder (image "Kolvi.InputSystem.Recorder.dll"): records what
// the input package processes into an event trace, plays the trace back, saves and loads it,
// and can be driven by two buttons of any device, one toggling capture and one toggling replay.
// Every change of its state goes out through its change event, so a user interface can follow.
//
// Contract:
// - The recording is the manager's current one (the package's when none is current) at enable;
//   the manager must outlive the component's enabled time.
// - A button's press (its value in the event at least the global press point) is handled: the
//   device never sees it and the trace never records it. Only state and delta events count.
// - A replay that finishes stops itself (ReplayStopped); the devices it made for the recording
//   go with it.
// - LoadCaptureFromFile refuses a file as the trace's reader does (InputOutputError), and the
//   capture keeps what it held; an empty path raises ArgumentNullException ("filePath").
// Main thread.

#include "KolviEngine/Events/KolviEvent.h"
#include "KolviEngine/MonoBehaviour.h"

#include <cstdint>

namespace KolviEngine::InputSystem
{
    class InputDevice;
    class InputManager;
    namespace LowLevel
    {
        class InputEventTrace;
        class ReplayController;
        struct InputEvent;
        class InputEventPtr;
    } // namespace LowLevel

    class InputRecorder : public MonoBehaviour
    {
        XK_CLASS(InputRecorder, MonoBehaviour)
      public:
        enum class Change : int32_t
        {
            EventCaptured = 1,
            EventPlayed = 2,
            CaptureStarted = 3,
            CaptureStopped = 4,
            ReplayStarted = 5,
            ReplayStopped = 6,
        };
        class ChangeEvent : public Events::KolviEvent1<Change>
        {
            XK_CLASS(ChangeEvent, Events::KolviEvent1<Change>)
        };

        static constexpr int32_t kDefaultCaptureMemory = 2 * 1024 * 1024;
        static constexpr int32_t kDefaultCaptureMemoryMax = 10 * 1024 * 1024;

        bool m_StartRecordingWhenEnabled;
        bool m_RecordFrames;
        bool m_ReplayOnNewDevices;
        bool m_SimulateTimingOnReplay;
        bool m_RecordStateEventsOnly;
        int32_t m_CaptureMemoryDefaultSize;
        int32_t m_CaptureMemoryMaxSize;
        Ref<System::String> m_DevicePath;
        Ref<System::String> m_RecordButtonPath;
        Ref<System::String> m_PlayButtonPath;
        Ref<ChangeEvent> m_ChangeEvent;

        void ctor();

        bool get_captureIsRunning();
        bool get_replayIsRunning();
        bool get_startRecordingWhenEnabled() { return m_StartRecordingWhenEnabled; }
        void set_startRecordingWhenEnabled(bool value);
        bool get_recordFrames() { return m_RecordFrames; }
        void set_recordFrames(bool value);
        bool get_recordStateEventsOnly() { return m_RecordStateEventsOnly; }
        void set_recordStateEventsOnly(bool value) { m_RecordStateEventsOnly = value; }
        bool get_simulateTimingOnReplay() { return m_SimulateTimingOnReplay; }
        void set_simulateTimingOnReplay(bool value) { m_SimulateTimingOnReplay = value; }
        bool get_replayOnNewDevices() { return m_ReplayOnNewDevices; }
        void set_replayOnNewDevices(bool value) { m_ReplayOnNewDevices = value; }
        Ref<System::String> get_devicePath() { return m_DevicePath; }
        void set_devicePath(Ref<System::String> value) { m_DevicePath = value; }
        Ref<System::String> get_recordButtonPath() { return m_RecordButtonPath; }
        void set_recordButtonPath(Ref<System::String> value);
        Ref<System::String> get_playButtonPath() { return m_PlayButtonPath; }
        void set_playButtonPath(Ref<System::String> value);
        int64_t get_eventCount();
        int64_t get_totalEventSizeInBytes();
        int64_t get_allocatedSizeInBytes();
        int32_t get_replayPosition();
        Ref<ChangeEvent> get_changeEvent();
        // The capture and the replay in progress; null when there is none.
        LowLevel::InputEventTrace* capture();
        LowLevel::ReplayController* replay();

        void StartCapture();
        void StopCapture();
        void StartReplay();
        void StopReplay();
        void PauseReplay();
        void ClearCapture();
        void LoadCaptureFromFile(Ref<System::String> filePath);
        void SaveCaptureToFile(Ref<System::String> filePath);

        void OnEnable();
        void OnDisable();
        void OnDestroy();
        void Finalize() override;

        // What the component keeps outside the managed heap (its .cpp's), until destroy.
        struct Native;
        Native& native();

      private:
        void CreateEventTrace();
        bool OnFilterCaptureEvent(const LowLevel::InputEvent& event, InputDevice* device);
        void OnEventRecorded();
        void OnEventPlayed();
        void HookOnInputEvent();
        void UnhookOnInputEvent();
        void OnInputEvent(LowLevel::InputEventPtr eventPtr, InputDevice* device);
        void SendChange(Change change);
        InputManager& Manager();
    };
} // namespace KolviEngine::InputSystem

XK_ENUM_DECL(KolviEngine::InputSystem::InputRecorder::Change)
