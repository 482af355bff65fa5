/*
 * Turns the URL session's task messages into calls on a request's owner, and the owner's calls
 * into session tasks. Send gives the request a fresh id, puts it in the registry and starts a task
 * whose delegate knows just that id. Each delegate message then looks the id up through a
 * ReportScope, which pins the request while the owner is called. Destroy takes the request out of
 * the registry first and then waits for pinned reports, so later messages find nothing and fall
 * away. The registry lock is not held while the owner is called.
 */
#include "platform/net/WebRequestShell.h"

#include "platform/net/Session.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace net
{
    struct KolviURLRequest
    {
        WebRequestReports* udata = nullptr;
        std::atomic<uint64_t> taskIdentifier{0};
        std::atomic<int64_t> estimatedContentLength{0};
        bool wantCertificateCallback = false;
        std::atomic<bool> redirecting{false};
        std::atomic<bool> isDone{false};
        // Starts at 1 for the creator. Send adds one for the registry and each report under way
        // adds one, so a sent request in the middle of one report stands at 3.
        std::atomic<int32_t> refCount{1};
        RequestSpec spec;
        std::shared_ptr<Task> task;
        // Reports under way (guarded by the registry lock).
        int reporting = 0;

        // Raises the estimate to n and never lowers it. A failed exchange loads the newer value
        // into current and the test runs again, so a larger value stored by another thread wins.
        // From 0, an expectation of 3000 gives 3000, and a later 0 or -1 leaves it there.
        void UpdateEstimatedContentLength(int64_t n)
        {
            int64_t current = estimatedContentLength.load();
            while (n > current && !estimatedContentLength.compare_exchange_weak(current, n))
            {
            }
        }
        void Retain() { refCount.fetch_add(1); }
        void Release()
        {
            if (refCount.fetch_sub(1) == 1)
                delete this;
        }
    };

    namespace
    {
        struct Registry
        {
            std::mutex lock;
            std::condition_variable idle;
            std::vector<KolviURLRequest*> requests;
        };

        // The registry is allocated once and not destroyed at exit, so a worker thread that still
        // reports then finds a valid lock and list.
        Registry& TheRegistry()
        {
            static Registry* registry = new Registry();
            return *registry;
        }

        // The request a report of this thread is under way for.
        thread_local KolviURLRequest* t_Reporting = nullptr;

        // Finds the registered request of a task and marks a report under way; the scope
        // ends the mark. Empty when the request is gone.
        class ReportScope
        {
          public:
            // The search, the reference and the mark happen under one lock. Destroy erases under
            // the same lock, so it either comes first and the search finds nothing, or it sees the
            // raised count and waits.
            explicit ReportScope(uint64_t taskId)
            {
                Registry& r = TheRegistry();
                std::lock_guard<std::mutex> guard(r.lock);
                for (KolviURLRequest* q : r.requests)
                    if (q->taskIdentifier.load() == taskId)
                    {
                        m_Request = q;
                        q->Retain();
                        ++q->reporting;
                        break;
                    }
                m_Outer = t_Reporting;
                if (m_Request)
                    t_Reporting = m_Request;
            }
            // The count drops under the lock so that a waiting destroy cannot miss the change. The
            // reference goes last, because that Release may delete the request.
            ~ReportScope()
            {
                if (!m_Request)
                    return;
                t_Reporting = m_Outer;
                Registry& r = TheRegistry();
                {
                    std::lock_guard<std::mutex> guard(r.lock);
                    --m_Request->reporting;
                }
                // One condition serves all requests, so every waiter is woken and tests the count
                // of its own request.
                r.idle.notify_all();
                m_Request->Release();
            }
            ReportScope(const ReportScope&) = delete;
            ReportScope& operator=(const ReportScope&) = delete;

            KolviURLRequest* operator->() const { return m_Request; }
            explicit operator bool() const { return m_Request != nullptr; }

          private:
            KolviURLRequest* m_Request = nullptr;
            KolviURLRequest* m_Outer = nullptr;
        };

        // The session's delegate of one request: each message finds the request through
        // the registry, so a destroyed request hears nothing more.
        class KolviWebRequestDelegate final : public TaskDelegate
        {
          public:
            std::atomic<uint64_t> taskId{0};

            // Keeps the order the owner relies on: status, then each field, then the response call
            // that closes the head. The estimate is raised before that last call so it already
            // carries the announced length.
            void ReportHead(ReportScope& q, const ResponseHead& head, int64_t expected)
            {
                KolviReportWebRequestStatusCode(q->udata, head.statusCode);
                for (const auto& [name, value] : head.fields)
                    KolviReportWebRequestHeader(q->udata, name.c_str(), value.c_str());
                q->UpdateEstimatedContentLength(expected);
                KolviReportWebRequestResponse(q->udata, q->estimatedContentLength.load());
            }

            void OnResponse(const ResponseHead& head, int64_t expected) override
            {
                ReportScope q(taskId.load());
                if (q)
                    ReportHead(q, head, expected);
            }
            void OnData(const uint8_t* data, size_t size, int64_t expected) override
            {
                ReportScope q(taskId.load());
                if (!q)
                    return;
                // Only the task's expectation raises the estimate: a body of unknown length
                // (chunked, close-delimited, coded) keeps it at 0, so its handler is never told
                // a running total as though it were the whole length.
                q->UpdateEstimatedContentLength(expected);
                KolviReportWebRequestData(q->udata, data, size, q->estimatedContentLength.load());
            }
            void OnRedirect(const ResponseHead& head) override
            {
                ReportScope q(taskId.load());
                if (!q)
                    return;
                // Set before the head is passed on. OnComplete reads this flag and then reports
                // neither an error nor done.
                q->redirecting.store(true);
                ReportHead(q, head, head.contentLength);
            }
            TrustAnswer OnServerTrust(const uint8_t* der, size_t size, bool) override
            {
                ReportScope q(taskId.load());
                // Default leaves the decision to the session. Once the owner has asked to judge, 0
                // from it cancels and any other value accepts.
                if (!q || !q->wantCertificateCallback)
                    return TrustAnswer::Default;
                return KolviValidateWebRequestCertificate(q->udata, der, size) != 0 ? TrustAnswer::Accept
                                                                                    : TrustAnswer::Cancel;
            }
            const uint8_t* PeekBody(size_t& count) override
            {
                ReportScope q(taskId.load());
                if (!q)
                {
                    count = 0;
                    return nullptr;
                }
                // The owner is asked for one body piece at most and lowers n to what it hands
                // over; a null pointer counts as 0 bytes whatever n says. The owner may destroy
                // the request inside this call, so nothing after it touches the owner again.
                uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, Session::kBodyPiece));
                const uint8_t* p = KolviGetWebRequestUploadData(q->udata, n);
                count = p != nullptr ? n : 0;
                return p;
            }
            void ConsumeBody(size_t count) override
            {
                ReportScope q(taskId.load());
                if (q)
                    KolviConsumeWebRequestUploadData(q->udata, static_cast<uint32_t>(count));
            }
            void OnComplete(NetError error, const std::string& detail) override
            {
                ReportScope q(taskId.load());
                if (!q)
                    return;
                q->isDone.store(true);
                if (q->redirecting.load())
                    return;
                if (error != NetError::None)
                    KolviReportWebRequestError(q->udata, ToCode(error), detail.c_str());
                // Done follows an error as well, so outside redirects an owner can wait for this
                // one call whatever the outcome.
                KolviReportWebRequestDone(q->udata);
            }
        };
    } // namespace
} // namespace net

net::KolviURLRequest* KolviCreateWebRequest(net::WebRequestReports* owner, const char* method,
                                            const std::vector<std::pair<std::string, std::string>>& fields,
                                            const char* url)
{
    auto* q = new net::KolviURLRequest();
    // The owner is borrowed, not owned. Method, url and fields are copied into the spec, so the
    // caller's buffers may go after this call; a null string becomes an empty one.
    q->udata = owner;
    q->spec.method = method != nullptr ? method : "";
    q->spec.url = url != nullptr ? url : "";
    q->spec.fields = fields;
    return q;
}

void KolviSetWebRequestMaxDecodedLength(net::KolviURLRequest* q, uint64_t bytes)
{
    if (q != nullptr)
        q->spec.maxDecodedBytes = bytes;
}

void KolviSendWebRequest(net::KolviURLRequest* q, uint32_t bodyLength, uint64_t timeoutSeconds,
                         bool wantCertificateCallback)
{
    if (q == nullptr)
        return;
    q->wantCertificateCallback = wantCertificateCallback;
    q->spec.timeoutSeconds = timeoutSeconds;
    q->spec.hasBody = bodyLength != 0;
    // Every https task is judged by the anchors first; the owner is asked only when it
    // wants to judge.
    q->spec.judgeCertificates = wantCertificateCallback;
    auto delegate = std::make_shared<net::KolviWebRequestDelegate>();
    // The registry holds its own reference from send until destroy. The task is registered
    // before it can report, so no early message is dropped.
    net::Registry& r = net::TheRegistry();
    static std::atomic<uint64_t> s_NextId{1};
    uint64_t id = s_NextId.fetch_add(1);
    // Delegate and request get the same id before a worker thread can see either. Ids start at 1,
    // so the initial 0 belongs to no registered request.
    delegate->taskId.store(id);
    q->taskIdentifier.store(id);
    {
        std::lock_guard<std::mutex> guard(r.lock);
        q->Retain();
        r.requests.push_back(q);
    }
    // Start runs without the registry lock, since a report needs that lock to find its request.
    // The task pointer is then stored under the lock because abort reads it there.
    std::shared_ptr<net::Task> task = net::Session::Shared().Start(q->spec, delegate);
    std::lock_guard<std::mutex> guard(r.lock);
    q->task = task;
}

void KolviAbortWebRequest(net::KolviURLRequest* q)
{
    if (q == nullptr)
        return;
    // The pointer is copied under the lock and used outside it; the copy keeps the task alive
    // during Cancel. Before the send it is null and abort does nothing.
    std::shared_ptr<net::Task> task;
    {
        std::lock_guard<std::mutex> guard(net::TheRegistry().lock);
        task = q->task;
    }
    if (task)
        task->Cancel();
}

void KolviDestroyWebRequest(net::KolviURLRequest* q)
{
    if (q == nullptr)
        return;
    net::Registry& r = net::TheRegistry();
    bool registered = false;
    {
        std::unique_lock<std::mutex> guard(r.lock);
        // A request that was never sent is not in the list and has just the creator's reference,
        // so the registry's release must be skipped for it.
        auto it = std::find(r.requests.begin(), r.requests.end(), q);
        if (it != r.requests.end())
        {
            r.requests.erase(it);
            registered = true;
        }
        // A destroy called from inside the request's own report would wait for itself forever. On
        // that thread one report may remain; elsewhere the count must reach 0. The object then
        // lives on until the ReportScope gives up its reference.
        int own = net::t_Reporting == q ? 1 : 0;
        r.idle.wait(guard, [&] { return q->reporting <= own; });
    }
    if (registered)
        q->Release();
    q->Release();
}

void KolviReportWebRequestStatusCode(net::WebRequestReports* udata, int32_t status)
{
    udata->ReportStatusCode(status);
}

void KolviReportWebRequestHeader(net::WebRequestReports* udata, const char* name, const char* value)
{
    udata->ReportHeader(name, value);
}

void KolviReportWebRequestResponse(net::WebRequestReports* udata, int64_t expectedLength)
{
    udata->ReportResponse(expectedLength);
}

void KolviReportWebRequestData(net::WebRequestReports* udata, const uint8_t* data, size_t length,
                               int64_t expectedLength)
{
    udata->ReportData(data, length, expectedLength);
}

void KolviReportWebRequestError(net::WebRequestReports* udata, int32_t code, const char* detail)
{
    udata->ReportError(code, detail);
}

void KolviReportWebRequestDone(net::WebRequestReports* udata)
{
    udata->ReportDone();
}

int32_t KolviValidateWebRequestCertificate(net::WebRequestReports* udata, const uint8_t* der, size_t length)
{
    return udata->ValidateCertificate(der, length);
}

const uint8_t* KolviGetWebRequestUploadData(net::WebRequestReports* udata, uint32_t& count)
{
    return udata->GetUploadData(count);
}

void KolviConsumeWebRequestUploadData(net::WebRequestReports* udata, uint32_t count)
{
    udata->ConsumeUploadData(count);
}
