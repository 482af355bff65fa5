/*
 * Compresses RGBA pictures and their reduced copies to PNG on a background queue, with two owners
 * of pending work. Each owner keeps its Job on the heap, gives the queue a raw pointer to it and
 * reads the encoded bytes only after the job's fence completes, so a scheduled Job must not be
 * freed before that wait. FilledPicture holds at most one job and can encode on the calling thread
 * instead; CanvasEncodes holds a list in starting order, where a job may sit unscheduled until
 * Supply or Fail. A failure travels as null bytes from the encode functions to the caller of Take.
 */
#include "app/CanvasEncodes.h"

#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"
#include "app/TextureScaler.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace studio
{
    namespace
    {
        constexpr uint32_t kThumbWidth = 400, kThumbHeight = 225;

        // The encoder's output callback: `user` is the vector EncodePixels passes along, and each
        // chunk goes at its end, so the chunks form the file in the order they are written.
        void AppendToVector(void* user, const void* bytes, size_t count)
        {
            auto& v = *static_cast<std::vector<uint8_t>*>(user);
            const uint8_t* b = static_cast<const uint8_t*>(bytes);
            v.insert(v.end(), b, b + count);
        }
    } // namespace

    PngBytes EncodePixels(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
    {
        // Widening to size_t before multiplying matters: in 32 bits 65536 x 65536 would wrap to 0
        // and match an empty vector. CanvasEncodes::Fail relies on this refusal too.
        if (width == 0 || height == 0 || rgba.size() != size_t(width) * height * 4)
            return nullptr;
        std::vector<uint8_t> png;
        // Line art compresses well: a tenth of the raw size leaves room for most drawings.
        png.reserve(rgba.size() / 10);
        if (!WritePngToCallback(rgba.data(), width, height, size_t(width) * 4, 4, &png, &AppendToVector) || png.empty())
            return nullptr;
        return MakePng(std::move(png));
    }

    // Goes through floats: bytes to 0..1, scaled, then back to bytes and on to EncodePixels.
    // Nothing here keeps the aspect ratio, so a source that is not 16:9 is stretched to 400 x 225.
    PngBytes EncodeThumbnail(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
    {
        // EncodePixels sees only the scaled copy, so its own check cannot protect the loop below,
        // which indexes four bytes of `rgba` for each pixel.
        if (width == 0 || height == 0 || rgba.size() != size_t(width) * height * 4)
            return nullptr;
        std::vector<ScaleColor> from(size_t(width) * height);
        for (size_t i = 0; i < from.size(); ++i)
        {
            const uint8_t* p = &rgba[i * 4];
            from[i] = ScaleColor{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
        std::vector<ScaleColor> to;
        // One slice: this already runs on a worker.
        if (!ScalePixels(from, int32_t(width), int32_t(height), to, int32_t(kThumbWidth), int32_t(kThumbHeight),
                         ScaleFilter::Bilinear, 1))
            return nullptr;
        std::vector<uint8_t> out(to.size() * 4);
        // The clamp comes first because a value outside 0..1 would wrap in the cast to a byte.
        // Rounding rather than truncating brings an unchanged channel back exactly: 128 / 255 *
        // 255 may land just under 128 and would otherwise become 127.
        auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        for (size_t i = 0; i < to.size(); ++i)
        {
            out[i * 4 + 0] = byte(to[i].r);
            out[i * 4 + 1] = byte(to[i].g);
            out[i * 4 + 2] = byte(to[i].b);
            out[i * 4 + 3] = byte(to[i].a);
        }
        return EncodePixels(out, kThumbWidth, kThumbHeight);
    }

    // Scaling a single colour yields that colour again, so the 400 x 225 pixels (360000 bytes) are
    // filled directly and the float scaling is skipped.
    PngBytes EncodeFilledThumbnail(const uint8_t (&rgba)[4])
    {
        std::vector<uint8_t> out(size_t(kThumbWidth) * kThumbHeight * 4);
        for (size_t i = 0; i < out.size(); i += 4)
            std::copy(std::begin(rgba), std::end(rgba), out.begin() + long(i));
        return EncodePixels(out, kThumbWidth, kThumbHeight);
    }

    // The inputs are set before scheduling; `rgba` and `png` belong to the worker until `fence`
    // completes.
    struct FilledPicture::Job
    {
        uint8_t colour[4] = {};
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        PngBytes png;
        JobFence fence;

        bool Is(const uint8_t (&rgba4)[4], uint32_t w, uint32_t h) const
        {
            return width == w && height == h && std::equal(std::begin(colour), std::end(colour), std::begin(rgba4));
        }

        // Runs on the worker for a started picture, or directly on the caller's thread from Take.
        // With a zero side `rgba` stays empty and EncodePixels answers null.
        static void Run(void* data)
        {
            Job& job = *static_cast<Job*>(data);
            job.rgba.resize(size_t(job.width) * job.height * 4);
            for (size_t i = 0; i < job.rgba.size(); i += 4)
                std::copy(std::begin(job.colour), std::end(job.colour), job.rgba.begin() + long(i));
            job.png = EncodePixels(job.rgba, job.width, job.height);
        }
    };

    FilledPicture::FilledPicture() = default;

    // m_Job is freed right after this body, while the worker could still be writing into it
    // without the wait.
    FilledPicture::~FilledPicture()
    {
        if (m_Job)
            m_Job->fence.Complete();
    }

    void FilledPicture::Start(const uint8_t (&rgba)[4], uint32_t width, uint32_t height)
    {
        // The exchanged pointer is a temporary that lives to the end of the statement, so the old
        // Job is freed only after Complete returns. This comes before the size check: starting an
        // empty size still drops the earlier picture.
        if (m_Job)
            std::exchange(m_Job, nullptr)->fence.Complete();
        if (width == 0 || height == 0)
            return;
        auto job = std::make_unique<Job>();
        std::copy(std::begin(rgba), std::end(rgba), std::begin(job->colour));
        job->width = width;
        job->height = height;
        // The queue keeps the raw address. Moving the unique_ptr afterwards changes its owner, not
        // the Job's place in memory.
        job->fence = GetBackgroundJobQueue().ScheduleDependsOn(&Job::Run, job.get());
        m_Job = std::move(job);
    }

    PngBytes FilledPicture::Take(const uint8_t (&rgba)[4], uint32_t width, uint32_t height,
                                 std::vector<uint8_t>& pixels)
    {
        // Emptying m_Job makes a started picture good for one Take; the next call finds none and
        // encodes again.
        std::unique_ptr<Job> job = std::exchange(m_Job, nullptr);
        // Waited for even if it proves to be another picture, since replacing `job` below frees
        // it.
        if (job)
            job->fence.Complete();
        if (!job || !job->Is(rgba, width, height))
        {
            // Not the picture started (the screen's size changed since): made here.
            job = std::make_unique<Job>();
            std::copy(std::begin(rgba), std::end(rgba), std::begin(job->colour));
            job->width = width;
            job->height = height;
            Job::Run(job.get());
        }
        // The pixels are moved out because the Job ends with this call. For an empty size this
        // leaves `pixels` empty as well.
        pixels = std::move(job->rgba);
        return job->png;
    }

    struct CanvasEncodes::Job
    {
        std::vector<uint8_t> rgba;
        uint32_t width = 0, height = 0;
        StandIns standIns;
        PngBytes picture, thumbnail;
        JobFence fence;
        // Waiting for Supply under `source`: no encode scheduled yet.
        bool awaiting = false;
        uint64_t source = 0;

        static void Run(void* data)
        {
            Job& job = *static_cast<Job*>(data);
            if (job.standIns.picture)
                job.picture = EncodePixels(job.rgba, job.width, job.height);
            if (job.standIns.thumbnail)
                job.thumbnail = EncodeThumbnail(job.rgba, job.width, job.height);
        }
    };

    CanvasEncodes::CanvasEncodes() = default;

    CanvasEncodes::~CanvasEncodes()
    {
        for (auto& job : m_Jobs)
            job->fence.Complete();
    }

    CanvasEncodes::StandIns CanvasEncodes::Start(std::vector<uint8_t> rgba, uint32_t width, uint32_t height,
                                                 bool picture, bool thumbnail)
    {
        if ((!picture && !thumbnail) || width == 0 || height == 0 || rgba.size() != size_t(width) * height * 4)
            return {};
        auto job = std::make_unique<Job>();
        job->rgba = std::move(rgba);
        job->width = width;
        job->height = height;
        if (picture)
            job->standIns.picture = MakePng({});
        if (thumbnail)
            job->standIns.thumbnail = MakePng({});
        job->fence = GetBackgroundJobQueue().ScheduleDependsOn(&Job::Run, job.get());
        // Copied before the move, after which `job` is null.
        StandIns out = job->standIns;
        m_Jobs.push_back(std::move(job));
        return out;
    }

    CanvasEncodes::StandIns CanvasEncodes::StartAwaiting(uint64_t source, uint32_t width, uint32_t height, bool picture,
                                                         bool thumbnail)
    {
        if ((!picture && !thumbnail) || width == 0 || height == 0)
            return {};
        Job* job = nullptr;
        for (const auto& j : m_Jobs)
            if (j->awaiting && j->source == source && j->width == width && j->height == height)
                job = j.get();
        if (!job)
        {
            m_Jobs.push_back(std::make_unique<Job>());
            job = m_Jobs.back().get();
            job->awaiting = true;
            job->source = source;
            job->width = width;
            job->height = height;
        }
        if (picture && !job->standIns.picture)
            job->standIns.picture = MakePng({});
        if (thumbnail && !job->standIns.thumbnail)
            job->standIns.thumbnail = MakePng({});
        // The job may hold both halves by now, but the caller gets just the ones this call asked
        // for.
        return {picture ? job->standIns.picture : nullptr, thumbnail ? job->standIns.thumbnail : nullptr};
    }

    void CanvasEncodes::Supply(uint64_t source, std::vector<uint8_t> rgba)
    {
        for (const auto& job : m_Jobs)
            if (job->awaiting && job->source == source)
            {
                // Cleared before scheduling, so a second Supply for this source no longer finds
                // the job and StartAwaiting cannot add to it.
                job->awaiting = false;
                // The wrong size is a failed encode: the job's encodes refuse it.
                job->rgba = std::move(rgba);
                // The pixels must be in place by now, as the worker may start reading them
                // immediately.
                job->fence = GetBackgroundJobQueue().ScheduleDependsOn(&Job::Run, job.get());
                return;
            }
    }

    void CanvasEncodes::Fail(uint64_t source)
    {
        // No pixels: the encodes refuse the empty picture and hand back null bytes.
        Supply(source, {});
    }

    // The null test is needed: a job without a thumbnail holds a null one, which a null `standIn`
    // would otherwise match.
    bool CanvasEncodes::Awaits(const PngBytes& standIn) const
    {
        for (const auto& job : m_Jobs)
            if (standIn && job->awaiting && (job->standIns.picture == standIn || job->standIns.thumbnail == standIn))
                return true;
        return false;
    }

    // Without `wait`, hands out the finished jobs at the front and stops at the first unfinished
    // one. With jobs A done, B running and C done, A is returned, B and C move to slots 0 and 1,
    // `kept` becomes 2 and the resize cuts the list there. With `wait`, `kept` stays 0 and the
    // list empties.
    std::vector<EncodedPicture> CanvasEncodes::Take(bool wait)
    {
        std::vector<EncodedPicture> out;
        // In the order they began: a later commit of the same frame lands after an earlier one.
        size_t kept = 0;
        for (size_t i = 0; i < m_Jobs.size(); ++i)
        {
            Job& job = *m_Jobs[i];
            if (!wait && (job.awaiting || !job.fence.IsDone()))
            {
                // A later job never overtakes an earlier one still running.
                for (size_t k = i; k < m_Jobs.size(); ++k)
                    m_Jobs[kept++] = std::move(m_Jobs[k]);
                break;
            }
            job.fence.Complete();
            if (job.standIns.picture)
                out.push_back({job.standIns.picture, job.picture});
            if (job.standIns.thumbnail)
                out.push_back({job.standIns.thumbnail, job.thumbnail});
        }
        m_Jobs.resize(kept);
        return out;
    }

    // The pointer leads into the Job itself, so it is good only until Take removes that job;
    // adding jobs does not move it. Reading while the encode runs is fine, since Run only reads
    // `rgba` as well.
    const std::vector<uint8_t>* CanvasEncodes::PixelsOf(const PngBytes& standIn, uint32_t& width,
                                                        uint32_t& height) const
    {
        for (const auto& job : m_Jobs)
            if (standIn && !job->awaiting && job->standIns.picture == standIn)
            {
                width = job->width;
                height = job->height;
                return &job->rgba;
            }
        return nullptr;
    }
} // namespace studio
