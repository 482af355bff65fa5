#pragma once
// The engine's web request: one HTTP or HTTPS exchange, or the reading of a local file by
// URL. A caller creates it, sets URL, method, headers and handlers while it is `Created`,
// sends it once and reads the outcome when it has finished.
//
// Sending never blocks: the request runs as a stack of steps executed by background jobs
// (`RunSteps`); a transport moves the bytes (`TransportiPhone` over the network layer,
// `TransportVFS` for local files). Redirects are followed by the request itself, up to the
// redirect limit. The first error code of 2 or more wins and never changes again.
//
// Thread: setters, `Send` and `BeginWebRequest` from the caller's thread (the main thread for
// managed callers); `Abort` and the queries from any thread; steps on background jobs; the
// request mutex serialises the steps with the transport's completion report.

#include "Modules/KolviWebRequest/Public/HeaderHelper.h"
#include "Modules/KolviWebRequest/Public/KolviWebRequestError.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CertificateHandler;
class DownloadHandler;
class KolviWebRequest;
class KolviWebRequestAsyncOperation;
class UploadHandler;

// One transfer as the transport gets it.
struct SendParameters
{
    std::string url;
    uint64_t timeoutMs = 0;
    uint64_t maxDecodedBytes = kDefaultMaxDecodedBytes;
    static constexpr uint64_t kDefaultMaxDecodedBytes = 256u << 20;
    KolviWebRequestMethod method = KolviWebRequestMethod::Get;
    std::string customMethod;
    bool chunkedTransfer = false;
    const HeaderHelper* headers = nullptr;
    // Null when the body does not go with this transfer.
    UploadHandler* uploadHandler = nullptr;
    DownloadHandler* downloadHandler = nullptr;
    StatusHelper* response = nullptr;
    CertificateHandler* certificateHandler = nullptr;
    KolviWebRequest* request = nullptr;
};

class KolviWebRequestTransport
{
  public:
    virtual ~KolviWebRequestTransport() = default;
    virtual void Abort() = 0;
    virtual void DisposeConnection() = 0;
    virtual void CancelConnection() = 0;
    virtual KolviWebRequestError GetTransportError() = 0;
    virtual KolviWebRequestError Send(const SendParameters& parameters) = 0;
    virtual KolviWebRequestError GetResultError() = 0;
    // What went wrong with the result, in words, where its error alone does not say; else empty.
    virtual std::string GetErrorDetail() { return std::string(); }
    virtual int64_t GetResponseCode() = 0;
    virtual bool IsSynchronous() = 0;
};

class RedirectHelper
{
  public:
    RedirectHelper() { SetRedirectLimit(32); }
    KolviWebRequestError SetRedirectLimit(int32_t limit);
    KolviWebRequestError CountRedirect(int64_t code);
    int32_t GetLimit() const { return m_Limit; }
    uint32_t GetCount() const { return m_Count; }

  private:
    int32_t m_Limit = 32;
    uint32_t m_Count = 0;
};

class KolviWebRequest
{
  public:
    // Registered with the manager; the caller holds the one reference.
    static KolviWebRequest* Create();

    void Retain() { m_RefCount.fetch_add(1); }
    // At zero: Abort, then the request is destroyed.
    void Release();

    KolviWebRequestError SetUrl(std::string url);
    KolviWebRequestError SetMethod(KolviWebRequestMethod method);
    KolviWebRequestError SetCustomMethod(std::string method);
    KolviWebRequestError SetUploadHandler(UploadHandler* handler);
    KolviWebRequestError SetDownloadHandler(DownloadHandler* handler);
    HeaderHelper& GetRequestHeaders() { return m_RequestHeaders; }
    // The most bytes a gzip- or deflate-coded response body may inflate to; beyond it the
    // request fails with ReceiveFailed. A small body can inflate a thousandfold.
    KolviWebRequestError SetMaxDecodedBytes(uint64_t bytes);
    uint64_t GetMaxDecodedBytes() const { return m_MaxDecodedBytes; }

    KolviWebRequestError Send();
    void Abort();
    // Managed callers: the managed operation object, or null (raising the managed
    // InvalidOperationException where the send failed for another reason than an abort).
    ScriptingObjectPtr BeginWebRequest();

    WebRequestState GetState() const { return m_State.load(); }
    bool IsFinished() const;
    KolviWebRequestError GetError() const { return m_Error.load(); }
    // The error's text, with the transport's words for it where it gave any
    // ("Failed to receive data: malformed status line"); empty without an error.
    std::string GetErrorMessage();
    const std::string& GetUrl() const { return m_Url; }
    KolviWebRequestMethod GetMethod() const { return m_Method; }
    const std::string& GetCustomMethod() const { return m_CustomMethod; }
    int64_t GetResponseCode() const;
    // The last response record (null before the first transfer).
    const StatusHelper* GetLastResponse() const;
    int32_t GetRedirectLimit() const { return m_Redirects.GetLimit(); }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }

    float GetDownloadProgress();
    uint64_t GetDownloadedBytes();
    float GetUploadProgress();
    uint64_t GetUploadedBytes();

    // The transport's report that a transfer ended (any thread).
    void OnTransportComplete(KolviWebRequestError transportError);

  private:
    using Step = void (*)(KolviWebRequest&);

    KolviWebRequest();
    ~KolviWebRequest();
    KolviWebRequest(const KolviWebRequest&) = delete;
    KolviWebRequest& operator=(const KolviWebRequest&) = delete;

    KolviWebRequestTransport* CreateTransport();
    KolviWebRequestError Fold(KolviWebRequestError code);
    void ScheduleRunSteps();
    static void RunSteps(void* self);
    static void StepPrepare(KolviWebRequest& r);
    static void StepTransfer(KolviWebRequest& r);
    static void StepAfterRedirect(KolviWebRequest& r);
    static void StepFinish(KolviWebRequest& r);
    static void StepFinal(KolviWebRequest& r);
    static void CompleteContentOnMainThread(void* self);
    static void ResolveRedirect(void* self);
    static void InvokeAsyncCompletion(void* operation);
    // Appends this transfer's response record and says what goes with the transfer.
    SendParameters BuildSendParameters();
    KolviWebRequestError ProcessResponse();
    void ScheduleRedirect();
    void FinalizeRequest();

    std::atomic<int32_t> m_RefCount{1};
    std::atomic<KolviWebRequestTransport*> m_Transport{nullptr};
    RedirectHelper m_Redirects;
    HeaderHelper m_RequestHeaders;
    std::vector<std::unique_ptr<StatusHelper>> m_Responses;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    CertificateHandler* m_CertificateHandler = nullptr;
    std::string m_Url;
    KolviWebRequestMethod m_Method = KolviWebRequestMethod::Get;
    std::string m_CustomMethod;
    std::atomic<KolviWebRequestError> m_Error{KolviWebRequestError::Ok};
    // The transport's words for m_Error when the transport gave it (guarded by m_Mutex).
    std::string m_ErrorDetail;
    std::atomic<WebRequestState> m_State{WebRequestState::Created};
    std::vector<Step> m_Steps;
    Mutex m_Mutex;
    ScriptingDomainPtr m_Domain = nullptr;
    KolviWebRequestAsyncOperation* m_AsyncOperation = nullptr;
    uint64_t m_TimeoutMs = 0;
    uint64_t m_MaxDecodedBytes = SendParameters::kDefaultMaxDecodedBytes;
    bool m_ChunkedTransfer = false;
};

class KolviWebRequestAsyncOperation : public AsyncOperation
{
  public:
    explicit KolviWebRequestAsyncOperation(KolviWebRequest* request);
    ~KolviWebRequestAsyncOperation() override;

    bool IsDone() override;
    float GetProgress() override;
    int GetPriority() override { return 0; }
    void SetPriority(int) override {}
    void InvokeCompletionEvent() override;
    KolviWebRequest* GetRequest() const { return m_Request; }

  private:
    KolviWebRequest* m_Request;
};

class KolviWebRequestManager
{
  public:
    static KolviWebRequestManager& Get();

    void Register(KolviWebRequest* request);
    void Unregister(KolviWebRequest* request);
    void Initialize() { m_Initialized = true; }
    // Aborts every request still sending.
    void Shutdown();
    void Update();
    bool IsInitialized() const { return m_Initialized; }
    size_t GetRequestCount();

  private:
    Mutex m_PollMutex;
    std::vector<void*> m_PollList;
    bool m_Initialized = false;
    Mutex m_RequestMutex;
    std::vector<KolviWebRequest*> m_Requests;
};

// Absolute form of a redirect's Location against the URL it answered, from the managed
// module's KolviEngineInternal.WebRequestUtils.RedirectTo (an exception there is logged
// with the prefix "KolviWebRequest redirect failed: " and gives an empty URL). The thread
// must be known to the managed runtime.
std::string ResolveRedirectUrl(const std::string& base, const std::string& location);
// The same resolution without the managed module (the engine's own fetches with no scripts).
std::string ResolveRedirectUrlWithoutScripting(const std::string& base, const std::string& location);
