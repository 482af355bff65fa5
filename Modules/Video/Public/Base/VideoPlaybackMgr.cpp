/*
 * Opens movies from URLs or clips and shares each frame's decode work among the live playbacks.
 * Creation opens a byte source, chooses the format and builds a MoviePlayback around an opener
 * function that its open job runs. Release moves a playback from the live list to the dying list,
 * and ScheduleVideoDecoding or ReleaseAllVideoPlaybacks deletes it once its jobs allow. The lists,
 * the pick history and the wait flag sit in one static object without a lock, so calls must stay
 * on the main thread.
 */
#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"

#include "Modules/Video/Public/Base/VideoClipMedia.h"
#include "Modules/Video/Public/Base/VideoDataProvider.h"
#include "Modules/Video/Public/Media/Movie/MoviePlayback.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Logging/LogAssert.h"

#include "platform/media/MovieReader.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace Video
{
    namespace
    {
        // Frames each playback's pool holds.
        constexpr uint32_t kFramePoolSize = 16;

        // The opener is a copyable function: the bytes travel to the open job shared, and
        // the reader ends up their only owner.
        class SharedByteSource final : public media::ByteSource
        {
          public:
            explicit SharedByteSource(std::shared_ptr<media::ByteSource> source) : m_Source(std::move(source)) {}
            int64_t Size() const override { return m_Source->Size(); }
            int64_t ReadAt(int64_t offset, void* out, int64_t count) override
            {
                return m_Source->ReadAt(offset, out, count);
            }

          private:
            std::shared_ptr<media::ByteSource> m_Source;
        };

        struct PlaybackLists
        {
            // Owning pointers in creation order. The scheduler scans them in this order, so on
            // equal scores the older playback is picked first.
            std::vector<MoviePlayback*> live;
            // Released, deleted once their jobs finished.
            std::vector<MoviePlayback*> dying;
            // Keyed by address: a released playback must be forgotten here, or a later one
            // allocated at the same address would inherit its picks.
            VideoPickHistory history;
            bool waitForJobs = false;
        };

        PlaybackLists& VideoPlaybackLists()
        {
            static PlaybackLists s_Lists;
            return s_Lists;
        }

        // Runs on the main thread but opens no movie itself: it packs everything the open needs
        // into `opener` and returns a playback that may still fail later. Errors found here reach
        // the caller through `status`; errors from the opener go through its own `error` and
        // `failure` arguments.
        VideoPlayback* CreateForFormat(VideoMediaFormat format, std::unique_ptr<media::ByteSource> bytes,
                                       const std::string& displayPath, bool splitAlpha,
                                       const PlaybackCallbacks& callbacks, PlaybackStatus* status)
        {
            if (status != nullptr)
                *status = PlaybackStatus::kNone;
            if (bytes == nullptr)
            {
                if (status != nullptr)
                    *status = PlaybackStatus::kCannotReadFile;
                return nullptr;
            }
            // Ogg has no decoder in this build; an undetermined format has none.
            if (CreateVideoClipMedia(format) == nullptr)
                return nullptr;
            std::shared_ptr<media::ByteSource> source(std::move(bytes));
            // Captures by value, since the job may run after this function has returned. It is
            // mutable because it gives up its `source` on the way, so one opener can open the
            // movie only once.
            MoviePlayback::Opener opener =
                [format, source, displayPath, splitAlpha](std::string& error, PlaybackStatus& failure) mutable
            {
                // A download fails as the network's fault, whatever the decoder says then.
                if (auto* web = dynamic_cast<VideoDataWebProvider*>(source.get());
                    web != nullptr && !web->GetError().empty())
                {
                    error = web->GetError();
                    failure = PlaybackStatus::kNetworkError;
                    return std::unique_ptr<media::MovieSource>();
                }
                // The wrapper takes its reference before the captured one is dropped; in the other
                // order the bytes could be destroyed in between.
                std::unique_ptr<media::ByteSource> owned(new SharedByteSource(source));
                source.reset();
                // Not checked for null: CreateForFormat already made a media object for this same
                // format and returned early if there was none.
                std::unique_ptr<VideoClipMedia> media = CreateVideoClipMedia(format);
                if (!media->OpenProvider(std::move(owned), displayPath, MediaOpenMode::kRead,
                                         RequestedClipAttributes(splitAlpha)))
                {
                    error = media->GetOpenError();
                    return std::unique_ptr<media::MovieSource>();
                }
                return std::unique_ptr<media::MovieSource>(std::move(media));
            };
            // A download the open job waits for ends when the playback is released first.
            std::function<void()> abort;
            // `web` is a raw pointer into `source`, so the function captures both: the shared
            // pointer keeps the provider alive for as long as Cancel() might be called. For other
            // sources `abort` stays empty.
            if (auto* web = dynamic_cast<VideoDataWebProvider*>(source.get()))
                abort = [source, web] { web->Cancel(); };
            MoviePlayback* playback =
                KOLVI_NEW(MoviePlayback, kMemVideo)(std::move(opener), displayPath, callbacks, kFramePoolSize);
            playback->SetOpenAbort(std::move(abort));
            VideoPlaybackLists().live.push_back(playback);
            return playback;
        }

        // With `wait` false it deletes only what is already finished and never blocks on jobs,
        // which suits the per-frame call. With `wait` true it first completes the jobs of each
        // dying playback, as shutdown needs.
        void DeleteFinishedPlaybacks(bool wait)
        {
            std::vector<MoviePlayback*>& dying = VideoPlaybackLists().dying;
            for (size_t i = 0; i < dying.size();)
            {
                MoviePlayback* playback = dying[i];
                if (wait)
                    playback->CompleteJobs();
                if (!playback->CanDeleteNow())
                {
                    ++i;
                    continue;
                }
                // `i` stays put here, because the erase moves the next playback into this slot.
                // The entry leaves the list before the object is deleted, so the list never holds
                // a dangling pointer.
                dying.erase(dying.begin() + ptrdiff_t(i));
                KOLVI_DELETE(playback, kMemVideo);
            }
        }
    } // namespace

    // Each score is a candidate's share of the need minus its share of recent picks. Example with
    // weights of 1: buffered 0.5 and 2.0, picks 3 and 1. B is 4, the weights become 0.875 and 0.5,
    // their shares 0.64 and 0.36. Less the pick shares 0.75 and 0.25, the scores are -0.11 and
    // 0.11, so index 1 wins although it has more video buffered.
    int PickVideoDecodeCandidate(const std::vector<VideoDecodeCandidate>& candidates)
    {
        if (candidates.empty())
            return -1;
        double largest = 0.0, sumWeights = 0.0;
        int sumPicks = 0;
        for (const VideoDecodeCandidate& c : candidates)
        {
            largest = std::max(largest, c.buffered);
            sumPicks += c.picks;
        }
        // B is at least 2 and at least twice the largest buffer, so the division is defined and
        // the factor (B - b) / B stays between 0.5 and 1 for buffers of 0 or more: a full buffer
        // lowers a claim but never cancels it.
        const double B = 2.0 * std::max(largest, 1.0);
        std::vector<double> weights(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            weights[i] = candidates[i].weight * (B - candidates[i].buffered) / B;
            sumWeights += weights[i];
        }
        int best = -1;
        // With positive weights and no negative picks each score lies above -1, so the first
        // candidate always replaces this start value.
        double bestScore = -1.0;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            // The floor of 1 avoids 0 / 0 before anything was picked; all shares are then 0 and
            // the buffers alone decide.
            const double share = double(candidates[i].picks) / double(std::max(sumPicks, 1));
            const double score = (sumWeights > 0.0 ? weights[i] / sumWeights : 0.0) - share;
            if (score > bestScore)
            {
                bestScore = score;
                best = int(i);
            }
        }
        return best;
    }

    void VideoPickHistory::Record(const void* playback, size_t playbackCount)
    {
        // A single playback has no one to share with, so its picks are not counted and give it no
        // handicap when a second one appears.
        if (playbackCount < 2)
            return;
        m_Entries.insert(m_Entries.begin(), playback);
        ++m_Picks[playback];
        // A loop, not a single removal: the limit shrinks when playbacks go away. Going from 3 to
        // 2 lowers it from 180 to 120 entries, and the next call trims all the excess.
        while (m_Entries.size() > 60 * playbackCount)
        {
            const void* oldest = m_Entries.back();
            m_Entries.pop_back();
            // Counts that reach 0 are removed, so the map holds just the playbacks that still
            // occur in m_Entries.
            if (--m_Picks[oldest] <= 0)
                m_Picks.erase(oldest);
        }
    }

    // Clears both containers together; a count without its entries would never fall again, since
    // Record lowers counts only as entries drop off.
    void VideoPickHistory::Forget(const void* playback)
    {
        m_Entries.erase(std::remove(m_Entries.begin(), m_Entries.end(), playback), m_Entries.end());
        m_Picks.erase(playback);
    }

    int VideoPickHistory::GetPicks(const void* playback) const
    {
        // Uses find, not operator[], which would add an empty count for each playback asked about.
        auto found = m_Picks.find(playback);
        return found != m_Picks.end() ? found->second : 0;
    }

    namespace
    {
        // One or more letters, ':' and "//", other than "file://" (in any case): the platform's
        // player is given a chance at a stream whatever its name says.
        bool IsNonFileUrl(const std::string& path)
        {
            size_t i = 0;
            while (i < path.size() && std::isalpha(static_cast<unsigned char>(path[i])))
                ++i;
            // Needs the full "://" right after the letters, so a drive path such as "C:/a.mp4" is
            // no URL. When fewer than three characters remain, the compare is simply unequal.
            if (i == 0 || path.compare(i, 3, "://") != 0)
                return false;
            std::string scheme = path.substr(0, i);
            std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            return scheme != "file";
        }
    } // namespace

    VideoMediaFormat DetectMediaFormat(const std::string& path)
    {
        // The extension is what follows the last '.' of the last component, up to its last '?'
        // (a query): "a.mp4?t=1" is an MP4, "a.m4v?x=1.webm" a WebM.
        const size_t slash = path.find_last_of("/\\");
        const size_t dot = path.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return IsNonFileUrl(path) ? VideoMediaFormat::kPlatform : VideoMediaFormat::kUndetermined;
        std::string ext = path.substr(dot + 1);
        if (const size_t query = ext.rfind('?'); query != std::string::npos)
            ext.resize(query);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == "mov" || ext == "dv" || ext == "mp4" || ext == "m4v" || ext == "mpg" || ext == "mpeg")
            return VideoMediaFormat::kPlatform;
        if (ext == "ogv")
            return VideoMediaFormat::kOgg;
        if (ext == "vp8" || ext == "webm" || ext == "resource")
            return VideoMediaFormat::kWebM;
        return IsNonFileUrl(path) ? VideoMediaFormat::kPlatform : VideoMediaFormat::kUndetermined;
    }

    std::string ForwardSlashedVideoUrl(const std::string& url)
    {
        // The early return keeps the warning away from paths that need no change. A path like
        // "C:\v\a.mp4" becomes "C:/v/a.mp4" and is reported.
        if (url.find('\\') == std::string::npos)
            return url;
        WarningStringFormat("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They "
                            "were changed to '/'.\n%s\n",
                            url.c_str());
        std::string slashed = url;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        return slashed;
    }

    VideoPlayback* CreateVideoPlayback(const std::string& url, const PlaybackCallbacks& callbacks,
                                       PlaybackStatus* status)
    {
        // The corrected text is used for opening, for format detection and as the display path, so
        // all three agree on one spelling.
        const std::string source = ForwardSlashedVideoUrl(url);
        PlaybackStatus opened = PlaybackStatus::kNone;
        std::unique_ptr<media::ByteSource> bytes = OpenVideoDataProvider(source, 0, 0, &opened);
        if (bytes == nullptr)
        {
            if (status != nullptr)
                *status = opened;
            return nullptr;
        }
        return CreateForFormat(DetectMediaFormat(source), std::move(bytes), source, false, callbacks, status);
    }

    VideoPlayback* CreateVideoPlaybackForClip(const VideoClip& clip, const PlaybackCallbacks& callbacks,
                                              PlaybackStatus* status)
    {
        const StreamedResource& resource = clip.GetResource();
        VideoMediaFormat format = clip.GetFormat();
        // A format stored in the clip wins; the extension of the original path is only the
        // fallback. The original path serves for naming and detection, while the bytes come from
        // the clip's resource.
        if (format == VideoMediaFormat::kUndetermined)
            format = DetectMediaFormat(clip.GetOriginalPath().c_str());
        PlaybackStatus opened = PlaybackStatus::kNone;
        std::unique_ptr<media::ByteSource> bytes;
        // A clip with no size or no source name has nothing to open, so it is reported as
        // unreadable without asking for a provider.
        if (resource.m_Size != 0 && !resource.m_Source.empty())
            bytes = OpenVideoDataProvider(resource.m_Source.c_str(), resource.m_Offset, resource.m_Size, &opened);
        else
            opened = PlaybackStatus::kCannotReadFile;
        if (bytes == nullptr)
        {
            if (status != nullptr)
                *status = opened;
            return nullptr;
        }
        return CreateForFormat(format, std::move(bytes), clip.GetOriginalPath().c_str(), clip.HasSplitAlpha(),
                               callbacks, status);
    }

    void ReleaseVideoPlayback(VideoPlayback* playback)
    {
        std::vector<MoviePlayback*>& live = VideoPlaybackLists().live;
        // The pointer is only compared until it is found, never dereferenced, so one that is not
        // in the live list is ignored.
        auto found = std::find(live.begin(), live.end(), playback);
        if (playback == nullptr || found == live.end())
            return;
        // Copied out first, because the erase below invalidates `found`.
        MoviePlayback* movie = *found;
        live.erase(found);
        VideoPlaybackLists().history.Forget(movie);
        // Its jobs (the open included) may still run: they do nothing from now on, and the
        // playback goes once they are done.
        movie->BeginRelease();
        VideoPlaybackLists().dying.push_back(movie);
    }

    void SyncVideoPlaybacks()
    {
        // The loop walks the live list itself, so nothing called from it may create or release a
        // playback.
        for (MoviePlayback* playback : VideoPlaybackLists().live)
            playback->SyncToMasterClock();
    }

    void SetVideoDecodeWaitsForJobs(bool wait)
    {
        VideoPlaybackLists().waitForJobs = wait;
    }

    bool GetVideoDecodeWaitsForJobs()
    {
        return VideoPlaybackLists().waitForJobs;
    }

    // Takes one playback through the frame's steps at once, outside the scoring: the work is not
    // recorded in the pick history and so does not count against it later.
    void CompleteVideoPlaybackWork(VideoPlayback* playback)
    {
        std::vector<MoviePlayback*>& live = VideoPlaybackLists().live;
        auto found = std::find(live.begin(), live.end(), playback);
        if (found == live.end())
            return;
        MoviePlayback* movie = *found;
        movie->CompleteJobs();
        // Comes after CompleteJobs, so the open job has ended and its result can be taken over
        // before IsPrepared is asked.
        movie->FinishOpen();
        if (movie->IsPrepared() && movie->NeedsDecodeWork())
        {
            BatchedJobs batch;
            movie->ScheduleFrameJobs(batch);
            // The jobs must be started before the wait below, which would otherwise wait for work
            // still held in the batch.
            batch.KickJobs();
            movie->CompleteJobs();
        }
    }

    void ScheduleVideoDecoding()
    {
        PlaybackLists& lists = VideoPlaybackLists();
        BatchedJobs batch;
        for (MoviePlayback* playback : lists.live)
        {
            // Only playbacks that are not yet prepared are waited for, so that an open can finish
            // within this frame.
            if (lists.waitForJobs && !playback->IsPrepared())
                playback->CompleteJobs();
            playback->FinishOpen();
        }
        // Each playback gets its work at most once a frame; the order follows the scores.
        std::vector<MoviePlayback*> waiting;
        // Collected after the FinishOpen pass, so a playback that became ready just now can get
        // decode work in the same frame.
        for (MoviePlayback* playback : lists.live)
            if (playback->IsPrepared() && playback->NeedsDecodeWork())
                waiting.push_back(playback);
        while (!waiting.empty())
        {
            // Worked out again in each round: playing playbacks are served first, and once none of
            // them is left waiting, the others get their turn.
            bool anyPlaying = false;
            for (MoviePlayback* playback : waiting)
                anyPlaying = anyPlaying || playback->IsPlaying();
            std::vector<MoviePlayback*> candidates;
            std::vector<VideoDecodeCandidate> claims;
            for (MoviePlayback* playback : waiting)
            {
                if (anyPlaying && !playback->IsPlaying())
                    continue;
                candidates.push_back(playback);
                // Picks are read afresh each round, since Record has just changed them. All
                // weights are 1, so buffer and history decide.
                claims.push_back({1.0, playback->GetBufferedSeconds(), lists.history.GetPicks(playback)});
            }
            const int pick = PickVideoDecodeCandidate(claims);
            if (pick < 0)
                break;
            MoviePlayback* chosen = candidates[size_t(pick)];
            // The history's length follows all live playbacks, not just those waiting.
            lists.history.Record(chosen, lists.live.size());
            chosen->ScheduleFrameJobs(batch);
            // Searched by pointer, because `pick` is an index into `candidates`, which may have
            // skipped entries of `waiting`. One entry leaves per round, so the loop ends.
            waiting.erase(std::find(waiting.begin(), waiting.end(), chosen));
        }
        // Can run before the kick: the batch holds jobs of live playbacks only, and the dying ones
        // are no longer in that list.
        DeleteFinishedPlaybacks(false);
        batch.KickJobs();
        if (lists.waitForJobs)
            for (MoviePlayback* playback : lists.live)
                playback->CompleteJobs();
    }

    size_t GetVideoPlaybackCount()
    {
        // Released playbacks still waiting for their jobs are not counted.
        return VideoPlaybackLists().live.size();
    }

    void ReleaseAllVideoPlaybacks()
    {
        // Each release takes the last entry off the live list, so the loop ends. The deletion
        // below then waits for the jobs of them all, including playbacks released earlier.
        while (!VideoPlaybackLists().live.empty())
            ReleaseVideoPlayback(VideoPlaybackLists().live.back());
        DeleteFinishedPlaybacks(true);
    }
} // namespace Video
