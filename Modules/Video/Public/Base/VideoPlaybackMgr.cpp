#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"

#include "Modules/Video/Public/Base/VideoDataProvider.h"
#include "Modules/Video/Public/Media/Movie/MoviePlayback.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include "platform/media/MovieReader.h"
#include "platform/media/WebmReader.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace Video
{
    namespace
    {
        std::unordered_set<VideoPlayback*>& Live()
        {
            static std::unordered_set<VideoPlayback*> s_Live;
            return s_Live;
        }

        VideoPlayback* Track(VideoPlayback* playback)
        {
            if (playback != nullptr)
                Live().insert(playback);
            return playback;
        }

        VideoPlayback* CreateForFormat(VideoMediaFormat format, std::unique_ptr<media::ByteSource> bytes,
                                       const std::string& displayPath, const PlaybackCallbacks& callbacks,
                                       PlaybackStatus* status)
        {
            if (status != nullptr)
                *status = PlaybackStatus::kNone;
            if (bytes == nullptr)
            {
                if (status != nullptr)
                    *status = PlaybackStatus::kCannotReadFile;
                return nullptr;
            }
            std::string error;
            std::unique_ptr<media::MovieSource> movie;
            switch (format)
            {
            case VideoMediaFormat::kPlatform:
                movie = media::MovieReader::Open(std::move(bytes), error);
                break;
            case VideoMediaFormat::kWebM:
                movie = media::WebmMovie::Open(std::move(bytes), error);
                break;
            default:
                // Ogg has no decoder in this build; an undetermined format has none.
                return nullptr;
            }
            return Track(KOLVI_NEW(MoviePlayback, kMemVideo)(std::move(movie), error, displayPath, callbacks));
        }
    } // namespace

    VideoMediaFormat DetectMediaFormat(const std::string& path)
    {
        std::string p = path.substr(0, path.find('?'));
        const size_t slash = p.find_last_of("/\\");
        const size_t dot = p.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return VideoMediaFormat::kUndetermined;
        std::string ext = p.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == "mov" || ext == "dv" || ext == "mp4" || ext == "m4v" || ext == "mpg" || ext == "mpeg")
            return VideoMediaFormat::kPlatform;
        if (ext == "ogv")
            return VideoMediaFormat::kOgg;
        if (ext == "vp8" || ext == "webm" || ext == "resource")
            return VideoMediaFormat::kWebM;
        return VideoMediaFormat::kUndetermined;
    }

    VideoPlayback* CreateVideoPlayback(const std::string& url, const PlaybackCallbacks& callbacks,
                                       PlaybackStatus* status)
    {
        PlaybackStatus opened = PlaybackStatus::kNone;
        std::unique_ptr<media::ByteSource> bytes = OpenVideoDataProvider(url, 0, 0, &opened);
        if (bytes == nullptr)
        {
            if (status != nullptr)
                *status = opened;
            return nullptr;
        }
        return CreateForFormat(DetectMediaFormat(url), std::move(bytes), url, callbacks, status);
    }

    VideoPlayback* CreateVideoPlaybackForClip(const VideoClip& clip, const PlaybackCallbacks& callbacks,
                                              PlaybackStatus* status)
    {
        const StreamedResource& resource = clip.GetResource();
        VideoMediaFormat format = clip.GetFormat();
        if (format == VideoMediaFormat::kUndetermined)
            format = DetectMediaFormat(clip.GetOriginalPath().c_str());
        PlaybackStatus opened = PlaybackStatus::kNone;
        std::unique_ptr<media::ByteSource> bytes;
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
        return CreateForFormat(format, std::move(bytes), clip.GetOriginalPath().c_str(), callbacks, status);
    }

    void ReleaseVideoPlayback(VideoPlayback* playback)
    {
        if (playback == nullptr || Live().erase(playback) == 0)
            return;
        KOLVI_DELETE(playback, kMemVideo);
    }

    void SyncVideoPlaybacks()
    {
        for (VideoPlayback* playback : Live())
            playback->SyncToMasterClock();
    }

    size_t GetVideoPlaybackCount()
    {
        return Live().size();
    }

    void ReleaseAllVideoPlaybacks()
    {
        while (!Live().empty())
            ReleaseVideoPlayback(*Live().begin());
    }
} // namespace Video
