/*
 * Runs a web request from creation to its final state as a stack of steps worked off by background
 * jobs. Send() stacks prepare, transfer and finish; RunSteps() pops them under m_Mutex, and a null
 * entry pauses the run until a transport, a redirect or the main thread schedules the next one.
 * Redirects push another transfer on the stack. Results meet in Fold(), where the first failure
 * stays, and FinalizeRequest() turns it into the final state and queues the completion event.
 * Reference counts on the request and its async operation keep both alive across the threads.
 */
#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"

#include "Modules/KolviWebRequest/KolviWebRequestScriptingClasses.h"
#include "Modules/KolviWebRequest/Public/DownloadHandler.h"
#include "Modules/KolviWebRequest/Public/TransportVFS.h"
#include "Modules/KolviWebRequest/Public/TransportiPhone.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/EngineVersion.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <algorithm>
#include <chrono>
#include <thread>

KolviWebRequestError RedirectHelper::SetRedirectLimit(int32_t limit)
{
    // A negative limit becomes a huge unsigned number and so passes the second test. A limit below
    // the redirects already followed is refused: after 3 redirects, 2 is invalid and 3 is
    // accepted.
    if (limit > 128 || static_cast<uint32_t>(limit) < m_Count)
        return KolviWebRequestError::InvalidRedirectLimit;
    // Negative values are stored as -1, which CountRedirect() reads as no limit.
    m_Limit = limit < 0 ? -1 : limit;
    return KolviWebRequestError::Ok;
}

KolviWebRequestError RedirectHelper::CountRedirect(int64_t code)
{
    if (code < 300 || code > 308 || code == 304 || code == 306)
        return KolviWebRequestError::Ok;
    ++m_Count;
    // The count rises before the test, so a limit of 2 lets two redirects through and fails the
    // third, and a limit of 0 fails the first.
    if (m_Limit != -1 && m_Count > static_cast<uint32_t>(m_Limit))
        return KolviWebRequestError::TooManyRedirects;
    return KolviWebRequestError::Ok;
}

KolviWebRequest* KolviWebRequest::Create()
{
    auto* r = new KolviWebRequest();
    KolviWebRequestManager::Get().Register(r);
    return r;
}

KolviWebRequest::KolviWebRequest() = default;

KolviWebRequest::~KolviWebRequest()
{
    // Leaves the manager's list before anything is torn down. Shutdown() walks that list under the
    // same lock, so it cannot reach a request that is half destroyed.
    KolviWebRequestManager::Get().Unregister(this);
    if (m_UploadHandler)
        m_UploadHandler->Release();
    if (m_DownloadHandler)
        m_DownloadHandler->Release();
    if (m_CertificateHandler)
        m_CertificateHandler->Release();
    delete m_Transport.exchange(nullptr);
}

void KolviWebRequest::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
    {
        // Abort() uses the transport and the download handler, so it must run before the
        // destructor lets go of them.
        Abort();
        delete this;
    }
}

bool KolviWebRequest::IsFinished() const
{
    WebRequestState s = m_State.load();
    return s == WebRequestState::Done || s == WebRequestState::NetworkError || s == WebRequestState::HttpError;
}

KolviWebRequestError KolviWebRequest::SetUrl(std::string url)
{
    // The setters work only before Send(). From then on the steps read these fields on job
    // threads.
    if (m_State.load() != WebRequestState::Created)
        return KolviWebRequestError::CannotModifyRequest;
    m_Url = std::move(url);
    return KolviWebRequestError::Ok;
}

KolviWebRequestError KolviWebRequest::SetMethod(KolviWebRequestMethod method)
{
    if (m_State.load() != WebRequestState::Created)
        return KolviWebRequestError::CannotModifyRequest;
    // The custom name goes with the old method, so it does not linger beside a standard one.
    m_CustomMethod.clear();
    m_Method = method;
    return KolviWebRequestError::Ok;
}

std::string KolviWebRequest::GetErrorMessage()
{
    const char* text = GetWebErrorString(m_Error.load());
    if (text == nullptr)
        return std::string();
    // OnTransportComplete() writes the detail under this mutex on another thread.
    Mutex::AutoLock lock(m_Mutex);
    return m_ErrorDetail.empty() ? std::string(text) : std::string(text) + ": " + m_ErrorDetail;
}

KolviWebRequestError KolviWebRequest::SetMaxDecodedBytes(uint64_t bytes)
{
    if (m_State.load() != WebRequestState::Created)
        return KolviWebRequestError::CannotModifyRequest;
    m_MaxDecodedBytes = bytes;
    return KolviWebRequestError::Ok;
}

KolviWebRequestError KolviWebRequest::SetCustomMethod(std::string method)
{
    if (m_State.load() != WebRequestState::Created)
        return KolviWebRequestError::CannotModifyRequest;
    m_CustomMethod = std::move(method);
    m_Method = KolviWebRequestMethod::Custom;
    return KolviWebRequestError::Ok;
}

KolviWebRequestError KolviWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (m_State.load() != WebRequestState::Created)
        return KolviWebRequestError::CannotModifyRequest;
    // Setting the same handler again must stop here: releasing it first could destroy it before
    // the Retain() below.
    if (handler == m_UploadHandler)
        return KolviWebRequestError::Ok;
    if (m_UploadHandler)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
    if (handler)
        handler->Retain();
    return KolviWebRequestError::Ok;
}

KolviWebRequestError KolviWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (m_State.load() != WebRequestState::Created)
        return KolviWebRequestError::CannotModifyRequest;
    if (handler == m_DownloadHandler)
        return KolviWebRequestError::Ok;
    if (m_DownloadHandler)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
    if (handler)
        handler->Retain();
    return KolviWebRequestError::Ok;
}

int64_t KolviWebRequest::GetResponseCode() const
{
    // The steps add responses while holding the mutex, so this call can wait for a running step.
    // Zero means that nothing has been sent yet or no code has been recorded.
    Mutex::AutoLock lock(const_cast<Mutex&>(m_Mutex));
    return m_Responses.empty() ? 0 : m_Responses.back()->GetResponseCode();
}

const StatusHelper* KolviWebRequest::GetLastResponse() const
{
    return m_Responses.empty() ? nullptr : m_Responses.back().get();
}

float KolviWebRequest::GetDownloadProgress()
{
    // A finished request reports full progress even when it failed.
    if (IsFinished())
        return 1.0f;
    return m_DownloadHandler ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint64_t KolviWebRequest::GetDownloadedBytes()
{
    return m_DownloadHandler ? m_DownloadHandler->GetReceivedBytes() : 0;
}

float KolviWebRequest::GetUploadProgress()
{
    if (IsFinished())
        return 1.0f;
    return m_UploadHandler ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t KolviWebRequest::GetUploadedBytes()
{
    return m_UploadHandler ? m_UploadHandler->GetPosition() : 0;
}

// Merges a result into m_Error and returns the code now in force. The first failure wins: once
// Aborted is stored, a later transport error leaves it there and the caller gets Aborted back. A
// non-failure can still be overwritten.
KolviWebRequestError KolviWebRequest::Fold(KolviWebRequestError code)
{
    KolviWebRequestError current = m_Error.load();
    while (!IsWebRequestFailure(current))
    {
        // When the exchange fails, current is reloaded with the stored value and the loop tests it
        // again, so an Abort() arriving at this moment is not overwritten.
        if (m_Error.compare_exchange_weak(current, code))
            return code;
    }
    return current;
}

// The caller owns the result. StepPrepare() stores it in m_Transport, and the destructor deletes
// it.
KolviWebRequestTransport* KolviWebRequest::CreateTransport()
{
    if (IsLocalFileUrl(m_Url))
        return new TransportVFS();
    return new TransportiPhone();
}

KolviWebRequestError KolviWebRequest::Send()
{
    if (m_State.load() != WebRequestState::Created)
        return KolviWebRequestError::AlreadySent;
    KolviWebRequestError error = m_Error.load();
    // A request that failed before being sent, for instance by Abort(), goes straight to its final
    // state. No step runs, so the async operation's reference is dropped here without a completion
    // event.
    if (IsWebRequestFailure(error))
    {
        if (m_AsyncOperation)
        {
            m_AsyncOperation->Release();
            m_AsyncOperation = nullptr;
        }
        m_State.store(error == KolviWebRequestError::GenericHttpError ? WebRequestState::HttpError
                                                                      : WebRequestState::NetworkError);
        return error;
    }
    // Remembered so that a redirect can later attach its job thread to the domain the request was
    // sent from.
    m_Domain = ScriptingGetDomain();
    {
        Mutex::AutoLock lock(m_Mutex);
        // Pushed in reverse because RunSteps() takes from the back: prepare, then transfer, then
        // finish. Finish stays at the bottom, under whatever redirects add.
        m_Steps.push_back(&StepFinish);
        m_Steps.push_back(&StepTransfer);
        m_Steps.push_back(&StepPrepare);
    }
    m_State.store(WebRequestState::Sending);
    // This reference belongs to the chain of steps, and RunSteps() drops it when the stack runs
    // empty. It must be taken before scheduling, since a job could otherwise finish the chain and
    // release the request first.
    Retain();
    ScheduleRunSteps();
    return KolviWebRequestError::Ok;
}

void KolviWebRequest::ScheduleRunSteps()
{
    GetBackgroundJobQueue().ScheduleDependsOn(&RunSteps, this);
}

// Pops and runs steps until the stack is empty or a null marker stops it. The mutex is held
// throughout, so steps may change the stack freely but must not lock it again, and a completion
// from another thread waits until the run has paused.
void KolviWebRequest::RunSteps(void* self)
{
    auto* r = static_cast<KolviWebRequest*>(self);
    bool emptied = false;
    {
        Mutex::AutoLock lock(r->m_Mutex);
        while (!r->m_Steps.empty())
        {
            Step step = r->m_Steps.back();
            r->m_Steps.pop_back();
            if (step == nullptr)
                break;
            step(*r);
            // Tested after the step, not after the pop, because a step may push more work.
            // StepFinish() leaves the stack empty when popped but may add StepFinal() and a
            // marker.
            if (r->m_Steps.empty())
                emptied = true;
        }
    }
    // Done after the lock is gone, as this may delete the request together with its mutex.
    if (emptied)
        r->Release();
}

void KolviWebRequest::StepPrepare(KolviWebRequest& r)
{
    auto result = [&]() -> KolviWebRequestError
    {
        KolviWebRequestError error = r.m_Error.load();
        if (IsWebRequestFailure(error))
            return error;
        if (r.m_UploadHandler)
        {
            r.m_UploadHandler->Rewind();
            // A type set by the caller is kept; otherwise the handler's type is used, or the
            // generic binary type when that is empty.
            if (r.m_RequestHeaders.FindHeader("Content-Type") == nullptr)
            {
                const std::string& type = r.m_UploadHandler->GetContentType();
                r.m_RequestHeaders.SetHeader("Content-Type", type.empty() ? "application/octet-stream" : type, true);
            }
        }
        // Replaces whatever value is there, so the engine's version is the one sent.
        r.m_RequestHeaders.SetHeader("X-Kolvi-Version", GetEngineVersion(), true);
        if (!IsWebRequestFailure(r.m_Error.load()) && r.m_DownloadHandler)
        {
            KolviWebRequestError start = r.m_DownloadHandler->OnStart();
            // An abort that arrived while OnStart() ran takes precedence over the handler's own
            // result.
            if (IsWebRequestFailure(r.m_Error.load()))
                return r.m_Error.load();
            if (start != KolviWebRequestError::Ok)
                return r.Fold(start);
        }
        if (r.m_Transport.load() == nullptr)
            r.m_Transport.store(r.CreateTransport());
        // Abort() stores its error before it looks for the transport. If it came too early to find
        // one, its error is visible here and the new transport is aborted in its place.
        if (IsWebRequestFailure(r.m_Error.load()))
            r.m_Transport.load()->Abort();
        return r.m_Transport.load()->GetTransportError();
    }();
    r.Fold(result);
}

SendParameters KolviWebRequest::BuildSendParameters()
{
    // An earlier send may have read the body to its end, so each send starts it from the
    // beginning.
    if (m_UploadHandler)
        m_UploadHandler->Rewind();
    // Only a 307 sends the body again; 301, 302, 303 and 308 go on without it.
    bool bodyGoes = m_Responses.empty() || !m_Responses.back()->IsRedirectResponse() ||
                    m_Responses.back()->GetResponseCode() == 307;
    // Must follow the choice above, which looks at the previous response; after this line back()
    // is the new, empty record. On a first send the list was empty and the body goes; after a 302
    // it does not.
    m_Responses.push_back(std::make_unique<StatusHelper>());
    SendParameters p;
    p.url = m_Url;
    p.timeoutMs = m_TimeoutMs;
    p.maxDecodedBytes = m_MaxDecodedBytes;
    p.method = m_Method;
    p.customMethod = m_CustomMethod;
    p.chunkedTransfer = m_ChunkedTransfer;
    p.headers = &m_RequestHeaders;
    p.uploadHandler = bodyGoes ? m_UploadHandler : nullptr;
    p.downloadHandler = m_DownloadHandler;
    // The record sits behind a unique_ptr, so this address stays good when later redirects make
    // the list grow.
    p.response = m_Responses.back().get();
    p.certificateHandler = m_CertificateHandler;
    p.request = this;
    return p;
}

void KolviWebRequest::StepTransfer(KolviWebRequest& r)
{
    // Returning without pushing a marker lets the run go straight on to StepFinish().
    if (r.m_Error.load() != KolviWebRequestError::Ok)
        return;
    if (!r.m_Responses.empty() && r.m_Responses.back()->IsFinalResponse())
        return;
    KolviWebRequestTransport* transport = r.m_Transport.load();
    if (transport == nullptr)
        return;
    SendParameters p = r.BuildSendParameters();
    KolviWebRequestError a = transport->Send(p);
    bool synchronous = transport->IsSynchronous();
    KolviWebRequestError folded = r.Fold(a);
    // An asynchronous transport is judged by its own result alone. If an Abort() has already been
    // folded in but the transfer did start, the chain must still pause, or StepFinish() would run
    // before OnTransportComplete() reports.
    KolviWebRequestError e = synchronous ? folded : a;
    if (IsWebRequestFailure(e))
    {
        r.m_Responses.back()->SetResponseCode(transport->GetResponseCode());
        return;
    }
    if (synchronous)
        r.Fold(r.ProcessResponse());
    else
        r.m_Steps.push_back(nullptr);
}

void KolviWebRequest::OnTransportComplete(KolviWebRequestError transportError)
{
    // The steps this schedules may finish the request and its owner may release it at once:
    // the report keeps it alive until it has let go of the mutex.
    Retain();
    {
        Mutex::AutoLock lock(m_Mutex);
        KolviWebRequestError error = Fold(transportError);
        KolviWebRequestTransport* transport = m_Transport.load();
        // The detail is taken only when the error in force is the one this transport reported, and
        // only the first is kept. After an earlier Aborted, a differing transport error adds no
        // text.
        if (IsWebRequestFailure(error) && error == transportError && transport && m_ErrorDetail.empty())
            m_ErrorDetail = transport->GetErrorDetail();
        if (IsWebRequestFailure(error))
        {
            if (!m_Responses.empty() && transport)
                m_Responses.back()->SetResponseCode(transport->GetResponseCode());
        }
        else
            Fold(ProcessResponse());
        ScheduleRunSteps();
    }
    Release();
}

// Called with the mutex held, from StepTransfer() or OnTransportComplete(). It records the status
// and either returns the result or stacks the steps that follow a redirect; on an error nothing is
// stacked, so StepFinish() comes next.
KolviWebRequestError KolviWebRequest::ProcessResponse()
{
    KolviWebRequestTransport* transport = m_Transport.load();
    int64_t code = transport->GetResponseCode();
    StatusHelper& record = *m_Responses.back();
    record.SetResponseCode(code);
    if (!record.IsRedirectResponse())
        return transport->GetResultError();
    KolviWebRequestError counted = m_Redirects.CountRedirect(code);
    if (counted != KolviWebRequestError::Ok)
        return counted;
    // Codes such as 301 count as redirects without this header, so its absence has to be caught
    // here.
    if (record.Headers().FindHeader("Location") == nullptr)
        return KolviWebRequestError::InvalidRedirect;
    // Popped in the order marker, StepAfterRedirect(), StepTransfer(). With a synchronous
    // transport the marker stops the current run. With an asynchronous one it uses up the run that
    // OnTransportComplete() schedules, and a second run, scheduled after the new URL is stored,
    // does the rest.
    m_Steps.push_back(&StepTransfer);
    m_Steps.push_back(&StepAfterRedirect);
    m_Steps.push_back(nullptr);
    ScheduleRedirect();
    return KolviWebRequestError::Ok;
}

void KolviWebRequest::ScheduleRedirect()
{
    // The resolution runs where a scripting call may run: on a background job attached to
    // the captured domain, or on the main thread when there is none.
    if (m_Domain != nullptr)
        GetBackgroundJobQueue().ScheduleDependsOn(&ResolveRedirect, this);
    else
        GetBackgroundJobQueue().QueueCallback(&ResolveRedirect, this);
}

void KolviWebRequest::ResolveRedirect(void* self)
{
    auto* r = static_cast<KolviWebRequest*>(self);
    std::string base, location;
    {
        Mutex::AutoLock lock(r->m_Mutex);
        // The base is the URL of the latest hop, not the first, so a relative Location resolves
        // against the page that sent it.
        base = r->m_Url;
        if (const std::string* value = r->m_Responses.back()->Headers().FindHeader("Location"))
            location = *value;
    }
    // The managed resolution runs outside the request's lock; a job thread is attached to the
    // domain the request was sent from.
    std::string url;
    if (r->m_Domain != nullptr)
    {
        ScriptingThreadAttachScope attach(r->m_Domain);
        url = ResolveRedirectUrl(base, location);
    }
    else
        url = ResolveRedirectUrl(base, location);
    {
        Mutex::AutoLock lock(r->m_Mutex);
        r->m_Url = url;
    }
    // Comes after the URL is stored, since the transfer that this run leads to reads m_Url.
    r->ScheduleRunSteps();
}

void KolviWebRequest::StepAfterRedirect(KolviWebRequest& r)
{
    KolviWebRequestTransport* transport = r.m_Transport.load();
    int64_t code = transport->GetResponseCode();
    // These two codes turn the next request into a GET; 301, 307 and 308 leave the method as it
    // was.
    if (code == 302 || code == 303)
    {
        r.m_Method = KolviWebRequestMethod::Get;
        if (r.m_DownloadHandler == nullptr)
            WarningStringFormat("Redirect to %s expects a GET, but DownloadHandler is not set", r.m_Url.c_str());
    }
    r.Fold(transport->GetResultError());
}

// Runs after success and failure alike, as it lies at the bottom of the stack. It closes the
// connection, lets the download handler complete or abort its content, and finalizes the request,
// directly or through StepFinal().
void KolviWebRequest::StepFinish(KolviWebRequest& r)
{
    if (KolviWebRequestTransport* transport = r.m_Transport.load())
    {
        if (!IsWebRequestFailure(r.m_Error.load()))
            transport->CancelConnection();
        transport->DisposeConnection();
    }
    if (r.m_DownloadHandler)
    {
        // Waits with the request's mutex held, so whatever ends the handler's work must not need
        // that mutex.
        while (r.m_DownloadHandler->IsBusy())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (IsWebRequestFailure(r.m_Error.load()))
            r.m_DownloadHandler->Abort();
        else
        {
            r.m_DownloadHandler->OnFinishReceiving();
            if (r.m_DownloadHandler->NeedsMainThreadCompletion())
            {
                // The marker ends this run, and StepFinal() waits beneath it until the main thread
                // has completed the content. As the stack is not empty, the chain's reference
                // stays and the request outlives the queued callback.
                r.m_Steps.push_back(&StepFinal);
                r.m_Steps.push_back(nullptr);
                GetBackgroundJobQueue().QueueCallback(&CompleteContentOnMainThread, &r);
                return;
            }
            r.m_DownloadHandler->CompleteContent();
        }
    }
    r.FinalizeRequest();
}

void KolviWebRequest::CompleteContentOnMainThread(void* self)
{
    auto* r = static_cast<KolviWebRequest*>(self);
    // Runs without the request's mutex, unlike the direct call in StepFinish().
    r->m_DownloadHandler->CompleteContent();
    r->ScheduleRunSteps();
}

void KolviWebRequest::StepFinal(KolviWebRequest& r)
{
    r.FinalizeRequest();
}

void KolviWebRequest::FinalizeRequest()
{
    if (m_DownloadHandler)
        Fold(m_DownloadHandler->GetError());
    KolviWebRequestError error = m_Error.load();
    // Stored after the last fold, so whoever sees the request finished also finds its final error.
    // It also comes before the completion event is queued, so IsDone() is true when the listeners
    // run.
    m_State.store(!IsWebRequestFailure(error)                       ? WebRequestState::Done
                  : error == KolviWebRequestError::GenericHttpError ? WebRequestState::HttpError
                                                                    : WebRequestState::NetworkError);
    if (m_AsyncOperation)
    {
        // The reference held by m_AsyncOperation passes to the callback, which releases it after
        // the event.
        GetBackgroundJobQueue().QueueCallback(&InvokeAsyncCompletion, m_AsyncOperation);
        m_AsyncOperation = nullptr;
    }
}

void KolviWebRequest::InvokeAsyncCompletion(void* operation)
{
    auto* op = static_cast<KolviWebRequestAsyncOperation*>(operation);
    op->InvokeCompletionEvent();
    op->Release();
}

// Takes no lock, because a step may hold the mutex for a whole synchronous transfer. It works
// through the atomic error, state and transport instead, and the steps notice the stored error at
// their next check.
void KolviWebRequest::Abort()
{
    WebRequestState state = m_State.load();
    KolviWebRequestError before = m_Error.load();
    KolviWebRequestError expected = before;
    if (!IsWebRequestFailure(before))
        m_Error.compare_exchange_strong(expected, KolviWebRequestError::Aborted);
    if (state == WebRequestState::Sending)
    {
        if (KolviWebRequestTransport* transport = m_Transport.load())
            transport->Abort();
    }
    // The test on the earlier error keeps a second Abort() from aborting the handler again. Once
    // the request has finished, the handler and its content are left alone.
    if ((state == WebRequestState::Created || state == WebRequestState::Sending) &&
        before != KolviWebRequestError::Aborted && m_DownloadHandler)
        m_DownloadHandler->Abort();
}

ScriptingObjectPtr KolviWebRequest::BeginWebRequest()
{
    if (m_State.load() != WebRequestState::Created)
        Scripting::RaiseInvalidOperationException(
            "KolviWebRequest has already been sent; cannot begin sending the request again");
    auto* op = new KolviWebRequestAsyncOperation(this);
    // Set before Send(), because the steps may reach FinalizeRequest() on another thread before
    // Send() returns.
    m_AsyncOperation = op;
    // A reference for this method, separate from the one m_AsyncOperation stands for, so the
    // operation is still there to be wrapped even if the request completes at once.
    op->Retain();
    KolviWebRequestError result = Send();
    if (!IsWebRequestFailure(result))
        return Scripting::WrapAsyncOperation(op, GetKolviWebRequestScriptingClasses().kolviWebRequestAsyncOperation);
    // Must come before the raise below, which does not return here.
    op->Release();
    // Aborting before the send is not treated as misuse: the caller gets null instead of an
    // exception.
    if (result == KolviWebRequestError::Aborted)
        return nullptr;
    const char* text = GetWebErrorString(result);
    Scripting::RaiseInvalidOperationException("%s", text != nullptr ? text : "");
}

KolviWebRequestAsyncOperation::KolviWebRequestAsyncOperation(KolviWebRequest* request)
    : AsyncOperation(kMemWebRequest), m_Request(request)
{
    // The operation and the request now hold each other. InvokeCompletionEvent() breaks the cycle
    // after completion, and the destructor does it if no event was raised.
    m_Request->Retain();
}

KolviWebRequestAsyncOperation::~KolviWebRequestAsyncOperation()
{
    if (m_Request)
        m_Request->Release();
}

bool KolviWebRequestAsyncOperation::IsDone()
{
    return m_Request == nullptr || m_Request->IsFinished();
}

float KolviWebRequestAsyncOperation::GetProgress()
{
    if (IsDone())
        return 1.0f;
    // Averages over the handlers present. With the upload at 1.0 and the download at 0.5 the
    // result is 0.75; with a download alone at 0.5 it is 0.5, as a missing handler adds 0. With
    // neither, progress stays at 0 until the request finishes.
    int n = (m_Request->GetUploadHandler() ? 1 : 0) + (m_Request->GetDownloadHandler() ? 1 : 0);
    if (n == 0)
        return 0.0f;
    float p = (m_Request->GetUploadProgress() + m_Request->GetDownloadProgress()) / static_cast<float>(n);
    return std::clamp(p, 0.0f, 1.0f);
}

void KolviWebRequestAsyncOperation::InvokeCompletionEvent()
{
    // The listeners run first, while the operation still holds its request. Clearing the pointer
    // afterwards keeps the destructor from releasing twice, and IsDone() treats null as done.
    AsyncOperation::InvokeCompletionEvent();
    if (m_Request)
    {
        m_Request->Release();
        m_Request = nullptr;
    }
}

KolviWebRequestManager& KolviWebRequestManager::Get()
{
    // Made on first use and not deleted, so a request destroyed late in process exit can still
    // unregister.
    static KolviWebRequestManager* manager = new KolviWebRequestManager();
    return *manager;
}

void KolviWebRequestManager::Register(KolviWebRequest* request)
{
    // The request exists regardless; it just goes unlisted, so Shutdown() will not abort it and
    // GetRequestCount() leaves it out.
    if (!m_Initialized)
    {
        ErrorString("Cannot create web request without initializing the system");
        return;
    }
    Mutex::AutoLock lock(m_RequestMutex);
    m_Requests.push_back(request);
}

void KolviWebRequestManager::Unregister(KolviWebRequest* request)
{
    Mutex::AutoLock lock(m_RequestMutex);
    auto it = std::find(m_Requests.begin(), m_Requests.end(), request);
    // Normal for a request created while the manager was not initialized.
    if (it == m_Requests.end())
        return;
    *it = m_Requests.back();
    // The last entry has been moved into the gap, so nothing shifts but order is lost: removing B
    // from A, B, C, D leaves A, D, C.
    m_Requests.pop_back();
}

void KolviWebRequestManager::Shutdown()
{
    if (!m_Initialized)
        return;
    {
        // Holding the lock keeps listed requests from being destroyed during the walk, since their
        // destructors must unregister first. Aborting only signals them; this does not wait for
        // their steps to finish.
        Mutex::AutoLock lock(m_RequestMutex);
        for (KolviWebRequest* r : m_Requests)
            if (r->GetState() == WebRequestState::Sending)
                r->Abort();
    }
    m_Initialized = false;
}

void KolviWebRequestManager::Update()
{
    // Nothing of this system adds to the poll list; the step finds it empty.
    Mutex::AutoLock lock(m_PollMutex);
    m_PollList.clear();
}

// Counts registered requests until they are destroyed, including those not yet sent and those
// already finished.
size_t KolviWebRequestManager::GetRequestCount()
{
    Mutex::AutoLock lock(m_RequestMutex);
    return m_Requests.size();
}
