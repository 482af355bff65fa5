#pragma once
// Where a playback's bytes come from: a byte range of a file (a clip's resource inside the
// bundle, a path or "file://" URL), read through the engine's file layer, so that relative
// paths resolve as every other engine file does (`VideoDataFileProvider`); or an http(s) URL,
// downloaded through the web client (`VideoDataWebProvider`): the download starts when the
// provider is made and the first question about the bytes waits for it (the playback asks
// on its open job, off the main thread). Redirects are followed (at most kMaxRedirects);
// https peers are judged by the system's anchors. The body is held in memory, so it is
// bounded: a declared length above the provider's limit (kMaxBytes unless given) is refused
// before any of the body is kept, and a body that grows past it is stopped there. Such a
// body, an HTTP status of 400 or more, or a network failure leaves the provider empty, with
// the reason. Both keep a region of their bytes (`RegionOf`): a clip's range of a file, or of
// a downloaded body.
//
// Thread: the opener's; a provider is then used by one thread at a time.
#include "Modules/Video/Public/Base/VideoPlayback.h"

#include "platform/media/MovieReader.h"

#include <memory>
#include <string>

namespace Video
{
    struct Region
    {
        uint64_t start = 0, size = 0;
    };
    // What `length` bytes hold of the range asked for: from an offset past the end nothing,
    // and a size of 0 or one reaching past the end goes to the end.
    Region RegionOf(uint64_t length, uint64_t offset, uint64_t size);

    // Random access through ReadAt, and for a reader that goes front to back, a position of
    // its own: Read advances it, Seek clamps it to the size.
    class VideoDataProvider : public media::ByteSource
    {
      public:
        int64_t Read(void* out, int64_t count);
        bool Seek(uint64_t position);
        uint64_t GetPosition() const { return m_Position; }

      private:
        uint64_t m_Position = 0;
    };

    class VideoDataWebProvider final : public VideoDataProvider
    {
      public:
        static constexpr uint64_t kMaxBytes = uint64_t(1) << 30;
        static constexpr int kMaxRedirects = 10;

        // `offset` and `size` pick the region of the body kept, by `RegionOf`.
        explicit VideoDataWebProvider(const std::string& url, uint64_t maxBytes = kMaxBytes, uint64_t offset = 0,
                                      uint64_t size = 0);
        // Cancels a download still running and waits for its end.
        ~VideoDataWebProvider() override;
        VideoDataWebProvider(const VideoDataWebProvider&) = delete;
        VideoDataWebProvider& operator=(const VideoDataWebProvider&) = delete;

        // Both wait for the download and answer within the region; 0 bytes once it failed.
        int64_t Size() const override;
        int64_t ReadAt(int64_t offset, void* out, int64_t count) override;
        // Waits for the download: empty when it succeeded, else what went wrong.
        const std::string& GetError() const;
        // Gives up the download (from any thread): whoever waits for it is answered at once,
        // with no bytes and the error "cancelled".
        void Cancel();

        struct Download;

      private:
        Region Kept() const;

        std::shared_ptr<Download> m_Download;
        uint64_t m_Offset, m_Size;
    };

    // The region of the file or body by `RegionOf`. Null with `status` 2 (unreadable) or 9
    // (a URL of a scheme other than file, http and https).
    std::unique_ptr<VideoDataProvider> OpenVideoDataProvider(const std::string& path, uint64_t offset, uint64_t size,
                                                             PlaybackStatus* status);
    // True for "scheme://..." where the scheme is letters only.
    bool IsURL(const std::string& path);
} // namespace Video
