#pragma once
// The clocks of playback and offline export, both counted in whole units so that nothing
// drifts however long the animation loops.
//
// Playback runs on the sound's DSP clock (samples at the output rate): pass p starts at
// sample start + p x passLength, where the sound is scheduled, and shows frame
// floor(elapsed / 84 ms) + 1 by the same clock.
//
// Offline export at 30 frames per second: n frames last n x 84 ms, which is 63 n / 25 video
// frames, rounded up; video frame k shows frame floor(25 k / 63) + 1, and the sound is cut
// to n x 84 ms.
//
// Thread: any.
#include <cstdint>

namespace studio
{
    // Samples of one pass of `frameCount` frames at `rate`: ceil(frameCount x 0.084 x rate).
    int64_t PassLengthSamples(int32_t frameCount, int rate);

    // The frame (1-based) shown `elapsed` samples into a pass; frameCount + 1 once it ended.
    int32_t FrameAtSample(int64_t elapsed, int rate, int32_t frameCount);

    constexpr int kExportFrameRate = 30;

    // ceil(63 n / 25).
    int64_t ExportVideoFrames(int32_t frameCount);
    // floor(25 k / 63) + 1.
    int32_t ExportFrameShown(int64_t videoFrame);
    // The first video frame that shows `frame` (1-based): ceil(63 (frame - 1) / 25).
    int64_t ExportFirstVideoFrame(int32_t frame);
    // Sample frames of the export's sound at `rate`: n x 0.084 s, rounded up.
    int64_t ExportSoundFrames(int32_t frameCount, int rate);
} // namespace studio
