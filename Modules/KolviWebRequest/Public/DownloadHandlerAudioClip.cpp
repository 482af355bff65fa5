/*
 * Turns a downloaded body into an audio clip by showing the handler to the audio module as a
 * stream. GetAudioClip() makes the stream, hands it to the module with the URL and audio type,
 * drops its own reference and keeps the resulting clip for later asks. The stream copies no body:
 * its answers come from the handler, on which it holds a reference until its own count reaches
 * zero.
 */
#include "Modules/KolviWebRequest/Public/DownloadHandlerAudioClip.h"

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/Public/AudioDownloadStream.h"
#include "Runtime/Core/Services/IAudio.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>

namespace
{
    // The handler seen as a download stream. It holds a reference on the handler, so the
    // body stays while the audio module reads it.
    class DownloadHandlerAudioHelper final : public AudioDownloadStream
    {
      public:
        DownloadHandlerAudioHelper(DownloadHandlerAudioClip& handler, const std::string& url) : m_Handler(handler)
        {
            // Paired with the Release() in the destructor. ReceivedData() hands out the handler's
            // own buffer, so the handler must outlive the stream.
            m_Handler.Retain();
            char address[32];
            // The buffer holds "0x", up to 16 hex digits of a 64-bit address and the terminator,
            // 19 characters in all.
            std::snprintf(address, sizeof(address), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(this));
            m_Name = std::string(address) + ": " + url;
        }

        void AddRef() override { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
        void Release() override
        {
            // fetch_sub returns the count before the drop, so 1 means this was the last reference.
            // The acquire-release order lets the deleting thread see what other holders wrote
            // before they let go.
            if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
        }
        bool Failed() override { return m_Handler.IsAborted(); }
        bool DownloadComplete() override { return m_Handler.IsDone(); }
        void LockData() override {}
        void UnlockData() override {}
        uint64_t ExpectedSize() override
        {
            // Until the transfer is done this is the room the handler has reserved, not a promised
            // length; afterwards it is the byte count that arrived.
            return m_Handler.IsDone() ? m_Handler.GetReceivedBytes() : uint64_t(m_Handler.GetReservedBytes());
        }
        const uint8_t* ReceivedData() override { return m_Handler.GetData(); }
        uint64_t BytesReceived() override { return m_Handler.GetReceivedBytes(); }
        float Progress() override { return m_Handler.GetProgress(); }
        // Bytes a second, from what is left and the handler's estimate of the time it takes.
        double DownloadRate() override
        {
            const uint64_t total = m_Handler.GetTotalLength(), received = m_Handler.GetReceivedBytes();
            const double remaining = m_Handler.GetEstimatedTimeRemaining();
            // With 1000 bytes in total, 400 received and 3 seconds left, the rate is 600 / 3 =
            // 200. The first test also keeps the unsigned subtraction from wrapping when the total
            // is unknown or already passed.
            return total > received && remaining > 0.0 ? double(total - received) / remaining : 0.0;
        }
        bool TotalSizeKnown() override { return m_Handler.IsTotalLengthKnown(); }
        uint64_t TotalSize() override { return m_Handler.GetTotalLength(); }
        bool HeadersReceived() override { return m_Handler.responseStarted.load(); }
        const char* Name() override { return m_Name.c_str(); }

      private:
        ~DownloadHandlerAudioHelper() override { m_Handler.Release(); }

        // Starts at 1 for whoever created the stream, who must call Release() once.
        std::atomic<int32_t> m_RefCount{1};
        DownloadHandlerAudioClip& m_Handler;
        std::string m_Name;
    };
} // namespace

DownloadHandlerAudioClip* DownloadHandlerAudioClip::Create(ScriptingObjectPtr managed, std::string url,
                                                           int32_t audioType)
{
    auto* h = new DownloadHandlerAudioClip();
    h->m_Url = std::move(url);
    h->m_AudioType = audioType;
    h->SetScriptingObject(managed);
    return h;
}

AudioClip* DownloadHandlerAudioClip::GetMadeAudioClip() const
{
    return m_Clip;
}

AudioDownloadStream* DownloadHandlerAudioClip::CreateAudioStream()
{
    return new DownloadHandlerAudioHelper(*this, m_Url);
}

// Nothing here waits for the transfer, so the caller asks after it has finished.
AudioClip* DownloadHandlerAudioClip::GetAudioClip()
{
    if (AudioClip* made = m_Clip)
        return made;
    AudioDownloadStream* stream = CreateAudioStream();
    AudioClip* clip = IAudio::Get().CreateClipFromStream(stream, m_Url.c_str(), m_Stream, m_Compressed, m_AudioType);
    // Gives up the creator's reference. The stream lives on only if the audio module took one of
    // its own.
    stream->Release();
    m_Clip = PPtr<AudioClip>(clip);
    return clip;
}
