#pragma once
// Forwards one section of the remote configuration ("prefs" for the remote settings that
// scripts read) to whoever shows it to scripts: when the section arrives, before a
// configuration request is built, and when a configuration text was handled.
//
// Every notice reaches the notifier on the main thread, through the background job queue's
// callbacks: section callbacks run on the analytics worker, which never runs script code.
// A notice still queued when its relay is destroyed is dropped.
// Thread: construction, Attach, Detach, ReadSection and destruction on the main thread;
// Detach while the worker is not handing the store a text (the owner stops it first).
#include "Modules/KolviAnalytics/ConfigStore.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace KolviEngine::Analytics
{
    class RemoteSettingsNotifier
    {
      public:
        virtual ~RemoteSettingsNotifier() = default;
        // The section was found in a configuration; fromServer: it came with a response.
        virtual void Updated(bool fromServer) = 0;
        virtual void BeforeFetchFromServer() = 0;
        virtual void UpdateCompleted(bool wasFromServer, bool changed, int32_t serverResponse) = 0;
    };

    class RemoteSettingsRelay
    {
      public:
        // A user value of 0 also forwards the before-request and after-text notices.
        RemoteSettingsRelay(std::string name, RemoteSettingsNotifier* notifier, uint64_t userValue = 0);
        ~RemoteSettingsRelay();
        RemoteSettingsRelay(const RemoteSettingsRelay&) = delete;
        RemoteSettingsRelay& operator=(const RemoteSettingsRelay&) = delete;

        // Ignored for a null store or when attached already. Holds a reference on the store
        // and applies the section it holds now.
        void Attach(AnalyticsConfigStore* store);
        void Detach();
        bool IsAttached() const { return m_Store != nullptr; }

        // The section's members as they are now (null when absent), under the store's lock.
        void ReadSection(const std::function<void(const ConfigValueMembers*)>& read) const;

        const std::string& Name() const { return m_Name; }
        bool FromServer() const { return m_FromServer; }

      private:
        // Shared with the notices still queued; cleared when the relay goes away.
        struct Liveness
        {
            std::atomic<bool> alive{true};
        };

        static void OnSection(const void* self, const char* name, JSONRead& reader, bool responded, bool present);
        static void OnBeforeRequest(const void* self);
        static void OnConfigUpdated(const void* self, bool responded, bool changed, int32_t code);
        // Finds the section; the caller holds the store's lock.
        void Apply();
        void Post(std::function<void(RemoteSettingsNotifier&)> notice);

        std::string m_Name;
        RemoteSettingsNotifier* m_Notifier = nullptr;
        uint64_t m_UserValue = 0;
        AnalyticsConfigStore* m_Store = nullptr;
        const ConfigValueMembers* m_Node = nullptr;
        bool m_FromServer = false;
        bool m_Changed = false;
        int32_t m_ServerResponse = 0;
        bool m_WasFromServer = false;
        std::shared_ptr<Liveness> m_Alive;
    };
} // namespace KolviEngine::Analytics
