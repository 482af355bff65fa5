#pragma once
// The shell's side of web requests: one URL request object per send, the process-wide
// registry of requests in flight, and the four entry points the engine's transport calls.
// Everything the network delivers goes back through the owner's report functions, always on
// a worker thread of the URL session, never on the caller's.
//
// Ownership: `KolviCreateWebRequest` hands the caller one reference, which
// `KolviDestroyWebRequest` gives back. After destroy no report reaches the owner any more:
// destroy waits for a report that is under way on another thread (one the calling thread is
// itself inside does not count). Redirects are reported (status, fields, response) and the
// task is cancelled; its cancellation is then not reported.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace net
{
    // The engine transport's report functions, called with the request's owner.
    class WebRequestReports
    {
      public:
        virtual void ReportStatusCode(int32_t status) = 0;
        virtual void ReportHeader(const char* name, const char* value) = 0;
        // The end of the response head.
        virtual void ReportResponse(int64_t expectedLength) = 0;
        virtual void ReportData(const uint8_t* data, size_t length, int64_t expectedLength) = 0;
        // A platform error code (NetError) and, when the code alone does not say what went
        // wrong, what did in words (else empty).
        virtual void ReportError(int32_t code, const char* detail) = 0;
        virtual void ReportDone() = 0;
        // Nonzero: accept the server's leaf certificate.
        virtual int32_t ValidateCertificate(const uint8_t* der, size_t length) = 0;
        // The next body bytes: `count` in as the most wanted, out as what the pointer holds.
        virtual const uint8_t* GetUploadData(uint32_t& count) = 0;
        virtual void ConsumeUploadData(uint32_t count) = 0;

      protected:
        ~WebRequestReports() = default;
    };

    struct KolviURLRequest;
} // namespace net

// The report functions by the names the shell calls them with: each hands one report to the
// request's owner (the engine's transport), on the session's worker thread.
void KolviReportWebRequestStatusCode(net::WebRequestReports* udata, int32_t status);
void KolviReportWebRequestHeader(net::WebRequestReports* udata, const char* name, const char* value);
void KolviReportWebRequestResponse(net::WebRequestReports* udata, int64_t expectedLength);
void KolviReportWebRequestData(net::WebRequestReports* udata, const uint8_t* data, size_t length,
                               int64_t expectedLength);
void KolviReportWebRequestError(net::WebRequestReports* udata, int32_t code, const char* detail);
void KolviReportWebRequestDone(net::WebRequestReports* udata);
int32_t KolviValidateWebRequestCertificate(net::WebRequestReports* udata, const uint8_t* der, size_t length);
const uint8_t* KolviGetWebRequestUploadData(net::WebRequestReports* udata, uint32_t& count);
void KolviConsumeWebRequestUploadData(net::WebRequestReports* udata, uint32_t count);

net::KolviURLRequest* KolviCreateWebRequest(net::WebRequestReports* owner, const char* method,
                                            const std::vector<std::pair<std::string, std::string>>& fields,
                                            const char* url);
// `bodyLength` is only compared with 0; a timeout of all ones never comes.
void KolviSendWebRequest(net::KolviURLRequest* request, uint32_t bodyLength, uint64_t timeoutSeconds,
                         bool wantCertificateCallback);
// The most bytes a gzip- or deflate-coded body may inflate to (before the send; default
// RequestSpec::kDefaultMaxDecodedBytes). Beyond it the request ends with
// DataLengthExceedsMaximum.
void KolviSetWebRequestMaxDecodedLength(net::KolviURLRequest* request, uint64_t bytes);
// Returns at once; the task then ends as cancelled.
void KolviAbortWebRequest(net::KolviURLRequest* request);
void KolviDestroyWebRequest(net::KolviURLRequest* request);
