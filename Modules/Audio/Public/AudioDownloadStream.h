#pragma once
// A web download as the audio module reads it to make a clip from its body. Reference
// counted (a new stream holds one reference for its maker). The body is read only once the
// download is complete; lock and unlock bracket the reads of the received bytes.

#include <cstdint>

class AudioDownloadStream
{
  public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual bool Failed() = 0;
    virtual bool DownloadComplete() = 0;
    virtual void LockData() = 0;
    virtual void UnlockData() = 0;
    virtual uint64_t ExpectedSize() = 0;
    virtual const uint8_t* ReceivedData() = 0;
    virtual uint64_t BytesReceived() = 0;
    virtual float Progress() = 0;
    virtual double DownloadRate() = 0;
    virtual bool TotalSizeKnown() = 0;
    virtual uint64_t TotalSize() = 0;
    virtual bool HeadersReceived() = 0;
    virtual const char* Name() = 0;

  protected:
    virtual ~AudioDownloadStream() = default;
};
