#pragma once
// Local files by URL: which URLs name one, their path, and the synchronous transport that
// reads them through the virtual file system as status 200 (404 when the file cannot be
// opened).

#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"

#include <atomic>
#include <string>

// "file:///..." and "file://localhost..." or "file://127.0.0.1..." (case ignored).
bool IsLocalFileUrl(const std::string& url);
std::string LocalPathFromUrl(const std::string& url);

class TransportVFS : public KolviWebRequestTransport
{
  public:
    void Abort() override { m_Aborted.store(true); }
    void DisposeConnection() override {}
    void CancelConnection() override {}
    KolviWebRequestError GetTransportError() override
    {
        return m_Aborted.load() ? KolviWebRequestError::Aborted : KolviWebRequestError::Ok;
    }
    KolviWebRequestError Send(const SendParameters& parameters) override;
    KolviWebRequestError GetResultError() override { return KolviWebRequestError::Ok; }
    int64_t GetResponseCode() override { return m_ResponseCode; }
    bool IsSynchronous() override { return true; }

  private:
    std::atomic<bool> m_Aborted{false};
    int64_t m_ResponseCode = 0;
};
