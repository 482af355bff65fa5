#include "Modules/KolviAnalytics/CoreStats/RemoteSettingsRelay.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"

#include <mutex>

namespace KolviEngine::Analytics
{
    namespace
    {
        struct QueuedNotice
        {
            std::function<bool()> stillAlive;
            std::function<void()> run;
        };

        void RunQueuedNotice(void* data)
        {
            std::unique_ptr<QueuedNotice> notice(static_cast<QueuedNotice*>(data));
            if (notice->stillAlive())
                notice->run();
        }
    } // namespace

    RemoteSettingsRelay::RemoteSettingsRelay(std::string name, RemoteSettingsNotifier* notifier, uint64_t userValue)
        : m_Name(std::move(name)), m_Notifier(notifier), m_UserValue(userValue), m_Alive(std::make_shared<Liveness>())
    {
    }

    RemoteSettingsRelay::~RemoteSettingsRelay()
    {
        Detach();
        m_Alive->alive = false;
    }

    void RemoteSettingsRelay::Attach(AnalyticsConfigStore* store)
    {
        if (store == nullptr || m_Store != nullptr)
            return;
        m_Store = store;
        m_Store->Retain();
        m_Store->GetSectionListeners(m_Name).Register(&OnSection, this);
        if (m_UserValue == 0)
        {
            m_Store->BeforeRequest().Register(&OnBeforeRequest, this);
            m_Store->ConfigUpdated().Register(&OnConfigUpdated, this);
        }
        std::lock_guard<std::mutex> hold(m_Store->Lock());
        Apply();
    }

    void RemoteSettingsRelay::Detach()
    {
        if (m_Store == nullptr)
            return;
        {
            // Not while a section pass runs on the worker.
            std::lock_guard<std::mutex> hold(m_Store->Lock());
            m_Store->GetSectionListeners(m_Name).Unregister(&OnSection, this);
        }
        if (m_UserValue == 0)
        {
            m_Store->BeforeRequest().Unregister(&OnBeforeRequest, this);
            m_Store->ConfigUpdated().Unregister(&OnConfigUpdated, this);
        }
        m_Node = nullptr;
        m_Store->Release();
        m_Store = nullptr;
    }

    void RemoteSettingsRelay::ReadSection(const std::function<void(const ConfigValueMembers*)>& read) const
    {
        if (m_Store == nullptr)
        {
            read(nullptr);
            return;
        }
        std::lock_guard<std::mutex> hold(m_Store->Lock());
        read(m_Store->FindSection(m_Name));
    }

    void RemoteSettingsRelay::Apply()
    {
        m_Node = m_Store->FindSection(m_Name);
        m_FromServer = m_Store->LastResponded();
        if (m_Node != nullptr)
        {
            const bool fromServer = m_FromServer;
            Post([fromServer](RemoteSettingsNotifier& n) { n.Updated(fromServer); });
        }
    }

    void RemoteSettingsRelay::Post(std::function<void(RemoteSettingsNotifier&)> notice)
    {
        if (m_Notifier == nullptr)
            return;
        auto* queued = new QueuedNotice();
        std::shared_ptr<Liveness> alive = m_Alive;
        RemoteSettingsNotifier* notifier = m_Notifier;
        queued->stillAlive = [alive] { return alive->alive.load(); };
        queued->run = [notifier, notice = std::move(notice)] { notice(*notifier); };
        GetBackgroundJobQueue().QueueCallback(&RunQueuedNotice, queued);
    }

    void RemoteSettingsRelay::OnSection(const void* self, const char*, JSONRead&, bool, bool)
    {
        // Runs inside the store's section pass, which holds its lock.
        const_cast<RemoteSettingsRelay*>(static_cast<const RemoteSettingsRelay*>(self))->Apply();
    }

    void RemoteSettingsRelay::OnBeforeRequest(const void* self)
    {
        auto* relay = const_cast<RemoteSettingsRelay*>(static_cast<const RemoteSettingsRelay*>(self));
        relay->Post([](RemoteSettingsNotifier& n) { n.BeforeFetchFromServer(); });
    }

    void RemoteSettingsRelay::OnConfigUpdated(const void* self, bool responded, bool changed, int32_t code)
    {
        auto* relay = const_cast<RemoteSettingsRelay*>(static_cast<const RemoteSettingsRelay*>(self));
        relay->m_WasFromServer = responded;
        relay->m_Changed = changed;
        relay->m_ServerResponse = code;
        relay->Post([responded, changed, code](RemoteSettingsNotifier& n)
                    { n.UpdateCompleted(responded, changed, code); });
    }
} // namespace KolviEngine::Analytics
