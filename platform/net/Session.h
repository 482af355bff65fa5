#pragma once
// The URL session: HTTP/1.1 requests over `Connection`s, run on a queue of worker threads,
// with a bounded keep-alive pool per scheme, host and port.
//
// A task sends one request and reports to its delegate, always on a worker thread: the
// response head (`OnResponse`), the body in the pieces it arrives in, inflated when the
// response is gzip- or deflate-coded (`OnData`), and the end (`OnComplete`, exactly once,
// last). Redirect statuses that name a Location are reported (`OnRedirect`) and never
// followed: the task then ends with `Cancelled`. The request body is pulled from the
// delegate in pieces of at most `kBodyPiece` bytes and sent with the framing the request's
// fields name (Content-Length, else chunked).
//
// Trust is never off: an https peer whose chain the anchors do not verify fails with
// `ServerCertificateUntrusted`, unless the task asked to judge certificates and its
// delegate accepts the leaf. Time limits: a connect or a wait without a byte for the idle
// limit (the task's timeout, 60 s when it names none) ends with `TimedOut`. `Cancel` ends
// every wait at once and closes the connection.
//
// Thread: `Start` and `Cancel` from any thread; the delegate must stay alive until
// `OnComplete` (the task holds it by a shared reference).

#include "platform/net/HttpResponseParser.h"
#include "platform/net/NetError.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace net
{
    enum class TrustAnswer : int32_t
    {
        // Judge as if nobody was asked: the anchors decide.
        Default,
        Accept,
        Cancel,
    };

    class TaskDelegate
    {
      public:
        virtual ~TaskDelegate() = default;
        // `expectedLength`: the body's announced length, -1 when unknown (or coded).
        virtual void OnResponse(const ResponseHead& head, int64_t expectedLength) = 0;
        virtual void OnData(const uint8_t* data, size_t size, int64_t expectedLength) = 0;
        virtual void OnRedirect(const ResponseHead& head) = 0;
        // Asked only for tasks that want to judge certificates, once per new connection;
        // `trusted` says what the anchors said.
        virtual TrustAnswer OnServerTrust(const uint8_t* leafDer, size_t size, bool trusted) = 0;
        // The next request-body bytes: `count` comes in as the most wanted and goes out as
        // what the returned pointer holds (0: the body has ended).
        virtual const uint8_t* PeekBody(size_t& count) = 0;
        virtual void ConsumeBody(size_t count) = 0;
        // `detail`: what went wrong, in words, when the error alone does not say (the fault
        // in a response that could not be parsed, the limit a body went past); else empty.
        virtual void OnComplete(NetError error, const std::string& detail) = 0;
    };

    struct RequestSpec
    {
        std::string method = "GET";
        std::string url;
        std::vector<std::pair<std::string, std::string>> fields;
        bool hasBody = false;
        // Whole seconds without a byte before the task gives up; 0 takes the session's default,
        // all ones never gives up.
        uint64_t timeoutSeconds = 0;
        bool judgeCertificates = false;
        // A gzip- or deflate-coded body may inflate to this many bytes; beyond, the task ends
        // with DataLengthExceedsMaximum.
        uint64_t maxDecodedBytes = kDefaultMaxDecodedBytes;
        static constexpr uint64_t kDefaultMaxDecodedBytes = 256u << 20;
    };

    enum class TaskState : int32_t
    {
        Running,
        Cancelling,
        Completed,
    };

    class Session;

    class Task
    {
      public:
        ~Task();
        Task(const Task&) = delete;
        Task& operator=(const Task&) = delete;

        uint64_t Identifier() const { return m_Id; }
        TaskState State() const { return m_State.load(); }
        const RequestSpec& Spec() const { return m_Spec; }
        // Asynchronous: the task completes with `Cancelled` on its worker.
        void Cancel();

      private:
        friend class Session;
        Task(uint64_t id, RequestSpec spec, std::shared_ptr<TaskDelegate> delegate);

        uint64_t m_Id;
        RequestSpec m_Spec;
        std::shared_ptr<TaskDelegate> m_Delegate;
        std::atomic<TaskState> m_State{TaskState::Running};
        int m_CancelFd = -1;
        // Written by the worker before the completion, read by it for the report.
        std::string m_ErrorDetail;
    };

    class Session
    {
      public:
        static constexpr size_t kBodyPiece = 1024;
        static constexpr size_t kMaxIdlePerHost = 4;
        static constexpr size_t kMaxWorkers = 16;
        static constexpr uint64_t kDefaultIdleSeconds = 60;

        // The process-wide session, created at the first call and kept for the process.
        static Session& Shared();

        std::shared_ptr<Task> Start(RequestSpec spec, std::shared_ptr<TaskDelegate> delegate);
        // The idle limit of tasks that name none (60 s); tests shorten it.
        static void SetDefaultIdleSeconds(uint64_t seconds);
        static uint64_t DefaultIdleSeconds();
        // Idle pooled connections (for tests), and a way to drop them all.
        size_t IdleConnectionCount() const;
        void DropIdleConnections();
        // Workers waiting for a task (for tests).
        size_t IdleWorkerCount() const;

      private:
        struct State;
        Session();
        ~Session();
        void Run(const std::shared_ptr<Task>& task);
        NetError Perform(Task& task);
        State* m_State;
    };
} // namespace net
