/*
 * Turns a path or URL into a source of bytes: OpenVideoDataProvider picks a file range or a web
 * download, and both answer reads relative to their region. A download begins in the provider's
 * constructor and is driven by the web client's callbacks; OnComplete either starts the next
 * request of a redirect chain or calls Finish. Readers block in Wait until Finish sets done. From
 * then on the bytes and the error no longer change, which is why they are read without the mutex.
 */
#include "Modules/Video/Public/Base/VideoDataProvider.h"

#include "Runtime/File/File.h"

#include "platform/net/Session.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace Video
{
    namespace
    {
        // Expects an offset and size already cut to the file's length by RegionOf, and closes the
        // file when it goes.
        class VideoDataFileProvider final : public VideoDataProvider
        {
          public:
            VideoDataFileProvider(std::unique_ptr<File> file, uint64_t offset, uint64_t size)
                : m_File(std::move(file)), m_Offset(offset), m_Size(size)
            {
            }
            ~VideoDataFileProvider() override { m_File->Close(); }
            int64_t Size() const override { return int64_t(m_Size); }
            int64_t ReadAt(int64_t offset, void* out, int64_t count) override
            {
                if (offset < 0 || count < 0)
                    return -1;
                if (uint64_t(offset) >= m_Size)
                    return 0;
                // Offsets count from the start of the region, and a read is cut at its end: with a
                // region of 50 bytes at 100, ReadAt(40, out, 64) reads 10 bytes from file offset
                // 140.
                const uint64_t n = std::min<uint64_t>(uint64_t(count), m_Size - uint64_t(offset));
                return int64_t(m_File->Read(m_Offset + uint64_t(offset), out, n));
            }

          private:
            std::unique_ptr<File> m_File;
            uint64_t m_Offset, m_Size;
        };

        bool IsWebURL(const std::string& path)
        {
            // The scheme is matched without regard to case.
            return strncasecmp(path.c_str(), "http://", 7) == 0 || strncasecmp(path.c_str(), "https://", 8) == 0;
        }

        // A Location against the URL that answered it: absolute, from the host's root, or
        // beside the answering path.
        std::string ResolveLocation(const std::string& base, const std::string& location)
        {
            if (IsURL(location))
                return location;
            const size_t scheme = base.find("://");
            // The search starts after the "://", so its own slashes are not taken for the start of
            // the path. A base with no path is all origin.
            const size_t root = scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
            const std::string origin = root == std::string::npos ? base : base.substr(0, root);
            if (!location.empty() && location[0] == '/')
                return origin + location;
            std::string path = root == std::string::npos ? "/" : base.substr(root);
            // The query goes first, since a slash inside it would otherwise pass for the last one
            // of the path. Path "/a/b?x=1" becomes "/a/b", is cut to "/a/", and location "c" then
            // gives "/a/c".
            path = path.substr(0, path.find_first_of("?#"));
            return origin + path.substr(0, path.rfind('/') + 1) + location;
        }

        void Set(PlaybackStatus* status, PlaybackStatus value)
        {
            if (status != nullptr)
                *status = value;
        }
    } // namespace

    // One download through the web client: requests until one answers with a body (each
    // redirect a new request), then the body, whole.
    struct VideoDataWebProvider::Download final : net::TaskDelegate,
                                                  std::enable_shared_from_this<VideoDataWebProvider::Download>
    {
        std::string url;
        uint64_t maxBytes = VideoDataWebProvider::kMaxBytes;
        int redirects = 0;
        std::string location; // of the redirect being followed
        int status = 0;
        std::vector<uint8_t> bytes;
        // The first reason given to Stop is kept until Finish stores the final one; empty after
        // done means success.
        std::string error;
        // Set once, under the mutex, as the signal Wait looks for.
        bool done = false;
        bool cancelled = false;
        bool stopped = false; // the worker's own: no more data is kept
        std::shared_ptr<net::Task> task;
        mutable std::mutex mutex;
        mutable std::condition_variable finished;

        void Start()
        {
            net::RequestSpec spec;
            spec.url = url;
            // Started without holding the mutex, because callbacks may arrive before this call
            // returns and Finish needs the same mutex. shared_from_this requires that a shared_ptr
            // already owns the object, so this cannot be called from a constructor of Download.
            std::shared_ptr<net::Task> started = net::Session::Shared().Start(spec, shared_from_this());
            std::lock_guard<std::mutex> lock(mutex);
            // The request may have ended already; storing its task now would undo the release made
            // in Finish.
            if (done)
                return;
            task = std::move(started);
            // Asked to stop before the task was known: it stops now.
            if (cancelled || !error.empty())
                task->Cancel();
        }
        // Stops the running request (from any thread); its completion then finishes.
        void Stop(const std::string& why)
        {
            std::lock_guard<std::mutex> lock(mutex);
            // An empty reason marks a cancellation; any other is kept as the error unless an
            // earlier one is there. Nothing is finished here: the waiters wake when the completion
            // arrives.
            if (why.empty())
                cancelled = true;
            else if (error.empty())
                error = why;
            if (task != nullptr)
                task->Cancel();
        }
        void Finish(const std::string& why)
        {
            std::lock_guard<std::mutex> lock(mutex);
            error = why;
            stopped = true;
            if (!error.empty())
                std::vector<uint8_t>().swap(bytes);
            done = true;
            task.reset();
            finished.notify_all();
        }
        void Wait() const
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The condition covers both a download that finished before the wait began and a
            // spurious wakeup.
            finished.wait(lock, [this] { return done; });
        }

        std::string TooLarge() const { return "the movie is larger than " + std::to_string(maxBytes) + " bytes"; }

        void OnResponse(const net::ResponseHead& head, int64_t expectedLength) override
        {
            status = head.statusCode;
            // An error status skips the limit check, so a large error page is reported by its
            // status and not as too large. Without a positive declared length the limit is left to
            // OnData.
            if (status >= 400 || expectedLength <= 0)
                return;
            if (uint64_t(expectedLength) > maxBytes)
            {
                stopped = true;
                Stop(TooLarge());
                return;
            }
            // Only saves regrowth; OnData still counts the bytes that really arrive.
            bytes.reserve(size_t(expectedLength));
        }
        void OnData(const uint8_t* data, size_t size, int64_t) override
        {
            if (status >= 400)
                return;
            if (stopped)
                return;
            // The subtraction cannot wrap, because no more than maxBytes is ever kept. With a
            // limit of 4096 and 4000 bytes held, 96 more fit, while a block of 97 is dropped whole
            // and ends the download.
            if (size > maxBytes - bytes.size())
            {
                stopped = true;
                Stop(TooLarge());
                return;
            }
            bytes.insert(bytes.end(), data, data + size);
        }
        void OnRedirect(const net::ResponseHead& head) override
        {
            const std::string* where = head.Find("Location");
            // Only noted here and followed in OnComplete. Without the header it stays empty, and
            // then no new request is made.
            location = where != nullptr ? *where : std::string();
        }
        net::TrustAnswer OnServerTrust(const uint8_t*, size_t, bool) override { return net::TrustAnswer::Default; }
        const uint8_t* PeekBody(size_t& count) override
        {
            // Requests carry no body.
            count = 0;
            return nullptr;
        }
        void ConsumeBody(size_t) override {}
        void OnComplete(net::NetError result, const std::string& detail) override
        {
            bool stopping = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Read under the mutex because Stop may run on another thread. The lock ends with
                // this block, since Start and Finish below take the same mutex.
                stopping = cancelled || !error.empty();
            }
            // A redirect being followed ends with the result Cancelled, and so can a request ended
            // by Stop; the stopping flag tells them apart, so a download given up does not go on
            // to the next address.
            if (!location.empty() && result == net::NetError::Cancelled && !stopping)
            {
                // Counted before the comparison: ten redirects are followed and the eleventh
                // fails.
                if (++redirects > kMaxRedirects)
                {
                    Finish("too many redirects");
                    return;
                }
                url = ResolveLocation(url, location);
                // Cleared before the next request, or a later Cancelled result would look like
                // another redirect. Status and bytes are reset too, so nothing of the redirect's
                // own answer ends up in the body.
                location.clear();
                status = 0;
                bytes.clear();
                Start();
                return;
            }
            std::string why;
            {
                std::lock_guard<std::mutex> lock(mutex);
                why = !error.empty() ? error : cancelled ? "cancelled" : std::string();
            }
            // The reason set through Stop comes first, because stopping also shows up as a failed
            // result. The HTTP status is looked at only when the transfer itself went well.
            if (!why.empty())
                Finish(why);
            else if (result != net::NetError::None)
                Finish("network error " + std::to_string(net::ToCode(result)) + (detail.empty() ? "" : ": " + detail));
            else if (status >= 400)
                Finish("HTTP status " + std::to_string(status));
            else
                Finish(std::string());
        }
    };

    Region RegionOf(uint64_t length, uint64_t offset, uint64_t size)
    {
        Region region;
        region.start = std::min(offset, length);
        // Compared with what is left after start, so offset + size is never computed and cannot
        // overflow. Length 1000, offset 990 and size 64 give 10 bytes at 990; offset 2000 gives
        // start 1000 and size 0.
        region.size = size != 0 && size <= length - region.start ? size : length - region.start;
        return region;
    }

    int64_t VideoDataProvider::Read(void* out, int64_t count)
    {
        const int64_t read = ReadAt(int64_t(m_Position), out, count);
        // An error or the end of the bytes leaves the position where it was, so the same read can
        // be repeated.
        if (read > 0)
            m_Position += uint64_t(read);
        return read;
    }

    bool VideoDataProvider::Seek(uint64_t position)
    {
        // A negative size counts as 0. For a web provider Size waits for the download, so a seek
        // can block.
        m_Position = std::min(position, uint64_t(std::max<int64_t>(0, Size())));
        return true;
    }

    VideoDataWebProvider::VideoDataWebProvider(const std::string& url, uint64_t maxBytes, uint64_t offset,
                                               uint64_t size)
        : m_Download(std::make_shared<Download>()), m_Offset(offset), m_Size(size)
    {
        // The fields are set before Start because callbacks may run from then on. The offset and
        // size are stored as asked for, since the body's length is known only at the end.
        m_Download->url = url;
        m_Download->maxBytes = maxBytes;
        m_Download->Start();
    }

    VideoDataWebProvider::~VideoDataWebProvider()
    {
        // Cancelling first keeps the wait from lasting as long as a stalled server does. After a
        // finished download both calls return at once.
        Cancel();
        m_Download->Wait();
    }

    void VideoDataWebProvider::Cancel()
    {
        // After the download has finished this only sets a flag; the bytes and the error stay as
        // they are.
        m_Download->Stop(std::string());
    }

    Region VideoDataWebProvider::Kept() const
    {
        // A failed download has no bytes, so its region is empty whatever offset and size were
        // asked for.
        m_Download->Wait();
        return RegionOf(m_Download->bytes.size(), m_Offset, m_Size);
    }

    int64_t VideoDataWebProvider::Size() const
    {
        return int64_t(Kept().size);
    }

    int64_t VideoDataWebProvider::ReadAt(int64_t offset, void* out, int64_t count)
    {
        // Comes before the argument checks, so even a refused read waits for the download.
        const Region region = Kept();
        if (offset < 0 || count < 0)
            return -1;
        if (uint64_t(offset) >= region.size)
            return 0;
        const size_t n = size_t(std::min<uint64_t>(uint64_t(count), region.size - uint64_t(offset)));
        std::memcpy(out, m_Download->bytes.data() + region.start + uint64_t(offset), n);
        return int64_t(n);
    }

    const std::string& VideoDataWebProvider::GetError() const
    {
        m_Download->Wait();
        // The reference points into the download and is valid as long as the provider lives.
        return m_Download->error;
    }

    bool IsURL(const std::string& path)
    {
        size_t i = 0;
        while (i < path.size() && std::isalpha(static_cast<unsigned char>(path[i])))
            ++i;
        // With no letters in front it is a plain path. A scheme with a digit in it also fails,
        // because the scan stops at the digit and "://" does not follow there.
        return i > 0 && path.compare(i, 3, "://") == 0;
    }

    std::unique_ptr<VideoDataProvider> OpenVideoDataProvider(const std::string& path, uint64_t offset, uint64_t size,
                                                             PlaybackStatus* status)
    {
        Set(status, PlaybackStatus::kNone);
        std::string local = path;
        // Returned at once with status kNone, before the outcome is known; a failed download shows
        // later through GetError and a size of 0.
        if (IsWebURL(path))
            return std::make_unique<VideoDataWebProvider>(path, VideoDataWebProvider::kMaxBytes, offset, size);
        if (IsURL(path))
        {
            if (strncasecmp(path.c_str(), "file://", 7) != 0)
            {
                Set(status, PlaybackStatus::kNetworkError);
                return nullptr;
            }
            local = path.substr(7);
        }
        auto file = std::make_unique<File>();
        if (local.empty() || !file->Open(local.c_str(), 0))
        {
            Set(status, PlaybackStatus::kCannotReadFile);
            return nullptr;
        }
        // A file's length is known here, so its region is fixed at opening, unlike that of a
        // download.
        const Region region = RegionOf(file->GetFileLength(), offset, size);
        return std::make_unique<VideoDataFileProvider>(std::move(file), region.start, region.size);
    }
} // namespace Video
