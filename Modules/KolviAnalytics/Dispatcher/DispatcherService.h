#pragma once
// The one object through which the analytics core reaches everything below it: the worker,
// the event producer, the data dispatcher and the configuration download. It fixes the
// folders every analytics file lives in (<persistent data>/Kolvi/<id>/<type name>, with
// "ArchivedEvents" below it), runs small file jobs for the core and forwards the
// dispatcher's notices to its one listener.
//
// Every operation on a service that is not started answers false or does nothing.
// Threads: the public operations on the main thread, except RequestConfig, which the core
// calls from a worker job. The listener hears file reads and dispatcher notices on the
// worker, OnConfigDownloaded where the web request reports completion.
#include "Modules/KolviAnalytics/Dispatcher/CloudJobScheduler.h"
#include "Modules/KolviAnalytics/Dispatcher/DataDispatcher.h"
#include "Modules/KolviAnalytics/Dispatcher/EventProducer.h"
#include "Modules/KolviAnalytics/Dispatcher/WebRequest/RestClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class JSONWrite;

namespace KolviEngine::Analytics
{
    // The largest file ReadFile reads: the service's files ("config", "values") come from disk
    // and are outside data; a larger one counts as unreadable instead of being loaded whole.
    constexpr size_t kMaxServiceFileBytes = size_t(4) << 20;

    class IDispatcherServiceListener
    {
      public:
        virtual void OnConfigDownloaded(const std::string& fileName, const std::string& etag, bool changed,
                                        uint32_t code) = 0;
        virtual void OnConfigFileRead(const std::string& fileName, const std::string& content, bool success) = 0;
        virtual bool SendDispatcherStats() = 0;
        virtual void OnRequestSent(const std::string& body, const std::string& url, uint32_t attempts) = 0;
        virtual void OnResponse(const std::string& body, const std::string& url, uint32_t attempts, uint32_t code) = 0;
        virtual void OnContainerReady(const std::string& session, const std::vector<std::string>& events,
                                      std::vector<int32_t> flags) = 0;
        virtual void OnUploadDone() {}
        virtual ~IDispatcherServiceListener() = default;
    };

    enum class ServiceType : uint32_t
    {
        kUnknown = 0,
        kAnalytics = 1,
        kEditor = 2,
    };

    // Bits of Init's folder flags.
    enum FolderFlags : uint32_t
    {
        kClearArchive = 1,
        kClearBaseFolder = 2,
    };

    class DispatcherService : public IRestDownloaderListener, public IDataDispatcherListener
    {
      public:
        DispatcherService(DataDispatcher::WallClockMs wallClock = {}, DataDispatcher::SecondsSinceStart uptime = {});
        ~DispatcherService() override;
        DispatcherService(const DispatcherService&) = delete;
        DispatcherService& operator=(const DispatcherService&) = delete;

        void SetServiceType(ServiceType type);
        void SetListener(IDispatcherServiceListener* listener) { m_Listener = listener; }
        // The folder the base folder goes under; empty: the persistent data path, else the
        // temporary cache path.
        void SetRootFolder(const std::string& root) { m_Root = root; }
        bool Init(const std::string& id, uint32_t folderFlags);
        bool IsStarted() const { return m_Started.load(); }

        void StartDispatcher(const DispatchConfig& settings, const HeaderList& extraHeaders);
        bool StartProducer(const std::string& sessionHeader, int32_t maxEvents, int32_t timeoutSeconds);
        void SetSessionHeader(const std::string& text);
        bool Post(DispatchEventData* event);
        bool Pause();
        bool StopProducer();
        bool FlushNow();
        void SuspendDispatcher();
        void ResetRetryBackoff();
        void Tick();

        bool RequestConfig(const std::string& fileName, const std::string& url, const HeaderList& headers,
                           const std::string& body);
        bool WriteFile(const std::string& name, const void* bytes, size_t length);
        bool ReadFile(const std::string& name, std::string& text);
        bool ReadFileAsync(const std::string& name);
        void WriteStats(JSONWrite& writer);
        bool Stop();

        const std::string& BaseFolder() const { return m_BaseFolder; }
        const std::string& ArchiveFolder() const { return m_ArchiveFolder; }
        const std::string& TypeName() const { return m_TypeName; }
        CloudJobScheduler& Scheduler() { return m_Scheduler; }
        EventProducer& Producer() { return m_Producer; }
        DataDispatcher& Dispatcher() { return m_Dispatcher; }
        uint32_t ConfigResponse() const { return m_ConfigResponse.load(); }

        void OnDownloadComplete(RestDownloader& downloader) override;
        bool SendDispatcherStats() override;
        void OnRequestSent(const std::string& body, const std::string& url, uint32_t attempts) override;
        void OnResponse(const std::string& body, const std::string& url, uint32_t attempts, uint32_t code) override;
        void OnContainerReady(const std::string& session, const std::vector<std::string>& events,
                              std::vector<int32_t> flags) override;
        void OnUploadDone() override;

      private:
        static void ReadFileJob(void* record);
        void DropConfigDownloader();

        DataDispatcher::SecondsSinceStart m_Uptime;
        ServiceType m_Type = ServiceType::kUnknown;
        std::string m_Id;
        std::string m_TypeName = "UnknownType";
        std::string m_Root;
        std::string m_BaseFolder;
        std::string m_ArchiveFolder;
        DispatchConfig m_Settings;
        CloudJobScheduler m_Scheduler;
        EventProducer m_Producer;
        DataDispatcher m_Dispatcher;
        std::unique_ptr<char[]> m_Scratch;
        std::atomic<bool> m_Started{false};
        std::atomic<uint32_t> m_ConfigResponse{0};
        std::atomic<uint64_t> m_ConfigStartMs{0};
        std::atomic<uint64_t> m_ConfigTimeMs{0};
        std::mutex m_ConfigLock;
        std::unique_ptr<WebFileDownloader> m_ConfigDownloader;
        IDispatcherServiceListener* m_Listener = nullptr;
    };
} // namespace KolviEngine::Analytics
