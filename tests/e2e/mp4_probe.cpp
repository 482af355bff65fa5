// Opens an MP4 file with libavformat and prints what it holds, for the end-to-end scripts:
//   video=h264 WxH frames=N keys=K duration=SECONDS audio=aac|none rate=R channels=C
//   start video=SECONDS audio=SECONDS   (where each track's first frame is)
// usage: kolvi_mp4_probe FILE        exit 1 when the file does not open
#include "tests/support/Mp4Probe.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const testsupport::Mp4Probe p = testsupport::ProbeMp4File(argv[1]);
    if (!p.opened)
    {
        std::printf("error=does not open\n");
        return 1;
    }
    std::printf("video=%s %dx%d frames=%lld keys=%lld duration=%.4f audio=%s rate=%d channels=%d\n",
                p.videoCodec == AV_CODEC_ID_H264 ? "h264" : avcodec_get_name(p.videoCodec), p.width, p.height,
                static_cast<long long>(p.videoPackets), static_cast<long long>(p.keyPackets), p.duration,
                p.audioStreams == 0 ? "none"
                                    : (p.audioCodec == AV_CODEC_ID_AAC ? "aac" : avcodec_get_name(p.audioCodec)),
                p.sampleRate, p.channels);
    std::printf("start video=%.4f audio=%.4f\n", p.videoStart, p.audioStart);
    return 0;
}
