/*
 * Runs the analytics life cycle as a state machine fed by session notices: each notice becomes a
 * requested state, and RequestState picks the state entered and runs its hook. Configuration text
 * is read on the dispatcher's side, goes through the store to the section listeners, and is then
 * applied on the main thread, which lets the session start. Events become JSON records that are
 * posted to the dispatcher, or held in a pending list until the core runs. The base class owns
 * states, storage and dispatch; the layers above add limits, the set of active services, device
 * identity and the "analytics" section. The store's lock guards the parsed configuration, and
 * separate locks guard the saved values, the pending events and the limiter.
 */
#include "Modules/KolviAnalytics/CoreStats/KolviAnalyticsCore.h"

#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Modules/KolviAnalytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/KolviAnalytics/CoreStats/DeviceInfoEvent.h"
#include "Modules/KolviAnalytics/CoreStats/AdsIdHandler.h"
#include "Modules/KolviConnect/KolviConnectSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ApplicationPlatform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Misc/EngineVersion.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "platform/hostkit/Device.h"

#include <cstdio>
#include <ctime>

namespace KolviEngine::Analytics
{
    namespace
    {
        // Set by the AnalyticsCoreStats constructor and cleared by its destructor, though only if
        // it still points at the object being destroyed.
        IAnalytics* g_IAnalytics = nullptr;
        // Callbacks queued to the main thread compare their target with this pointer before using
        // it, so it has to be cleared when the instance goes.
        KolviAnalytics* g_Instance = nullptr;
        RemoteSettingsNotifier* g_RemoteSettingsNotifier = nullptr;
        // Used only when there is no persistent data path; otherwise the same text goes to the
        // dispatcher's "values" file.
        constexpr const char* kValuesPreference = "kolvi.analytics_values";

        // The relay's notices reach whoever the managed side installed, when anyone did.
        class ForwardingRemoteSettingsNotifier : public RemoteSettingsNotifier
        {
          public:
            void Updated(bool fromServer) override
            {
                if (g_RemoteSettingsNotifier)
                    g_RemoteSettingsNotifier->Updated(fromServer);
            }
            void BeforeFetchFromServer() override
            {
                if (g_RemoteSettingsNotifier)
                    g_RemoteSettingsNotifier->BeforeFetchFromServer();
            }
            void UpdateCompleted(bool wasFromServer, bool changed, int32_t serverResponse) override
            {
                if (g_RemoteSettingsNotifier)
                    g_RemoteSettingsNotifier->UpdateCompleted(wasFromServer, changed, serverResponse);
            }
        };
        // The relay is given this object once, at construction, so the installed notifier can be
        // set, replaced or removed later without touching the relay.
        ForwardingRemoteSettingsNotifier g_ForwardingNotifier;

        std::string CoreGuidText(const uint32_t data[4])
        {
            GUID guid(data[0], data[1], data[2], data[3]);
            return std::string(GUIDToString(guid).c_str());
        }

        bool IsInteractiveSession()
        {
            return !IsBatchmode() && !IsHeadless();
        }

        // The current UTC time read back as local time, minus the local time: minus the
        // local offset from UTC, in milliseconds.
        int32_t LocalTimeOffsetMs()
        {
            // At two hours ahead of UTC, with now at 10:00 UTC, the broken-down time says 10:00.
            // Read back as local time that is 08:00 UTC, so the result is -7200 s, or -7200000 ms.
            const std::time_t now = std::time(nullptr);
            std::tm utc{};
            gmtime_r(&now, &utc);
            // gmtime_r leaves this at 0, which would make mktime assume standard time; -1 has it
            // work out whether daylight saving applies on that date.
            utc.tm_isdst = -1;
            const std::time_t asLocal = std::mktime(&utc);
            return int32_t((asLocal - now) * 1000);
        }

        // Carries a configuration request to a job. It holds its own copies of the address and
        // body, so the job does not read members that the main thread may be changing; the job
        // owns the record and frees it.
        struct ConfigRequestRecord
        {
            BaseKolviAnalytics* core;
            std::string url;
            std::string body;
        };
    } // namespace

    // Null until an AnalyticsCoreStats has been constructed, and again after that one is
    // destroyed.
    IAnalytics* GetIAnalytics()
    {
        return g_IAnalytics;
    }

    // Keeps the bare pointer without taking ownership: the notifier has to outlive its
    // installation, and null turns forwarding off.
    void SetRemoteSettingsNotifier(RemoteSettingsNotifier* notifier)
    {
        g_RemoteSettingsNotifier = notifier;
    }

    // ---- BaseKolviAnalytics

    BaseKolviAnalytics::BaseKolviAnalytics() : m_Store(AnalyticsConfigStore::Create()) {}

    // The dispatcher stops first, because its worker calls back into this object. Each record
    // still held carries one reference that belongs to the list, and the last line gives back the
    // store reference obtained from Create.
    BaseKolviAnalytics::~BaseKolviAnalytics()
    {
        m_Dispatcher.Stop();
        {
            std::lock_guard<std::mutex> hold(m_PendingLock);
            for (DispatchEventData* e : m_PendingEvents)
                e->Release();
            m_PendingEvents.clear();
        }
        m_Store->Release();
    }

    void BaseKolviAnalytics::SetStateValue(AnalyticsCoreState s)
    {
        m_State.store(s);
    }

    size_t BaseKolviAnalytics::PendingCount()
    {
        std::lock_guard<std::mutex> hold(m_PendingLock);
        return m_PendingEvents.size();
    }

    // Zero stands for no session service as well as for whatever the service itself reports as
    // zero.
    uint64_t BaseKolviAnalytics::GetPreviousSessionId() const
    {
        AnalyticsSessionService* service = AnalyticsSessionService::Get();
        return service ? service->previousSessionId() : 0;
    }

    // Reads the wall clock once and afterwards advances it by the time since startup, so a change
    // of the device clock during the run does not move event times. If the first call comes at 5.0
    // s, a call at 7.25 s returns the first reading plus 2250 ms.
    uint64_t BaseKolviAnalytics::EventClockMs()
    {
        const double now = GetTimeSinceStartup();
        if (!m_ClockStarted)
        {
            m_ClockStarted = true;
            m_ClockStartSeconds = now;
            // Turns 100 ns ticks counted from year 1 into milliseconds counted from 1970: subtract
            // the ticks up to 1970, then divide by the 10000 ticks in a millisecond.
            m_ClockStartMs = uint64_t((GetDateTimeTicksNow() - 621355968000000000LL) / 10000);
        }
        return m_ClockStartMs + uint64_t((now - m_ClockStartSeconds) * 1000.0);
    }

    // Turns a session notice into a state request. Anything other than paused or stopped counts as
    // a running session, which may first need the core to be initialised.
    void BaseKolviAnalytics::OnSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t, uint64_t sessionCount,
                                                   int32_t reason)
    {
        const auto session = AnalyticsSessionState(state);
        if (session == AnalyticsSessionState::kPaused)
        {
            RequestState(AnalyticsCoreState::kPaused);
            return;
        }
        if (session == AnalyticsSessionState::kStopped)
        {
            // Leaving play mode only pauses the core, so the dispatcher and the section listener
            // stay in place for the next start; any other reason shuts it down.
            if (reason == int32_t(SessionChangeReason::kExitPlayMode))
                RequestState(AnalyticsCoreState::kPaused);
            else
                Shutdown();
            return;
        }
        // Has to be worked out before the header takes the new id. RequestState uses it to decide
        // whether a paused core may resume directly, and StartSession uses it to choose between
        // start and resume events, then clears it.
        m_NewSession = sessionId != m_Header.sessionid;
        m_Header.sessionid = sessionId;
        m_Header.session_count = sessionCount;
        const AnalyticsCoreState now = m_State.load();
        // These two states accept nothing but kStarted, so the settings are read and the core
        // started before running is asked for below.
        if (now == AnalyticsCoreState::kNone || now == AnalyticsCoreState::kStopped)
        {
            if (!InitializeFromSettings())
                return;
        }
        else
        {
            PlayerSettings* player = GetPlayerSettingsOrNull();
            const std::string project = player ? player->cloudProjectId.c_str() : "";
            // A live core is tied to the project id it was initialised with. When the settings now
            // name another project, it is shut down and set up again, so the header and the
            // dispatcher get the new id.
            if (project != m_ActiveProjectId)
            {
                Shutdown();
                if (!InitializeFromSettings())
                    return;
            }
        }
        // From kStarted this leads to kConfigPending, not to running; ApplyConfiguration asks for
        // running again once the configuration has arrived.
        RequestState(AnalyticsCoreState::kRunning);
    }

    // Copies addresses and ids from the settings and asks for kStarted. Returns false, with the
    // state unchanged, when the settings are absent, an address is empty, or the session is a
    // batch or headless one outside test mode.
    bool BaseKolviAnalytics::InitializeFromSettings()
    {
        KolviConnectSettings* connect = GetKolviConnectSettingsPtr();
        if (connect == nullptr)
            return false;
        int32_t initMode;
        // Test mode is checked first, so it works in batch and headless sessions too. Outside it
        // the mode is -1, which fails the range check below and leaves m_TestInitMode as it was.
        if (connect->m_TestMode)
            initMode = connect->m_TestInitMode;
        else if (!IsInteractiveSession())
            return false;
        else
            initMode = -1;
        if (connect->m_ConfigUrl.empty() || connect->m_EventUrl.empty())
            return false;
        if (initMode >= 0 && initMode <= 2)
            m_TestInitMode = initMode;
        m_ConfigUrl = connect->m_ConfigUrl.c_str();
        // The old address, when set, serves m_EventUrl while m_NewEventUrl takes the current one;
        // without an old address both are the same.
        m_EventUrl = !connect->m_EventOldUrl.empty() ? connect->m_EventOldUrl.c_str() : connect->m_EventUrl.c_str();
        m_NewEventUrl = connect->m_EventUrl.c_str();
        PlayerSettings* player = GetPlayerSettingsOrNull();
        m_ActiveProjectId = player ? player->cloudProjectId.c_str() : "";
        m_ProductGuid = player ? CoreGuidText(player->productGUID.data) : std::string();
        m_CloudProjectId = m_ActiveProjectId;
        // An app without a cloud project still gets a stable id: an empty project id gives
        // "local." followed by the product GUID.
        m_AppId = !m_ActiveProjectId.empty() ? m_ActiveProjectId : "local." + m_ProductGuid;
        RequestState(AnalyticsCoreState::kStarted);
        return true;
    }

    // Maps the requested state to the one really entered and runs that state's hook. The hooks
    // store the new state themselves, since some need the old one first. Returns false when the
    // request is refused; true does not mean the target was reached, as a request for running may
    // end in kConfigPending or kPaused.
    bool BaseKolviAnalytics::RequestState(AnalyticsCoreState target)
    {
        // Hooks send events and call into other services; a state request that comes back from
        // inside one is turned away instead of nesting a second transition.
        if (m_InTransition)
            return false;
        m_InTransition = true;
        const AnalyticsCoreState current = m_State.load();
        AnalyticsCoreState entered = target;
        bool refused = target == current;
        switch (current)
        {
        case AnalyticsCoreState::kNone:
        case AnalyticsCoreState::kStopped:
            // A core that is not up can only be started; pausing, running or stopping it is
            // refused.
            refused = refused || target != AnalyticsCoreState::kStarted;
            break;
        case AnalyticsCoreState::kStarted:
            // There is no session to pause yet, and running needs a configuration first, so that
            // request is sent by way of kConfigPending.
            if (target == AnalyticsCoreState::kPaused)
                refused = true;
            else if (target == AnalyticsCoreState::kRunning)
                entered = AnalyticsCoreState::kConfigPending;
            break;
        case AnalyticsCoreState::kConfigPending:
            // ApplyConfiguration sets m_Enabled before asking for running, so a configuration that
            // disables analytics leaves the core paused instead.
            if (target == AnalyticsCoreState::kRunning)
                entered = m_Enabled ? AnalyticsCoreState::kRunning : AnalyticsCoreState::kPaused;
            break;
        case AnalyticsCoreState::kRunning:
            break;
        case AnalyticsCoreState::kPaused:
            // Resuming directly needs a configuration already applied and the same session. A new
            // session goes through kConfigPending, so the configuration is fetched afresh.
            if (target == AnalyticsCoreState::kRunning)
                entered =
                    m_ConfigReady && !m_NewSession ? AnalyticsCoreState::kRunning : AnalyticsCoreState::kConfigPending;
            break;
        }
        if (!refused && entered != current)
        {
            switch (entered)
            {
            case AnalyticsCoreState::kStarted:
                Start();
                break;
            case AnalyticsCoreState::kConfigPending:
                RequestConfig();
                break;
            case AnalyticsCoreState::kRunning:
                StartSession();
                break;
            case AnalyticsCoreState::kPaused:
                Pause();
                break;
            case AnalyticsCoreState::kStopped:
                Stop();
                break;
            case AnalyticsCoreState::kNone:
                break;
            }
        }
        m_InTransition = false;
        return !refused;
    }

    void BaseKolviAnalytics::SetServiceType()
    {
        m_Dispatcher.SetServiceType(ServiceType::kAnalytics);
    }

    // Fills the header, picks the storage and brings up the dispatcher. The header's
    // service_disabled comes from the set of active services, so the derived classes update their
    // services before calling this.
    void BaseKolviAnalytics::Start()
    {
        SetStateValue(AnalyticsCoreState::kStarted);
        m_ConfigReady = false;
        m_Header.appid = m_AppId;
        m_Header.sdk_ver = std::string("u") + GetEngineVersion();
        m_Header.platform = "iPhonePlayer";
        m_Header.platformid = 8;
        m_Header.localprojectid = m_ProductGuid;
        BuildSettings* build = GetBuildSettingsOrNull();
        m_Header.debug_device = build != nullptr && build->isDebugBuild;
        {
            // A short-lived service object, made only to ask for the user id.
            AnalyticsSessionService asked;
            m_Header.userid = asked.GetCloudUserId().c_str();
        }
        m_Header.service_disabled = !HasActiveServices();
        // Decides for saving and loading alike whether the values live in a file or in the player
        // preferences; both have to go by the same flag, or saved values would not be found again.
        m_UseFileStorage = !GetPersistentDataPath().empty();
        if (!m_Dispatcher.IsStarted())
        {
            SetServiceType();
            // The flag keeps a single registration with the store; Shutdown clears it when it
            // unregisters.
            if (!m_ListeningToConnect)
            {
                m_ListeningToConnect = true;
                m_Store->GetSectionListeners("connect").Register(&ConnectSectionListener, this);
            }
        }
        m_Dispatcher.Init(m_AppId, uint32_t(m_TestInitMode));
        m_Dispatcher.SetListener(this);
        m_ContinuousEvents.SetActive();
    }

    // Called by the store for the "connect" section. When the section is absent, the configuration
    // read last stays in force.
    void BaseKolviAnalytics::ConnectSectionListener(const void* self, const char*, JSONRead& reader, bool, bool present)
    {
        if (present)
            static_cast<BaseKolviAnalytics*>(const_cast<void*>(self))->ApplyConfig(reader);
    }

    void BaseKolviAnalytics::ApplyConfig(JSONRead& reader)
    {
        // On the worker, under the store's lock: the continuous events take the table as
        // soon as it is read (the manager guards itself against the main thread's updates).
        ReadConnectSection(reader, m_Config);
        m_ContinuousEvents.ApplyEventConfigs(m_Config.events);
    }

    // Starts a configuration round: the stored file is read first, and OnConfigFileRead then sends
    // the request.
    void BaseKolviAnalytics::RequestConfig()
    {
        // Read before the state is overwritten, because the test below depends on where the core
        // came from.
        const AnalyticsCoreState previous = m_State.load();
        SetStateValue(AnalyticsCoreState::kConfigPending);
        // The core was paused in the middle of an earlier round that has not been applied yet.
        // Going back to kConfigPending is enough, as that round's ApplyConfiguration will find
        // this state and move on to running.
        if (previous == AnalyticsCoreState::kPaused && !m_ConfigReady)
            return;
        m_ConfigReady = false;
        // While this is false, the next file read counts as the first of the round and triggers
        // the request.
        m_ConfigSeen = false;
        m_ConfigResponded = false;
        m_ConfigLoaded = false;
        m_ConfigResponseCode = -1;
        m_Store->ResetTextHash();
        m_Dispatcher.ReadFileAsync("config");
    }

    // Runs twice in a usual round. The first read hands over the stored text and posts the server
    // request; the second, asked for by OnConfigDownloaded, posts ApplyConfiguration. Main-thread
    // work is posted, not called from here.
    void BaseKolviAnalytics::OnConfigFileRead(const std::string&, const std::string& content, bool success)
    {
        if (m_State.load() == AnalyticsCoreState::kStopped)
            return;
        m_Store->OnConfigText(content, m_ConfigResponded, success, m_ConfigResponseCode);
        // Loaded once in the object's life. Loading again would overwrite values changed since,
        // such as the etag or the installed flag.
        if (!m_ValuesLoaded)
        {
            m_ValuesLoaded = true;
            LoadPersistentValues();
        }
        bool expected = false;
        // The exchange succeeds for just one read per round, so only one request is posted even if
        // reads overlap; later reads fall through to applying.
        if (m_ConfigSeen.compare_exchange_strong(expected, true))
        {
            CloudJobScheduler::PostToMainThread(&SendConfigRequestOnMainThread, this);
            return;
        }
        m_ConfigLoaded = true;
        // Once applied, further reads do not post again until RequestConfig clears the flag.
        if (!m_ConfigReady)
            CloudJobScheduler::PostToMainThread(&ApplyConfigurationOnMainThread, this);
    }

    void BaseKolviAnalytics::SendConfigRequestOnMainThread(void* self)
    {
        // The core may have gone with the module before the queue ran.
        if (g_Instance != nullptr && static_cast<BaseKolviAnalytics*>(g_Instance) == self)
            static_cast<BaseKolviAnalytics*>(self)->SendConfigRequest();
    }

    // The cast to the base gives a pointer of the same type as the one posted, so the two
    // addresses can be compared even if the base does not sit at the start of the object.
    void BaseKolviAnalytics::ApplyConfigurationOnMainThread(void* self)
    {
        if (g_Instance != nullptr && static_cast<BaseKolviAnalytics*>(g_Instance) == self)
            static_cast<BaseKolviAnalytics*>(self)->ApplyConfiguration();
    }

    // Builds the body from the common header and hands the request to the scheduler.
    void BaseKolviAnalytics::SendConfigRequest()
    {
        // With initialisation on startup turned off, nothing is sent as long as no request body
        // exists, and the round stays in kConfigPending.
        if (!m_InitializeOnStartup && m_ConfigRequestBody.empty())
            return;
        m_Store->RunBeforeRequest();
        std::string header;
        WriteCommonHeader(header);
        // If no header text came out, the body of the previous request is kept and sent again.
        if (!header.empty())
            m_ConfigRequestBody = header + "\n";
        std::string url;
        {
            // The worker rewrites m_Config under this lock, so the address is copied out. A
            // configured end point wins over the one from the settings.
            std::lock_guard<std::mutex> hold(m_Store->Lock());
            url = m_Config.config_end_point.c_str();
        }
        if (url.empty())
            url = m_ConfigUrl;
        // Ownership passes to PostConfigRequestJob on both paths; without a scheduler it runs
        // right here.
        auto* record = new ConfigRequestRecord{this, url, m_ConfigRequestBody};
        if (m_Dispatcher.Scheduler().IsCreated())
            m_Dispatcher.Scheduler().Schedule(&PostConfigRequestJob, record);
        else
            PostConfigRequestJob(record);
    }

    // Takes the record back into a unique_ptr, so it is freed however the job ends. The response
    // fields are reset before the request goes out, so that an earlier answer is not taken for
    // this one's.
    void BaseKolviAnalytics::PostConfigRequestJob(void* data)
    {
        std::unique_ptr<ConfigRequestRecord> record(static_cast<ConfigRequestRecord*>(data));
        BaseKolviAnalytics& core = *record->core;
        HeaderList headers = {{"Accept", "*/*"}, {"Content-Type", "application/json"}};
        core.m_ConfigResponded = false;
        core.m_ConfigResponseCode = -1;
        core.m_Dispatcher.RequestConfig("config", record->url, headers, record->body);
    }

    // Records the answer and asks for the file again. This second read happens even with code 0,
    // where no server answered, so an offline device still gets its stored configuration applied.
    void BaseKolviAnalytics::OnConfigDownloaded(const std::string&, const std::string& etag, bool, uint32_t code)
    {
        if (m_State.load() == AnalyticsCoreState::kStopped)
            return;
        if (!etag.empty())
        {
            std::lock_guard<std::recursive_mutex> hold(m_ValuesLock);
            // Sent back to the server later: a tag past the cap is not kept.
            if (etag.size() <= kMaxConfigEtagBytes)
                m_Values.configEtag = etag;
        }
        m_ConfigResponded = code != 0;
        m_ConfigResponseCode = int32_t(code);
        m_Dispatcher.ReadFileAsync("config");
    }

    // Copies the configuration under the store's lock and works on the copy. Events held back are
    // dropped if it disables analytics; otherwise they wait for StartSession.
    void BaseKolviAnalytics::ApplyConfiguration()
    {
        ConfigValue config;
        {
            std::lock_guard<std::mutex> hold(m_Store->Lock());
            config = m_Config;
        }
        m_Enabled = config.enabled;
        if (!config.enabled)
        {
            std::lock_guard<std::mutex> hold(m_PendingLock);
            for (DispatchEventData* e : m_PendingEvents)
                e->Release();
            m_PendingEvents.clear();
        }
        // A negative version means the configuration does not set one, and the current version
        // stays.
        if (config.protocol_version >= 0)
            m_ProtocolVersion = uint32_t(config.protocol_version);
        // Starts the appRunning schedule over with the first interval in the list, or 3600 seconds
        // when the list is empty.
        m_AppRunningIndex = 0;
        m_AppRunningInterval = config.app_running_timeout_in_sec.empty() ? 3600 : config.app_running_timeout_in_sec[0];
        m_ConfigReady = true;
        // If the core was paused while the round was under way, it stays paused; m_ConfigReady
        // then lets a later resume in the same session go straight to running.
        if (m_State.load() == AnalyticsCoreState::kConfigPending)
            RequestState(AnalyticsCoreState::kRunning);
    }

    void BaseKolviAnalytics::WriteCommonHeader(std::string& out)
    {
        const uint64_t micros = uint64_t(GetTimeSinceStartup() * 1000000.0);
        m_Header.ToJsonTextWithStart(m_DispatchConfig.commonName.c_str(), micros, out);
    }

    // Gathers the dispatcher's settings from a copy of the configuration, so the store's lock is
    // held only for the copy. Configured end points replace the addresses from the settings.
    void BaseKolviAnalytics::FillDispatchConfig()
    {
        ConfigValue config;
        {
            std::lock_guard<std::mutex> hold(m_Store->Lock());
            config = m_Config;
        }
        DispatchConfig& d = m_DispatchConfig;
        d.eventsUrl = !config.events_end_point.empty() ? config.events_end_point.c_str() : m_EventUrl;
        d.newEventsUrl = !config.events_new_end_point.empty() ? config.events_new_end_point.c_str() : m_NewEventUrl;
        d.format = 1;
        const GroupingConfig& g = config.session.grouping;
        d.maxKBytes = int32_t(g.max_kbytes_in_group);
        d.maxEvents = int32_t(g.max_num_in_group);
        d.expirySeconds = int32_t(g.archived_session_expiry_time_in_sec);
        d.continuousLimit = int32_t(g.max_continuous_request);
        d.continuousPauseSeconds = int32_t(g.max_continuous_request_timeout_in_sec);
        d.retryList = config.session.dispatch_retry_in_sec;
    }

    // Opens or resumes the session. The producer and dispatcher are started first, then the start
    // or resume events and device information go out, and only then the held events, so these
    // follow the events that introduce the session.
    void BaseKolviAnalytics::StartSession()
    {
        SetStateValue(AnalyticsCoreState::kRunning);
        if (m_NewSession)
            m_Dispatcher.ResetRetryBackoff();
        std::string header;
        m_Header.ToJsonText(header);
        m_Dispatcher.SetSessionHeader(header);
        GroupingConfig grouping;
        {
            std::lock_guard<std::mutex> hold(m_Store->Lock());
            grouping = m_Config.session.grouping;
        }
        m_Dispatcher.StartProducer(header, int32_t(grouping.max_num_in_queue), int32_t(grouping.max_timeout_in_sec));
        FillDispatchConfig();
        HeaderList extra;
        if (m_Header.debug_device)
            extra.push_back({"debug_device", "true"});
        m_Dispatcher.StartDispatcher(m_DispatchConfig, extra);

        // The installed flag as it was before this session. It is set below on a first start, but
        // the old value goes on to DeviceInformationAndUpdates, so a first install is not also
        // reported as an update.
        bool installed;
        {
            std::lock_guard<std::recursive_mutex> hold(m_ValuesLock);
            installed = m_Values.appInstalled;
        }
        if (!m_NewSession)
        {
            BaseAnalyticsEvent resume("appResume", kEventFlagCloseContainer);
            SendEvent(resume, true);
        }
        else
        {
            BaseAnalyticsEventWithParam start("appStart", kEventFlagCloseContainer);
            start.AddParam("previous_sessionid", GetPreviousSessionId());
            SendEventForced(start);
            if (!installed)
            {
                BaseAnalyticsEventWithParam install("appInstall", kEventFlagCloseContainer);
                install.AddParam("kolvi_ver", GetEngineVersion());
                install.AddParam("app_ver", PlatformInfo::ApplicationVersion().c_str());
                SendEventForced(install);
                std::lock_guard<std::recursive_mutex> hold(m_ValuesLock);
                m_Values.appInstalled = true;
            }
        }
        DeviceInformationAndUpdates(installed);
        SavePersistentValues();
        // Moves the frame clock up to now, so the time spent paused is not passed to the
        // continuous events as one long frame.
        m_LastFrameTime = GetTimeSinceStartup();
        m_ContinuousEvents.ResetAll();
        // The list is taken over under the lock and posted after it is released, so threads adding
        // events do not wait for the dispatcher. The list's reference to each record is given up
        // after posting.
        std::vector<DispatchEventData*> pending;
        {
            std::lock_guard<std::mutex> hold(m_PendingLock);
            pending.swap(m_PendingEvents);
        }
        for (DispatchEventData* e : pending)
        {
            m_Dispatcher.Post(e);
            e->Release();
        }
        // Cleared last, because the choice of events above depends on it; the next pause and
        // resume in this session then gives appResume.
        m_NewSession = false;
    }

    // Sends device information only when its hash differs from the saved one. With an earlier
    // install it first compares the saved versions: if the app went from 1.0 to 1.1 on the same
    // engine, appUpdate carries app_ver alone.
    void BaseKolviAnalytics::DeviceInformationAndUpdates(bool installed)
    {
        DeviceInfoEvent info;
        uint32_t stored;
        {
            std::lock_guard<std::recursive_mutex> hold(m_ValuesLock);
            stored = m_Values.appInfoHash;
        }
        const uint32_t hash =
            m_DeviceInfoState.Update(info.Identity(), stored, TracksApplicationVersion(), [&info] { info.Fill(); });
        if (hash == stored)
            return;
        std::string engineVer = GetEngineVersion(), appVer = PlatformInfo::ApplicationVersion();
        bool updateSent = false, engineChanged = false, appChanged = false;
        {
            // The new hash is stored and the versions compared in one hold of the lock; the flags
            // carry the outcome out of it.
            std::lock_guard<std::recursive_mutex> hold(m_ValuesLock);
            m_Values.appInfoHash = hash;
            engineChanged = installed && engineVer != m_Values.engineVersion;
            appChanged = installed && TracksApplicationVersion() && appVer != m_Values.appVersion;
        }
        // Sent with the values' lock released (the send reaches the limits and the dispatcher).
        if (appChanged || engineChanged)
        {
            BaseAnalyticsEventWithParam update("appUpdate", kEventFlagCloseContainer);
            if (engineChanged && !engineVer.empty())
                update.AddParam("kolvi_ver", engineVer.c_str());
            if (appChanged && !appVer.empty())
                update.AddParam("app_ver", appVer.c_str());
            SendEvent(update, true);
            updateSent = true;
        }
        SendEvent(info, true);
        if (!info.vrDevices.empty())
        {
            XRDeviceInfoEvent xr;
            SendEvent(xr, true);
        }
        // The versions are stored after the first install or once an update was sent. When only
        // other device details changed, the saved versions stay as they are.
        if (!installed || updateSent)
        {
            std::lock_guard<std::recursive_mutex> hold(m_ValuesLock);
            m_Values.engineVersion = engineVer;
            m_Values.appVersion = appVer;
        }
    }

    // Builds the text under the values' lock and writes it after release, so a slow write does not
    // block the threads using the values.
    void BaseKolviAnalytics::SavePersistentValues()
    {
        std::string text;
        {
            std::lock_guard<std::recursive_mutex> hold(m_ValuesLock);
            m_Values.ToJsonText(text);
        }
        if (m_UseFileStorage)
            m_Dispatcher.WriteFile("values", text.data(), text.size());
        else
            PlayerPrefsSetString(kValuesPreference, core::string(text.c_str(), text.size()));
    }

    void BaseKolviAnalytics::LoadPersistentValues()
    {
        std::string text;
        bool ok;
        if (m_UseFileStorage)
            ok = m_Dispatcher.ReadFile("values", text);
        else
        {
            text = PlayerPrefsGetString(kValuesPreference).c_str();
            ok = true;
        }
        // No text, as on a first run, leaves the values in memory untouched.
        if (!ok || text.empty())
            return;
        std::lock_guard<std::recursive_mutex> hold(m_ValuesLock);
        // The next save writes the defaults over the damaged text, so this is said once.
        if (!m_Values.FromJsonText(text))
            WarningString("The saved analytics values could not be read; they start again from defaults.");
    }

    // Reports the running time and saves the values. The appRunning event is sent unforced, so
    // callers have to run this while the state is still kRunning, or the event lands in the
    // pending list.
    void BaseKolviAnalytics::SaveState()
    {
        if (m_ConfigReady)
        {
            BaseAnalyticsEventWithParam running("appRunning", kEventFlagNone);
            SendAppRunning(running);
        }
        SavePersistentValues();
    }

    // Everything unforced goes out before the state changes: flushed continuous events and
    // appRunning would otherwise be held until the next session start. The dispatcher is flushed
    // before it is paused, so that appPause is included.
    void BaseKolviAnalytics::Pause()
    {
        if (m_ConfigReady)
        {
            BaseAnalyticsEvent pause("appPause", kEventFlagCloseContainer);
            SendEvent(pause, true);
        }
        m_ContinuousEvents.FlushAll();
        SaveState();
        SetStateValue(AnalyticsCoreState::kPaused);
        m_Dispatcher.FlushNow();
        m_Dispatcher.Pause();
    }

    void BaseKolviAnalytics::Stop()
    {
        // A paused core already saved its state in Pause, so this is done only when stopping
        // straight from running.
        if (m_State.load() == AnalyticsCoreState::kRunning)
            SaveState();
        // Forced, so it is posted from any state as long as the dispatcher is started and
        // analytics is enabled; the flush comes before the producer stops.
        BaseAnalyticsEvent stop("appStop", kEventFlagCloseContainer);
        SendEvent(stop, true);
        m_Dispatcher.FlushNow();
        SetStateValue(AnalyticsCoreState::kStopped);
        m_Dispatcher.StopProducer();
        m_Dispatcher.SuspendDispatcher();
    }

    // Returns false, doing nothing, when the core was not started, its dispatcher is not running,
    // or a transition is under way. The stop transition comes first because appStop needs a
    // started dispatcher; the dispatcher itself stops last.
    bool BaseKolviAnalytics::Shutdown()
    {
        if (m_State.load() == AnalyticsCoreState::kNone || !m_Dispatcher.IsStarted() || m_InTransition)
            return false;
        RequestState(AnalyticsCoreState::kStopped);
        if (m_ListeningToConnect)
        {
            m_ListeningToConnect = false;
            m_Store->GetSectionListeners("connect").Unregister(&ConnectSectionListener, this);
        }
        m_ContinuousEvents.Clear();
        m_Dispatcher.Stop();
        return true;
    }

    // Ticks the dispatcher in every state; the appRunning schedule and the continuous events
    // advance only while running and registered.
    void BaseKolviAnalytics::FrameUpdate()
    {
        m_Dispatcher.Tick();
        if (!m_FrameUpdatesActive || m_State.load() != AnalyticsCoreState::kRunning)
            return;
        const double t = GetTimeSinceStartup();
        // Zero means no starting point has been taken. The first pass only records the time, so no
        // event is due and no frame length is passed on.
        const bool first = m_LastAppRunningSecond == 0;
        if (first)
            m_LastAppRunningSecond = uint32_t(t);
        else if (int32_t(t - m_LastAppRunningSecond) >= m_AppRunningInterval)
        {
            std::vector<int32_t> list;
            {
                std::lock_guard<std::mutex> hold(m_Store->Lock());
                list = m_Config.app_running_timeout_in_sec;
            }
            // Walks the list and then stays on its last entry: with 60, 120, 300 the events come
            // after 60, 120, 300 and again 300 seconds. If a newer list is shorter than the index,
            // its first entry is used; an empty one gives 3600.
            if (m_AppRunningIndex + 1 < list.size())
                m_AppRunningInterval = list[++m_AppRunningIndex];
            else
                m_AppRunningInterval =
                    list.empty() ? 3600 : list[m_AppRunningIndex < list.size() ? m_AppRunningIndex : 0];
            m_LastAppRunningSecond = uint32_t(t);
            BaseAnalyticsEventWithParam running("appRunning", kEventFlagNone);
            SendAppRunning(running);
        }
        if (!first)
            m_ContinuousEvents.Update(float(t - m_LastFrameTime));
        m_LastUpdateTime = m_LastFrameTime = t;
    }

    void BaseKolviAnalytics::OnResponse(const std::string&, const std::string&, uint32_t attempts, uint32_t code)
    {
        // Code 0: no answer came (no connection, or the request was aborted).
        const char* outcome = code >= 200 && code < 300 ? "sent" : code == 0 ? "not delivered" : "refused";
        LogStringFormat("[Analytics] events %s code=%u attempts=%u", outcome, code, attempts);
    }

    void BaseKolviAnalytics::OnUploadDone()
    {
        LogString("[Analytics] upload done, no events left to send");
    }

    // Sent unforced, so outside the running state the event is held.
    void BaseKolviAnalytics::SendAppRunning(BaseAnalyticsEventWithParam& event)
    {
        event.AddParam("local_time_offset", LocalTimeOffsetMs());
        SendEvent(event, false);
    }

    bool BaseKolviAnalytics::SendEvent(BaseAnalyticsEvent& event, bool force)
    {
        return QueueEvent(event, m_DefaultPrefix, m_ProtocolVersion, force, false);
    }

    // Turns an event into a record and passes it on. A null or empty prefix selects the default
    // one. An event over its limit is dropped before any JSON is written and still gives true, so
    // true is no proof that it was sent.
    bool BaseKolviAnalytics::QueueEvent(BaseAnalyticsEvent& event, const char* prefix, uint32_t version, bool force,
                                        bool skipLimitCheck)
    {
        const char* usedPrefix = prefix != nullptr && prefix[0] != '\0' ? prefix : m_DefaultPrefix;
        if (!skipLimitCheck && !CheckLimit(FullEventName(usedPrefix, event.name.c_str(), version)))
            return true;
        // Two clocks go along: ts is wall time in milliseconds, t_since_start is the time since
        // startup in microseconds.
        event.ts = EventClockMs();
        event.t_since_start = uint64_t(GetTimeSinceStartup() * 1000000.0);
        std::string json;
        std::string type = WriteEnvelope(event, version, usedPrefix, json);
        // Version 0 marks the record as unversioned. DispatchOrQueue takes over the reference
        // created here.
        DispatchEventData* record = DispatchEventData::Create(std::move(type), std::move(json), event.flags,
                                                              version != 0 ? DispatchEventData::Kind::kVersioned
                                                                           : DispatchEventData::Kind::kUnversioned);
        return DispatchOrQueue(record, force);
    }

    // Passes by the limit check that SendEvent makes, but is still held when the core is not
    // running.
    bool BaseKolviAnalytics::SendStandardEvent(BaseAnalyticsEvent& event)
    {
        return QueueEvent(event, m_DefaultPrefix, m_ProtocolVersion, false, true);
    }

    // Keeps the caller's own prefix and version, and passes by CheckLimit.
    bool BaseKolviAnalytics::QueueContinuousEvent(BaseAnalyticsEvent& event, const std::string& prefix,
                                                  uint32_t version)
    {
        return QueueEvent(event, prefix.c_str(), version, false, true);
    }

    // Takes over the caller's reference: the record is released when dropped or posted, and kept
    // by the list when held. Returns false if analytics is disabled or no service is active, true
    // if the record was held, and otherwise the result of the post.
    bool BaseKolviAnalytics::DispatchOrQueue(DispatchEventData* record, bool force)
    {
        if (!m_Enabled || !HasActiveServices())
        {
            record->Release();
            return false;
        }
        // Force overrides only the state test, not the need for a started dispatcher;
        // kEventFlagAllowWhenStopped overrides that one. An unforced event sent during
        // kConfigPending waits here until StartSession posts it.
        if ((!m_Dispatcher.IsStarted() && !(record->flags & kEventFlagAllowWhenStopped)) ||
            (!force && m_State.load() != AnalyticsCoreState::kRunning))
        {
            std::lock_guard<std::mutex> hold(m_PendingLock);
            m_PendingEvents.push_back(record);
            return true;
        }
        const bool posted = m_Dispatcher.Post(record);
        record->Release();
        return posted;
    }

    // Carries the flag and is forced, so it is posted at once even when the dispatcher is not
    // started.
    bool BaseKolviAnalytics::SendDispatcherStats()
    {
        BaseAnalyticsEventWithParam stats("dispatcherStats", kEventFlagCloseContainer | kEventFlagAllowWhenStopped);
        m_Dispatcher.WriteStats(stats.Params());
        return SendEvent(stats, true);
    }

    // ---- AnalyticsCoreStats

    AnalyticsCoreStats::AnalyticsCoreStats()
        : m_Limiter([this](BaseAnalyticsEvent& e) { QueueEvent(e, m_DefaultPrefix, m_ProtocolVersion, false, true); }),
          m_Relay(std::make_unique<RemoteSettingsRelay>("prefs", &g_ForwardingNotifier))
    {
        // Settled at construction, because an object without active services refuses events and
        // registrations.
        UpdateDeviceStatsService();
        g_IAnalytics = this;
    }

    // The advertising id request is cancelled first, so an answer cannot reach an object being
    // taken apart. The relay goes while the store is still held; the base destructor releases
    // that.
    AnalyticsCoreStats::~AnalyticsCoreStats()
    {
        AdsIdHandler::Get().Cancel(static_cast<IAdsIdListener&>(*this));
        Unregister();
        Shutdown();
        m_Relay.reset();
        if (g_IAnalytics == this)
            g_IAnalytics = nullptr;
    }

    void AnalyticsCoreStats::SessionStateHandler(const void* self, int32_t state, uint64_t id, uint64_t elapsed,
                                                 uint64_t count, int32_t reason)
    {
        static_cast<AnalyticsCoreStats*>(const_cast<void*>(self))
            ->OnSessionStateChanged(state, id, elapsed, count, reason);
    }

    // Repeated calls do nothing. Unregister has to pass the same function and object pair to
    // remove the callback.
    void AnalyticsCoreStats::Register()
    {
        if (m_Registered)
            return;
        m_Registered = true;
        GlobalCallbacks::Get().analyticsSessionStateChanged.Register(&SessionStateHandler, this);
        m_Relay->Attach(m_Store);
    }

    void AnalyticsCoreStats::Unregister()
    {
        if (!m_Registered)
            return;
        m_Registered = false;
        GlobalCallbacks::Get().analyticsSessionStateChanged.Unregister(&SessionStateHandler, this);
        m_Relay->Detach();
    }

    // Changes the set and its count together and only on a real change, so repeating a request
    // does not count a service twice.
    void AnalyticsCoreStats::UpdateService(const std::string& name, bool enable)
    {
        const bool present = m_ActiveServices.count(name) != 0;
        if (!present && enable)
        {
            m_ActiveServices.insert(name);
            ++m_ActiveServiceCount;
        }
        else if (present && !enable)
        {
            m_ActiveServices.erase(name);
            m_ActiveServiceCount = std::max(0, m_ActiveServiceCount - 1);
        }
    }

    // The service is active only if it is allowed here, enabled by the configuration and enabled
    // in the settings. It is worked out again at each Start, so a newer configuration takes effect
    // then.
    void AnalyticsCoreStats::UpdateDeviceStatsService()
    {
        KolviConnectSettings* connect = GetKolviConnectSettingsPtr();
        bool enabled;
        {
            std::lock_guard<std::mutex> hold(m_Store->Lock());
            enabled = m_Config.enabled;
        }
        UpdateService("deviceStats", m_DeviceStatsAllowed && enabled && connect != nullptr && connect->m_Enabled);
    }

    void AnalyticsCoreStats::Start()
    {
        UpdateDeviceStatsService();
        bool limited;
        {
            std::lock_guard<std::mutex> hold(m_Store->Lock());
            limited = m_Config.limit_user_tracking;
        }
        // With tracking limited, the vendor identifier is not read and the header carries
        // "unknown".
        m_Header.deviceid = limited ? "unknown" : hk::Device::Current().identifierForVendor();
        BuildSettings* build = GetBuildSettingsOrNull();
        m_Header.build_guid = build ? build->m_BuildGUID.c_str() : "";
        BaseKolviAnalytics::Start();
    }

    // The advertising id is requested once per new session, with tracking unlimited, ads enabled
    // and a user present. This has to come before the base call, which clears m_NewSession.
    void AnalyticsCoreStats::StartSession()
    {
        bool limited;
        {
            std::lock_guard<std::mutex> hold(m_Store->Lock());
            limited = m_Config.limit_user_tracking;
        }
        KolviConnectSettings* connect = GetKolviConnectSettingsPtr();
        if (!limited && connect != nullptr && connect->m_KolviAdsSettings.m_Enabled && IsInteractiveSession() &&
            m_NewSession)
            AdsIdHandler::Get().Request(static_cast<IAdsIdListener&>(*this));
        BaseKolviAnalytics::StartSession();
    }

    void AnalyticsCoreStats::SetServiceType()
    {
        BaseKolviAnalytics::SetServiceType();
    }

    // Runs with the store's lock already held, so m_Config is read directly; locking that
    // non-recursive mutex again would hang the thread.
    void AnalyticsCoreStats::ApplyConfig(JSONRead& reader)
    {
        // Kept from before the base call overwrites the section, to tell whether tracking changed.
        const bool before = m_Config.limit_user_tracking;
        BaseKolviAnalytics::ApplyConfig(reader);
        // The header belongs to the main thread: the change of tracking goes there.
        if (before != m_Config.limit_user_tracking && m_Dispatcher.IsStarted())
            CloudJobScheduler::PostToMainThread(&ApplyTrackingOnMainThread, this);
        // The limiter reads its own copy under its lock; the section is rewritten by the
        // next configuration meanwhile.
        std::lock_guard<std::recursive_mutex> hold(m_LimitLock);
        m_ConfigLimits = m_Config.events;
        m_Limiter.SetConfigLimits(&m_ConfigLimits);
    }

    // Renews the device id and passes the rewritten header to the dispatcher. It reads the flag
    // again instead of carrying it along, so if several changes are queued, the latest one counts.
    void AnalyticsCoreStats::ApplyTrackingOnMainThread(void* self)
    {
        if (KolviAnalytics::Get() == nullptr || static_cast<AnalyticsCoreStats*>(KolviAnalytics::Get()) != self)
            return;
        auto* core = static_cast<AnalyticsCoreStats*>(self);
        bool limited;
        {
            std::lock_guard<std::mutex> hold(core->m_Store->Lock());
            limited = core->m_Config.limit_user_tracking;
        }
        core->m_Header.deviceid = limited ? "unknown" : hk::Device::Current().identifierForVendor();
        std::string header;
        core->m_Header.ToJsonText(header);
        core->m_Dispatcher.SetSessionHeader(header);
    }

    // Any result other than kOk makes QueueEvent drop the event. Events sent by the limiter itself
    // skip this check, so they do not come back into it.
    bool AnalyticsCoreStats::CheckLimit(const std::string& fullName)
    {
        std::lock_guard<std::recursive_mutex> hold(m_LimitLock);
        return m_Limiter.CheckEventLimit(fullName, true) == AnalyticsEventResult::kOk;
    }

    // Refuses before QueueEvent, so an event that could not be sent does not reach the limiter or
    // get serialised.
    bool AnalyticsCoreStats::SendEvent(BaseAnalyticsEvent& event, bool force)
    {
        if (!HasActiveServices() || !m_Enabled)
            return false;
        return QueueEvent(event, m_DefaultPrefix, m_ProtocolVersion, force, false);
    }

    // Adds the session's length in whole seconds, rounded down: 90500 ms gives 90. Without a
    // session service it is 0.
    void AnalyticsCoreStats::SendAppRunning(BaseAnalyticsEventWithParam& event)
    {
        AnalyticsSessionService* session = AnalyticsSessionService::Get();
        event.AddParam("duration", int64_t(session ? session->GetElapsedMs() / 1000 : 0));
        BaseKolviAnalytics::SendAppRunning(event);
    }

    // Sends under the caller's version and prefix, unforced and subject to the limit. A null name
    // becomes an empty one.
    bool AnalyticsCoreStats::SendEventWithParams(const char* name, JSONWrite& params, uint32_t version,
                                                 const char* prefix)
    {
        if (!HasActiveServices() || !m_Enabled)
            return false;
        BaseAnalyticsEventWithParam event(params);
        event.name = name != nullptr ? name : "";
        return QueueEvent(event, prefix, version, false, false);
    }

    // The empty prefix makes QueueEvent fall back on the default.
    bool AnalyticsCoreStats::SendEventWithParamsDefault(const char* name, JSONWrite& params)
    {
        return SendEventWithParams(name, params, 1, "");
    }

    bool AnalyticsCoreStats::SendApiUsage(const char* apiName)
    {
        JSONWrite params;
        core::string api(apiName != nullptr ? apiName : "");
        params.Transfer(api, "api_name");
        return SendEventWithParamsDefault("apiUsage", params);
    }

    AnalyticsEventResult AnalyticsCoreStats::RegisterEvent(const char* name, uint32_t maxEventPerHour,
                                                           uint32_t maxItems, const char* key, uint32_t version,
                                                           const char* prefix, const char* description)
    {
        // Nothing is registered while no service would send the event.
        if (!HasActiveServices() || !m_Enabled)
            return AnalyticsEventResult::kDisabled;
        std::lock_guard<std::recursive_mutex> hold(m_LimitLock);
        return m_Limiter.RegisterEvent(name, maxEventPerHour, maxItems, key, version, prefix, description);
    }

    // Gives the limiter's result as it is, where CheckLimit reduces it to yes or no. Continuous
    // events skip CheckLimit when queued.
    AnalyticsEventResult AnalyticsCoreStats::CheckContinuousEventLimit(const std::string& name)
    {
        std::lock_guard<std::recursive_mutex> hold(m_LimitLock);
        return m_Limiter.CheckEventLimit(name, false);
    }

    void AnalyticsCoreStats::SetEventLimitEntry(const std::string& name, bool enabled)
    {
        std::lock_guard<std::recursive_mutex> hold(m_LimitLock);
        m_Limiter.SetEventLimitEntry(name, enabled);
    }

    // A failed request or an empty id sends nothing. Otherwise a second device information event
    // carries the id, and is held if the session is not running yet.
    void AnalyticsCoreStats::OnAdsIdReceived(const std::string& adsId, bool trackingEnabled, const std::string& error)
    {
        if (!error.empty() || adsId.empty())
            return;
        DeviceInfoEvent event(adsId, trackingEnabled);
        SendEvent(event, false);
    }

    // ---- KolviAnalytics

    KolviAnalytics::KolviAnalytics()
    {
        UpdateAnalyticsService();
    }

    KolviAnalytics::~KolviAnalytics()
    {
        Unregister();
        // The worker and the requests call back into this object: they stop before any part
        // of it is torn down.
        Shutdown();
        // Shutdown returns early for a core that was not started, so the dispatcher is stopped
        // here in any case.
        m_Dispatcher.Stop();
        if (g_Instance == this)
            g_Instance = nullptr;
    }

    KolviAnalytics* KolviAnalytics::Get()
    {
        return g_Instance;
    }

    // Only stores the pointer; the previous instance is not destroyed.
    void KolviAnalytics::SetInstance(KolviAnalytics* instance)
    {
        g_Instance = instance;
    }

    // The base has its own flag, so calling this again is harmless. The extra store reference
    // taken here is given back in Unregister.
    void KolviAnalytics::Register()
    {
        AnalyticsCoreStats::Register();
        if (m_AnalyticsRegistered)
            return;
        m_AnalyticsRegistered = true;
        m_Store->Retain();
        m_FrameUpdatesActive = true;
        m_Store->GetSectionListeners("analytics").Register(&AnalyticsSectionListener, this);
    }

    void KolviAnalytics::Unregister()
    {
        AnalyticsCoreStats::Unregister();
        if (!m_AnalyticsRegistered)
            return;
        m_AnalyticsRegistered = false;
        m_FrameUpdatesActive = false;
        // Has to come before the release below, while this object still holds its extra reference
        // to the store.
        m_Store->GetSectionListeners("analytics").Unregister(&AnalyticsSectionListener, this);
        m_Store->Release();
    }

    // Fills m_AnalyticsConfig during the store's pass over the sections; UpdateAnalyticsService
    // takes the store's lock to read it. An absent section keeps the earlier values.
    void KolviAnalytics::AnalyticsSectionListener(const void* self, const char*, JSONRead& reader, bool, bool present)
    {
        if (present)
            ReadAnalyticsSection(reader, static_cast<KolviAnalytics*>(const_cast<void*>(self))->m_AnalyticsConfig);
    }

    // Needs permission here, an enabled section and the setting switched on; without connect
    // settings the service is inactive.
    void KolviAnalytics::UpdateAnalyticsService()
    {
        KolviConnectSettings* connect = GetKolviConnectSettingsPtr();
        bool sectionEnabled;
        {
            std::lock_guard<std::mutex> hold(m_Store->Lock());
            sectionEnabled = m_AnalyticsConfig.enabled;
        }
        UpdateService("analytics", m_AnalyticsAllowed && sectionEnabled && connect != nullptr &&
                                       connect->m_KolviAnalyticsSettings.m_Enabled);
    }

    // The startup flag must be in place before a configuration round, since SendConfigRequest
    // tests it. The services are updated before the base call, which writes their state into the
    // header.
    void KolviAnalytics::Start()
    {
        KolviConnectSettings* connect = GetKolviConnectSettingsPtr();
        m_InitializeOnStartup = connect != nullptr && connect->m_KolviAnalyticsSettings.m_InitializeOnStartup;
        UpdateAnalyticsService();
        AnalyticsCoreStats::Start();
    }

    // Returns 1 when the settings are absent or have analytics off, 0 when the service is active,
    // and 2 when the settings allow it but the service is not active, for example because the
    // configuration section disabled it.
    int32_t KolviAnalytics::GetAnalyticsStatus() const
    {
        KolviConnectSettings* connect = GetKolviConnectSettingsPtr();
        if (connect == nullptr || !connect->m_KolviAnalyticsSettings.m_Enabled)
            return 1;
        return IsServiceActive("analytics") ? 0 : 2;
    }
} // namespace KolviEngine::Analytics
