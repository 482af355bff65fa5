/*
 * Decodes PNG bytes to RGBA, either directly or ahead of time through a short queue of jobs.
 * Request schedules a Job that runs DecodePicture, and Take waits for its fence and hands over the
 * result. Entries are matched by the identity of the PngBytes, and a Job is freed only after its
 * fence completes.
 */
#include "app/DecodeAhead.h"

#include "Modules/ImageConversion/ImageDecoder.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"

#include <algorithm>

namespace studio
{
    struct DecodeAhead::Job
    {
        PngBytes png;
        // Shared, so that Take can pass the result on and free the Job without copying the pixels.
        std::shared_ptr<DecodedPicture> out = std::make_shared<DecodedPicture>();
        JobFence fence;

        static void Run(void* data)
        {
            Job& job = *static_cast<Job*>(data);
            *job.out = DecodePicture(job.png);
        }
    };

    DecodedPicture DecodePicture(const PngBytes& png)
    {
        DecodedPicture picture;
        if (!png || png->empty())
            return picture;
        MemoryReadStream stream{png->data(), png->size()};
        PngDecoder decoder;
        decoder.Open(&stream, &ReadFromMemoryStream);
        if (decoder.IsFailed() || decoder.GetWidth() == 0 || decoder.GetHeight() == 0)
            return picture;
        const size_t rowBytes = size_t(decoder.GetWidth()) * 4;
        picture.rgba.resize(rowBytes * decoder.GetHeight());
        decoder.Decode(picture.rgba.data(), rowBytes, true, kImageDecodeRGBA32);
        if (decoder.IsFailed())
        {
            // A decode that fails midway may have written some rows; clearing them keeps a failed
            // picture empty.
            picture.rgba.clear();
            return picture;
        }
        picture.ok = true;
        picture.width = decoder.GetWidth();
        picture.height = decoder.GetHeight();
        return picture;
    }

    // At least 1, because Request calls front() once the capacity is reached, and with 0 that
    // would be on an empty deque.
    DecodeAhead::DecodeAhead(size_t capacity) : m_Capacity(std::max<size_t>(capacity, 1)) {}

    DecodeAhead::~DecodeAhead()
    {
        Clear();
    }

    bool DecodeAhead::Holds(const PngBytes& png) const
    {
        return std::any_of(m_Entries.begin(), m_Entries.end(), [&](const auto& e) { return e->png == png; });
    }

    void DecodeAhead::Request(const PngBytes& png)
    {
        if (!png || Holds(png))
            return;
        if (m_Entries.size() >= m_Capacity)
        {
            // The worker still holds a pointer to this Job, so dropping it unfinished has to wait.
            m_Entries.front()->fence.Complete();
            m_Entries.pop_front();
        }
        auto job = std::make_unique<Job>();
        job->png = png;
        ScheduleJob(job->fence, &Job::Run, job.get());
        m_Entries.push_back(std::move(job));
    }

    std::shared_ptr<const DecodedPicture> DecodeAhead::Take(const PngBytes& png)
    {
        auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const auto& e) { return e->png == png; });
        if (it == m_Entries.end())
            return nullptr;
        (*it)->fence.Complete();
        // Takes its own reference before the erase destroys the Job.
        std::shared_ptr<const DecodedPicture> out = (*it)->out;
        m_Entries.erase(it);
        return out;
    }

    void DecodeAhead::Clear()
    {
        // All fences first, then the Jobs are freed together.
        for (auto& e : m_Entries)
            e->fence.Complete();
        m_Entries.clear();
    }
} // namespace studio
