/*
 * Replays recorded input events by taking them one at a time from a trace, copying each with a new
 * time and device id, and queueing the copy in the manager. A caller can play events singly, all
 * at once, frame by frame or by timestamp; the last two subscribe to the manager's before-update
 * listeners and feed events as updates begin. These paths share one cursor, one played count and
 * one id map, so a mode goes on from where the previous one stopped unless Restart is called.
 * Finish ends a run and reports it, while Dispose also removes the devices the replay created.
 */
#include "input/Traces/InputEventReplay.h"

#include "input/Devices/InputManager.h"
#include "input/Events/InputRuntimeClock.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InputLog.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace KolviEngine::InputSystem::LowLevel
{
    namespace
    {
        constexpr FourCC kFrameMarker = FourCC(u'F', u'R', u'M', u'E');

        // Frame markers only steer the replay: they are skipped or consumed here and are not
        // queued in the manager.
        bool IsFrameMarker(const InputEvent& event)
        {
            return event.type == kFrameMarker;
        }
    } // namespace

    std::unique_ptr<ReplayController> InputEventTrace::Replay(InputManager& manager)
    {
        return std::make_unique<ReplayController>(*this, manager);
    }

    ReplayController::ReplayController(InputEventTrace& trace, InputManager& manager)
        : m_SourceTrace(trace), m_Manager(manager)
    {
        // Replay queues events in the manager while it walks this trace, so the trace is disabled
        // before the first read.
        trace.Disable();
    }

    ReplayController::~ReplayController()
    {
        // Dispose calls into the manager, so the manager must still exist when the controller is
        // destroyed.
        Dispose();
    }

    ReplayController& ReplayController::MapDevice(int32_t recordedId, int32_t playbackId)
    {
        auto found = std::find_if(m_DeviceIdMap.begin(), m_DeviceIdMap.end(),
                                  [&](const auto& pair) { return pair.first == recordedId; });
        if (found != m_DeviceIdMap.end())
        {
            // An id mapped to itself is stored as no pair, so a lookup falls through to the rule
            // for unmapped ids.
            if (recordedId == playbackId)
                m_DeviceIdMap.erase(found);
            else
                found->second = playbackId;
        }
        else if (recordedId != playbackId)
            m_DeviceIdMap.emplace_back(recordedId, playbackId);
        return *this;
    }

    ReplayController& ReplayController::MapDevice(const InputDevice* recorded, const InputDevice* playback)
    {
        if (recorded == nullptr)
            throw ArgumentNullException("recorded");
        if (playback == nullptr)
            throw ArgumentNullException("playback");
        return MapDevice(recorded->deviceId(), playback->deviceId());
    }

    ReplayController& ReplayController::MapAllDevicesToNewInstances(bool value)
    {
        // Consulted only for ids without a pair, so explicit mappings win whatever the order of
        // the calls.
        m_CreateDevicesOnDemand = value;
        return *this;
    }

    ReplayController& ReplayController::SetFinishedCallback(std::function<void()> callback)
    {
        m_FinishedCallback = std::move(callback);
        return *this;
    }

    ReplayController& ReplayController::SetEventCallback(std::function<void(InputEvent&)> callback)
    {
        m_EventCallback = std::move(callback);
        return *this;
    }

    // Null means the end in recorded order, but in time order it can also mean that the next event
    // is not due yet. The played count includes markers, even those skipped over.
    const InputEvent* ReplayController::TakeNextEvent(bool skipFrameEvents)
    {
        if (m_TimeOrdered)
        {
            const int32_t n = int32_t(m_TimeOrderedEvents.size());
            const int32_t i = m_TimeOrderedIndex;
            if (i + 1 >= n)
            {
                m_EventsPlayed = n;
                m_TimeOrderedIndex = n;
                return nullptr;
            }
            const InputEvent* next = m_TimeOrderedEvents[size_t(i + 1)];
            if (i < 0)
            {
                // The first event is due at once and ties recorded time to the input clock. With a
                // first event at 10.0 and a start at 100.0, an event recorded at 10.5 is held back
                // until the clock reads 100.5.
                m_FirstEventTime = next->internalTime;
                m_ReplayStartTime = InputRuntimeClock::currentTime();
            }
            else if (next->internalTime > m_FirstEventTime + (InputRuntimeClock::currentTime() - m_ReplayStartTime))
                return nullptr;
            ++m_TimeOrderedIndex;
            ++m_EventsPlayed;
            return next;
        }
        while (!m_CursorExhausted)
        {
            // The trace advances a local copy, so at the end the cursor still names the last event
            // taken. The exhausted flag then holds until Restart or PlayByTimestamps clears it.
            const InputEvent* event = m_Cursor;
            if (!m_SourceTrace.GetNextEvent(event))
            {
                m_CursorExhausted = true;
                return nullptr;
            }
            m_PreviousCursor = m_Cursor;
            m_Cursor = event;
            ++m_EventsPlayed;
            if (!skipFrameEvents || !IsFrameMarker(*event))
                return event;
        }
        return nullptr;
    }

    // Tries the stored pairs, then, if allowed, adds a device from the layout recorded for the id.
    // Whatever prevents that leaves the recorded id in use, so one device's failure does not stop
    // the replay. No pair is stored on failure, so the next event with that id tries again.
    int32_t ReplayController::MapDeviceId(int32_t recordedId)
    {
        for (const auto& [recorded, playback] : m_DeviceIdMap)
            if (recorded == recordedId)
                return playback;
        if (!m_CreateDevicesOnDemand)
            return recordedId;
        const InputEventTrace::DeviceInfo* info = m_SourceTrace.FindDeviceInfo(recordedId);
        if (info == nullptr)
            return recordedId;
        try
        {
            const Utilities::InternedString layout(info->layout);
            if (!m_Manager.layouts().HasLayout(layout))
            {
                if (info->m_FullLayoutJson.empty())
                    return recordedId;
                // The file's text through the bounded reader; its name must be the one the
                // device recorded, which no layout here has (checked above), so nothing the
                // manager knows is replaced.
                const std::shared_ptr<Layouts::InputControlLayout> parsed =
                    Layouts::InputControlLayout::FromJson(info->m_FullLayoutJson);
                if (parsed == nullptr || !(parsed->name == layout))
                {
                    InputLog::Error("replay: the layout carried for device " + std::to_string(recordedId) +
                                    " is not named '" + info->layout + "'; the device keeps its id");
                    return recordedId;
                }
                m_Manager.layouts().RegisterLayout(info->m_FullLayoutJson);
            }
            InputDevice& device = m_Manager.AddDevice(info->layout);
            // Stored so that later events of this recorded device reach the same new device.
            MapDevice(recordedId, device.deviceId());
            m_CreatedDevices.push_back(&device);
            return device.deviceId();
        }
        catch (const std::exception& error)
        {
            InputLog::Error("replay: no device for recorded device " + std::to_string(recordedId) + ": " +
                            error.what());
            return recordedId;
        }
    }

    void ReplayController::QueueReplayedEvent(const InputEvent& event, double frameMarkerTime)
    {
        // A copy is stamped and mapped: the recording keeps its own times and ids.
        m_Scratch.resize(event.sizeInBytes);
        std::memcpy(m_Scratch.data(), &event, event.sizeInBytes);
        auto* copy = reinterpret_cast<InputEvent*>(m_Scratch.data());
        // In recorded order an event keeps its distance from its frame's marker (the update's
        // time when it was recorded): stamped with the update's time alone, every event would
        // move later within its frame and the interactions' timers would fire a frame late.
        const double now = InputRuntimeClock::currentTime();
        // For example, an event recorded at 19.99 in a frame marked 20.0 and replayed at 50.0 is
        // stamped 49.99. A marker time of -1 means no marker, and the event gets the current time.
        copy->internalTime = m_TimeOrdered          ? m_ReplayStartTime + (event.internalTime - m_FirstEventTime)
                             : frameMarkerTime >= 0 ? now + (event.internalTime - frameMarkerTime)
                                                    : now;
        copy->deviceId = uint16_t(MapDeviceId(event.deviceId));
        // The callback runs after stamping and mapping, so its changes to the copy are what gets
        // queued.
        if (m_EventCallback)
            m_EventCallback(*copy);
        m_Manager.QueueEvent(*copy);
    }

    ReplayController& ReplayController::PlayNext()
    {
        const InputEvent* event = TakeNextEvent(true);
        if (event == nullptr)
            throw InvalidOperationException("no more events in the trace to play");
        QueueReplayedEvent(*event, -1);
        return *this;
    }

    ReplayController& ReplayController::PlayAll()
    {
        m_IsFinished = false;
        try
        {
            while (const InputEvent* event = TakeNextEvent(true))
                QueueReplayedEvent(*event, -1);
        }
        catch (...)
        {
            // A failed run is finished too, so the finished callback runs before the exception
            // reaches the caller.
            Finish();
            throw;
        }
        Finish();
        return *this;
    }

    ReplayController& ReplayController::PlayFrameByFrame()
    {
        m_IsFinished = false;
        Subscribe();
        return *this;
    }

    ReplayController& ReplayController::PlayByTimestamps()
    {
        // Collects only what lies beyond the cursor: after two PlayNext calls the sorted list
        // begins with the third event. Markers are left out, so the frame logic in OnUpdateBegin
        // does not apply to this mode.
        std::vector<const InputEvent*> events;
        while (const InputEvent* event = TakeNextEvent(true))
            events.push_back(event);
        // The stable sort keeps events with equal times in recorded order.
        std::stable_sort(events.begin(), events.end(),
                         [](const InputEvent* a, const InputEvent* b) { return a->internalTime < b->internalTime; });
        m_Cursor = m_PreviousCursor = nullptr;
        m_CursorExhausted = false;
        m_TimeOrderedEvents = std::move(events);
        m_TimeOrdered = true;
        m_EventsPlayed = 0;
        m_IsFinished = false;
        m_FirstEventTime = -1;
        // -1 means nothing has been played, which makes TakeNextEvent set both start times at the
        // first event.
        m_TimeOrderedIndex = -1;
        Subscribe();
        return *this;
    }

    // Rewinds the position only: mappings, created devices, callbacks and an existing subscription
    // stay, so a second run reuses the same devices.
    ReplayController& ReplayController::Restart()
    {
        m_Cursor = m_PreviousCursor = nullptr;
        m_CursorExhausted = false;
        m_TimeOrdered = false;
        m_TimeOrderedEvents.clear();
        m_TimeOrderedIndex = -1;
        m_EventsPlayed = 0;
        m_FrameMarkerTime = -1;
        return *this;
    }

    void ReplayController::Dispose()
    {
        // Unsubscribing comes first so that no update can feed events to devices being removed.
        // The finished callback is not run, and a repeated call finds nothing left to do.
        Unsubscribe();
        m_IsFinished = true;
        for (InputDevice* device : m_CreatedDevices)
            m_Manager.RemoveDevice(*device);
        m_CreatedDevices.clear();
    }

    void ReplayController::Subscribe()
    {
        // A nonzero id marks an existing subscription; without this check a second play call would
        // feed two batches per update.
        if (m_UpdateListener == 0)
            m_UpdateListener = m_Manager.AddBeforeUpdateListener([this] { OnUpdateBegin(); });
    }

    void ReplayController::Unsubscribe()
    {
        if (m_UpdateListener != 0)
            m_Manager.RemoveUpdateListener(m_UpdateListener);
        m_UpdateListener = 0;
    }

    void ReplayController::Finish()
    {
        m_IsFinished = true;
        // Done before the callback, so a callback that starts another replay keeps its new
        // subscription.
        Unsubscribe();
        if (m_FinishedCallback)
            m_FinishedCallback();
    }

    // Plays one frame per update in recorded order, or everything now due in time order. For
    // marker, a, b, marker, c, the first update queues a and b, and the second queues c and
    // finishes.
    void ReplayController::OnUpdateBegin()
    {
        if (m_IsPaused)
            return;
        const InputEvent* event = TakeNextEvent(false);
        if (event == nullptr)
        {
            if (!m_TimeOrdered || AllTimeOrderedPlayed())
                Finish();
            return;
        }
        if (IsFrameMarker(*event))
        {
            // The marker opens this update's frame.
            m_FrameMarkerTime = event->internalTime;
            event = TakeNextEvent(false);
            if (event == nullptr)
                return Finish();
            // Two markers in a row: this update's frame was empty, and the second marker opens
            // the next update's (consumed here, a run of empty frames would replay at twice
            // its speed).
            if (IsFrameMarker(*event))
            {
                // Steps back to the first of the two markers, so the next update reads the second
                // one again; the count drops by one because that marker will be counted then.
                m_Cursor = m_PreviousCursor;
                --m_EventsPlayed;
                return;
            }
        }
        for (;;)
        {
            QueueReplayedEvent(*event, m_FrameMarkerTime);
            const InputEvent* last = event;
            event = TakeNextEvent(false);
            if (event == nullptr)
                break;
            if (IsFrameMarker(*event))
            {
                // Seen again at the next update.
                m_Cursor = last;
                --m_EventsPlayed;
                return;
            }
        }
        // In time order, running out of due events ends only this update's batch; the subscription
        // stays until the whole list has been played.
        if (!m_TimeOrdered || AllTimeOrderedPlayed())
            Finish();
    }
} // namespace KolviEngine::InputSystem::LowLevel
