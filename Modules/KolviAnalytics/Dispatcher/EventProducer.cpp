#include "Modules/KolviAnalytics/Dispatcher/EventProducer.h"

#include "Modules/KolviAnalytics/Dispatcher/CloudJobScheduler.h"
#include "Modules/KolviAnalytics/Dispatcher/DispatchClocks.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <chrono>
#include <cstdio>

namespace KolviEngine::Analytics
{
    namespace
    {
        // The event names the producer that accepted it.
        void AddPostedEvent(void* data)
        {
            auto* event = static_cast<DispatchEventData*>(data);
            static_cast<EventProducer*>(event->producer)->AddEvent(*event);
            event->Release();
        }
    } // namespace

    EventProducer::EventProducer(WallClockMs wallClock, SecondsSinceStart uptime)
        : m_WallClock(std::move(wallClock)), m_Uptime(std::move(uptime))
    {
        UseRealClocksWhereUnset(m_WallClock, m_Uptime);
    }

    bool EventProducer::Init(const std::string& archiveFolder, CloudJobScheduler* scheduler)
    {
        if (m_State != ProducerState::kNotInitialised)
            return false;
        m_Scheduler = scheduler;
        m_Current = 2;
        for (EventContainer& c : m_Containers)
        {
            c.Reset();
            c.folder = archiveFolder;
            c.owner = this;
        }
        m_QueuedEvents = 0;
        m_FlushedContainers = 0;
        m_EventNames.clear();
        m_State = ProducerState::kStopped;
        return true;
    }

    bool EventProducer::Start(const std::string& sessionHeader, int32_t maxEvents, int32_t timeoutSeconds)
    {
        if (m_State == ProducerState::kNotInitialised)
            return false;
        if (m_State == ProducerState::kRunning)
            return true;
        m_SessionHeader = sessionHeader;
        m_MaxEvents = maxEvents;
        m_Timeout = timeoutSeconds;
        m_Timer = 0;
        m_TimerFired = false;
        m_HeaderChanged = true;
        m_State = ProducerState::kRunning;
        Schedule(&FlushCheckJob, this);
        return true;
    }

    void EventProducer::SetSessionHeader(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(m_HeaderLock);
        m_SessionHeader = text;
        m_HeaderChanged = true;
    }

    bool EventProducer::Pause()
    {
        ProducerState running = ProducerState::kRunning;
        return m_State.compare_exchange_strong(running, ProducerState::kPaused);
    }

    bool EventProducer::Stop()
    {
        const ProducerState s = m_State;
        if (s != ProducerState::kRunning && s != ProducerState::kPaused)
            return false;
        m_State = ProducerState::kStopped;
        Schedule(&FlushCheckJob, this);
        return true;
    }

    void EventProducer::Shutdown()
    {
        if (m_State == ProducerState::kNotInitialised)
            return;
        m_State = ProducerState::kNotInitialised;
        Schedule(&FlushCheckJob, this);
    }

    bool EventProducer::Post(DispatchEventData* event)
    {
        if (event == nullptr)
            return false;
        const ProducerState s = m_State;
        if (s != ProducerState::kRunning && s != ProducerState::kPaused && !(event->flags & kEventFlagAllowWhenStopped))
            return false;
        event->producer = this;
        event->Retain();
        Schedule(&AddPostedEvent, event);
        return true;
    }

    bool EventProducer::FlushNow()
    {
        if (m_State == ProducerState::kNotInitialised)
            return false;
        Schedule(&FlushJob, this);
        return true;
    }

    void EventProducer::Tick()
    {
        const uint32_t timer = m_Timer;
        if (timer == 0 || m_State != ProducerState::kRunning)
            return;
        const int64_t now = int64_t(m_Uptime());
        if (now - int64_t(m_TimerStart) < int64_t(timer))
            return;
        m_Timer.exchange(0);
        m_TimerFired = true;
        Schedule(&FlushCheckJob, this);
    }

    void EventProducer::Schedule(void (*job)(void*), void* data)
    {
        // Without a worker the job runs here, so nothing posted is lost or leaked.
        if (m_Scheduler != nullptr && m_Scheduler->IsCreated())
            m_Scheduler->Schedule(job, data);
        else
            job(data);
    }

    void EventProducer::FlushCheckJob(void* self)
    {
        static_cast<EventProducer*>(self)->FlushCheck();
    }

    void EventProducer::FlushJob(void* self)
    {
        static_cast<EventProducer*>(self)->Flush();
    }

    void EventProducer::FlushCheck()
    {
        const ProducerState s = m_State;
        if ((s != ProducerState::kRunning && s != ProducerState::kPaused) || m_TimerFired)
            Flush();
    }

    void EventProducer::Flush()
    {
        m_Timer.exchange(0);
        m_TimerFired = false;
        if (m_Current == 2)
            return;
        ++m_FlushedContainers;
        EventContainer& c = m_Containers[m_Current];
        if (c.eventsDirty)
            c.Save(m_WallClock());
        if (m_Listener != nullptr)
            m_Listener->OnContainerReady(c);
        if (!c.held)
            c.Reset();
        m_Current = 2;
    }

    bool EventProducer::AcquireSlot()
    {
        int slot = !m_Containers[0].busy ? 0 : (!m_Containers[1].busy ? 1 : 2);
        if (slot == 2)
            return false;
        EventContainer& c = m_Containers[slot];
        std::lock_guard<std::mutex> hold(m_HeaderLock);
        c.busy = true;
        c.SetSession(m_SessionHeader);
        if (m_MaxEvents > 0 && m_MaxEvents <= 1000)
        {
            c.lines.texts.reserve(size_t(m_MaxEvents));
            c.lines.flags.reserve(size_t(m_MaxEvents));
        }
        m_HeaderChanged = false;
        m_Current = slot;
        return true;
    }

    bool EventProducer::AddEvent(DispatchEventData& event)
    {
        // At most two rounds: a flush frees the slot that the retry then takes.
        for (int round = 0; round < 3; ++round)
        {
            if (m_Current == 2 && !AcquireSlot())
                return false;
            EventContainer& c = m_Containers[m_Current];
            const std::string& oldGroup = c.GetGroup();
            std::string newGroup;
            if (event.kind == DispatchEventData::Kind::kRawBody)
            {
                char prefix[16];
                std::snprintf(prefix, sizeof(prefix), "%u|", 3u);
                newGroup = prefix + event.url;
            }
            else if (event.kind == DispatchEventData::Kind::kVersioned)
                newGroup = "2";
            if (!newGroup.empty() || !oldGroup.empty())
            {
                if (c.lines.Count() != 0 && (event.kind == DispatchEventData::Kind::kRawBody || oldGroup != newGroup))
                {
                    Flush();
                    continue;
                }
                if (c.lines.Count() == 0)
                    c.SetGroup(newGroup);
            }
            bool headerChanged;
            {
                std::lock_guard<std::mutex> hold(m_HeaderLock);
                headerChanged = m_HeaderChanged;
                // An empty container simply takes the new header.
                if (headerChanged && c.lines.Count() == 0)
                {
                    c.SetSession(m_SessionHeader);
                    m_HeaderChanged = headerChanged = false;
                }
            }
            if (headerChanged)
            {
                Flush();
                continue;
            }
            ++m_QueuedEvents;
            ++m_EventNames[event.type];
            c.AddLine(event.json, event.flags, m_WallClock());
            if (int64_t(c.lines.Count()) >= int64_t(m_MaxEvents) || (event.flags & kEventFlagCloseContainer))
            {
                Flush();
                return true;
            }
            if (event.flags & kEventFlagSaveContainer)
            {
                c.Save(m_WallClock());
                if (m_Listener != nullptr && c.lines.Count() == 1)
                    m_Listener->OnContainerStarted(c);
            }
            if (m_Timer == 0)
            {
                m_TimerStart = uint32_t(m_Uptime());
                m_Timer = uint32_t(m_Timeout);
                m_TimerFired = false;
            }
            return true;
        }
        return false;
    }

    void EventProducer::WriteStats(JSONWrite& writer)
    {
        writer.Transfer(m_FlushedContainers, "archived_recent_containers");
        writer.Transfer(m_QueuedEvents, "queued_events");
        if (writer.BeginField("queued_event_names", 0))
        {
            for (auto& [name, count] : m_EventNames)
                writer.Transfer(count, name.c_str());
            writer.EndField();
        }
    }
} // namespace KolviEngine::Analytics
