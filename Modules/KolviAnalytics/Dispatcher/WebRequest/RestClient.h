#pragma once
// The analytics service's HTTP layer over the engine's web request: a reusable client whose
// request headers persist from request to request, a GET and a POST, the response code and
// headers, and downloaders that receive the response body (one that discards it and reports
// completion, one that writes it into a file).
//
// A client is reused for every request: each Get or Post releases the previous request and
// its handlers first. A download handler that outlives its request (the web request may
// still hold a reference) is detached when the client lets it go, so a late callback never
// reaches a downloader that may be gone.
//
// Threads: a client is driven by one thread at a time (the analytics worker), except Abort
// and the response queries, which the owner may call from the main thread or from the
// completion callback; a lock keeps the request pointers whole. Downloader callbacks run
// where the web request delivers them; their listeners only record results and schedule work.
#include "Modules/KolviWebRequest/Public/DownloadHandler.h"
#include "Modules/KolviWebRequest/Public/HeaderHelper.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class KolviWebRequest;

namespace KolviEngine::Analytics
{
    using WebRequestRestHeaderMap = HeaderHelper;

    class RestDownloader;

    class IRestDownloaderListener
    {
      public:
        virtual void OnDownloadComplete(RestDownloader& downloader) = 0;
        virtual ~IRestDownloaderListener() = default;
    };

    template <class HeaderMap> class RestClient
    {
      public:
        virtual ~RestClient() = default;
        virtual HeaderMap& GetRequestHeaders() = 0;
        virtual HeaderMap& GetResponseHeaders() = 0;
        virtual void SetUrl(const std::string& url) { m_Url = url; }
        // The bytes stay the caller's until a request copies them.
        virtual void SetBody(const void* bytes, uint64_t length)
        {
            m_Body = bytes;
            m_BodyLength = length;
        }
        virtual void SetDownloadTarget(RestDownloader* target) { m_Target = target; }
        virtual void SetRequestHeader(const std::string& name, const std::string& value)
        {
            GetRequestHeaders().SetHeader(name, value, true);
        }
        virtual std::optional<std::string> GetRequestHeader(const std::string& name)
        {
            const std::string* v = GetRequestHeaders().FindHeader(name);
            return v ? std::optional<std::string>(*v) : std::nullopt;
        }
        // Also tried with the name in upper case (some servers send every name that way).
        virtual std::optional<std::string> GetResponseHeader(const std::string& name)
        {
            HeaderMap& headers = GetResponseHeaders();
            if (const std::string* v = headers.FindHeader(name))
                return *v;
            std::string upper = name;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
            if (const std::string* v = headers.FindHeader(upper))
                return *v;
            return std::nullopt;
        }
        const std::string& GetUrl() const { return m_Url; }

      protected:
        std::string m_Url;
        const void* m_Body = nullptr;
        uint64_t m_BodyLength = 0;
        RestDownloader* m_Target = nullptr;
    };

    class RestDownloader
    {
      public:
        explicit RestDownloader(IRestDownloaderListener* listener = nullptr) : m_Listener(listener) {}
        virtual ~RestDownloader() = default;
        RestDownloader(const RestDownloader&) = delete;
        RestDownloader& operator=(const RestDownloader&) = delete;

        // Bytes accepted (all of them: the body is discarded).
        virtual size_t OnData(const uint8_t* bytes, size_t length);
        virtual void OnContentLength(uint64_t length);
        virtual void OnCompleted();
        virtual void OnFailed();
        virtual bool IsDone() const { return m_Done.load(); }
        virtual bool HasFailed() const { return m_Failed.load(); }
        virtual void ResetState();

        void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }

      protected:
        void Notify();

        std::atomic<bool> m_Done{false};
        std::atomic<bool> m_Failed{false};
        IRestDownloaderListener* m_Listener = nullptr;
    };

    // Writes the body into a file. The bytes go to a temporary file beside it that replaces
    // the file only when the response ends well, so an answer without a body (304) or a
    // failed transfer leaves the previous file as it was.
    class RestFileDownloader : public RestDownloader
    {
      public:
        using RestDownloader::RestDownloader;
        ~RestFileDownloader() override;

        // Creates the parent folders and an empty file when there is none; false when the
        // path cannot be a file.
        virtual bool Prepare(const std::string& path);
        size_t OnData(const uint8_t* bytes, size_t length) override;
        void OnContentLength(uint64_t length) override { m_Expected = length; }
        void OnCompleted() override;
        void OnFailed() override;

        const std::string& GetPath() const { return m_Path; }
        uint64_t WrittenBytes() const { return m_Written; }
        uint64_t ExpectedLength() const { return m_Expected; }

      protected:
        // Closes the temporary; `keep` renames it over the file.
        void Close(bool keep);

        bool m_Prepared = false;
        bool m_Opened = false;
        bool m_OpenFailed = false;
        std::string m_Path;
        std::string m_TempPath;
        int m_Fd = -1;
        uint64_t m_Expected = 0;
        uint64_t m_Written = 0;
    };

    class WebRequestDownloadHandler;
    class WebRequestUploadHandler;

    class WebRequestRestClient : public RestClient<WebRequestRestHeaderMap>
    {
      public:
        WebRequestRestClient() = default;
        ~WebRequestRestClient() override;
        WebRequestRestClient(const WebRequestRestClient&) = delete;
        WebRequestRestClient& operator=(const WebRequestRestClient&) = delete;

        WebRequestRestHeaderMap& GetRequestHeaders() override { return m_RequestHeaders; }
        WebRequestRestHeaderMap& GetResponseHeaders() override;
        void SetRequestHeader(const std::string& name, const std::string& value) override;

        void ReleaseRequest();
        bool Get();
        bool Post();
        bool IsDone();
        void Abort();
        uint32_t GetResponseCode();
        const std::string& GetContentType() const { return m_ContentType; }

      private:
        bool CreateRequest();
        bool Start(bool post);
        bool SendRequest();

        std::recursive_mutex m_Lock;
        KolviWebRequest* m_Request = nullptr;
        WebRequestUploadHandler* m_Upload = nullptr;
        WebRequestDownloadHandler* m_Download = nullptr;
        std::atomic<uint32_t> m_ResponseCode{0};
        WebRequestRestHeaderMap m_RequestHeaders;
        WebRequestRestHeaderMap m_ResponseHeaders;
        std::string m_ContentType;
    };

    // A file download that carries its own client, whose download target is the downloader.
    class WebFileDownloader : public RestFileDownloader
    {
      public:
        explicit WebFileDownloader(IRestDownloaderListener* listener) : RestFileDownloader(listener)
        {
            client.SetDownloadTarget(this);
        }
        bool Prepare(const std::string& path) override
        {
            fileName = path;
            return RestFileDownloader::Prepare(path);
        }
        // Prepares the path but keeps the short name the caller set.
        bool PrepareKeepingName(const std::string& path) { return RestFileDownloader::Prepare(path); }

        WebRequestRestClient client;
        std::string etag;
        bool changed = false;
        std::string fileName;
        std::string body;
    };

    // Forwards a request's body to a RestDownloader until it is detached.
    class WebRequestDownloadHandler : public DownloadHandler
    {
      public:
        static WebRequestDownloadHandler* Create(RestDownloader* target);

        uint32_t ReceiveData(const uint8_t* data, uint32_t length) override;
        void ReceiveContentLength(uint64_t length) override;
        void CompleteContent() override;
        void Abort() override;
        const uint8_t* GetData() override { return nullptr; }
        uint64_t GetExpectedLength() override { return m_ReceivedBytes.load(); }
        uint64_t GetDataLength() override { return m_ReceivedBytes.load(); }
        float GetProgress() override;
        // After this no call reaches the target; waits for one under way on another thread.
        void Detach();

      private:
        explicit WebRequestDownloadHandler(RestDownloader* target) : m_Target(target) {}
        ~WebRequestDownloadHandler() override;

        std::recursive_mutex m_TargetLock;
        RestDownloader* m_Target;
        std::atomic<uint64_t> m_ExpectedLength{0};
        std::atomic<bool> m_Detached{false};
    };

    // Serves a private copy of a body.
    class WebRequestUploadHandler : public UploadHandler
    {
      public:
        static WebRequestUploadHandler* Create(const void* bytes, uint64_t length);

        void Rewind() override { m_Position = 0; }
        size_t Read(void* destination, size_t elementSize, size_t elementCount) override;
        const uint8_t* GetDataChunk(uint32_t& length) override;
        void Advance(uint32_t count) override { m_Position += count; }
        uint64_t GetRemaining() override { return m_Position >= m_Length ? 0 : m_Length - m_Position; }
        const uint8_t* GetData() override { return m_Data.get(); }
        uint64_t GetPosition() override { return m_Position; }
        float GetProgress() override;

      private:
        WebRequestUploadHandler() = default;
        ~WebRequestUploadHandler() override;

        std::unique_ptr<uint8_t[]> m_Data;
        uint64_t m_Length = 0;
        uint64_t m_Position = 0;
    };
} // namespace KolviEngine::Analytics
