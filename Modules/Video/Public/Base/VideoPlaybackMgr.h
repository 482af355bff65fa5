#pragma once
// Playback creation: the media format of a clip or path chooses the playback. The
// QuickTime/MPEG family ("mov", "dv", "mp4", "m4v", "mpg", "mpeg") plays through the
// platform media layer; "ogv" (Ogg) has no decoder; "vp8", "webm" and "resource" go to the
// engine's WebM reader (VP8 and Vorbis). The manager owns every playback it made until it is released, and
// runs their per-frame work.
//
// Thread: main thread.
#include "Modules/Video/Public/Base/VideoPlayback.h"
#include "Modules/Video/Public/VideoClip.h"

#include <string>

namespace Video
{
    // The format code of a path by its extension (case-insensitive, after the last '.' of
    // the last component, any '?' query cut off); kUndetermined when unknown.
    VideoMediaFormat DetectMediaFormat(const std::string& path);

    // Null when nothing can play it; then `status` says why (2 unreadable, 9 network).
    VideoPlayback* CreateVideoPlayback(const std::string& url, const PlaybackCallbacks& callbacks,
                                       PlaybackStatus* status = nullptr);
    VideoPlayback* CreateVideoPlaybackForClip(const VideoClip& clip, const PlaybackCallbacks& callbacks,
                                              PlaybackStatus* status = nullptr);
    // Destroys a playback made above (null is ignored).
    void ReleaseVideoPlayback(VideoPlayback* playback);
    // Every playback corrects its drift from its master clock (once per frame).
    void SyncVideoPlaybacks();
    // Playbacks alive (tests, shutdown checks).
    size_t GetVideoPlaybackCount();
    void ReleaseAllVideoPlaybacks();
} // namespace Video
