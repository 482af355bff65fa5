/*
 * Sends archived event containers to a server, one batch at a time, as a machine of steps. RunStep
 * looks at m_Step and moves on: Dispatch builds a batch and Send posts it, OnDownloadComplete
 * stores the verdict, and the next step commits the batch or plans a retry. Steps run as jobs on
 * the scheduler's worker, or in Shutdown's loop when there is none. Containers come first from a
 * listing of the archive, then from the names OnContainerReady adds. Init must come before Start;
 * m_SettingsLock guards the pending settings and m_StatsLock the counters.
 */
#include "Modules/KolviAnalytics/Dispatcher/DataDispatcher.h"

#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Modules/KolviAnalytics/Dispatcher/CloudJobScheduler.h"
#include "Modules/KolviAnalytics/Dispatcher/DispatchClocks.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace KolviEngine::Analytics
{
    namespace
    {
        // Marks a sent container finished, then removes it (a container that lived only in
        // memory has no folder to mark).
        void RetireSentContainer(const std::string& folder, const std::string& name)
        {
            // The mark comes before the removal: if the files outlive it, NextContainer finds the
            // container finished on a later walk and drops it instead of sending its events twice.
            struct stat st;
            if (::stat((folder + "/" + name).c_str(), &st) == 0)
                EventContainer::SetFinished(folder, name);
            EventContainer::Remove(folder, name);
        }

        std::string DispatchDecimal(uint64_t v)
        {
            // The largest 64-bit value has 20 digits, so 24 characters hold any value and its
            // terminator.
            char text[24];
            std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(v));
            return text;
        }
    } // namespace

    DataDispatcher::DataDispatcher(WallClockMs wallClock, SecondsSinceStart uptime)
        : m_WallClock(std::move(wallClock)), m_Uptime(std::move(uptime))
    {
        UseRealClocksWhereUnset(m_WallClock, m_Uptime);
        m_Receiver.SetListener(this);
    }

    DataDispatcher::~DataDispatcher()
    {
        // The listener goes first, so an answer that surfaces while the request is released does
        // not reach a dispatcher being destroyed.
        m_Receiver.SetListener(nullptr);
        m_Client.ReleaseRequest();
    }

    bool DataDispatcher::Init(const std::string& archiveFolder, char* buffer, size_t bufferSize,
                              CloudJobScheduler* scheduler)
    {
        // Accepted only in the shut-down state, since everything below is overwritten, the
        // counters of the last run included.
        if (m_State != DispatcherState::kShutDown)
            return false;
        m_ArchiveFolder = archiveFolder;
        m_Buffer = buffer;
        m_BufferSize = bufferSize;
        m_Scheduler = scheduler;
        m_FillingContainer.clear();
        // Phase 0 means the archive is not listed yet, 1 that the listing is being walked, 2 that
        // only names in m_RecentNames are left. NextName moves it forward; nothing but Init sets
        // it back.
        m_WalkPhase = 0;
        m_Step = DispatchStep::kIdle;
        m_Result = DispatchResult::kNone;
        m_Batch = Batch();
        m_ExpiredInWalk = m_BadInWalk = m_LastSessionKey = 0;
        {
            std::lock_guard<std::mutex> hold(m_StatsLock);
            m_Stats = Stats();
            m_ResponseCounts.clear();
            m_ShortestMs.clear();
            m_LongestMs.clear();
        }
        m_RequestStartMs = 0;
        m_StatsRequested = false;
        m_AwaitingStats = false;
        m_StatsWaitOver = false;
        m_PreviousDispatchedSessionKey = 0;
        m_PendingExpired = 0;
        m_Continuous = 0;
        m_RetryIndex = 0;
        m_WaitStart = 0;
        m_Wait = 0;
        m_Current = nullptr;
        m_ReadContainer.Reset();
        m_ReadContainer.folder = archiveFolder;
        m_Listing.clear();
        m_HasListing = false;
        m_Cursor = 0;
        m_RecentNames.clear();
        m_DoneNames.clear();
        m_Client.SetDownloadTarget(&m_Receiver);
        // Set last: Start refuses to run until the state has left kShutDown, and by then all the
        // fields are ready.
        m_State = DispatcherState::kSuspended;
        return true;
    }

    bool DataDispatcher::Start(const DispatchConfig& settings, const HeaderList& extraHeaders)
    {
        if (m_State == DispatcherState::kShutDown)
            return false;
        // A second Start answers true but does not take the settings it was given.
        if (m_State == DispatcherState::kRunning)
            return true;
        {
            // Only stored here. TakeSettings copies them on the thread that runs the step, so they
            // must be in place before the step is scheduled.
            std::lock_guard<std::mutex> hold(m_SettingsLock);
            m_PendingSettings = settings;
            m_PendingHeaders = extraHeaders;
            m_SettingsChanged = true;
        }
        m_State = DispatcherState::kRunning;
        ScheduleStep();
        return true;
    }

    bool DataDispatcher::Suspend()
    {
        DispatcherState running = DispatcherState::kRunning;
        // Exchanged only if still running, so a Suspend that races Shutdown cannot turn the
        // shut-down state back into a suspended one.
        if (!m_State.compare_exchange_strong(running, DispatcherState::kSuspended))
            return false;
        ScheduleStep();
        return true;
    }

    // Blocks until RunStep reaches kFinished. The state is set first, so that each later step
    // takes its shutdown branch: no more retries of the past archive, no pauses between batches.
    bool DataDispatcher::Shutdown()
    {
        if (m_State == DispatcherState::kShutDown)
            return false;
        m_State = DispatcherState::kShutDown;
        ScheduleStep();
        // The process clock may be a virtual one that stands still while the program exits:
        // the abort interval is measured on the system's monotonic clock.
        using Clock = std::chrono::steady_clock;
        Clock::time_point since = Clock::now();
        Clock::time_point statsSince = since;
        bool awaitingSeen = false;
        const auto interval = std::chrono::seconds(m_AbortInterval);
        while (m_Step.load() != DispatchStep::kFinished)
        {
            // Asked again on each round. Without a worker nobody else would run the steps, so this
            // thread does; with one it only watches m_Step.
            const bool inline_ = m_Scheduler == nullptr || !m_Scheduler->IsCreated();
            if (inline_)
                RunStep();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (m_Step.load() == DispatchStep::kInFlight && Clock::now() - since > interval)
            {
                // Restarts the interval, so a request that stays in flight is aborted again once
                // per interval and not on each 1 ms round.
                since = Clock::now();
                m_Client.Abort();
            }
            // A statistics event that never arrives (it was dropped) does not hold the exit.
            const bool awaiting = m_AwaitingStats.load();
            // The wait for the statistics is timed from the round that first sees it, not from the
            // start of the shutdown, which may have spent long on a request.
            if (awaiting && !awaitingSeen)
                statsSince = Clock::now();
            awaitingSeen = awaiting;
            if (awaiting && Clock::now() - statsSince > interval)
            {
                // Lets RunStep pass its check for an awaited event. Inline, the next round of this
                // loop runs that step; otherwise one must be scheduled.
                m_StatsWaitOver = true;
                if (!inline_)
                    ScheduleStep();
            }
        }
        return true;
    }

    void DataDispatcher::Tick()
    {
        const uint32_t wait = m_Wait.load();
        if (wait == 0 || m_State != DispatcherState::kRunning)
            return;
        // The signed difference keeps a start that lies after the present from counting as
        // elapsed. A wait of 60 begun at second 100 ends at 160; a start at 165 read at 160 gives
        // -5 and goes on waiting.
        if (int32_t(NowSeconds() - m_WaitStart.load()) >= int32_t(wait))
        {
            // Cleared before the step is scheduled, because RunStep stays in kWaiting while the
            // dispatcher runs and m_Wait is not 0.
            m_Wait = 0;
            ScheduleStep();
        }
    }

    // Starts the retry list over. A wait in progress is replaced by the first entry, counted from
    // now: with a list of 10, 30, 300, a wait of 300 becomes one of 10. An empty list or a first
    // entry of 0 gives 60 seconds. With no wait in progress only the index changes.
    void DataDispatcher::ResetRetryBackoff()
    {
        m_RetryIndex = 0;
        if (m_Wait.load() != 0)
        {
            // Settings not yet taken by a step are newer than m_Settings, so their list is
            // preferred; the lock keeps TakeSettings from swapping them meanwhile.
            std::lock_guard<std::mutex> hold(m_SettingsLock);
            const std::vector<int32_t>& list = m_SettingsChanged ? m_PendingSettings.retryList : m_Settings.retryList;
            m_Wait = list.empty() || list[0] == 0 ? 60u : uint32_t(list[0]);
            m_WaitStart = NowSeconds();
        }
    }

    // Does nothing without a created worker. An extra step does no harm: RunStep decides from the
    // stored step and verdict, not from who scheduled it.
    void DataDispatcher::ScheduleStep()
    {
        if (m_Scheduler != nullptr && m_Scheduler->IsCreated())
            m_Scheduler->Schedule(&StepJob, this);
    }

    // The queued job holds a bare pointer, so the dispatcher must outlive each step still in the
    // queue.
    void DataDispatcher::StepJob(void* self)
    {
        static_cast<DataDispatcher*>(self)->RunStep();
    }

    // Copies the pending settings for the code that builds and judges batches, which reads
    // m_Settings without the lock. Called at the start of a step and before a dispatch made
    // outside one, so settings never change in the middle of a batch.
    void DataDispatcher::TakeSettings()
    {
        std::lock_guard<std::mutex> hold(m_SettingsLock);
        if (!m_SettingsChanged)
            return;
        m_Settings = m_PendingSettings;
        m_HasSettings = true;
        for (const auto& [name, value] : m_PendingHeaders)
            m_Client.SetRequestHeader(name, value);
        m_SettingsChanged = false;
    }

    // Makes at most one move of the machine, then checks whether a shutdown can end. The state is
    // read once for the move, so all its branches agree, and read again afterwards, as a Shutdown
    // may have come in during a long dispatch.
    void DataDispatcher::RunStep()
    {
        TakeSettings();
        const DispatcherState state = m_State.load();
        DispatchStep step = m_Step.load();
        switch (step)
        {
        case DispatchStep::kIdle:
            step = Dispatch(0);
            break;
        case DispatchStep::kInFlight:
        {
            const DispatchResult result = m_Result.load();
            // Tells the listener once per attempt. The same verdict can be seen by several steps,
            // for instance while suspended; Send clears the flag for the next attempt.
            if (result != DispatchResult::kNone && !m_ResponseHeard)
            {
                m_ResponseHeard = true;
                if (m_Listener != nullptr)
                    m_Listener->OnResponse(m_Batch.body, m_Batch.url, m_Batch.attempts, m_ResponseCode.load());
            }
            // While suspended neither branch applies: the step stays in flight with its verdict,
            // and the step scheduled by Start plans the retry.
            if (result == DispatchResult::kRetry)
            {
                if (state == DispatcherState::kShutDown)
                    step = DispatchStep::kStopped;
                else if (state == DispatcherState::kRunning)
                {
                    ScheduleRetry();
                    step = DispatchStep::kWaiting;
                }
            }
            else if (result == DispatchResult::kDone)
            {
                // Must come before the next Dispatch, which replaces m_Batch, the source of the
                // counters and of the session key used here.
                CommitSuccess();
                // On shutdown the rest of the past archive is left alone, but in phase 2
                // dispatching goes on until the containers of this run are sent.
                step = (state != DispatcherState::kShutDown || m_WalkPhase == 2) ? Dispatch(0) : DispatchStep::kStopped;
                if (step == DispatchStep::kIdle && m_Listener != nullptr)
                    m_Listener->OnUploadDone();
            }
            break;
        }
        case DispatchStep::kWaiting:
            // Only a running dispatcher waits. Suspending or shutting down cuts the wait short:
            // the batch is sent again at once, or given up if a shutdown finds the walk still in
            // the past archive.
            if (state == DispatcherState::kRunning && m_Wait.load() != 0)
                break;
            if (state == DispatcherState::kShutDown && m_WalkPhase != 2)
                step = DispatchStep::kStopped;
            else
                step = Retry();
            break;
        case DispatchStep::kStopped:
        case DispatchStep::kFinished:
            break;
        }
        m_Step = step;
        // The rest ends a shutdown and needs a step with nothing left to do. In flight or waiting,
        // a later step comes back here.
        if (m_State.load() != DispatcherState::kShutDown ||
            (step != DispatchStep::kIdle && step != DispatchStep::kStopped))
            return;
        // Asked for once, and only if a walk has begun.
        if (m_WalkPhase != 0 && m_Listener != nullptr && !m_StatsRequested)
        {
            m_StatsRequested = true;
            // The statistics event arrives as a container and keeps the dispatcher busy (it
            // may arrive during the call, when the producer has no worker).
            m_AwaitingStats = true;
            // Once the event is on its way the run goes on until its container is sent. A stopped
            // dispatcher sends nothing more, so it does not wait for it.
            if (m_Listener->SendDispatcherStats() && m_Step.load() != DispatchStep::kStopped)
                return;
            m_AwaitingStats = false;
        }
        // A step scheduled before the statistics event was posted finds nothing to send yet:
        // it leaves the run to the event's container instead of ending it without it.
        if (m_AwaitingStats.load() && step == DispatchStep::kIdle && !m_StatsWaitOver.load())
            return;
        m_StatsRequested = true;
        m_AwaitingStats = false;
        m_Client.Abort();
        // Must be the last write: Shutdown returns as soon as it sees this value, and its caller
        // may then destroy the dispatcher.
        m_Step = DispatchStep::kFinished;
    }

    // Builds the next batch and sends it, or holds it for a pause. The argument is the number of
    // containers the caller has just dropped as expired, so that they are counted with those this
    // walk finds. The return value is the step to store.
    DispatchStep DataDispatcher::Dispatch(uint32_t expired)
    {
        // Without a first Start there are no limits or addresses yet, so the walk is not even
        // begun.
        if (!m_HasSettings)
            return DispatchStep::kIdle;
        const uint32_t maxEvents = m_Settings.maxEvents == 0 ? 1u : uint32_t(m_Settings.maxEvents);
        // A setting of 4 gives 4096 bytes; 0 means no limit on bytes.
        const uint32_t maxBytes = uint32_t(m_Settings.maxKBytes) * 1024u;
        m_ExpiredInWalk = expired;
        m_BadInWalk = 0;
        std::string events, header;
        BuildBatch(maxEvents, maxBytes, events, header);
        // Kept across dispatches that found nothing to send, so the next request reports all
        // expired containers since the last one. Cleared after PrepareRequest has written the
        // header.
        m_PendingExpired += m_ExpiredInWalk;
        {
            std::lock_guard<std::mutex> hold(m_StatsLock);
            m_Stats.expiredContainers += m_ExpiredInWalk;
            m_Stats.badContainers += m_BadInWalk;
            m_Stats.badEvents += m_Batch.badEvents;
            if (m_Batch.events != 0)
                m_Stats.events += m_Batch.events;
        }
        if (m_Batch.events == 0)
        {
            // Running out of events ends the run of back-to-back requests that the limit below
            // counts.
            m_Continuous = 0;
            return DispatchStep::kIdle;
        }
        BodyMemberNames names;
        names.header = m_Settings.headerName;
        names.common = m_Settings.commonName;
        names.events = m_Settings.eventsName;
        const BodyFormat format = BodyFormat(m_Batch.format);
        // A raw batch is the event's text as it stands, without header or member names. Any other
        // format that is not a JSON object is written as common lines.
        m_Batch.body =
            format == BodyFormat::kRaw
                ? events
                : BuildBody(format == BodyFormat::kJsonObject ? BodyFormat::kJsonObject : BodyFormat::kCommonLines,
                            header, events, names);
        ++m_Continuous;
        PrepareRequest();
        m_PendingExpired = 0;
        // Pauses after too many batches in a row, though not during a shutdown. With a limit of 5
        // the sixth batch is built and prepared but held back for the pause; Retry then sends it
        // as its first attempt.
        if (m_State.load() != DispatcherState::kShutDown && m_Settings.continuousLimit != 0 &&
            m_Settings.continuousPauseSeconds != 0 && m_Continuous > uint32_t(m_Settings.continuousLimit))
        {
            {
                std::lock_guard<std::mutex> hold(m_StatsLock);
                ++m_Stats.continuousLimitReached;
            }
            // The held batch is itself the first of the new run.
            m_Continuous = 1;
            // The start is written before the wait, as Tick looks at the start only once the wait
            // is not 0 and would otherwise measure from an old one.
            m_WaitStart = NowSeconds();
            m_Wait = uint32_t(m_Settings.continuousPauseSeconds);
            return DispatchStep::kWaiting;
        }
        Send();
        return DispatchStep::kInFlight;
    }

    // Fills m_Batch from one container after another, as long as they share a session key and a
    // group and the limits allow. A container that ends the batch stays in m_Current and opens the
    // next one. Containers used up are only noted in m_DoneNames; their files stay until the batch
    // is accepted.
    void DataDispatcher::BuildBatch(uint32_t maxEvents, uint32_t maxBytes, std::string& events, std::string& header)
    {
        m_Batch = Batch();
        m_Result = DispatchResult::kNone;
        uint32_t bytes = 0;
        uint32_t n = maxEvents;
        for (;;)
        {
            // A container left over from the last batch, or handed over by OnContainerReady, is
            // used before a new one is loaded.
            if (m_Current == nullptr)
                m_Current = NextContainer();
            // Checked before each container. A raw batch carries a single event, so it ends as
            // soon as its format is known from the first container.
            if (n == 0 || m_Batch.format == int32_t(BodyFormat::kRaw) || (maxBytes != 0 && bytes >= maxBytes) ||
                m_Current == nullptr)
                break;
            EventContainer& c = *m_Current;
            const uint32_t key = ParseSessionKey(c.name);
            if (key != m_LastSessionKey)
            {
                m_LastSessionKey = key;
                std::lock_guard<std::mutex> hold(m_StatsLock);
                ++m_Stats.sessions;
            }
            // The key binds the batch only once it holds an event. A container with nothing but
            // bad events lets the next one set the key anew; the group follows the same rule.
            if (m_Batch.events == 0)
                m_Batch.sessionKey = key;
            else if (key != m_Batch.sessionKey)
                break;
            const std::string& group = c.GetGroup();
            if (m_Batch.events == 0)
                m_Batch.group = group;
            else if (group != m_Batch.group)
                break;
            if (header.empty())
                header = c.GetSession();
            m_Batch.format = int32_t(FormatAndUrl(group, BodyFormat(m_Settings.format), m_Batch.url));
            const size_t count = c.lines.Count();
            // Clamped, so a read position beyond the lines takes nothing and the container counts
            // as used up. With 10 lines, position 7 and room for 5 events, the last 3 are taken.
            const size_t from = std::min<size_t>(size_t(c.readPosition), count);
            const size_t take = std::min<size_t>(n, count - from);
            AppendedEvents a;
            if (m_Batch.format == int32_t(BodyFormat::kRaw))
            {
                if (take != 0)
                {
                    events += c.lines.texts[from];
                    a.added = 1;
                    a.bytes = uint32_t(c.lines.texts[from].size());
                }
            }
            else
                a = AppendEvents(c.lines.texts, from, take, BodyFormat(m_Batch.format),
                                 maxBytes != 0 ? maxBytes - bytes : 0, m_Batch.events != 0, events);
            m_Batch.events += a.added;
            m_Batch.badEvents += a.bad;
            m_Batch.containerName = c.name;
            // Bad events are passed over as well, or they would be read again forever: from 2 with
            // 3 added and 1 bad, reading goes on at 6.
            const size_t next = from + a.added + a.bad;
            if (next < count)
            {
                // Lines are left over, so the container stays current and its position is kept;
                // CommitSuccess writes the position down once the batch is accepted.
                c.busy = true;
                c.held = true;
                c.readPosition = next;
                // No event was taken, so another round would find the same container at the same
                // place and never end.
                if (a.added + a.bad == 0)
                    break;
            }
            else
            {
                // The name is noted before Reset empties the container for its next use.
                m_DoneNames.push_back(c.name);
                c.Reset();
                m_Current = nullptr;
                Advance();
            }
            // Only events added use up the limit; bad ones do not.
            n -= a.added;
            bytes += a.bytes;
        }
        // No address of the group's own was given, so the general one for the batch's format is
        // used.
        if (m_Batch.url.empty())
            m_Batch.url =
                m_Batch.format == int32_t(BodyFormat::kJsonObject) ? m_Settings.eventsUrl : m_Settings.newEventsUrl;
    }

    bool DataDispatcher::IsExpired(const std::string& name) const
    {
        // Names carry their time in the id: 170000000012345 / 100000 gives second 1700000000. With
        // an expiry of 600 the container is expired from second 1700000600 on. A time of 0 or in
        // the future does not expire, and an expiry below 1 turns the check off.
        const uint64_t time = ParseId(name) / 100000;
        const uint64_t now = m_WallClock() / 1000;
        const int64_t expiry = m_Settings.expirySeconds;
        return time >= 1 && time <= now && expiry >= 1 && now - time >= uint64_t(expiry);
    }

    // Returns the next container that can be read, or null when no name is left. Names that are
    // expired, already finished or unreadable are counted, removed and passed over on the way. The
    // walk stays on the returned name; BuildBatch calls Advance when the container is used up.
    EventContainer* DataDispatcher::NextContainer()
    {
        std::string name;
        while (NextName(name))
        {
            m_ReadContainer.Reset();
            if (IsExpired(name))
                ++m_ExpiredInWalk;
            else if (EventContainer::IsFinished(m_ArchiveFolder, name))
            {
                std::lock_guard<std::mutex> hold(m_StatsLock);
                ++m_Stats.droppedContainers;
            }
            else if (m_ReadContainer.Load(name, m_Buffer, m_BufferSize))
                return &m_ReadContainer;
            else
            {
                m_ReadContainer.Reset();
                ++m_BadInWalk;
            }
            EventContainer::SetFinished(m_ArchiveFolder, name);
            EventContainer::Remove(m_ArchiveFolder, name);
            Advance();
        }
        return nullptr;
    }

    // Shows the next name without moving past it, so calling it again gives the same name until
    // Advance is called. The past archive is listed once, at the first call, and exhausted before
    // any recent name is given.
    bool DataDispatcher::NextName(std::string& name)
    {
        if (m_WalkPhase == 0)
        {
            m_WalkPhase = 1;
            m_Listing = EventContainer::ListArchive(m_ArchiveFolder);
            m_HasListing = true;
            m_Cursor = 0;
            std::lock_guard<std::mutex> hold(m_StatsLock);
            m_Stats.foundPastContainers = uint32_t(m_Listing.size());
        }
        if (m_WalkPhase == 1)
        {
            if (m_HasListing && m_Cursor < m_Listing.size())
            {
                // The container still being filled ends the listing: its lines are not complete,
                // and it arrives through OnContainerReady when they are.
                if (m_Listing[m_Cursor] != m_FillingContainer)
                {
                    name = m_Listing[m_Cursor];
                    return true;
                }
                m_Listing.clear();
                m_HasListing = false;
            }
            m_WalkPhase = 2;
        }
        if (m_RecentNames.empty())
            return false;
        name = m_RecentNames.front();
        return true;
    }

    // Moves past the name NextName gave last: the front of the recent names in phase 2, otherwise
    // one entry of the listing. The change from phase 1 to 2 is left to NextName, so this must run
    // before NextName is asked again.
    void DataDispatcher::Advance()
    {
        if (m_WalkPhase == 2 && !m_RecentNames.empty())
        {
            {
                std::lock_guard<std::mutex> hold(m_StatsLock);
                ++m_Stats.containers;
            }
            m_RecentNames.erase(m_RecentNames.begin());
        }
        else if (m_HasListing && m_Cursor < m_Listing.size())
        {
            {
                std::lock_guard<std::mutex> hold(m_StatsLock);
                ++m_Stats.containers;
            }
            if (++m_Cursor >= m_Listing.size())
            {
                m_Listing.clear();
                m_HasListing = false;
            }
        }
    }

    // Sets what stays the same for each attempt of a batch. The block id is computed from the
    // body, so a batch sent again goes out under the same id; the values that change with an
    // attempt are set in Send.
    void DataDispatcher::PrepareRequest()
    {
        m_Client.SetUrl(m_Batch.url);
        m_Client.SetRequestHeader("Accept", "*/*");
        m_Client.SetRequestHeader("Content-Type", "application/json");
        m_Client.SetRequestHeader("event_count", DispatchDecimal(m_Batch.events));
        m_Client.SetBody(m_Batch.body.data(), m_Batch.body.size());
        m_Client.SetRequestHeader("data_block_id", DataBlockId(m_Batch.body));
        m_Client.SetRequestHeader("expired_session_dropped", DispatchDecimal(m_PendingExpired));
    }

    // Sends the prepared batch, for the first time or again. Attempts are counted from 1, so the
    // first request already carries a retry count of 1.
    void DataDispatcher::Send()
    {
        ++m_Batch.attempts;
        m_Client.SetRequestHeader("data_retry_count", DispatchDecimal(m_Batch.attempts));
        m_Client.SetRequestHeader("continuous_request", DispatchDecimal(m_Continuous));
        m_Client.SetRequestHeader("request_ts", DispatchDecimal(m_WallClock()));
        // Elapsed time is measured on the uptime clock in milliseconds (1.5 seconds gives 1500),
        // so a change of the wall clock does not distort it.
        m_RequestStartMs = uint64_t(m_Uptime() * 1000.0);
        {
            std::lock_guard<std::mutex> hold(m_StatsLock);
            m_Stats.maxContinuousRequest = std::max(m_Stats.maxContinuousRequest, m_Continuous);
        }
        if (m_Listener != nullptr)
            m_Listener->OnRequestSent(m_Batch.body, m_Batch.url, m_Batch.attempts);
        // The old verdict must go before Post: cleared afterwards, it could wipe out an answer
        // that had already come.
        m_Result = DispatchResult::kNone;
        m_ResponseHeard = false;
        m_Receiver.ResetState();
        // Set before posting: the answer may arrive before Post returns.
        m_Step = DispatchStep::kInFlight;
        if (!m_Client.Post())
        {
            // No request could be made: judged as a transport failure.
            m_Receiver.OnFailed();
        }
    }

    // Records the timing and the verdict of an answer, then leaves all that follows to a step. The
    // batch and the containers are not touched here.
    void DataDispatcher::OnDownloadComplete(RestDownloader& downloader)
    {
        const bool failed = downloader.HasFailed();
        const uint32_t code = m_Client.GetResponseCode();
        const uint64_t now = uint64_t(m_Uptime() * 1000.0);
        const uint64_t start = m_RequestStartMs.load();
        const uint32_t elapsed = uint32_t(now >= start ? now - start : 0);
        {
            std::lock_guard<std::mutex> hold(m_StatsLock);
            m_Stats.lastResponse = code;
            ++m_ResponseCounts[code];
            uint32_t& longest = m_LongestMs[code];
            longest = std::max(longest, elapsed);
            uint32_t& shortest = m_ShortestMs[code];
            // A shortest time of 0 means none is known, so a 0 ms answer never replaces a real
            // one: 0, 40, 25, 0 leaves 25.
            if (shortest == 0 || (elapsed != 0 && elapsed < shortest))
                shortest = elapsed;
        }
        // Stored before the verdict, because a step acts as soon as it sees a verdict and passes
        // this code to the listener.
        m_ResponseCode = code;
        m_Result = JudgeResponse(failed, code);
        ScheduleStep();
    }

    // Books an accepted batch and only now lets go of its events: the read position is saved and
    // the used-up containers are removed. Until then a restart finds them in the archive and can
    // send them again.
    void DataDispatcher::CommitSuccess()
    {
        {
            std::lock_guard<std::mutex> hold(m_StatsLock);
            Stats& s = m_Stats;
            s.dispatchedEvents += m_Batch.events;
            // A minimum of 0 means none yet, so the first batch sets it; the same holds for the
            // bytes below.
            if (m_Batch.events != 0)
                s.minDispatchedEvents =
                    s.minDispatchedEvents == 0 ? m_Batch.events : std::min(s.minDispatchedEvents, m_Batch.events);
            s.maxDispatchedEvents = std::max(s.maxDispatchedEvents, m_Batch.events);
            s.droppedBadEvents += m_Batch.badEvents;
            const uint64_t size = m_Batch.body.size();
            s.dispatchedBytes += size;
            if (size != 0)
                s.minDispatchedBytes = s.minDispatchedBytes == 0 ? size : std::min(s.minDispatchedBytes, size);
            s.maxDispatchedBytes = std::max(s.maxDispatchedBytes, size);
            s.dispatchedContainers += uint32_t(m_DoneNames.size());
            // Counts changes of session, not batches: three batches with keys 7, 7, 9 add 2.
            if (m_Batch.sessionKey != m_PreviousDispatchedSessionKey)
            {
                m_PreviousDispatchedSessionKey = m_Batch.sessionKey;
                ++s.dispatchedSessions;
            }
            s.maxRetries = std::max(s.maxRetries, m_Batch.attempts);
        }
        // A container only partly sent is not in m_DoneNames. Its saved position keeps the events
        // already accepted from being sent again after a restart.
        if (m_Current != nullptr && m_Current->readPosition != 0)
            m_Current->SaveReadPosition();
        for (const std::string& name : m_DoneNames)
            RetireSentContainer(m_ArchiveFolder, name);
        m_DoneNames.clear();
        m_Wait = 0;
        m_RetryIndex = 0;
        // Cleared so that a later step does not commit the same batch twice.
        m_Result = DispatchResult::kNone;
    }

    void DataDispatcher::ScheduleRetry()
    {
        uint32_t index = m_RetryIndex.load();
        // The index is passed as a local copy, because m_RetryIndex is atomic and the call may
        // change it; the result is stored back.
        const uint32_t wait = NextRetryWait(m_Settings.retryList, index);
        m_RetryIndex = index;
        m_WaitStart = NowSeconds();
        m_Wait = wait;
    }

    DispatchStep DataDispatcher::Retry()
    {
        // The batch is judged by the last container it took from. If that one has expired during
        // the wait, the whole batch is given up and a new one is built.
        if (IsExpired(m_Batch.containerName))
        {
            if (m_Current != nullptr && m_Current->held)
            {
                // Advance is not called, so the walk still stands on this name: the Dispatch below
                // meets it again, finds it expired, and counts and removes it there. Two used-up
                // containers and one held one thus give Dispatch(2) and 3 expired in all.
                m_Current->Reset();
                m_Current = nullptr;
            }
            const uint32_t n = uint32_t(m_DoneNames.size());
            for (const std::string& name : m_DoneNames)
                RetireSentContainer(m_ArchiveFolder, name);
            m_DoneNames.clear();
            return Dispatch(n);
        }
        Send();
        return DispatchStep::kInFlight;
    }

    // The name tells NextName where to stop when the archive is listed while this container is
    // still being filled.
    void DataDispatcher::OnContainerStarted(EventContainer& container)
    {
        m_FillingContainer = container.name;
    }

    void DataDispatcher::OnContainerReady(EventContainer& container)
    {
        // Called before the dispatch below, which may use up the container and reset it.
        if (m_Listener != nullptr)
            m_Listener->OnContainerReady(container.GetSession(), container.lines.texts, container.lines.flags);
        m_FillingContainer.clear();
        {
            std::lock_guard<std::mutex> hold(m_StatsLock);
            ++m_Stats.receivedRecentContainers;
        }
        m_RecentNames.push_back(container.name);
        // Takes the container straight from memory, without loading it, but only if nothing comes
        // before it: the past archive is done, no batch is under way, and it is the only recent
        // name. Otherwise its name waits its turn and NextContainer loads it.
        if (m_WalkPhase == 2 && m_Step.load() == DispatchStep::kIdle && m_RecentNames.size() == 1)
        {
            // This path does not go through RunStep, so settings still pending have to be taken
            // here.
            TakeSettings();
            m_Current = &container;
            m_Step = Dispatch(0);
        }
        // The awaited statistics container goes the way of the others; a step takes it when
        // it was not taken here.
        if (m_AwaitingStats.exchange(false) && m_Step.load() == DispatchStep::kIdle)
            ScheduleStep();
    }

    DataDispatcher::Stats DataDispatcher::GetStats()
    {
        std::lock_guard<std::mutex> hold(m_StatsLock);
        return m_Stats;
    }

    void DataDispatcher::WriteStats(JSONWrite& writer)
    {
        std::lock_guard<std::mutex> hold(m_StatsLock);
        Stats s = m_Stats;
        writer.Transfer(s.foundPastContainers, "found_past_containers");
        writer.Transfer(s.receivedRecentContainers, "received_recent_containers");
        writer.Transfer(s.dispatchedBytes, "dispatched_bytes");
        writer.Transfer(s.minDispatchedBytes, "min_dispatched_bytes");
        writer.Transfer(s.maxDispatchedBytes, "max_dispatched_bytes");
        writer.Transfer(s.dispatchedEvents, "dispatched_events");
        writer.Transfer(s.minDispatchedEvents, "min_dispatched_events");
        writer.Transfer(s.maxDispatchedEvents, "max_dispatched_events");
        writer.Transfer(s.dispatchedContainers, "dispatched_containers");
        writer.Transfer(s.dispatchedSessions, "dispatched_sessions");
        writer.Transfer(s.maxRetries, "max_retries");
        writer.Transfer(s.sessions, "sessions");
        writer.Transfer(s.containers, "containers");
        writer.Transfer(s.events, "events");
        writer.Transfer(s.badContainers, "bad_containers");
        writer.Transfer(s.expiredContainers, "expired_containers");
        writer.Transfer(s.badEvents, "bad_events");
        writer.Transfer(s.droppedBadEvents, "dropped_bad_events");
        writer.Transfer(s.droppedContainers, "dropped_containers");
        writer.Transfer(s.maxContinuousRequest, "max_continuous_request");
        writer.Transfer(s.continuousLimitReached, "continuous_limit_reached");
        // Writes one map as a member of its own, keyed by the response code in decimal: three
        // answers with code 200 give "200": 3 under "response". A field the writer does not open
        // is skipped whole.
        auto writeMap = [&writer](std::map<uint32_t, uint32_t>& map, const char* key)
        {
            if (!writer.BeginField(key, 0))
                return;
            for (auto& [code, value] : map)
                writer.Transfer(value, DispatchDecimal(code).c_str());
            writer.EndField();
        };
        writeMap(m_ResponseCounts, "response");
        writeMap(m_ShortestMs, "min_response_in_ms");
        writeMap(m_LongestMs, "max_response_in_ms");
        writer.Transfer(s.lastResponse, "last_response");
    }
} // namespace KolviEngine::Analytics
