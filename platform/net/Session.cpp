/*
 * Runs HTTP requests on a set of detached worker threads, one blocking request per worker. `Start`
 * queues a task and makes sure a worker will take it; `Run` carries it through `Perform` and ends
 * it with one `OnComplete`, also when it was cancelled in the queue. `Perform` builds the head,
 * takes a pooled connection or opens one, writes the request and feeds what it reads to the
 * parser, whose sink passes it through the decoder to the delegate. Cancelling works by the task's
 * atomic state, tested between steps, and by an eventfd handed to the connection's waits.
 */
#include "platform/net/Session.h"

#include "platform/net/Connection.h"
#include "platform/net/ContentDecoder.h"
#include "platform/net/Url.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace net
{
    namespace
    {
        // Folds only the letters A to Z, so 'H' equals 'h' whatever the locale, and bytes outside
        // ASCII must match exactly.
        bool SessionSameNoCase(std::string_view a, std::string_view b)
        {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
            {
                auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                if (low(a[i]) != low(b[i]))
                    return false;
            }
            return true;
        }

        // Field text that could end a line or the head is refused rather than sent.
        bool SafeFieldText(std::string_view s)
        {
            // Empty text passes; the callers that need a name or a method test for that
            // themselves.
            for (char c : s)
                if (c == '\r' || c == '\n' || c == '\0')
                    return false;
            return true;
        }

        // A 3xx answer without a Location gives no place to go and is delivered as an ordinary
        // response, as are 304 and 306.
        bool IsRedirect(const ResponseHead& head)
        {
            int c = head.statusCode;
            return c >= 300 && c <= 308 && c != 304 && c != 306 && head.Find("Location") != nullptr;
        }

        // The age is tested only when a connection is taken. No timer clears the pool, so older
        // ones stay in it, and in `IdleConnectionCount`, until a take discards them, newer ones
        // push them out or the pool is dropped.
        constexpr auto kIdleKeep = std::chrono::seconds(30);
        std::atomic<uint64_t> g_DefaultIdleSeconds{Session::kDefaultIdleSeconds};
    } // namespace

    // A pooled connection is held by the session's state, which other files see.
    struct IdleConnection
    {
        std::unique_ptr<Connection> connection;
        std::chrono::steady_clock::time_point since;
    };

    // Read when a task begins to run, not when it is started, so a task still in the queue gets
    // the new value.
    void Session::SetDefaultIdleSeconds(uint64_t seconds)
    {
        g_DefaultIdleSeconds.store(seconds);
    }
    uint64_t Session::DefaultIdleSeconds()
    {
        return g_DefaultIdleSeconds.load();
    }

    // `mutex` guards the queue and both worker counts, `poolMutex` guards the pool. No code here
    // holds both at once, so there is no lock order to keep; a change that nests them would have
    // to set one.
    struct Session::State
    {
        mutable std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::shared_ptr<Task>> queue;
        size_t workers = 0;
        size_t idleWorkers = 0;
        // Atomic because `Start` takes the id before it locks the queue.
        std::atomic<uint64_t> nextId{1};

        mutable std::mutex poolMutex;
        std::map<std::string, std::deque<IdleConnection>> pool;

        std::unique_ptr<Connection> TakeIdle(const std::string& key)
        {
            std::lock_guard<std::mutex> lock(poolMutex);
            auto it = pool.find(key);
            if (it == pool.end())
                return nullptr;
            auto now = std::chrono::steady_clock::now();
            while (!it->second.empty())
            {
                // Takes the most recently used connection first, as it is the least likely to have
                // been closed by the peer. One that is too old or no longer usable is destroyed at
                // the end of the round, and the next is tried.
                IdleConnection idle = std::move(it->second.back());
                it->second.pop_back();
                if (now - idle.since < kIdleKeep && idle.connection->IdleUsable())
                    return std::move(idle.connection);
            }
            return nullptr;
        }

        void PutIdle(std::unique_ptr<Connection> c)
        {
            std::lock_guard<std::mutex> lock(poolMutex);
            // The key must be read before `c` is moved into the list below.
            auto& list = pool[c->PoolKey()];
            // New entries go to the back, so the front is the one idle the longest and makes room.
            if (list.size() >= kMaxIdlePerHost)
                list.pop_front();
            list.push_back({std::move(c), std::chrono::steady_clock::now()});
        }
    };

    Task::Task(uint64_t id, RequestSpec spec, std::shared_ptr<TaskDelegate> delegate)
        : m_Id(id), m_Spec(std::move(spec)), m_Delegate(std::move(delegate))
    {
        // May fail and give -1. `Cancel` then only changes the state, which the running task sees
        // at its next check between steps.
        m_CancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    Task::~Task()
    {
        if (m_CancelFd >= 0)
            close(m_CancelFd);
    }

    void Task::Cancel()
    {
        // Only a running task can be cancelled: a second call, or one after completion, changes
        // nothing and writes nothing.
        TaskState expected = TaskState::Running;
        if (!m_State.compare_exchange_strong(expected, TaskState::Cancelling))
            return;
        // An eventfd takes writes of exactly eight bytes; the value is added to its counter, which
        // makes the descriptor readable and so can wake a poll on it.
        uint64_t one = 1;
        if (m_CancelFd >= 0)
            (void)!write(m_CancelFd, &one, sizeof one);
    }

    Session& Session::Shared()
    {
        // Kept for the life of the process: workers may still be finishing tasks at exit.
        static Session* session = new Session();
        return *session;
    }

    Session::Session() : m_State(new State()) {}
    Session::~Session()
    {
        delete m_State;
    }

    size_t Session::IdleConnectionCount() const
    {
        std::lock_guard<std::mutex> lock(m_State->poolMutex);
        size_t n = 0;
        for (const auto& [key, list] : m_State->pool)
            n += list.size();
        return n;
    }

    size_t Session::IdleWorkerCount() const
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        return m_State->idleWorkers;
    }

    // Connections in use by a task are not in the pool, so they are untouched and may still be
    // pooled when their task ends.
    void Session::DropIdleConnections()
    {
        std::lock_guard<std::mutex> lock(m_State->poolMutex);
        m_State->pool.clear();
    }

    std::shared_ptr<Task> Session::Start(RequestSpec spec, std::shared_ptr<TaskDelegate> delegate)
    {
        std::shared_ptr<Task> task(new Task(m_State->nextId.fetch_add(1), std::move(spec), std::move(delegate)));
        std::lock_guard<std::mutex> lock(m_State->mutex);
        // Queued under the same lock as the counts below, so the comparison sees this task. With
        // one idle worker and two tasks queued, 2 > 1 starts another thread; at `kMaxWorkers` the
        // task waits until a worker is free.
        m_State->queue.push_back(task);
        // Each queued task needs a worker of its own: an idle worker that has been woken but has
        // not yet taken its task still counts as idle, so comparing with zero would leave a second
        // task queued behind a first one that may stall for as long as its caller allows.
        if (m_State->queue.size() > m_State->idleWorkers && m_State->workers < kMaxWorkers)
        {
            ++m_State->workers;
            std::thread(
                [this]
                {
                    // The worker holds the lock except while it waits or runs a task. A fresh
                    // worker needs no wake-up: the wait tests the queue first and returns at once
                    // if a task is there.
                    std::unique_lock<std::mutex> lock(m_State->mutex);
                    while (true)
                    {
                        ++m_State->idleWorkers;
                        m_State->wake.wait(lock, [this] { return !m_State->queue.empty(); });
                        --m_State->idleWorkers;
                        std::shared_ptr<Task> next = std::move(m_State->queue.front());
                        m_State->queue.pop_front();
                        // Must be released before `Run`: the delegate is called from there and may
                        // start another task, which takes this same lock.
                        lock.unlock();
                        Run(next);
                        // Drops the worker's share before locking again; otherwise the last
                        // reference could destroy the task while the queue is locked.
                        next.reset();
                        lock.lock();
                    }
                })
                .detach();
        }
        else
            m_State->wake.notify_one();
        return task;
    }

    void Session::Run(const std::shared_ptr<Task>& task)
    {
        // A task cancelled while still queued opens no connection but is completed like the
        // others.
        NetError error = task->State() == TaskState::Running ? Perform(*task) : NetError::Cancelled;
        // A cancel that came during `Perform` outweighs whatever it returned, even success.
        if (task->State() == TaskState::Cancelling)
            error = NetError::Cancelled;
        // Set before the delegate is told, so a `Cancel` from inside `OnComplete` finds nothing to
        // cancel.
        task->m_State.store(TaskState::Completed);
        // Taken out of the task so that a delegate which holds its own task does not keep both
        // alive in a cycle.
        std::shared_ptr<TaskDelegate> delegate = std::move(task->m_Delegate);
        delegate->OnComplete(error, error != NetError::None ? task->m_ErrorDetail : std::string());
    }

    namespace
    {
        // Parser sink of one response: redirects, decoding and the delegate's reports.
        class ResponseReader final : public HttpResponseSink
        {
          public:
            ResponseReader(TaskDelegate& delegate, const Task& task) : m_Delegate(delegate), m_Task(task) {}

            void OnHead(const ResponseHead& head) override
            {
                // A redirect is not followed here: the delegate gets the head, no decoder is made,
                // and `Perform` ends the task as cancelled.
                if (IsRedirect(head))
                {
                    redirected = true;
                    m_Delegate.OnRedirect(head);
                    return;
                }
                const std::string* coding = head.Find("Content-Encoding");
                ContentCoding c = coding != nullptr ? ContentCodingOf(*coding) : ContentCoding::Identity;
                // Content-Length counts the coded bytes, while the delegate receives decoded ones.
                // A gzip body with a length of 100 is therefore reported as -1, unknown.
                m_Expected = c == ContentCoding::Identity || c == ContentCoding::Other ? head.contentLength : -1;
                m_Delegate.OnResponse(head, m_Expected);
                m_Decoder = std::make_unique<ContentDecoder>(
                    c, [this](const uint8_t* data, size_t size) { m_Delegate.OnData(data, size, m_Expected); },
                    m_Task.Spec().maxDecodedBytes);
            }

            void OnBody(const uint8_t* data, size_t size) override
            {
                // After a redirect there is no decoder, so this test also guards the call below.
                // One `Feed` can bring several pieces of a body, so the rest is dropped after a
                // decoding fault or a cancel.
                if (redirected || decodeFailed || m_Task.State() != TaskState::Running)
                    return;
                if (!m_Decoder->Write(data, size))
                    decodeFailed = true;
            }

            // The error of a body that did not decode, with its words in `detail`.
            NetError DecodeError(std::string& detail) const
            {
                if (m_Decoder != nullptr && m_Decoder->TooLarge())
                {
                    detail = "the decoded body is larger than the request's limit of " +
                             std::to_string(m_Task.Spec().maxDecodedBytes) + " bytes";
                    return NetError::DataLengthExceedsMaximum;
                }
                detail = "the content-coded body does not decode";
                return NetError::CannotDecodeContentData;
            }

            // Without a head or after a redirect there is no decoder, and so nothing left to
            // complete.
            bool Finish() { return m_Decoder == nullptr || m_Decoder->Finish(); }

            bool redirected = false;
            bool decodeFailed = false;

          private:
            TaskDelegate& m_Delegate;
            const Task& m_Task;
            int64_t m_Expected = -1;
            std::unique_ptr<ContentDecoder> m_Decoder;
        };
    } // namespace

    NetError Session::Perform(Task& task)
    {
        const RequestSpec& spec = task.m_Spec;
        TaskDelegate& delegate = *task.m_Delegate;
        HttpUrl url;
        switch (ParseHttpUrl(spec.url, url))
        {
        case UrlParse::Ok:
            break;
        case UrlParse::UnsupportedScheme:
            return NetError::UnsupportedUrl;
        case UrlParse::Malformed:
            return NetError::BadUrl;
        }
        // A space in the method would add another part to the request line.
        if (spec.method.empty() || !SafeFieldText(spec.method) || spec.method.find(' ') != std::string::npos)
            return NetError::BadUrl;

        WaitLimits limits;
        // `Cancel` writes to this descriptor, and the limits go along with each open, write and
        // read below.
        limits.cancelFd = task.m_CancelFd;
        // All ones is a time-out that never comes; 0 names none and takes the default.
        if (spec.timeoutSeconds == ~0ull)
            limits.idle = WaitLimits::kNoIdleLimit;
        else
        {
            const uint64_t seconds = spec.timeoutSeconds == 0 ? DefaultIdleSeconds() : spec.timeoutSeconds;
            // The cap keeps the conversion to milliseconds in range: 2^31 seconds give about
            // 2.1e12 ms, while a huge count times 1000 would overflow.
            limits.idle = std::chrono::milliseconds(std::min<uint64_t>(seconds, 1ull << 31) * 1000);
        }

        // The head: request line, Host, the caller's fields, and the framing of the body.
        bool chunkedBody = false;
        // -1 while the caller names no length; a body with neither a length nor chunked framing is
        // then sent in chunks.
        int64_t bodyLength = -1;
        bool haveHost = false, haveAcceptEncoding = false;
        std::string head = spec.method + " " + url.target + " HTTP/1.1\r\n";
        std::string fields;
        for (const auto& [name, value] : spec.fields)
        {
            // A colon would end the name early, so it is refused there but allowed in values. One
            // bad field ends the task before a connection is opened.
            if (name.empty() || !SafeFieldText(name) || !SafeFieldText(value) || name.find(':') != std::string::npos)
                return NetError::BadUrl;
            if (SessionSameNoCase(name, "Host"))
                haveHost = true;
            else if (SessionSameNoCase(name, "Accept-Encoding"))
                haveAcceptEncoding = true;
            else if (SessionSameNoCase(name, "Transfer-Encoding"))
            {
                chunkedBody = value.find("chunked") != std::string::npos;
                // Without a body no chunks follow, so the field is left out; the peer would
                // otherwise wait for them.
                if (!spec.hasBody)
                    continue;
            }
            else if (SessionSameNoCase(name, "Content-Length"))
            {
                char* end = nullptr;
                bodyLength = static_cast<int64_t>(std::strtoull(value.c_str(), &end, 10));
            }
            fields += name + ": " + value + "\r\n";
        }
        if (!haveHost)
            head += "Host: " + url.HostField() + "\r\n";
        head += fields;
        if (!haveAcceptEncoding)
            head += "Accept-Encoding: gzip, deflate\r\n";
        if (spec.hasBody && !chunkedBody && bodyLength < 0)
        {
            head += "Transfer-Encoding: chunked\r\n";
            chunkedBody = true;
        }
        head += "\r\n";
        bool headRequest = SessionSameNoCase(spec.method, "HEAD");

        std::string key = Connection::PoolKeyOf(url);
        // A pooled connection skips the certificate challenge, so a task that judges
        // certificates always gets a fresh one.
        bool mayReuse = !(url.scheme == UrlScheme::Https && spec.judgeCertificates);
        // Only the first round may take a pooled connection. If that proves dead, the second round
        // opens a new one, and its errors are final.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            std::unique_ptr<Connection> connection = mayReuse && attempt == 0 ? m_State->TakeIdle(key) : nullptr;
            bool reused = connection != nullptr;
            if (!connection)
            {
                NetError error = NetError::None;
                connection = Connection::Open(url, limits, error);
                if (!connection)
                    return error;
                if (connection->IsTls())
                {
                    // The delegate is asked only if the task wants to judge and there is a
                    // certificate to show. Otherwise `Default` stands, which accepts a verified
                    // peer and refuses any other. An answer that is neither `Cancel` nor `Default`
                    // accepts even an unverified one.
                    TrustAnswer answer = TrustAnswer::Default;
                    if (spec.judgeCertificates && !connection->PeerLeafDer().empty())
                    {
                        const auto& der = connection->PeerLeafDer();
                        answer = delegate.OnServerTrust(der.data(), der.size(), connection->PeerVerified());
                    }
                    if (answer == TrustAnswer::Cancel ||
                        (answer == TrustAnswer::Default && !connection->PeerVerified()))
                        return NetError::ServerCertificateUntrusted;
                }
            }
            // Opening and the delegate's answer can take long, so a cancel is looked for before
            // anything is sent.
            if (task.State() != TaskState::Running)
                return NetError::Cancelled;

            NetError error = connection->WriteAll(reinterpret_cast<const uint8_t*>(head.data()), head.size(), limits);
            // A pooled connection the peer closed meanwhile: once more on a fresh one.
            if (error == NetError::NetworkConnectionLost && reused && !spec.hasBody)
                continue;
            if (error != NetError::None)
                return error;
            if (spec.hasBody)
            {
                int64_t sent = 0;
                while (task.State() == TaskState::Running)
                {
                    size_t count = kBodyPiece;
                    // Never asks for more than the announced length: with 20 bytes announced and
                    // 16 sent, at most 4 are requested, and at 20 the count is 0 and the loop
                    // ends.
                    if (!chunkedBody)
                        count = static_cast<size_t>(std::min<int64_t>(count, bodyLength - sent));
                    const uint8_t* piece = count > 0 ? delegate.PeekBody(count) : nullptr;
                    // An empty piece must not be written as a chunk, because a chunk of size 0
                    // marks the end of the body.
                    if (piece == nullptr || count == 0)
                        break;
                    if (chunkedBody)
                    {
                        // A chunk is its size in hex, a line end, the bytes and another line end;
                        // 255 bytes start with "ff". Sixteen digits, the line end and the
                        // terminator take 19 of the 24 characters.
                        char size[24];
                        int n = std::snprintf(size, sizeof size, "%zx\r\n", count);
                        error = connection->WriteAll(reinterpret_cast<const uint8_t*>(size), static_cast<size_t>(n),
                                                     limits);
                        if (error == NetError::None)
                            error = connection->WriteAll(piece, count, limits);
                        if (error == NetError::None)
                            error = connection->WriteAll(reinterpret_cast<const uint8_t*>("\r\n"), 2, limits);
                    }
                    else
                        error = connection->WriteAll(piece, count, limits);
                    if (error != NetError::None)
                        return error;
                    // Consumed only after the write succeeded, as `piece` is needed until then.
                    delegate.ConsumeBody(count);
                    sent += static_cast<int64_t>(count);
                }
                if (task.State() != TaskState::Running)
                    return NetError::Cancelled;
                // The last chunk and an empty trailer. The check above comes first, so a cancelled
                // upload is not closed off as if it were complete.
                if (chunkedBody)
                    error = connection->WriteAll(reinterpret_cast<const uint8_t*>("0\r\n\r\n"), 5, limits);
                else if (sent != bodyLength)
                    // The body ended before the length the request announced.
                    return NetError::NetworkConnectionLost;
                if (error != NetError::None)
                    return error;
            }

            HttpResponseParser parser;
            parser.Reset(headRequest);
            ResponseReader reader(delegate, task);
            uint8_t buffer[16 * 1024];
            // Tells a connection that was already dead from a response that broke off: only
            // without a single byte may the request be repeated.
            bool anyByte = false;
            bool strayBytes = false;
            ParseState state = ParseState::NeedMore;
            while (state == ParseState::NeedMore)
            {
                if (task.State() != TaskState::Running)
                    return NetError::Cancelled;
                size_t got = 0;
                error = connection->ReadSome(buffer, sizeof buffer, got, limits);
                // Leaves the loop with the state still `NeedMore`, which the test behind the loop
                // turns into a second attempt.
                if (error == NetError::NetworkConnectionLost && reused && !anyByte && !spec.hasBody)
                    break;
                if (error != NetError::None)
                    return error;
                // The peer closed. That completes a body framed by the close and is an error
                // anywhere else.
                if (got == 0)
                {
                    state = parser.FinishAtEof(reader);
                    break;
                }
                anyByte = true;
                size_t used = 0;
                state = parser.Feed(buffer, got, used, reader);
                if (reader.redirected)
                    return NetError::Cancelled;
                if (reader.decodeFailed)
                    return reader.DecodeError(task.m_ErrorDetail);
                // Bytes behind the response on a connection we did not pipeline: not ours.
                if (state == ParseState::Done && used < got)
                    strayBytes = true;
            }
            // Requests with a body are not repeated, since the pieces already consumed from the
            // delegate cannot be sent again.
            if (!anyByte && reused && !spec.hasBody && state != ParseState::Done)
                continue;
            // Bytes that make no valid response are a parse error with the parser's words; a fresh
            // connection closed without a byte is reported below as lost.
            if (state == ParseState::Error && (parser.HeadDone() || anyByte))
            {
                task.m_ErrorDetail = parser.ErrorText() != nullptr ? parser.ErrorText() : "";
                return NetError::CannotParseResponse;
            }
            if (state == ParseState::Error)
                return NetError::NetworkConnectionLost;
            if (!parser.HeadDone() && !anyByte)
                return NetError::NetworkConnectionLost;
            if (reader.redirected)
                return NetError::Cancelled;
            // A coded body can arrive in full by its framing and still be incomplete as a coding,
            // which shows only at this call.
            if (reader.decodeFailed || !reader.Finish())
                return reader.DecodeError(task.m_ErrorDetail);
            // Stray bytes would be read as the start of the next response, so such a connection is
            // closed instead of pooled.
            if (parser.Head().keepAlive && mayReuse && !strayBytes)
                m_State->PutIdle(std::move(connection));
            // The HTTP status plays no part here: a 404 or 500 that arrived whole also ends
            // without an error.
            return NetError::None;
        }
        return NetError::NetworkConnectionLost;
    }
} // namespace net
