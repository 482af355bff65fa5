/*
 * Serves 2 x 2 pictures that carry their own number, so a test can tell which one it received.
 * Reading moves a cursor forward one picture at a time, while seeking puts it on a key picture at
 * or before the requested time, so the caller has to read on from there to reach that time.
 */
#pragma once
// Test movie sources of the video module's tests: pictures made in memory, no file.

#include "Modules/Video/Public/Media/Movie/MoviePlayback.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace video_test
{
    // Pictures 0..count-1 at 30 per second, a key picture every 8.
    class NumberedPicturesMovie final : public media::MovieSource
    {
      public:
        explicit NumberedPicturesMovie(uint64_t count)
        {
            m_Info.width = 2;
            m_Info.height = 2;
            m_Info.frameRate = 30.0;
            m_Info.frameCount = count;
            m_Info.duration = double(count) / 30.0;
        }
        const media::MovieInfo& Info() const override { return m_Info; }
        media::ReadResult ReadPicture(media::Picture& out) override
        {
            if (m_Next >= m_Info.frameCount)
                return media::ReadResult::kEnd;
            out.width = out.height = 2;
            // The number wraps at 256: picture 300 has luma 44, while its index stays 300.
            out.y.assign(4, uint8_t(m_Next));
            out.cb.assign(1, 128);
            out.cr.assign(1, 128);
            out.alpha.clear();
            out.index = int64_t(m_Next);
            out.time = double(m_Next) / 30.0;
            ++m_Next;
            return media::ReadResult::kPicture;
        }
        void TakeAudio(uint16_t, std::vector<float>& out, double*) override { out.clear(); }
        bool Seek(double seconds) override
        {
            // Negative times become picture 0, and the small addend keeps a product that rounds
            // just below a whole number from losing a picture.
            uint64_t frame = uint64_t(std::max(0.0, std::floor(seconds * 30.0 + 1e-9)));
            frame = std::min<uint64_t>(frame, m_Info.frameCount - 1);
            // Seeking to 0.7 s asks for picture 21, and 21 / 8 * 8 makes 16 the next one read.
            m_Next = frame / 8 * 8;
            ++seeks;
            return true;
        }
        int seeks = 0;

      private:
        media::MovieInfo m_Info;
        uint64_t m_Next = 0;
    };
} // namespace video_test
