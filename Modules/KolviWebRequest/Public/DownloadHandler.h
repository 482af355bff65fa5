#pragma once
// The body handlers of a web request: a download handler receives the response headers and
// body, an upload handler supplies the request body, a certificate handler judges the
// server's certificate. Reference counted: the request and the managed wrapper each hold one
// reference; transports use a handler only during a transfer and hold none.
//
// Thread: `ReceiveData`, `ReceiveContentLength` and `OnReceiveHeaders` come from one
// transport thread at a time; `Abort`, `GetProgress` and the byte counts from any thread;
// the data is read after the request finished.

#include "Modules/KolviWebRequest/Public/KolviWebRequestError.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HeaderHelper;
class ScriptingGCHandle;

class DownloadHandler
{
  public:
    DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void Retain() { m_RefCount.fetch_add(1); }
    void Release();

    virtual void OnDetachScriptingObject(ScriptingObjectPtr) {}
    virtual void OnAttachScriptingObject(ScriptingObjectPtr) {}
    // Bytes accepted; fewer than offered refuses the rest.
    virtual uint32_t ReceiveData(const uint8_t* data, uint32_t length) = 0;
    virtual void ReceiveContentLength(uint64_t length) = 0;
    virtual void OnFinishReceiving() {}
    virtual void CompleteContent() = 0;
    virtual bool NeedsMainThreadCompletion() { return false; }
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetExpectedLength() = 0;
    virtual uint64_t GetDataLength() = 0;
    virtual float GetProgress() = 0;
    virtual KolviWebRequestError OnStart();
    virtual void Abort() { m_Aborted.store(true); }
    virtual void OnReceiveHeaders(const HeaderHelper& headers);
    virtual bool IsDone() { return m_Done; }
    virtual KolviWebRequestError GetError() { return KolviWebRequestError::Ok; }
    virtual bool IsBusy() { return false; }
    virtual double GetEstimatedTimeRemaining();

    void SetScriptingObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetScriptingObject() const;
    bool IsAborted() const { return m_Aborted.load(); }
    bool IsTotalLengthKnown() { return IsDone() || m_ContentLengthKnown.load(); }
    uint64_t GetTotalLength() { return IsDone() ? m_ReceivedBytes.load() : m_ExpectedLength; }
    uint64_t GetReceivedBytes() const { return m_ReceivedBytes.load(); }
    const std::string& GetContentType() const { return m_ContentType; }

    std::atomic<bool> responseStarted{false};

  protected:
    virtual ~DownloadHandler();
    bool m_Done = false;
    std::atomic<uint64_t> m_ReceivedBytes{0};

  private:
    std::unique_ptr<ScriptingGCHandle> m_ScriptingObject;
    std::atomic<bool> m_ContentLengthKnown{false};
    std::atomic<bool> m_Aborted{false};
    std::atomic<int32_t> m_RefCount{1};
    uint64_t m_ExpectedLength = 0;
    double m_StartTime = 0;
    std::string m_ContentType;
};

// Keeps the whole body in memory.
class DownloadHandlerBuffer : public DownloadHandler
{
  public:
    // Reserves no more than this ahead of the bytes that actually arrived, whatever length
    // the response announces.
    static constexpr uint64_t kMaxReserveAhead = 16u << 20;

    static DownloadHandlerBuffer* Create();
    static DownloadHandlerBuffer* Create(ScriptingObjectPtr managed);

    uint32_t ReceiveData(const uint8_t* data, uint32_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override { m_Done = true; }
    const uint8_t* GetData() override { return m_Data.capacity() == 0 ? nullptr : m_Data.data(); }
    uint64_t GetExpectedLength() override { return m_Capacity; }
    uint64_t GetDataLength() override { return m_Data.size(); }
    float GetProgress() override;
    // Bytes reserved for the body so far (what the announced length cost in memory).
    size_t GetReservedBytes() const { return m_Data.capacity(); }

  protected:
    DownloadHandlerBuffer() = default;
    ~DownloadHandlerBuffer() override = default;

  private:
    std::vector<uint8_t> m_Data;
    // What progress is measured against: the largest announced length, doubled when the bytes
    // outgrow it. Memory is reserved apart from it, so an announced length may exceed it.
    uint64_t m_Capacity = 0;
};

class UploadHandler
{
  public:
    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    void Retain() { m_RefCount.fetch_add(1); }
    void Release();

    virtual void OnDetachScriptingObject(ScriptingObjectPtr) {}
    virtual void OnAttachScriptingObject(ScriptingObjectPtr) {}
    virtual void Rewind() = 0;
    virtual size_t Read(void* destination, size_t elementSize, size_t elementCount) = 0;
    // The next unread bytes; `length` is lowered to what is there.
    virtual const uint8_t* GetDataChunk(uint32_t& length) = 0;
    virtual void Advance(uint32_t count) = 0;
    virtual uint64_t GetRemaining() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetPosition() = 0;
    virtual float GetProgress() = 0;
    virtual void OnUploadEnd() {}

    void SetScriptingObject(ScriptingObjectPtr object);
    const std::string& GetContentType() const { return m_ContentType; }
    void SetContentType(std::string type) { m_ContentType = std::move(type); }

  protected:
    virtual ~UploadHandler();

  private:
    std::atomic<int32_t> m_RefCount{1};
    std::unique_ptr<ScriptingGCHandle> m_ScriptingObject;
    std::string m_ContentType;
};

// A body held in memory (the bytes are copied at creation).
class UploadHandlerRaw : public UploadHandler
{
  public:
    static UploadHandlerRaw* Create(const uint8_t* data, size_t size);

    void Rewind() override { m_Position.store(0); }
    size_t Read(void* destination, size_t elementSize, size_t elementCount) override;
    const uint8_t* GetDataChunk(uint32_t& length) override;
    void Advance(uint32_t count) override;
    uint64_t GetRemaining() override { return m_Data.size() - m_Position.load(); }
    const uint8_t* GetData() override { return m_Data.empty() ? nullptr : m_Data.data(); }
    uint64_t GetPosition() override { return m_Position.load(); }
    float GetProgress() override;

  private:
    UploadHandlerRaw() = default;
    std::vector<uint8_t> m_Data;
    std::atomic<uint64_t> m_Position{0};
};

// Judges a server certificate (a chain handle of the TLS module).
class CertificateHandler
{
  public:
    CertificateHandler() = default;
    CertificateHandler(const CertificateHandler&) = delete;
    CertificateHandler& operator=(const CertificateHandler&) = delete;
    void Retain() { m_RefCount.fetch_add(1); }
    void Release();
    virtual bool ValidateCertificate(uint64_t chainHandle) = 0;

  protected:
    virtual ~CertificateHandler() = default;

  private:
    std::atomic<int32_t> m_RefCount{1};
};
