#pragma once
// Tests only: what libavformat itself finds in an MP4 file (streams, codecs, size, packet and
// key-packet counts, duration, the audio track's rate and channels, where each track starts),
// so a test of the writer
// does not trust the writer. Header-only; the includer links libavformat and libavcodec.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

namespace testsupport
{
    struct Mp4Probe
    {
        bool opened = false;
        int videoStreams = 0, audioStreams = 0;
        AVCodecID videoCodec = AV_CODEC_ID_NONE, audioCodec = AV_CODEC_ID_NONE;
        int width = 0, height = 0;
        int64_t videoPackets = 0, keyPackets = 0;
        double duration = 0;
        int sampleRate = 0, channels = 0;
        double frameRate = 0;
        // Seconds from the file's start to each track's first frame (edit lists applied); 0
        // for a track that is not there.
        double videoStart = 0, audioStart = 0;
    };

    inline double StreamStart(const AVStream* s)
    {
        return s->start_time == AV_NOPTS_VALUE ? 0 : double(s->start_time) * av_q2d(s->time_base);
    }

    inline Mp4Probe ProbeMp4File(const std::string& path)
    {
        Mp4Probe p;
        AVFormatContext* f = nullptr;
        if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0)
            return p;
        p.opened = avformat_find_stream_info(f, nullptr) >= 0;
        int videoIndex = -1;
        for (unsigned i = 0; i < f->nb_streams; ++i)
        {
            const AVCodecParameters* c = f->streams[i]->codecpar;
            if (c->codec_type == AVMEDIA_TYPE_VIDEO)
            {
                ++p.videoStreams;
                videoIndex = int(i);
                p.videoCodec = c->codec_id;
                p.width = c->width;
                p.height = c->height;
                p.frameRate = av_q2d(f->streams[i]->avg_frame_rate);
                p.videoStart = StreamStart(f->streams[i]);
            }
            else if (c->codec_type == AVMEDIA_TYPE_AUDIO)
            {
                ++p.audioStreams;
                p.audioCodec = c->codec_id;
                p.sampleRate = c->sample_rate;
                p.channels = c->ch_layout.nb_channels;
                p.audioStart = StreamStart(f->streams[i]);
            }
        }
        p.duration = f->duration > 0 ? double(f->duration) / AV_TIME_BASE : 0;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(f, pkt) >= 0)
        {
            if (pkt->stream_index == videoIndex)
            {
                ++p.videoPackets;
                p.keyPackets += (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        avformat_close_input(&f);
        return p;
    }
} // namespace testsupport
