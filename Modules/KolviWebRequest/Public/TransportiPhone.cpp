/*
 * Drives one native web request and turns its callbacks into a response record, handler calls and
 * a single completion report. Send stores borrowed pointers, builds the native request and starts
 * it; the Report methods then bring status, headers, body and errors, and GetUploadData with
 * ConsumeUploadData feeds the body the other way. An abort, a redirect response and ReportDone can
 * each end the transfer, and whichever first swaps m_Pending to false calls OnTransportComplete.
 * Errors collect in m_TransportError until that call.
 */
#include "Modules/KolviWebRequest/Public/TransportiPhone.h"

#include "Modules/KolviWebRequest/Public/DownloadHandler.h"
#include "Modules/TLS/TlsInterface.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <cstdio>

TransportiPhone::~TransportiPhone()
{
    DisposeConnection();
}

void TransportiPhone::DisposeConnection()
{
    if (m_NativeRequest)
    {
        KolviDestroyWebRequest(m_NativeRequest);
        // Cleared because both Send and the destructor come through here; a second call must find
        // nothing to destroy.
        m_NativeRequest = nullptr;
    }
}

void TransportiPhone::CancelConnection()
{
    KolviAbortWebRequest(m_NativeRequest);
}

KolviWebRequestError TransportiPhone::GetResultError()
{
    // A status of 400 or more outranks whatever the transport recorded, even a timeout that struck
    // while the error page was arriving.
    return GetResponseCode() >= 400 ? KolviWebRequestError::GenericHttpError : m_TransportError.load();
}

int64_t TransportiPhone::GetResponseCode()
{
    return m_Response ? m_Response->GetResponseCode() : 0;
}

void TransportiPhone::AbortWithError(KolviWebRequestError code)
{
    // The first abort wins: a timeout after a user's abort changes neither the code nor the
    // outcome.
    if (m_Aborted.exchange(true))
        return;
    // Stored ahead of the m_Pending swap, so that the completion report below carries this code.
    m_TransportError.store(code);
    if (m_NativeRequest)
        KolviAbortWebRequest(m_NativeRequest);
    if (m_Pending.exchange(false) && m_Request)
        m_Request->OnTransportComplete(m_TransportError.load());
}

bool TransportiPhone::TimedOut()
{
    // A timeout of 0 means no limit here. The clock is read only when a callback asks, so this
    // test cannot end a transfer during which no callback arrives.
    if (m_Timeout > 0 && GetTimeSinceStartup() - m_StartTime >= m_Timeout)
    {
        AbortWithError(KolviWebRequestError::Timeout);
        return true;
    }
    return false;
}

KolviWebRequestError TransportiPhone::Send(const SendParameters& p)
{
    m_Request = p.request;
    m_UploadHandler = p.uploadHandler;
    m_DownloadHandler.store(p.downloadHandler);
    m_Response = p.response;
    m_CertificateHandler = p.certificateHandler;
    // Catches an abort that came before the start; no native request is created and nothing is
    // left pending.
    if (m_Aborted.load())
        return KolviWebRequestError::Aborted;
    const char* method;
    switch (p.method)
    {
    case KolviWebRequestMethod::Get:
        method = "GET";
        break;
    case KolviWebRequestMethod::Post:
        method = "POST";
        break;
    case KolviWebRequestMethod::Put:
        method = "PUT";
        break;
    case KolviWebRequestMethod::Head:
        method = "HEAD";
        break;
    case KolviWebRequestMethod::Custom:
        // Points into the caller's parameters, which outlive its use below.
        method = p.customMethod.c_str();
        break;
    default:
        method = "unknown";
        break;
    }
    // Each Send restarts the clock, so the limit applies to one transfer and not to a chain of
    // them.
    m_StartTime = GetTimeSinceStartup();
    m_Timeout = static_cast<double>(p.timeoutMs) / 1000.0;
    // Works on a copy, so the framing header added below does not end up in the caller's headers.
    HeaderHelper headers;
    for (const auto& [name, value] : p.headers->Entries())
        headers.SetHeader(name, value, true);
    uint64_t bodyLength = m_UploadHandler ? m_UploadHandler->GetRemaining() : 0;
    if (p.chunkedTransfer)
        headers.SetHeader("Transfer-Encoding", "chunked", true);
    else
    {
        // The largest 64-bit value has 20 digits, so it fits with its terminator. Without an
        // upload handler the header reads 0.
        char length[32];
        std::snprintf(length, sizeof length, "%llu", static_cast<unsigned long long>(bodyLength));
        headers.SetHeader("Content-Length", length, true);
    }
    // Whole seconds go to the shell, so 2500 ms becomes 2, while TimedOut keeps 2.5. The all-ones
    // value passes through undivided.
    uint64_t seconds = p.timeoutMs == ~0ull ? ~0ull : p.timeoutMs / 1000;
    DisposeConnection();
    // Set before the native request exists, because a callback that finds it false would end the
    // transfer without a report.
    m_Pending.store(true);
    m_NativeRequest = KolviCreateWebRequest(this, method, headers.Entries(), p.url.c_str());
    KolviSetWebRequestMaxDecodedLength(m_NativeRequest, p.maxDecodedBytes);
    // The shell only tests the length for zero: a body of exactly 4 GiB must not read as none.
    uint32_t shellLength = bodyLength == 0                          ? 0u
                           : static_cast<uint32_t>(bodyLength) != 0 ? static_cast<uint32_t>(bodyLength)
                                                                    : 1u;
    KolviSendWebRequest(m_NativeRequest, shellLength, seconds, m_CertificateHandler != nullptr);
    // Ok means only that the transfer has started; its outcome arrives through
    // OnTransportComplete.
    return KolviWebRequestError::Ok;
}

void TransportiPhone::ReportStatusCode(int32_t status)
{
    if (m_Aborted.load())
        return;
    m_Response->SetResponseCode(status);
    // Recording the error now also keeps a later ReportError from replacing it, since that one
    // only overwrites Ok.
    if (status >= 400)
        m_TransportError.store(KolviWebRequestError::GenericHttpError);
}

void TransportiPhone::ReportHeader(const char* name, const char* value)
{
    if (m_Aborted.load() || TimedOut())
        return;
    m_Response->Headers().SetHeader(name, value, false);
}

void TransportiPhone::ReportResponse(int64_t expectedLength)
{
    if (m_Aborted.load() || TimedOut())
        return;
    DownloadHandler* handler = m_DownloadHandler.load();
    if (handler)
    {
        // This runs for redirect responses too, so the handler sees their headers although it gets
        // none of their body.
        handler->responseStarted.store(true);
        handler->OnReceiveHeaders(m_Response->Headers());
    }
    if (m_Response->IsRedirectResponse())
    {
        // A redirect completes as soon as its headers are in, without waiting for the body. The
        // ReportDone that follows finds m_Pending false and reports nothing.
        if (m_Pending.exchange(false))
            m_Request->OnTransportComplete(m_TransportError.load());
        return;
    }
    if (expectedLength > 0 && handler)
        handler->ReceiveContentLength(static_cast<uint64_t>(expectedLength));
}

void TransportiPhone::ReportData(const uint8_t* data, size_t length, int64_t expectedLength)
{
    if (m_Aborted.load() || TimedOut())
        return;
    // The request may already have been told that this transfer is over, so the body of a redirect
    // is dropped.
    if (m_Response->IsRedirectResponse())
        return;
    if (DownloadHandler* handler = m_DownloadHandler.load())
    {
        // The running estimate of the body's length goes first, so that progress is measured
        // against it; the handler grows its memory geometrically whatever it is told.
        if (expectedLength > 0)
            handler->ReceiveContentLength(static_cast<uint64_t>(expectedLength));
        // Pieces arrive well below 4 GiB; the handler sees them whole.
        handler->ReceiveData(data, static_cast<uint32_t>(length));
    }
}

void TransportiPhone::ReportError(int32_t code, const char* detail)
{
    KolviWebRequestError expected = KolviWebRequestError::Ok;
    // Only the first error is kept, and its words only along with it. The transfer does not end
    // here; ReportDone passes the code on.
    if (m_TransportError.compare_exchange_strong(expected, MapPlatformError(code)) && detail != nullptr)
    {
        Mutex::AutoLock lock(m_DetailMutex);
        m_ErrorDetail = detail;
    }
}

std::string TransportiPhone::GetErrorDetail()
{
    // The words describe m_TransportError. When a status of 400 or more hides a different code,
    // they would explain the wrong error, so none are given.
    if (GetResultError() != m_TransportError.load())
        return std::string();
    Mutex::AutoLock lock(m_DetailMutex);
    return m_ErrorDetail;
}

void TransportiPhone::ReportDone()
{
    // Detached before the report, so that a data callback arriving afterwards finds no handler to
    // write to.
    m_DownloadHandler.store(nullptr);
    if (m_Pending.exchange(false))
        m_Request->OnTransportComplete(m_TransportError.load());
}

int32_t TransportiPhone::ValidateCertificate(const uint8_t* der, size_t length)
{
    // 0 refuses the certificate: without a handler, with a chain that does not parse, or when the
    // handler says no. Send tells the shell whether a handler exists.
    if (m_CertificateHandler == nullptr)
        return 0;
    TlsErrorState state = GetTlsInterface().CreateErrorState();
    std::unique_ptr<TlsCertificateChain, TlsChainDeleter> chain(TlsParseChainDer(der, length, &state));
    if (!chain || state.code != TlsErrorCode::Success)
        return 0;
    // The handler gets a reference into the chain, which is freed when this method returns.
    return m_CertificateHandler->ValidateCertificate(TlsGetChainRef(chain.get(), &state)) ? 1 : 0;
}

const uint8_t* TransportiPhone::GetUploadData(uint32_t& count)
{
    if (m_Aborted.load() || TimedOut() || m_UploadHandler == nullptr)
    {
        count = 0;
        return nullptr;
    }
    // Looking at a chunk does not use it up; ConsumeUploadData moves on by the count actually
    // taken, which may be smaller.
    return m_UploadHandler->GetDataChunk(count);
}

void TransportiPhone::ConsumeUploadData(uint32_t count)
{
    if (m_UploadHandler)
        m_UploadHandler->Advance(count);
}

KolviWebRequestError TransportiPhone::MapPlatformError(int32_t code)
{
    // Each result is 2 or higher, so whatever the shell reports counts as a failure; an unlisted
    // code, 0 included, becomes Unknown.
    switch (code)
    {
    case -999:
        return KolviWebRequestError::Aborted;
    case -1001:
        return KolviWebRequestError::Timeout;
    case -1002:
        return KolviWebRequestError::MalformedUrl;
    case -1003:
        return KolviWebRequestError::CannotResolveHost;
    case -1004:
    case -1005:
        return KolviWebRequestError::CannotConnectToHost;
    case -1007:
        return KolviWebRequestError::TooManyRedirects;
    case -1009:
        return KolviWebRequestError::NoInternetConnection;
    case -1010:
        return KolviWebRequestError::InvalidRedirect;
    case -1015:
    case -1016:
        return KolviWebRequestError::UnrecognizedContentEncoding;
    // A response that breaks the protocol (its head, its framing or its length): the parse
    // failure's own words go with it (GetErrorDetail).
    case -1011:
    case -1017:
        return KolviWebRequestError::ReceiveFailed;
    case -1102:
        return KolviWebRequestError::ReadError;
    case -1103:
        return KolviWebRequestError::ReceiveFailed;
    case -1200:
        return KolviWebRequestError::SslConnectFailed;
    case -1201:
    case -1202:
    case -1203:
    case -1204:
    case -1205:
    case -1206:
        return KolviWebRequestError::SslCertificateError;
    case -3003:
        return KolviWebRequestError::WriteError;
    case -72007:
        return KolviWebRequestError::Timeout;
    case 122:
        return KolviWebRequestError::LoginFailed;
    case 300:
        return KolviWebRequestError::SslNotSupported;
    case 303:
        return KolviWebRequestError::InvalidHeaderName;
    case 305:
        return KolviWebRequestError::MalformedUrl;
    case 306:
        return KolviWebRequestError::CannotResolveProxy;
    default:
        return KolviWebRequestError::Unknown;
    }
}
