/*
 * Converts between frame numbers and sample or video frame positions in integers: lengths and
 * starts round up, the frame shown rounds down, so both directions agree.
 */
#include "app/sound/PlaybackClock.h"

#include "app/sound/SoundMath.h"

namespace studio
{
    int64_t PassLengthSamples(int32_t frameCount, int rate)
    {
        // One frame of 84 ms at 44100 is 3704.4 samples, so 3705.
        return (int64_t(frameCount) * kFrameMilliseconds * rate + 999) / 1000;
    }

    int32_t FrameAtSample(int64_t elapsed, int rate, int32_t frameCount)
    {
        if (elapsed < 0)
            return 1;
        // Frame f starts at the first sample at or after (f - 1) x 84 ms.
        const int64_t frame = elapsed * 1000 / (int64_t(kFrameMilliseconds) * rate) + 1;
        return frame > frameCount ? frameCount + 1 : int32_t(frame);
    }

    int64_t ExportVideoFrames(int32_t frameCount)
    {
        return (int64_t(frameCount) * 63 + 24) / 25;
    }

    int32_t ExportFrameShown(int64_t videoFrame)
    {
        return int32_t(videoFrame * 25 / 63 + 1);
    }

    int64_t ExportFirstVideoFrame(int32_t frame)
    {
        // Frame 2 gives 87 / 25 = 3, and ExportFrameShown(3) is 75 / 63 + 1 = 2.
        return (int64_t(frame - 1) * 63 + 24) / 25;
    }

    int64_t ExportSoundFrames(int32_t frameCount, int rate)
    {
        return PassLengthSamples(frameCount, rate);
    }
} // namespace studio
