// A clip's media on outside bytes. The first byte picks the decoder (bit 0: WebM, else the
// MP4 family) and whether split alpha is asked for (bit 1); the rest is the movie. Pictures
// are read as planes and as RGBA with their sound, then the media seeks, skips and rewinds.
#include "Modules/Video/Public/Base/VideoClipMedia.h"
#include "Modules/Video/Public/VideoClip.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::unique_ptr<Video::VideoClipMedia> clip =
        Video::CreateVideoClipMedia((data[0] & 1) != 0 ? VideoMediaFormat::kWebM : VideoMediaFormat::kPlatform);
    if (!clip->OpenProvider(media::MemoryBytes(std::vector<uint8_t>(data + 1, data + size)), "fuzz",
                            Video::MediaOpenMode::kRead, Video::RequestedClipAttributes((data[0] & 2) != 0)))
        return 0;
    Video::MediaImage y, u, v, rgba;
    Video::MediaFrameInfo info;
    std::vector<float> sound;
    for (int i = 0; i < 16; ++i)
    {
        const bool read = (i & 1) != 0 ? clip->ReadFrameRGBA(rgba, &info) : clip->ReadFrameYUV(y, u, v, &info);
        if (!read)
            break;
        clip->TakeAudioSamples(0, sound);
    }
    clip->SeekToTime(0.5, 0.0);
    clip->SkipFrames(2);
    clip->Rewind();
    clip->ReadFrame(rgba);
    return 0;
}
