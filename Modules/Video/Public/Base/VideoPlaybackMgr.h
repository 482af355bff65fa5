#pragma once
// Playback creation: the media format of a clip or path chooses the playback. The
// QuickTime/MPEG family ("mov", "dv", "mp4", "m4v", "mpg", "mpeg") plays through the
// platform media layer; "ogv" (Ogg) has no decoder; "vp8", "webm" and "resource" go to the
// engine's WebM reader (VP8 and Vorbis). The manager owns every playback it made until it is
// released, and runs their per-frame work: once a frame, after the players updated, it hands
// out the decode work (ScheduleVideoDecoding): the playbacks with the least video buffered
// and the fewest recent picks go first, and all jobs of the frame start together. A released
// playback is deleted only once its jobs have finished.
//
// Thread: main thread.
#include "Modules/Video/Public/Base/VideoPlayback.h"
#include "Modules/Video/Public/VideoClip.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace Video
{
    // The format code of a path by its extension (case-insensitive, after the last '.' of
    // the last component, any '?' query cut off); for an unknown extension, kPlatform when
    // the path is a URL of another scheme than file (letters, "://"), else kUndetermined.
    VideoMediaFormat DetectMediaFormat(const std::string& path);

    // A URL with backslashes, which URLs forbid, has them turned into forward slashes, with
    // one warning that shows the text received.
    std::string ForwardSlashedVideoUrl(const std::string& url);

    // Null when nothing can play it; then `status` says why (2 unreadable, 9 a scheme other
    // than file, http and https). An http(s) movie downloads while it opens: a failed
    // download fails the playback later with status 9 and the reason. A clip's playback reads
    // its media with the clip's split alpha; a URL's never splits.
    VideoPlayback* CreateVideoPlayback(const std::string& url, const PlaybackCallbacks& callbacks,
                                       PlaybackStatus* status = nullptr);
    VideoPlayback* CreateVideoPlaybackForClip(const VideoClip& clip, const PlaybackCallbacks& callbacks,
                                              PlaybackStatus* status = nullptr);
    // Destroys a playback made above (null is ignored).
    void ReleaseVideoPlayback(VideoPlayback* playback);
    // Every playback corrects its drift from its master clock (once per frame).
    void SyncVideoPlaybacks();
    // The decode scheduling of the frame: opens that finished are completed, decode and seek
    // jobs are handed out by PickVideoDecodeCandidate, released playbacks whose jobs are done
    // are deleted, and the frame's jobs start.
    void ScheduleVideoDecoding();
    // Headless runs are captures: every picture is decoded by the frame it is due, so the
    // scheduling waits for the jobs it started (set at module start from the command line).
    void SetVideoDecodeWaitsForJobs(bool wait);
    bool GetVideoDecodeWaitsForJobs();
    // In such a run, a player waiting for its playback to become ready finishes the open and
    // the first decode work at once.
    void CompleteVideoPlaybackWork(VideoPlayback* playback);

    // One playback's claim on the frame's decode work.
    struct VideoDecodeCandidate
    {
        double weight = 1.0;   // its decode weight
        double buffered = 0.0; // seconds of pictures ready (0 while seeking)
        int picks = 0;         // picks in the recent history
    };
    // The candidate with the highest score w'/sum(w') - p/max(sum(p), 1), where
    // w' = w (B - b) / B and B = 2 max(largest b, 1); the first one on ties; -1 for none.
    int PickVideoDecodeCandidate(const std::vector<VideoDecodeCandidate>& candidates);

    // Recent picks, newest first, at most 60 per playback: keeps the sharing fair over time.
    class VideoPickHistory
    {
      public:
        // With two or more playbacks the winner goes first and its count rises; the oldest
        // entries beyond 60 x `playbackCount` fall off (their counts fall).
        void Record(const void* playback, size_t playbackCount);
        void Forget(const void* playback);
        int GetPicks(const void* playback) const;
        size_t GetSize() const { return m_Entries.size(); }

      private:
        std::vector<const void*> m_Entries;
        std::unordered_map<const void*, int> m_Picks;
    };

    // Playbacks alive (tests, shutdown checks).
    size_t GetVideoPlaybackCount();
    // Waits for every playback's jobs, then deletes them all (released ones included).
    void ReleaseAllVideoPlaybacks();
} // namespace Video
