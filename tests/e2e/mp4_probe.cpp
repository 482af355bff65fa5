// Opens an MP4 file with libavformat and prints what it holds, for the end-to-end scripts:
//   video=h264 WxH frames=N keys=K duration=SECONDS audio=aac|none rate=R channels=C
//   start video=SECONDS audio=SECONDS   (where each track's first frame is)
// With `dark:F:X`, decodes video frame F (from 0) and prints the runs of dark rows (luma below
// 128) in its column X, top row 0, as "dark frame=F x=X rows=A-B,C-D" ("rows=" with none).
// usage: kolvi_mp4_probe FILE [dark:F:X]   exit 1 when the file does not open or the frame is
// not there
#include "tests/support/Mp4Probe.h"

#include <cstdio>
#include <string>

namespace
{
    // The dark runs of column x of frame `wanted`; false when the frame does not decode.
    bool DarkRows(const char* path, long long wanted, int x, std::string& runs)
    {
        AVFormatContext* in = nullptr;
        if (avformat_open_input(&in, path, nullptr, nullptr) < 0)
            return false;
        bool found = false;
        AVCodecContext* decoder = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const int video = avformat_find_stream_info(in, nullptr) >= 0
                              ? av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                              : -1;
        if (video >= 0)
        {
            const AVCodec* codec = avcodec_find_decoder(in->streams[video]->codecpar->codec_id);
            decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (decoder && (avcodec_parameters_to_context(decoder, in->streams[video]->codecpar) < 0 ||
                            avcodec_open2(decoder, codec, nullptr) < 0))
                avcodec_free_context(&decoder);
        }
        long long seen = 0;
        auto receive = [&]
        {
            while (!found && avcodec_receive_frame(decoder, frame) == 0)
            {
                if (seen++ == wanted && x >= 0 && x < frame->width)
                {
                    found = true;
                    int start = -1;
                    for (int y = 0; y <= frame->height; ++y)
                    {
                        const bool dark = y < frame->height &&
                                          frame->data[0][size_t(y) * size_t(frame->linesize[0]) + size_t(x)] < 128;
                        if (dark && start < 0)
                            start = y;
                        if (!dark && start >= 0)
                        {
                            runs += (runs.empty() ? "" : ",") + std::to_string(start) + "-" + std::to_string(y - 1);
                            start = -1;
                        }
                    }
                }
                av_frame_unref(frame);
            }
        };
        while (decoder && !found && av_read_frame(in, packet) >= 0)
        {
            if (packet->stream_index == video && avcodec_send_packet(decoder, packet) >= 0)
                receive();
            av_packet_unref(packet);
        }
        if (decoder && !found && avcodec_send_packet(decoder, nullptr) >= 0)
            receive();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&in);
        return found;
    }
} // namespace

int main(int argc, char** argv)
{
    long long darkFrame = -1;
    int darkX = -1;
    if (argc == 3 && std::sscanf(argv[2], "dark:%lld:%d", &darkFrame, &darkX) != 2)
        argc = 0;
    if (argc != 2 && argc != 3)
    {
        std::fprintf(stderr, "usage: %s FILE [dark:F:X]\n", argv[0]);
        return 2;
    }
    if (argc == 3)
    {
        std::string runs;
        if (!DarkRows(argv[1], darkFrame, darkX, runs))
        {
            std::printf("error=no frame %lld\n", darkFrame);
            return 1;
        }
        std::printf("dark frame=%lld x=%d rows=%s\n", darkFrame, darkX, runs.c_str());
        return 0;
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
