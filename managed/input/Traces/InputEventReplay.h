#pragma once
// Plays a recorded trace back into a manager: every event at once, one recorded frame per
// update (the frames the trace's "FRME" markers open; an empty recorded frame is an update
// without events, so a replay keeps the recording's pace), or spaced as their recorded times
// were.
// Each played event is a copy re-stamped with the runtime's time (frame by frame, the update's
// time plus the event's recorded distance from its frame's marker; in time order, the replay's
// start plus its recorded offset) and mapped to a playback device, queued into the manager
// (InputManager::QueueEvent); the trace itself stays as it was recorded.
//
// Recorded device ids map to playback ids explicitly (MapDevice) or, on demand, to devices the
// controller adds from the trace's descriptions; a layout a trace carries as JSON goes through
// the bounded layout reader first and is registered only when its name is the recorded one and
// no layout of that name exists, so a trace never replaces a layout the manager knows. The
// devices it added go with the controller (or at Dispose).
//
// Thread of the input updates; the trace must not change while a controller plays it.

#include "input/Traces/InputEventTrace.h"

#include <functional>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputDevice;
    class InputManager;
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::LowLevel
{
    class ReplayController
    {
      public:
        // Recording of the trace stops.
        ReplayController(InputEventTrace& trace, InputManager& manager);
        ~ReplayController();
        ReplayController(const ReplayController&) = delete;
        ReplayController& operator=(const ReplayController&) = delete;

        bool isFinished() const { return m_IsFinished; }
        bool isPaused() const { return m_IsPaused; }
        void SetPaused(bool paused) { m_IsPaused = paused; }
        int32_t eventsPlayed() const { return m_EventsPlayed; }
        void SetEventsPlayed(int32_t count) { m_EventsPlayed = count; }
        const std::vector<InputDevice*>& createdDevices() const { return m_CreatedDevices; }
        const std::vector<std::pair<int32_t, int32_t>>& deviceIdMap() const { return m_DeviceIdMap; }
        const InputEventTrace& trace() const { return m_SourceTrace; }

        // A pair for the recorded id goes when both ids are equal and is replaced otherwise;
        // a new one is added for differing ids.
        ReplayController& MapDevice(int32_t recordedId, int32_t playbackId);
        // By the devices' ids; ArgumentNullException for a missing device.
        ReplayController& MapDevice(const InputDevice* recorded, const InputDevice* playback);
        ReplayController& MapAllDevicesToNewInstances(bool value = true);
        ReplayController& SetFinishedCallback(std::function<void()> callback);
        ReplayController& SetEventCallback(std::function<void(InputEvent&)> callback);

        // The next event that is not a frame marker; InvalidOperationException when none is left.
        ReplayController& PlayNext();
        ReplayController& PlayAll();
        ReplayController& PlayFrameByFrame();
        ReplayController& PlayByTimestamps();
        ReplayController& Restart();
        // Stops, and removes the devices the controller added.
        void Dispose();

      private:
        const InputEvent* TakeNextEvent(bool skipFrameEvents);
        // Frame by frame, an event keeps its distance from the marker of its frame (its
        // recorded time, or below 0 for none); otherwise it takes the runtime's time.
        void QueueReplayedEvent(const InputEvent& event, double frameMarkerTime);
        int32_t MapDeviceId(int32_t recordedId);
        void OnUpdateBegin();
        void Subscribe();
        void Unsubscribe();
        void Finish();
        bool AllTimeOrderedPlayed() const
        {
            return m_TimeOrdered && m_TimeOrderedIndex >= int32_t(m_TimeOrderedEvents.size());
        }

        bool m_IsFinished = false;
        bool m_IsPaused = false;
        int32_t m_EventsPlayed = 0;
        InputEventTrace& m_SourceTrace;
        InputManager& m_Manager;
        // Recorded order: the last event taken (none before the first).
        const InputEvent* m_Cursor = nullptr;
        // The one taken before it, where a frame marker read too early puts the cursor back.
        const InputEvent* m_PreviousCursor = nullptr;
        bool m_CursorExhausted = false;
        std::vector<std::pair<int32_t, int32_t>> m_DeviceIdMap;
        bool m_CreateDevicesOnDemand = false;
        std::vector<InputDevice*> m_CreatedDevices;
        std::function<void()> m_FinishedCallback;
        std::function<void(InputEvent&)> m_EventCallback;
        // Frame by frame, the recorded time of the marker that opened the frame being played
        // (-1: none yet since the start).
        double m_FrameMarkerTime = -1;
        double m_FirstEventTime = -1;
        double m_ReplayStartTime = 0;
        int32_t m_TimeOrderedIndex = -1;
        bool m_TimeOrdered = false;
        std::vector<const InputEvent*> m_TimeOrderedEvents;
        int32_t m_UpdateListener = 0;
        std::vector<uint8_t> m_Scratch;
    };
} // namespace KolviEngine::InputSystem::LowLevel
