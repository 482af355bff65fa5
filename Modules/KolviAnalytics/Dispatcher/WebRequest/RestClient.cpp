/*
 * Sends HTTP GET and POST requests through the engine's web request and passes the response body
 * to a RestDownloader. Get and Post both go through Start: CreateRequest drops the previous
 * request and builds a new one with its handlers, then SendRequest adds the stored headers and
 * sends it. On the way back, the download handler forwards data, length and the end of the
 * transfer to the target, which may collect the body in a file. The client's lock guards its
 * request pointers but is let go before calls that can lead back into the client, such as sending,
 * aborting and releasing.
 */
#include "Modules/KolviAnalytics/Dispatcher/WebRequest/RestClient.h"

#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "platform/hostkit/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KolviEngine::Analytics
{
    // ---- RestDownloader

    size_t RestDownloader::OnData(const uint8_t*, size_t length)
    {
        return length;
    }

    void RestDownloader::OnContentLength(uint64_t) {}

    void RestDownloader::Notify()
    {
        if (m_Listener)
            m_Listener->OnDownloadComplete(*this);
    }

    void RestDownloader::OnCompleted()
    {
        // Set before the notification, so a listener that asks IsDone inside its callback gets
        // true.
        m_Done = true;
        Notify();
    }

    void RestDownloader::OnFailed()
    {
        // A failure counts as done too; HasFailed tells the two endings apart.
        m_Done = true;
        m_Failed = true;
        Notify();
    }

    void RestDownloader::ResetState()
    {
        // Neither Prepare nor the client calls this, so a reused downloader still reads as done
        // until its owner resets it.
        m_Done = false;
        m_Failed = false;
    }

    // ---- RestFileDownloader

    RestFileDownloader::~RestFileDownloader()
    {
        // A transfer cut short by destruction loses its temporary file; the file at the path stays
        // as it was.
        if (m_Prepared)
            Close(false);
    }

    // Has to succeed before each download, as OnData takes no bytes otherwise. Calling it during a
    // transfer discards what had arrived.
    bool RestFileDownloader::Prepare(const std::string& path)
    {
        if (m_Prepared)
            Close(false);
        m_Prepared = false;
        m_Opened = false;
        m_OpenFailed = false;
        m_Written = 0;
        m_Expected = 0;
        m_Path = path;
        size_t slash = path.find_last_of('/');
        // Only a path with a parent below the root needs folders: "/data/cfg/a" creates
        // "/data/cfg", while "/a" and "a" create nothing.
        if (slash != std::string::npos && slash > 0 && !hk::CreateDirectories(path.substr(0, slash)))
            return false;
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
        {
            // A directory or a device cannot be the target. An existing regular file is not opened
            // here, so its content survives until a finished download replaces it.
            if (!S_ISREG(st.st_mode))
                return false;
        }
        else
        {
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            close(fd);
        }
        m_Prepared = true;
        return true;
    }

    size_t RestFileDownloader::OnData(const uint8_t* bytes, size_t length)
    {
        if (m_OpenFailed || !m_Prepared)
            return 0;
        // The temporary is opened by the first data, not by Prepare, so a response without a body
        // leaves Close nothing to rename. A failed open is remembered, and later chunks are
        // refused without another try until the next Prepare.
        if (!m_Opened)
        {
            // Being in the same folder lets rename swap the file in one step, so a reader sees
            // either the old content or the new.
            m_TempPath = m_Path + ".download";
            m_Fd = open(m_TempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (m_Fd < 0)
            {
                m_OpenFailed = true;
                return 0;
            }
            m_Opened = true;
        }
        size_t done = 0;
        // One write may take fewer bytes than asked: if 5000 of 8192 go out, the next round offers
        // the remaining 3192 from offset 5000. A write interrupted by a signal is repeated.
        while (done < length)
        {
            ssize_t n = write(m_Fd, bytes + done, length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        m_Written += done;
        return done;
    }

    void RestFileDownloader::Close(bool keep)
    {
        if (!m_Opened)
            return;
        // The data is forced to disk before the rename, so that after a crash the final name does
        // not refer to content that was never stored. If either step fails, the temporary is
        // removed and the old file stays.
        bool ok = keep && fsync(m_Fd) == 0;
        close(m_Fd);
        m_Fd = -1;
        m_Opened = false;
        if (ok && rename(m_TempPath.c_str(), m_Path.c_str()) == 0)
            return;
        unlink(m_TempPath.c_str());
    }

    void RestFileDownloader::OnCompleted()
    {
        // The file is put in place before the listener hears of the end, so the callback can
        // already read it at its path.
        if (m_Prepared)
            Close(true);
        RestDownloader::OnCompleted();
    }

    void RestFileDownloader::OnFailed()
    {
        if (m_Prepared)
            Close(false);
        RestDownloader::OnFailed();
    }

    // ---- WebRequestDownloadHandler

    WebRequestDownloadHandler::~WebRequestDownloadHandler() = default;

    WebRequestDownloadHandler* WebRequestDownloadHandler::Create(RestDownloader* target)
    {
        return new WebRequestDownloadHandler(target);
    }

    uint32_t WebRequestDownloadHandler::ReceiveData(const uint8_t* data, uint32_t length)
    {
        // Held during the call into the target, which is what makes Detach wait. It is recursive
        // because a listener called from here may release the request and so come back to Detach
        // on the same thread.
        std::lock_guard<std::recursive_mutex> hold(m_TargetLock);
        if (m_Detached)
            return 0;
        m_ReceivedBytes += length;
        if (m_Target)
            m_Target->OnData(data, length);
        return length;
    }

    void WebRequestDownloadHandler::ReceiveContentLength(uint64_t length)
    {
        std::lock_guard<std::recursive_mutex> hold(m_TargetLock);
        if (m_Detached)
            return;
        m_ExpectedLength = length;
        if (m_Target)
            m_Target->OnContentLength(length);
    }

    void WebRequestDownloadHandler::CompleteContent()
    {
        std::lock_guard<std::recursive_mutex> hold(m_TargetLock);
        if (m_Detached)
            return;
        m_Done = true;
        if (m_Target)
            m_Target->OnCompleted();
    }

    // An aborted transfer reaches the target as OnFailed; after Detach only the base class's part
    // still runs.
    void WebRequestDownloadHandler::Abort()
    {
        DownloadHandler::Abort();
        std::lock_guard<std::recursive_mutex> hold(m_TargetLock);
        if (m_Detached)
            return;
        if (m_Target)
            m_Target->OnFailed();
    }

    // 250 of 1000 bytes give 0.25. While no length is known, a running download reads as 0.5.
    float WebRequestDownloadHandler::GetProgress()
    {
        if (m_Done)
            return 1.0f;
        uint64_t expected = m_ExpectedLength.load();
        if (expected != 0)
            return float(double(m_ReceivedBytes.load()) / double(expected));
        return 0.5f;
    }

    void WebRequestDownloadHandler::Detach()
    {
        std::lock_guard<std::recursive_mutex> hold(m_TargetLock);
        m_Detached = true;
        m_Target = nullptr;
    }

    // ---- WebRequestUploadHandler

    WebRequestUploadHandler::~WebRequestUploadHandler() = default;

    // Copies the body, so the caller's buffer is free once this returns. A null or empty body
    // leaves the handler without data, a case that Read and GetDataChunk check for.
    WebRequestUploadHandler* WebRequestUploadHandler::Create(const void* bytes, uint64_t length)
    {
        auto* h = new WebRequestUploadHandler();
        if (bytes != nullptr && length != 0)
        {
            h->m_Data.reset(new uint8_t[length]);
            std::memcpy(h->m_Data.get(), bytes, length);
            h->m_Length = length;
        }
        return h;
    }

    // Returns bytes, not elements, and moves the position: with 10 bytes left, a request for 5
    // elements of 4 copies 10 and returns 10. A body read to its end gives 0, which differs from
    // the answer for no body at all.
    size_t WebRequestUploadHandler::Read(void* destination, size_t elementSize, size_t elementCount)
    {
        if (!m_Data || m_Length == 0)
            return size_t(4294967295u);
        if (m_Position >= m_Length)
            return 0;
        uint64_t want = uint64_t(elementSize) * uint64_t(elementCount);
        uint64_t n = std::min(want, m_Length - m_Position);
        std::memcpy(destination, m_Data.get() + m_Position, n);
        m_Position += n;
        return size_t(n);
    }

    // On entry length is the most the caller wants, on return what is there: at position 100 of
    // 130, a wish for 64 becomes 30. The position stays put until the caller uses Advance.
    const uint8_t* WebRequestUploadHandler::GetDataChunk(uint32_t& length)
    {
        if (!m_Data || m_Position >= m_Length)
        {
            length = 0;
            return nullptr;
        }
        length = uint32_t(std::min<uint64_t>(length, m_Length - m_Position));
        return m_Data.get() + m_Position;
    }

    float WebRequestUploadHandler::GetProgress()
    {
        if (m_Length == 0)
            return 1.0f;
        return float(double(m_Position) / double(m_Length));
    }

    // ---- WebRequestRestClient

    WebRequestRestClient::~WebRequestRestClient()
    {
        ReleaseRequest();
    }

    void WebRequestRestClient::SetRequestHeader(const std::string& name, const std::string& value)
    {
        // Kept separately because CreateRequest hands it to the upload handler. Only this exact
        // spelling is caught; any other goes into the headers alone.
        if (name == "Content-Type")
            m_ContentType = value;
        RestClient::SetRequestHeader(name, value);
    }

    void WebRequestRestClient::ReleaseRequest()
    {
        KolviWebRequest* request;
        WebRequestUploadHandler* upload;
        WebRequestDownloadHandler* download;
        {
            // Taking the pointers out under the lock means that a second call, even from another
            // thread, finds nulls and releases nothing twice.
            std::lock_guard<std::recursive_mutex> hold(m_Lock);
            request = m_Request;
            upload = m_Upload;
            download = m_Download;
            m_Request = nullptr;
            m_Upload = nullptr;
            m_Download = nullptr;
        }
        // Outside the lock: the last release of a request waits for a completion report
        // under way, and that report may ask this client for its response code.
        if (download)
            download->Detach();
        if (request)
            request->Release();
        if (upload)
            upload->Release();
        if (download)
            download->Release();
    }

    bool WebRequestRestClient::CreateRequest()
    {
        ReleaseRequest();
        std::lock_guard<std::recursive_mutex> hold(m_Lock);
        // Both caches belong to the previous request; if they were kept, the getters would go on
        // answering with its code and headers.
        m_ResponseCode = 0;
        m_ResponseHeaders.Clear();
        KolviWebRequest* request = KolviWebRequest::Create();
        if (request == nullptr)
            return false;
        if (request->GetState() == WebRequestState::Created)
            request->SetUrl(m_Url);
        // Body and target stay set between requests, so a Get after a Post carries the same body
        // unless SetBody has cleared it. The caller's bytes must still be valid here, where they
        // are copied.
        if (m_Body != nullptr && m_BodyLength != 0)
        {
            m_Upload = WebRequestUploadHandler::Create(m_Body, m_BodyLength);
            m_Upload->SetContentType(m_ContentType);
            request->SetUploadHandler(m_Upload);
        }
        if (m_Target != nullptr)
        {
            m_Download = WebRequestDownloadHandler::Create(m_Target);
            request->SetDownloadHandler(m_Download);
        }
        m_Request = request;
        return true;
    }

    bool WebRequestRestClient::Start(bool post)
    {
        if (!CreateRequest())
            return false;
        {
            std::lock_guard<std::recursive_mutex> hold(m_Lock);
            if (m_Request->GetState() == WebRequestState::Created)
            {
                m_Request->SetCustomMethod(std::string());
                m_Request->SetMethod(post ? KolviWebRequestMethod::Post : KolviWebRequestMethod::Get);
            }
        }
        // True means only that the request got under way; how it ended comes through the download
        // target and the response queries.
        return SendRequest();
    }

    bool WebRequestRestClient::Get()
    {
        return Start(false);
    }

    bool WebRequestRestClient::Post()
    {
        return Start(true);
    }

    bool WebRequestRestClient::SendRequest()
    {
        KolviWebRequest* request;
        {
            std::lock_guard<std::recursive_mutex> hold(m_Lock);
            request = m_Request;
            if (request == nullptr)
                return false;
            for (const auto& [name, value] : m_RequestHeaders.Entries())
                if (request->GetState() == WebRequestState::Created)
                    request->GetRequestHeaders().SetHeaderValidated(name, value, true);
            // The extra reference keeps the request alive through Send, even if a completion
            // callback or another thread makes the client release it meanwhile.
            request->Retain();
        }
        // Sending may deliver the completion at once on this thread; the lock is not held so
        // that the owner's listener may query the client from any thread meanwhile.
        KolviWebRequestError error = request->Send();
        request->Release();
        // A request aborted while it was being sent still counts as started, so the caller does
        // not take it for a failure to send.
        return !IsWebRequestFailure(error) || error == KolviWebRequestError::Aborted;
    }

    // Any of the three end states counts, errors included. Without a request the answer is false,
    // so it is false again after Abort or ReleaseRequest.
    bool WebRequestRestClient::IsDone()
    {
        std::lock_guard<std::recursive_mutex> hold(m_Lock);
        if (m_Request == nullptr)
            return false;
        WebRequestState s = m_Request->GetState();
        return s == WebRequestState::Done || s == WebRequestState::NetworkError || s == WebRequestState::HttpError;
    }

    void WebRequestRestClient::Abort()
    {
        KolviWebRequest* request;
        {
            std::lock_guard<std::recursive_mutex> hold(m_Lock);
            request = m_Request;
            if (request == nullptr)
                return;
            request->Retain();
        }
        // Outside the lock: the abort reaches the download handler, which may be telling the
        // owner about the end at this moment, and the owner asks this client for the code.
        if (request->GetState() == WebRequestState::Sending)
            request->Abort();
        // ReleaseRequest follows the abort because it detaches the download handler; the other way
        // round, the target would not hear that its transfer failed.
        request->Release();
        ReleaseRequest();
    }

    // A code other than 0 is cached and outlives the request until the next one is created. A 304
    // read in the completion callback is still 304 after ReleaseRequest, but if nobody asked
    // before the release, the answer is 0.
    uint32_t WebRequestRestClient::GetResponseCode()
    {
        uint32_t cached = m_ResponseCode.load();
        if (cached != 0)
            return cached;
        std::lock_guard<std::recursive_mutex> hold(m_Lock);
        if (m_Request == nullptr)
            return 0;
        const StatusHelper* last = m_Request->GetLastResponse();
        uint32_t code = last ? uint32_t(last->GetResponseCode()) : 0;
        m_ResponseCode = code;
        return code;
    }

    WebRequestRestHeaderMap& WebRequestRestClient::GetResponseHeaders()
    {
        std::lock_guard<std::recursive_mutex> hold(m_Lock);
        // The download side reports completion before the request marks itself done, so a
        // final response record is enough to read its headers.
        if (m_ResponseHeaders.Entries().empty() && m_Request != nullptr)
        {
            // Only a final response is copied, so the headers of an intermediate one are not
            // cached. Once filled, the map is kept until the next request is created.
            const StatusHelper* last = m_Request->GetLastResponse();
            if (last != nullptr && last->GetResponseCode() != 0 && last->IsFinalResponse())
                for (const auto& [name, value] : last->Headers().Entries())
                    m_ResponseHeaders.SetHeader(name, value, true);
        }
        return m_ResponseHeaders;
    }
} // namespace KolviEngine::Analytics
