/*
 * Turns a container's bytes into pictures, CPU images and sound. OpenProvider builds the decoder
 * and fills the attributes, and nothing can be read before it succeeds. Pictures then pass through
 * ReadNext, which hands out a picture left by a seek or decodes a new one, splits it when needed
 * and moves the clock. The image readers keep their picture in m_Scratch, while SeekToTime leaves
 * its picture in m_Pending for the next read. Sound waits in the decoder and in one queue per
 * track until it is taken or dropped. The derived media supply only the decoder, the alpha test
 * and the kind of attribute record.
 */
#include "Modules/Video/Public/Base/VideoClipMedia.h"

#include "Modules/Video/Public/Base/VideoDataProvider.h"
#include "Modules/Video/Public/Base/VideoYUV420Convert.h"
#include "Modules/Video/Public/VideoClip.h"

#include "Runtime/Logging/LogAssert.h"
#include "platform/media/WebmModule.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace Video
{
    namespace
    {
        // Fits the unsigned 32-bit denominator of the time base, whose limit is about 4.29
        // billion.
        constexpr uint32_t kNanoseconds = 1000000000u;
        // The published attributes' last code as the WebM media sets it.
        constexpr int32_t kPublishedCodeE = 7;

        // Seconds on a clock that never runs backwards. The starting point is arbitrary, so only
        // the difference of two calls means anything.
        double Now()
        {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        }

        // Left `width` columns of a plane `stride` wide, from column `from`.
        std::vector<uint8_t> Crop(const std::vector<uint8_t>& plane, int stride, int rows, int from, int width)
        {
            // Nothing is checked here: the caller must make sure that from + width is at most
            // stride and that the plane holds stride * rows bytes. The result is tightly packed,
            // so its stride is `width`.
            std::vector<uint8_t> out(size_t(width) * size_t(rows));
            for (int r = 0; r < rows; ++r)
                std::copy_n(plane.data() + size_t(r) * size_t(stride) + size_t(from), size_t(width),
                            out.data() + size_t(r) * size_t(width));
            return out;
        }
    } // namespace

    void MediaMovingAverage::Add(float seconds)
    {
        // Zero doubles as the mark for "no sample yet". Relaxed order is enough because the
        // average guards no other data.
        float old = m_Value.load(std::memory_order_relaxed);
        for (;;)
        {
            const float start = old == 0.0f ? seconds : old;
            // The weight lies on the new sample, so the average follows recent values closely:
            // 0.010 followed by 0.020 gives 0.1 * 0.010 + 0.9 * 0.020 = 0.019. A first sample is
            // mixed with itself and comes out whole.
            const float next = (1.0f - m_Weight) * start + m_Weight * seconds;
            // A failed exchange loads the current value into `old`, so the next round averages
            // over what another thread has just stored.
            if (m_Value.compare_exchange_weak(old, next, std::memory_order_relaxed))
                return;
        }
    }

    // The derived class passes its first record in, because a virtual call to FreshAttributes from
    // this constructor could not reach the derived class.
    VideoClipMedia::VideoClipMedia(std::unique_ptr<SimpleMediaAttributes> attributes)
        : m_Attributes(std::move(attributes))
    {
    }

    // The attributes' kind is gone with the derived media: only the decoder closes here.
    VideoClipMedia::~VideoClipMedia() = default;

    // ---- opening ----

    bool VideoClipMedia::Open(const std::string& path, MediaOpenMode mode, const MediaAttributes& requested)
    {
        return OpenRange(path, 0, 0, mode, requested);
    }

    bool VideoClipMedia::OpenRange(const std::string& path, uint64_t offset, uint64_t size, MediaOpenMode mode,
                                   const MediaAttributes& requested)
    {
        if (mode != MediaOpenMode::kRead)
            return false;
        PlaybackStatus status = PlaybackStatus::kNone;
        std::unique_ptr<media::ByteSource> bytes = OpenVideoDataProvider(path, offset, size, &status);
        if (bytes == nullptr)
        {
            m_Path = path;
            m_OpenError = "cannot read " + path;
            return false;
        }
        return OpenProvider(std::move(bytes), path, mode, requested);
    }

    // The whole open happens in this first phase, from the record's path; the stored path is not
    // used. CompleteOpen therefore has nothing left to do and answers true.
    bool VideoClipMedia::OpenForPlayback(const MediaOpenRecord& record, const std::string&, uint64_t offset,
                                         uint64_t size, MediaOpenMode mode, const MediaAttributes& requested)
    {
        return OpenRange(record.path, offset, size, mode, requested);
    }

    bool VideoClipMedia::OpenProvider(std::unique_ptr<media::ByteSource> bytes, const std::string& path,
                                      MediaOpenMode mode, const MediaAttributes& requested)
    {
        Close();
        // Set before OpenSource runs, since the WebM media names GetPath() in the lines it logs.
        m_Path = path;
        m_OpenError.clear();
        if (mode != MediaOpenMode::kRead || bytes == nullptr)
        {
            m_OpenError = mode != MediaOpenMode::kRead ? "media open for reading only" : "no bytes";
            return false;
        }
        std::unique_ptr<media::MovieSource> source = OpenSource(std::move(bytes), m_OpenError);
        if (source == nullptr)
            return false;
        const media::MovieInfo& info = source->Info();
        const bool hasAlpha = SourceHasAlpha(*source);
        // A split needs both the alpha layout and the flag at 1. Alpha carried by the stream
        // itself wins over the request, and the picture then keeps its full width.
        const bool splitRequested = LayoutHasAlpha(requested.GetPixelLayout()) && requested.GetSplitAlpha() == 1;
        m_Split = splitRequested && !hasAlpha;
        // One column would halve to a width of zero.
        if (m_Split && info.width < 2)
        {
            m_OpenError = "a split-alpha picture needs at least two columns";
            return false;
        }
        // Taken after Close, which may have replaced the record. A split source of 1280x360 is
        // published as 640x360; an odd width rounds down.
        SimpleMediaAttributes& a = *m_Attributes;
        a.SetSize(uint32_t(m_Split ? info.width / 2 : info.width), uint32_t(info.height));
        a.SetFrameRate(float(info.frameRate));
        a.SetCodeE(kPublishedCodeE);
        // Raising both terms to at least 1 keeps the divisor from being zero and turns a missing
        // ratio into square pixels. A ratio of 16:12 has the common divisor 4 and is stored as
        // 4:3.
        uint32_t num = uint32_t(std::max(1, info.pixelAspectNum)), den = uint32_t(std::max(1, info.pixelAspectDen));
        const uint32_t g = std::gcd(num, den);
        a.SetPixelAspectRatio(num / g, den / g);
        a.SetFrameCount(info.frameCount);
        // The requested layout is published only for a split request. Otherwise the layout tells
        // whether the stream has alpha, whatever the request named.
        a.SetPixelLayout(splitRequested ? requested.GetPixelLayout()
                                        : (hasAlpha ? MediaPixelLayout::kRGBA : MediaPixelLayout::kRGB));
        a.SetSplitAlpha(requested.GetSplitAlpha());
        // The count must come before the per-track values, because the setters ignore a track past
        // it. The cap fits the 16-bit track index and lets the loop below end.
        a.SetAudioTrackCount(uint16_t(std::min<size_t>(info.audioTracks.size(), 0xFFFF)));
        for (uint16_t t = 0; t < a.GetAudioTrackCount(); ++t)
        {
            a.SetTrackChannelCount(t, uint32_t(std::max(0, info.audioTracks[t].channels)));
            a.SetTrackSampleRate(t, uint32_t(std::max(0, info.audioTracks[t].sampleRate)));
            a.SetTrackLanguage(t, info.audioTracks[t].language);
        }
        // Info() answers from this copy, whose width is halved for a split so that it agrees with
        // the pictures ReadPicture hands out.
        m_Info = info;
        m_Info.width = int(m_Split ? info.width / 2 : info.width);
        m_DecodeAudio.assign(info.audioTracks.size(), true);
        m_AudioQueues.assign(info.audioTracks.size(), {});
        m_Source = std::move(source);
        m_CurrentTime = 0.0;
        m_LastTime = 0.0;
        return true;
    }

    void VideoClipMedia::Close()
    {
        // Without a decoder there is nothing to undo, so a second Close does nothing. The path and
        // the open error are kept for the caller.
        if (m_Source == nullptr)
            return;
        m_Source.reset();
        // A fresh record, so that no size, count or track of the closed source shows through.
        m_Attributes = FreshAttributes();
        m_Info = media::MovieInfo();
        m_Split = false;
        m_HasPending = false;
        m_DecodeAudio.clear();
        m_AudioQueues.clear();
        m_CurrentTime = 0.0;
    }

    // ---- times ----

    double VideoClipMedia::GetDuration() const
    {
        // 250 frames at 25 a second last 10 seconds. The count is corrected when a frame reader
        // meets the end, so the duration can change then.
        const float rate = m_Attributes->GetFrameRate();
        return rate > 0.0f ? double(m_Attributes->GetFrameCount()) / double(rate) : 0.0;
    }

    void VideoClipMedia::GetFrameRange(uint64_t& first, uint64_t& count) const
    {
        first = 0;
        count = GetFrameCount();
    }

    uint64_t VideoClipMedia::TimeToFrame(double seconds) const
    {
        // Rounds to the nearest frame, so a time from FrameToTime that falls a hair short still
        // gives its own frame. At 25 frames a second, 0.09 s gives 2.75 and so frame 2, while 0.11
        // s gives 3.25 and so frame 3. Negative and NaN times fail the test below and give frame
        // 0.
        const double frame = seconds * double(m_Attributes->GetFrameRate()) + 0.5;
        return frame > 0.0 ? uint64_t(std::trunc(frame)) : 0;
    }

    double VideoClipMedia::FrameToTime(uint64_t frame) const
    {
        const float rate = m_Attributes->GetFrameRate();
        return rate > 0.0f ? double(frame) / double(rate) : 0.0;
    }

    // ---- reading ----

    media::ReadResult VideoClipMedia::ReadNext(media::Picture& out)
    {
        if (m_Source == nullptr)
            return media::ReadResult::kError;
        if (m_HasPending)
        {
            m_HasPending = false;
            // A pending picture came through this method during the seek, so it is already split
            // and already counted in the decode time. Swapping avoids copying its planes.
            std::swap(out, m_Pending);
        }
        else
        {
            const double start = Now();
            const media::ReadResult r = m_Source->ReadPicture(out);
            // At the end or on an error the clock stays where it was, which ReadFrameInto relies
            // on to find the last frame.
            if (r != media::ReadResult::kPicture)
                return r;
            if (m_Split)
                SplitPicture(out);
            m_DecodeTime.Add(float(Now() - start));
        }
        const double rate = m_Info.frameRate;
        m_LastTime = out.time;
        // Moves on to the next frame's start: a picture at 0.40 s at 25 frames a second gives
        // 0.44. SeekToTime compares its target with this value.
        m_CurrentTime = out.time + (rate > 0.0 ? 1.0 / rate : 0.0);
        return media::ReadResult::kPicture;
    }

    bool VideoClipMedia::ReadFrameInto(MediaFrameInfo* info)
    {
        const media::ReadResult r = ReadNext(m_Scratch);
        if (r != media::ReadResult::kEnd)
            return r == media::ReadResult::kPicture;
        // The end tells the count: one past the last frame read, which the caller is told of.
        const uint64_t last = TimeToFrame(m_LastTime);
        // With the last picture at 9.96 s and 25 frames a second, the last index is 249 and the
        // count becomes 250. ReadPicture and SkipFrames do not come this way, so they leave the
        // count alone.
        m_Attributes->SetFrameCount(last + 1);
        if (info != nullptr)
        {
            info->frameIndex = last;
            info->timestamp = int64_t(std::llround(m_LastTime * double(kNanoseconds)));
            info->timeBase.denominator = kNanoseconds;
            info->timeBase.numerator = 1;
        }
        return false;
    }

    void VideoClipMedia::SplitPicture(media::Picture& p) const
    {
        // For a picture 640 wide, w is 320 and the chroma goes from 320 to 160 columns. With an
        // odd width the last luma column belongs to neither half.
        const int full = p.width, w = full / 2, h = p.height;
        const int fullChroma = (full + 1) / 2, chroma = (w + 1) / 2, chromaRows = (h + 1) / 2;
        // Crop checks no bounds, so planes shorter than the size calls for must be turned away
        // here.
        if (w <= 0 || p.y.size() < size_t(full) * size_t(h) || p.cb.size() < size_t(fullChroma) * size_t(chromaRows) ||
            p.cr.size() < size_t(fullChroma) * size_t(chromaRows))
            return;
        // The alpha has to be cut out before p.y is overwritten with the left half.
        std::vector<uint8_t> alpha = Crop(p.y, full, h, w, w);
        // The alpha half is a picture of its own: its luma is limited range (16 black, 235
        // white).
        for (uint8_t& a : alpha)
            a = uint8_t(std::clamp((int(a) - 16) * 255 / 219, 0, 255));
        p.y = Crop(p.y, full, h, 0, w);
        p.cb = Crop(p.cb, fullChroma, chromaRows, 0, chroma);
        p.cr = Crop(p.cr, fullChroma, chromaRows, 0, chroma);
        p.alpha = std::move(alpha);
        p.width = w;
    }

    media::ReadResult VideoClipMedia::ReadPicture(media::Picture& out)
    {
        return ReadNext(out);
    }

    void VideoClipMedia::FillInfo(const media::Picture& picture, MediaFrameInfo* info) const
    {
        if (info == nullptr)
            return;
        info->timestamp = int64_t(std::llround(picture.time * double(kNanoseconds)));
        info->timeBase.denominator = kNanoseconds;
        info->timeBase.numerator = 1;
        // The index is worked out from the picture's time and not counted, so it holds after a
        // seek too. A picture at 0.40 s at 25 frames a second has timestamp 400000000 and index
        // 10.
        info->frameIndex = TimeToFrame(picture.time);
    }

    bool VideoClipMedia::ReadFrameRGBA(MediaImage& image, MediaFrameInfo* info)
    {
        if (!ReadFrameInto(info))
            return false;
        const media::Picture& p = m_Scratch;
        // These are pointers into m_Scratch, good only until the next read. The planes are tightly
        // packed, with chroma widths rounded up.
        YUV420Planes planes;
        planes.y = p.y.data();
        planes.yStride = size_t(p.width);
        planes.cb = p.cb.data();
        planes.cbStride = size_t((p.width + 1) / 2);
        planes.cr = p.cr.data();
        planes.crStride = planes.cbStride;
        planes.hasAlpha = !p.alpha.empty();
        planes.separateAlpha = true;
        planes.alpha = p.alpha.empty() ? nullptr : p.alpha.data();
        planes.alphaStride = size_t(p.width);
        planes.width = p.width;
        planes.height = p.height;
        image.width = p.width;
        image.height = p.height;
        image.bytesPerPixel = 4;
        image.pixels.resize(size_t(p.width) * size_t(p.height) * 4);
        ConvertYUV420ToRGBA(planes, image.pixels.data(), size_t(p.width) * 4);
        FillInfo(p, info);
        return true;
    }

    bool VideoClipMedia::ReadFrameYUV(MediaImage& y, MediaImage& u, MediaImage& v, MediaFrameInfo* info)
    {
        if (!ReadFrameInto(info))
            return false;
        const media::Picture& p = m_Scratch;
        const int w = p.width, h = p.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
        const bool alpha = !p.alpha.empty();
        // A 320x180 picture with alpha gives a Y image of 640x180 and U and V images of 160x90.
        // Without alpha, Y stays 320 wide.
        y.width = alpha ? w * 2 : w;
        y.height = h;
        y.bytesPerPixel = 1;
        y.pixels.resize(size_t(y.width) * size_t(h));
        for (int r = 0; r < h; ++r)
        {
            uint8_t* row = y.pixels.data() + size_t(r) * size_t(y.width);
            std::copy_n(p.y.data() + size_t(r) * size_t(w), size_t(w), row);
            if (alpha)
                std::copy_n(p.alpha.data() + size_t(r) * size_t(w), size_t(w), row + w);
        }
        for (MediaImage* plane : {&u, &v})
        {
            plane->width = cw;
            plane->height = ch;
            plane->bytesPerPixel = 1;
        }
        // Copied, not moved, so m_Scratch stays whole.
        u.pixels = p.cb;
        v.pixels = p.cr;
        FillInfo(p, info);
        return true;
    }

    bool VideoClipMedia::SkipFrames(uint64_t count)
    {
        // Skipping nothing succeeds even on a closed media.
        if (count == 0)
            return true;
        if (m_Source == nullptr)
            return false;
        for (uint64_t i = 0; i < count; ++i)
        {
            // A picture left pending by a seek counts as the first one skipped. Reaching the end
            // stops the loop early and still counts as success.
            const media::ReadResult r = ReadNext(m_Scratch);
            if (r == media::ReadResult::kError)
                return false;
            if (r == media::ReadResult::kEnd)
                break;
        }
        // The sound of the skipped frames is not heard.
        DropAudio();
        return true;
    }

    // ---- seeking ----

    bool VideoClipMedia::Seek(double seconds)
    {
        if (m_Source == nullptr)
            return false;
        // The pending picture and the queued sound belong to the old position and would otherwise
        // come out first after the jump.
        m_HasPending = false;
        for (std::vector<float>& queue : m_AudioQueues)
            queue.clear();
        const bool ok = m_Source->Seek(seconds);
        m_CurrentTime = std::max(0.0, seconds);
        return ok;
    }

    bool VideoClipMedia::SeekToTime(double seconds, double rate)
    {
        if (m_Source == nullptr || !std::isfinite(seconds) || seconds < 0.0)
            return false;
        // The comparisons below are between frames, not seconds, so a time that rounds to the
        // frame count is already past the end. A count of zero is taken as unknown and limits
        // nothing.
        const uint64_t frame = TimeToFrame(seconds);
        if (GetFrameCount() != 0 && frame >= GetFrameCount())
            return false;
        // The wanted frame is the next one anyway, so nothing is decoded and a pending picture
        // stays in place. At 25 frames a second, a seek to 0.41 s with the clock at 0.40 s ends
        // here, as both are frame 10.
        if (frame == TimeToFrame(m_CurrentTime))
            return true;
        const double start = Now();
        if (!Seek(seconds))
            return false;
        // From the key picture before the target, decode on to the picture for the time.
        const double step = m_Info.frameRate > 0.0 ? 1.0 / m_Info.frameRate : 0.0;
        const double lead = std::isfinite(rate) ? rate : 0.0;
        for (;;)
        {
            // Seek has cleared m_HasPending, so this decodes straight into m_Pending and does not
            // swap it with itself.
            const media::ReadResult r = ReadNext(m_Pending);
            if (r != media::ReadResult::kPicture)
                break;
            // Keeps the first picture that ends after the target. At 25 frames a second with
            // target 0.40 s, the picture at 0.36 ends at 0.40 and is passed over, and the one at
            // 0.40 is kept. The small margin absorbs rounding in the times; a positive lead moves
            // the target earlier.
            if (m_Pending.time + step > seconds - lead + 1e-6)
            {
                m_HasPending = true;
                // ReadNext has already moved the clock one frame on, but this picture is still to
                // be handed out.
                m_CurrentTime = m_Pending.time;
                break;
            }
        }
        // The sound decoded on the way came with pictures that are never shown.
        DropAudio();
        m_SeekTime.Add(float(Now() - start));
        return true;
    }

    bool VideoClipMedia::SeekToFrameAndRead(uint64_t frame, MediaImage& image)
    {
        // A failed seek reads nothing and leaves the image as it was.
        return SeekToFrame(frame) && ReadFrame(image);
    }

    bool VideoClipMedia::SeekToTimeAndRead(double seconds, MediaImage& image)
    {
        return SeekToTime(seconds, 0.0) && ReadFrame(image);
    }

    bool VideoClipMedia::Rewind()
    {
        if (m_Source == nullptr)
            return false;
        // Goes through the plain Seek, so the decoder is repositioned even when frame 0 is next,
        // and no picture is decoded ahead.
        return Seek(0.0);
    }

    // ---- audio ----

    void VideoClipMedia::DropAudio()
    {
        std::vector<float> dropped;
        for (size_t t = 0; t < m_AudioQueues.size(); ++t)
        {
            // Both stores must be emptied: what the decoder still holds and what TakeAudioSamples
            // left over.
            if (m_Source != nullptr)
                m_Source->TakeAudio(uint16_t(t), dropped);
            m_AudioQueues[t].clear();
        }
    }

    void VideoClipMedia::SetTrackDecoding(uint16_t track, bool decode)
    {
        if (track >= m_DecodeAudio.size())
            return;
        m_DecodeAudio[track] = decode;
        if (!decode)
        {
            // Dropped at once, so switching the track on again later does not bring back old
            // sound.
            std::vector<float> dropped;
            if (m_Source != nullptr)
                m_Source->TakeAudio(track, dropped);
            m_AudioQueues[track].clear();
        }
    }

    void VideoClipMedia::TakeAudio(uint16_t track, std::vector<float>& out, double* time)
    {
        out.clear();
        if (m_Source == nullptr || track >= m_AudioQueues.size())
        {
            if (time != nullptr)
                *time = -1.0;
            return;
        }
        std::vector<float> decoded;
        // The decoder is drained even for a track that is switched off, so its sound does not pile
        // up there.
        m_Source->TakeAudio(track, decoded, time);
        std::vector<float>& queue = m_AudioQueues[track];
        if (!m_DecodeAudio[track])
        {
            queue.clear();
            return;
        }
        // The leftover is older than what was just decoded, so it goes first. As `out` was cleared
        // above, the swap also leaves the queue empty.
        out.swap(queue);
        out.insert(out.end(), decoded.begin(), decoded.end());
    }

    bool VideoClipMedia::TakeAudioSamples(uint16_t track, std::vector<float>& buffer)
    {
        // A track the decoder does not read is counted with 0 channels and has no sound.
        if (m_Source == nullptr || track >= m_AudioQueues.size() || m_Info.audioTracks[track].channels <= 0)
            return false;
        // TakeAudio reads the queue while it fills its output, so it needs a separate vector. It
        // returns the leftover and the new sound together, and the swap puts both back in the
        // queue.
        std::vector<float> decoded;
        TakeAudio(track, decoded);
        std::vector<float>& queue = m_AudioQueues[track];
        queue.swap(decoded);
        // The buffer's size is the most the caller wants, counted in floats. With 1000 queued and
        // a buffer of 400, the first 400 are copied and 600 stay for the next call.
        if (!buffer.empty() && buffer.size() < queue.size())
        {
            std::copy_n(queue.begin(), buffer.size(), buffer.begin());
            queue.erase(queue.begin(), queue.begin() + ptrdiff_t(buffer.size()));
            return true;
        }
        // An empty buffer, or one at least as large as the queue, takes everything and ends up
        // with the queue's length. A track that is switched off therefore succeeds with an empty
        // buffer.
        buffer.swap(queue);
        queue.clear();
        return true;
    }

    // ---- the two media ----

    VP8VideoMedia::VP8VideoMedia() : VideoClipMedia(std::make_unique<VP8MediaAttributes>()) {}

    std::unique_ptr<media::MovieSource> VP8VideoMedia::OpenSource(std::unique_ptr<media::ByteSource> bytes,
                                                                  std::string& error)
    {
        std::unique_ptr<media::MovieSource> movie = media::OpenWebmMovie(std::move(bytes), error);
        if (movie == nullptr)
        {
            // The log line may come back empty, and then nothing is logged. The reason still
            // reaches the caller through `error`.
            const std::string line = media::WebmOpenFailureLog(error, GetPath());
            if (!line.empty())
                ErrorString(line.c_str());
            return movie;
        }
        // A skipped audio track is only reported; the movie opens without it.
        for (const media::MovieInfo::SkippedAudioTrack& skipped : movie->Info().skippedAudioTracks)
            ErrorString(media::WebmSkippedAudioLog(skipped.codec, skipped.index, GetPath()).c_str());
        return movie;
    }

    bool VP8VideoMedia::SourceHasAlpha(const media::MovieSource& source) const
    {
        return media::WebmMovieHasAlpha(source);
    }

    std::unique_ptr<SimpleMediaAttributes> VP8VideoMedia::FreshAttributes() const
    {
        return std::make_unique<VP8MediaAttributes>();
    }

    PlatformVideoMedia::PlatformVideoMedia() : VideoClipMedia(std::make_unique<SimpleMediaAttributes>()) {}

    std::unique_ptr<media::MovieSource> PlatformVideoMedia::OpenSource(std::unique_ptr<media::ByteSource> bytes,
                                                                       std::string& error)
    {
        return media::MovieReader::Open(std::move(bytes), error);
    }

    std::unique_ptr<SimpleMediaAttributes> PlatformVideoMedia::FreshAttributes() const
    {
        return std::make_unique<SimpleMediaAttributes>();
    }

    std::unique_ptr<VideoClipMedia> CreateVideoClipMedia(VideoMediaFormat format)
    {
        if (format == VideoMediaFormat::kWebM)
            return std::make_unique<VP8VideoMedia>();
        if (format == VideoMediaFormat::kPlatform)
            return std::make_unique<PlatformVideoMedia>();
        return nullptr;
    }

    SimpleMediaAttributes RequestedClipAttributes(bool splitAlpha)
    {
        SimpleMediaAttributes requested;
        requested.SetPixelLayout(splitAlpha ? MediaPixelLayout::kYCbCrA : MediaPixelLayout::kYCbCr);
        // Set in both cases because a fresh record starts with split alpha at 1. OpenProvider
        // splits only when this flag and the alpha layout agree.
        requested.SetSplitAlpha(splitAlpha ? 1 : 0);
        return requested;
    }
} // namespace Video
