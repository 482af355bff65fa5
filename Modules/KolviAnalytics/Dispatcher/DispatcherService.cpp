#include "Modules/KolviAnalytics/Dispatcher/DispatcherService.h"

#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Runtime/Misc/ApplicationPlatform.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "platform/hostkit/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        const char* const kServiceTypeNames[] = {"UnknownType", "Analytics", "Editor"};

        struct ReadFileRecord
        {
            std::string name;
            DispatcherService* service;
            std::atomic<int32_t> refs{1};
        };

        void RemoveFolderTree(const std::string& path)
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } // namespace

    DispatcherService::DispatcherService(DataDispatcher::WallClockMs wallClock,
                                         DataDispatcher::SecondsSinceStart uptime)
        : m_Uptime(uptime), m_Producer(wallClock, uptime), m_Dispatcher(wallClock, uptime)
    {
        if (!m_Uptime)
            m_Uptime = [] { return GetTimeSinceStartup(); };
    }

    DispatcherService::~DispatcherService()
    {
        Stop();
    }

    void DispatcherService::SetServiceType(ServiceType type)
    {
        const uint32_t index = uint32_t(type) <= 2 ? uint32_t(type) : 0;
        m_Type = ServiceType(index);
        m_TypeName = kServiceTypeNames[index];
    }

    bool DispatcherService::Init(const std::string& id, uint32_t folderFlags)
    {
        if (m_Started)
            return false;
        m_Id = id;
        std::string root = m_Root;
        if (root.empty())
            root = std::string(GetPersistentDataPath().c_str());
        if (root.empty())
            root = std::string(GetTemporaryCachePath().c_str());
        m_BaseFolder = root + "/Kolvi/" + id + "/" + m_TypeName;
        if (folderFlags & kClearBaseFolder)
            RemoveFolderTree(m_BaseFolder);
        m_ArchiveFolder = m_BaseFolder + "/ArchivedEvents";
        if (folderFlags & kClearArchive)
            RemoveFolderTree(m_ArchiveFolder);
        struct stat st;
        if (stat(m_ArchiveFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            hk::CreateDirectories(m_ArchiveFolder);
        m_Scheduler.Create();
        m_Scratch.reset(new char[2048]);
        m_Producer.Init(m_ArchiveFolder, &m_Scheduler);
        m_Dispatcher.Init(m_ArchiveFolder, m_Scratch.get(), 2048, &m_Scheduler);
        m_Dispatcher.SetListener(this);
        m_Producer.SetListener(&m_Dispatcher);
        m_Started = true;
        return true;
    }

    void DispatcherService::StartDispatcher(const DispatchConfig& settings, const HeaderList& extraHeaders)
    {
        m_Settings = settings;
        m_Dispatcher.Start(m_Settings, extraHeaders);
    }

    bool DispatcherService::StartProducer(const std::string& sessionHeader, int32_t maxEvents, int32_t timeoutSeconds)
    {
        return m_Producer.Start(sessionHeader, maxEvents, timeoutSeconds);
    }

    void DispatcherService::SetSessionHeader(const std::string& text)
    {
        m_Producer.SetSessionHeader(text);
    }

    bool DispatcherService::Post(DispatchEventData* event)
    {
        return m_Producer.Post(event);
    }

    bool DispatcherService::Pause()
    {
        return m_Producer.Pause();
    }

    bool DispatcherService::StopProducer()
    {
        return m_Producer.Stop();
    }

    bool DispatcherService::FlushNow()
    {
        return m_Started && m_Producer.FlushNow();
    }

    void DispatcherService::SuspendDispatcher()
    {
        m_Dispatcher.Suspend();
    }

    void DispatcherService::ResetRetryBackoff()
    {
        m_Dispatcher.ResetRetryBackoff();
    }

    void DispatcherService::Tick()
    {
        if (!m_Started)
            return;
        m_Producer.Tick();
        m_Dispatcher.Tick();
    }

    void DispatcherService::DropConfigDownloader()
    {
        std::unique_ptr<WebFileDownloader> old;
        {
            std::lock_guard<std::mutex> hold(m_ConfigLock);
            old = std::move(m_ConfigDownloader);
        }
        // Outside the lock: letting the request go waits for a completion report under way,
        // and that report takes the lock.
        if (old)
            old->client.Abort();
    }

    bool DispatcherService::RequestConfig(const std::string& fileName, const std::string& url,
                                          const HeaderList& headers, const std::string& body)
    {
        if (!m_Started)
            return false;
        DropConfigDownloader();
        auto downloader = std::make_unique<WebFileDownloader>(this);
        downloader->client.SetUrl(url);
        downloader->fileName = fileName;
        if (!downloader->PrepareKeepingName(m_BaseFolder + "/" + fileName))
            return false;
        for (const auto& [name, value] : headers)
            downloader->client.SetRequestHeader(name, value);
        downloader->body = body;
        downloader->client.SetBody(downloader->body.data(), downloader->body.size());
        m_ConfigStartMs = uint64_t(m_Uptime() * 1000.0);
        WebFileDownloader* raw = downloader.get();
        {
            std::lock_guard<std::mutex> hold(m_ConfigLock);
            m_ConfigDownloader = std::move(downloader);
        }
        if (body.empty())
            raw->client.Get();
        else
            raw->client.Post();
        return true;
    }

    void DispatcherService::OnDownloadComplete(RestDownloader& downloader)
    {
        std::string fileName, etag;
        bool changed = true;
        uint32_t code = 0;
        {
            std::lock_guard<std::mutex> hold(m_ConfigLock);
            if (!m_Started || !m_ConfigDownloader || &downloader != m_ConfigDownloader.get())
                return;
            WebFileDownloader& d = *m_ConfigDownloader;
            const uint64_t now = uint64_t(m_Uptime() * 1000.0);
            m_ConfigTimeMs = now - std::min(now, m_ConfigStartMs.load());
            code = d.client.GetResponseCode();
            m_ConfigResponse = code;
            d.changed = true;
            if (std::optional<std::string> tag = d.client.GetResponseHeader("ETag"))
            {
                d.etag = *tag;
                if (std::optional<std::string> sent = d.client.GetRequestHeader("If-None-Match"))
                    d.changed = *sent != d.etag;
            }
            fileName = d.fileName;
            etag = d.etag;
            changed = d.changed;
        }
        if (m_Listener != nullptr)
            m_Listener->OnConfigDownloaded(fileName, etag, changed, code);
    }

    bool DispatcherService::WriteFile(const std::string& name, const void* bytes, size_t length)
    {
        if (!m_Started)
            return false;
        return hk::WriteFileAtomically(m_BaseFolder + "/" + name, bytes, length);
    }

    bool DispatcherService::ReadFile(const std::string& name, std::string& text)
    {
        if (!m_Started)
            return false;
        // Without blocking: a FIFO in the file's place waits for no writer (fstat refuses it).
        const int fd = open((m_BaseFolder + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxServiceFileBytes;
        text.clear();
        if (ok && st.st_size > 0)
        {
            text.resize(size_t(st.st_size));
            size_t done = 0;
            while (done < text.size())
            {
                const ssize_t n = read(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            // A file that shrank under the read keeps what was there.
            text.resize(done);
            ok = done != 0;
        }
        close(fd);
        return ok;
    }

    void DispatcherService::ReadFileJob(void* data)
    {
        auto* record = static_cast<ReadFileRecord*>(data);
        DispatcherService* service = record->service;
        if (service->m_Started)
        {
            std::string content;
            const bool ok = service->ReadFile(record->name, content);
            if (service->m_Listener != nullptr)
                service->m_Listener->OnConfigFileRead(record->name, ok ? content : std::string(), ok);
        }
        if (record->refs.fetch_sub(1) == 1)
            delete record;
    }

    bool DispatcherService::ReadFileAsync(const std::string& name)
    {
        if (!m_Started)
            return false;
        auto* record = new ReadFileRecord{name, this};
        if (!m_Scheduler.IsCreated())
        {
            ReadFileJob(record);
            return true;
        }
        m_Scheduler.Schedule(&ReadFileJob, record);
        return true;
    }

    void DispatcherService::WriteStats(JSONWrite& writer)
    {
        uint32_t response = m_ConfigResponse.load();
        uint64_t time = m_ConfigTimeMs.load();
        writer.Transfer(response, "config_response");
        writer.Transfer(time, "config_time_in_ms");
        m_Producer.WriteStats(writer);
        m_Dispatcher.WriteStats(writer);
    }

    bool DispatcherService::Stop()
    {
        if (!m_Started)
            return false;
        m_Started = false;
        m_Producer.Shutdown();
        m_Dispatcher.Shutdown();
        m_Scheduler.Destroy();
        m_Scratch.reset();
        DropConfigDownloader();
        return true;
    }

    bool DispatcherService::SendDispatcherStats()
    {
        return m_Listener != nullptr && m_Listener->SendDispatcherStats();
    }

    void DispatcherService::OnRequestSent(const std::string& body, const std::string& url, uint32_t attempts)
    {
        if (m_Listener != nullptr)
            m_Listener->OnRequestSent(body, url, attempts);
    }

    void DispatcherService::OnResponse(const std::string& body, const std::string& url, uint32_t attempts,
                                       uint32_t code)
    {
        if (m_Listener != nullptr)
            m_Listener->OnResponse(body, url, attempts, code);
    }

    void DispatcherService::OnContainerReady(const std::string& session, const std::vector<std::string>& events,
                                             std::vector<int32_t> flags)
    {
        if (m_Listener != nullptr)
            m_Listener->OnContainerReady(session, events, std::move(flags));
    }

    void DispatcherService::OnUploadDone()
    {
        if (m_Listener != nullptr)
            m_Listener->OnUploadDone();
    }
} // namespace KolviEngine::Analytics
