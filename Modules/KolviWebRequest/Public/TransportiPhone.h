#pragma once
// The transport of every URL that is not a local file: it hands each transfer to the
// shell's URL-session entry points and takes the response through their reports, on the
// session's worker threads. Asynchronous: `Send` starts the transfer, the end is reported
// to the request (`OnTransportComplete`) exactly once per transfer. Platform redirects are
// reported as ordinary responses; the request follows them itself.

#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "platform/net/WebRequestShell.h"

#include <atomic>
#include <string>

class TransportiPhone final : public KolviWebRequestTransport, private net::WebRequestReports
{
  public:
    TransportiPhone() = default;
    ~TransportiPhone() override;

    void Abort() override { AbortWithError(KolviWebRequestError::Aborted); }
    void DisposeConnection() override;
    void CancelConnection() override;
    KolviWebRequestError GetTransportError() override { return m_TransportError.load(); }
    KolviWebRequestError Send(const SendParameters& parameters) override;
    KolviWebRequestError GetResultError() override;
    std::string GetErrorDetail() override;
    int64_t GetResponseCode() override;
    bool IsSynchronous() override { return false; }

    // The URL-loading system's error codes as request errors.
    static KolviWebRequestError MapPlatformError(int32_t code);

  private:
    void AbortWithError(KolviWebRequestError code);
    bool TimedOut();

    void ReportStatusCode(int32_t status) override;
    void ReportHeader(const char* name, const char* value) override;
    void ReportResponse(int64_t expectedLength) override;
    void ReportData(const uint8_t* data, size_t length, int64_t expectedLength) override;
    void ReportError(int32_t code, const char* detail) override;
    void ReportDone() override;
    int32_t ValidateCertificate(const uint8_t* der, size_t length) override;
    const uint8_t* GetUploadData(uint32_t& count) override;
    void ConsumeUploadData(uint32_t count) override;

    KolviWebRequest* m_Request = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    std::atomic<DownloadHandler*> m_DownloadHandler{nullptr};
    StatusHelper* m_Response = nullptr;
    CertificateHandler* m_CertificateHandler = nullptr;
    net::KolviURLRequest* m_NativeRequest = nullptr;
    std::atomic<bool> m_Aborted{false};
    std::atomic<bool> m_Pending{false};
    std::atomic<KolviWebRequestError> m_TransportError{KolviWebRequestError::Ok};
    // The words of the first platform error (guarded by m_DetailMutex).
    std::string m_ErrorDetail;
    Mutex m_DetailMutex;
    double m_StartTime = 0;
    double m_Timeout = 0;
};
