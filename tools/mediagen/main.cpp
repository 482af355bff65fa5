// kolvi-mediagen: writes the movies the bundles and tests play, so that none is kept in
// the repository.
//   kolvi-mediagen OUTPUT_FOLDER
// Writes, at 30 frames per second:
//   red.mp4      320x180, 30 frames of solid red, no sound
//   colours.mp4  320x180, red, green, blue and white for 15 frames each, with a 440 Hz
//                stereo tone at 48000 Hz from the first frame to the last
//   red.webm     320x180, 30 frames of solid red (VP8) with a quiet 440 Hz stereo tone (Vorbis)
//   opus-first.webm  as red.webm, with a silent Opus track before the Vorbis one
//   tracks.mov   64x36, 30 frames of grey (raw pictures) with two 16-bit PCM stereo tracks at
//                48000 Hz: the first a 440 Hz tone in its left channel only, the second a
//                660 Hz tone in its right channel only
//   split.mp4    640x180, 30 frames of a split-alpha picture, no sound: green in the left half,
//                its alpha in the right half, white (opaque) over the left half of the picture
//                and black (clear) over its right half
// Exit 0 on success; 1 with the reason.
#include "platform/media/Mp4Recorder.h"

// The FFmpeg headers are plain C without linkage guards of their own; included outside this block,
// their functions would get C++ names and fail to link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // The rate divides 48000 evenly, so each picture has exactly 1600 samples per channel and the
    // sound never drifts from the pictures through rounding.
    constexpr int kWidth = 320, kHeight = 180, kRate = 30;

    struct Colour
    {
        uint8_t r, g, b;
    };

    // The picture of frame `i` at (x, y).
    using Painter = std::function<Colour(size_t i, int x, int y)>;

    // The length of `frames` sets the number of pictures even when `paint` is given; its colours
    // are then ignored. A failure is printed here, so the caller only needs the result.
    bool Write(const std::string& path, const std::vector<Colour>& frames, bool tone, int width = kWidth,
               const Painter& paint = nullptr)
    {
        media::RecorderSettings settings;
        settings.width = width;
        settings.height = kHeight;
        settings.frameRate = kRate;
        settings.keyFrameInterval = 15;
        if (tone)
        {
            settings.audioSampleRate = 48000;
            settings.audioChannels = 2;
        }
        std::string error;
        std::unique_ptr<media::Mp4Recorder> recorder = media::Mp4Recorder::Create(path, settings, error);
        if (recorder == nullptr)
        {
            fprintf(stderr, "kolvi-mediagen: %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        std::vector<uint8_t> rgba(size_t(width) * kHeight * 4);
        for (size_t i = 0; i < frames.size(); ++i)
        {
            for (size_t p = 0; p < rgba.size(); p += 4)
            {
                // p is a byte offset, so p / 4 is the pixel's index, counted along rows from the
                // top. At width 640, p = 2564 is pixel 641, which is x 1, y 1.
                const int x = int((p / 4) % size_t(width)), y = int((p / 4) / size_t(width));
                const Colour c = paint ? paint(i, x, y) : frames[i];
                rgba[p] = c.r;
                rgba[p + 1] = c.g;
                rgba[p + 2] = c.b;
                rgba[p + 3] = 255;
            }
            // Worked out from the frame's index rather than by adding a step, so the truncation
            // does not build up: 0, 33333, 66666, then exactly 100000.
            const int64_t timeUs = int64_t(i) * 1000000 / kRate;
            if (!recorder->CommitFrame(rgba.data(), size_t(width) * 4, media::RowOrder::TopFirst, timeUs))
                break;
            if (tone)
            {
                const int perFrame = 48000 / kRate;
                std::vector<float> samples(size_t(perFrame) * 2);
                for (int s = 0; s < perFrame; ++s)
                {
                    // Time runs from the start of the movie, not of the chunk. A picture lasts 14
                    // 2/3 periods of 440 Hz, so restarting the phase with each chunk would put a
                    // click at every picture.
                    const double t = double(int64_t(i) * perFrame + s) / 48000.0;
                    const float v = float(0.25 * std::sin(2.0 * M_PI * 440.0 * t));
                    samples[size_t(s) * 2] = samples[size_t(s) * 2 + 1] = v;
                }
                // The count is of floats over both channels, 3200 for a picture, not the 1600
                // samples of one channel.
                if (!recorder->CommitSamples(samples.data(), samples.size(), timeUs))
                    break;
            }
        }
        // Reached after a broken-off loop too, since a failed commit only leaves the loop. An
        // empty result is what marks failure, and `error` then goes into the message.
        const std::string written = recorder->WaitFinished(&error);
        if (written.empty())
        {
            fprintf(stderr, "kolvi-mediagen: %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        return true;
    }
    // One audio track of a WebM movie: its encoder, stream, the samples written so far and the
    // tone it carries (amplitude 0: silence).
    struct WebmAudio
    {
        // Owned by WriteWebm, which frees it at its end; the stream belongs to the format context
        // and goes with it.
        AVCodecContext* context = nullptr;
        AVStream* stream = nullptr;
        // Per channel, and also the next sound frame's timestamp, as the encoder's time base is
        // 1/48000.
        int64_t sample = 0;
        float amplitude = 0.0f;
    };

    // A WebM movie through libavformat's muxer with its VP8 (libvpx) and Vorbis (libvorbis)
    // encoders: solid pictures of `frames`, a tone under them; with `opusFirst` a silent Opus
    // track (libopus) comes before the Vorbis one.
    bool WriteWebm(const std::string& path, const std::vector<Colour>& frames, bool opusFirst = false)
    {
        AVFormatContext* format = nullptr;
        if (avformat_alloc_output_context2(&format, nullptr, "webm", path.c_str()) < 0)
            return false;
        const AVCodec* vcodec = avcodec_find_encoder_by_name("libvpx");
        const AVCodec* vorbis = avcodec_find_encoder_by_name("libvorbis");
        const AVCodec* opus = opusFirst ? avcodec_find_encoder_by_name("libopus") : nullptr;
        if (vcodec == nullptr || vorbis == nullptr || (opusFirst && opus == nullptr))
        {
            fprintf(stderr, "kolvi-mediagen: no VP8, Vorbis or Opus encoder\n");
            avformat_free_context(format);
            return false;
        }
        AVStream* vs = avformat_new_stream(format, nullptr);
        AVCodecContext* v = avcodec_alloc_context3(vcodec);
        std::vector<WebmAudio> audio;
        // Streams are numbered in the order they are created, so this list puts Opus before
        // Vorbis. Without `opusFirst` the Opus entry is null and is skipped.
        for (const AVCodec* codec : {opus, vorbis})
        {
            if (codec == nullptr)
                continue;
            WebmAudio track;
            track.stream = avformat_new_stream(format, nullptr);
            track.context = avcodec_alloc_context3(codec);
            track.amplitude = codec == vorbis ? 0.1f : 0.0f;
            audio.push_back(track);
        }
        v->width = kWidth;
        v->height = kHeight;
        v->time_base = AVRational{1, kRate};
        v->framerate = AVRational{kRate, 1};
        v->pix_fmt = AV_PIX_FMT_YUV420P;
        v->gop_size = 10;
        v->bit_rate = 400000;
        for (WebmAudio& track : audio)
        {
            AVCodecContext* a = track.context;
            a->sample_rate = 48000;
            // libvorbis takes only planar floats, while libopus takes interleaved ones; writeSound
            // fills either layout.
            a->sample_fmt = a->codec == vorbis ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
            av_channel_layout_default(&a->ch_layout, 2);
            a->bit_rate = 96000;
            a->time_base = AVRational{1, 48000};
        }
        // Such a muxer wants the codec's set-up data in the file header instead of in the packets.
        // The flag has to be set before the encoders are opened, because they produce that data on
        // opening.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
        {
            v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            for (WebmAudio& track : audio)
                track.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        // The parameters are copied after opening, when the encoder has filled in its set-up data.
        // From here on `ok` gathers every result, and a failure skips the remaining work but still
        // reaches the clean-up at the end.
        bool ok = avcodec_open2(v, vcodec, nullptr) >= 0 && avcodec_parameters_from_context(vs->codecpar, v) >= 0;
        for (WebmAudio& track : audio)
        {
            ok = ok && avcodec_open2(track.context, track.context->codec, nullptr) >= 0 &&
                 avcodec_parameters_from_context(track.stream->codecpar, track.context) >= 0;
            track.stream->time_base = track.context->time_base;
        }
        // Only a request: writing the header may replace a stream's time base, so drain reads it
        // back for each packet.
        vs->time_base = v->time_base;
        ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(format, nullptr) >= 0;
        AVPacket* packet = av_packet_alloc();
        // Writes out what the encoder has ready, stopping when it wants more input or has ended.
        // The muxer takes over the packet's data and leaves it blank, so one packet serves all
        // streams.
        auto drain = [&](AVCodecContext* c, AVStream* s)
        {
            while (ok && avcodec_receive_packet(c, packet) == 0)
            {
                // The encoder counts in its own units and the stream in the muxer's. With a stream
                // in milliseconds, picture 15 at 1/30 becomes 500.
                av_packet_rescale_ts(packet, c->time_base, s->time_base);
                packet->stream_index = s->index;
                ok = av_interleaved_write_frame(format, packet) >= 0;
            }
        };
        AVFrame* picture = av_frame_alloc();
        AVFrame* sound = av_frame_alloc();
        const int64_t totalSamples = int64_t(frames.size()) * 48000 / kRate;
        // Each track's sound up to `until`, in its encoder's frame size.
        auto writeSound = [&](WebmAudio& track, int64_t until)
        {
            AVCodecContext* a = track.context;
            const bool planar = av_sample_fmt_is_planar(a->sample_fmt) != 0;
            // Sends only whole encoder frames; the remainder waits for a later call. With a frame
            // size of 960, `until` 1600 sends one frame, and `until` 3200 then sends two more,
            // leaving track.sample at 2880.
            while (ok && track.sample + a->frame_size <= until)
            {
                // These fields are set in every round because av_frame_unref clears them, and
                // av_frame_get_buffer needs them to size the buffer.
                sound->nb_samples = a->frame_size;
                sound->format = a->sample_fmt;
                av_channel_layout_copy(&sound->ch_layout, &a->ch_layout);
                sound->sample_rate = a->sample_rate;
                ok = av_frame_get_buffer(sound, 0) >= 0;
                for (int c = 0; ok && c < 2; ++c)
                    for (int k = 0; k < a->frame_size; ++k)
                    {
                        const float value =
                            float(track.amplitude * std::sin(2.0 * M_PI * 440.0 * double(track.sample + k) / 48000.0));
                        // Planar sound has one plane per channel. Interleaved sound lies in the
                        // first plane alone, so sample 3 of the second channel is at index 7.
                        if (planar)
                            reinterpret_cast<float*>(sound->data[c])[k] = value;
                        else
                            reinterpret_cast<float*>(sound->data[0])[k * 2 + c] = value;
                    }
                sound->pts = track.sample;
                track.sample += a->frame_size;
                ok = ok && avcodec_send_frame(a, sound) >= 0;
                // The encoder holds its own reference to what it still needs, so the frame can be
                // emptied and used again.
                av_frame_unref(sound);
                drain(a, track.stream);
            }
        };
        // Runs one round more than there are pictures: the last one only brings the sound up to
        // the end of the last picture, then leaves before reading frames[i].
        for (size_t i = 0; ok && i <= frames.size(); ++i)
        {
            // Sound up to the picture's start goes in first, which keeps the streams close
            // together in time and the muxer's queue short. Round 0 asks for none; round 30 asks
            // for all 48000 samples.
            for (WebmAudio& track : audio)
                writeSound(track, std::min<int64_t>(totalSamples, int64_t(i) * 48000 / kRate));
            if (i == frames.size())
                break;
            picture->format = AV_PIX_FMT_YUV420P;
            picture->width = kWidth;
            picture->height = kHeight;
            ok = ok && av_frame_get_buffer(picture, 0) >= 0;
            if (!ok)
                break;
            const Colour c = frames[i];
            // BT.601 in limited range, computed once as the picture is one colour. Red gives y 81,
            // cb 90 and cr 240.
            const int y = int(std::lround(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255.0));
            const int cb = int(std::lround(128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255.0));
            const int cr = int(std::lround(128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255.0));
            // Rows are filled one by one because linesize may be wider than the picture, for
            // alignment.
            for (int r = 0; r < kHeight; ++r)
                std::memset(picture->data[0] + r * picture->linesize[0], y, kWidth);
            // In 4:2:0 the two colour planes have half the width and half the height, 160x90 here.
            for (int r = 0; r < kHeight / 2; ++r)
            {
                std::memset(picture->data[1] + r * picture->linesize[1], cb, kWidth / 2);
                std::memset(picture->data[2] + r * picture->linesize[2], cr, kWidth / 2);
            }
            picture->pts = int64_t(i);
            ok = avcodec_send_frame(v, picture) >= 0;
            av_frame_unref(picture);
            drain(v, vs);
        }
        if (ok)
        {
            // A null frame tells the encoder that no more input comes, and it then releases the
            // packets it held back. This must come before the trailer, after which no packet can
            // be written.
            avcodec_send_frame(v, nullptr);
            drain(v, vs);
            for (WebmAudio& track : audio)
            {
                avcodec_send_frame(track.context, nullptr);
                drain(track.context, track.stream);
            }
            ok = av_write_trailer(format) >= 0;
        }
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&v);
        for (WebmAudio& track : audio)
            avcodec_free_context(&track.context);
        // Freeing the format context does not close its file, so that is done first. pb is still
        // null when an earlier step failed before the file was opened.
        if (format->pb != nullptr)
            avio_closep(&format->pb);
        avformat_free_context(format);
        if (!ok)
            fprintf(stderr, "kolvi-mediagen: %s: cannot write the WebM movie\n", path.c_str());
        return ok;
    }
    // tracks.mov (see the list above), muxed by libavformat itself: the recorder writes one
    // audio track, and raw pictures and PCM need no encoder.
    bool WriteTracks(const std::string& path)
    {
        constexpr int kW = 64, kH = 36, kFrames = 30, kAudioRate = 48000;
        AVFormatContext* out = nullptr;
        if (avformat_alloc_output_context2(&out, nullptr, "mov", path.c_str()) < 0 || out == nullptr)
        {
            fprintf(stderr, "kolvi-mediagen: %s: no MOV muxer\n", path.c_str());
            return false;
        }
        AVStream* video = avformat_new_stream(out, nullptr);
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
        // Raw pictures carry no description of themselves; this tag tells a reader that the planes
        // follow one another as Y, U, V, in agreement with the pixel format below.
        video->codecpar->codec_tag = MKTAG('I', '4', '2', '0');
        video->codecpar->format = AV_PIX_FMT_YUV420P;
        video->codecpar->width = kW;
        video->codecpar->height = kH;
        video->time_base = AVRational{1, kRate};
        video->avg_frame_rate = AVRational{kRate, 1};
        AVStream* audio[2] = {};
        for (AVStream*& a : audio)
        {
            a = avformat_new_stream(out, nullptr);
            a->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
            a->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
            a->codecpar->format = AV_SAMPLE_FMT_S16;
            a->codecpar->sample_rate = kAudioRate;
            av_channel_layout_default(&a->codecpar->ch_layout, 2);
            a->time_base = AVRational{1, kAudioRate};
        }
        bool ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
        // A full-size Y plane and two quarter-size colour planes: 64 * 36 * 3 / 2 = 3456 bytes.
        // With 128 everywhere the brightness is middling and the colour neutral, hence grey.
        std::vector<uint8_t> picture(size_t(kW) * kH * 3 / 2, 128);
        constexpr int kPerFrame = kAudioRate / kRate;
        for (int i = 0; ok && i < kFrames; ++i)
        {
            AVPacket* p = av_packet_alloc();
            ok = av_new_packet(p, int(picture.size())) == 0;
            if (ok)
            {
                std::memcpy(p->data, picture.data(), picture.size());
                p->stream_index = video->index;
                // Nothing is reordered, so both timestamps are equal. They are rescaled because
                // the header may have changed the stream's time base from 1/30.
                p->pts = p->dts = av_rescale_q(i, AVRational{1, kRate}, video->time_base);
                p->duration = av_rescale_q(1, AVRational{1, kRate}, video->time_base);
                // Each raw picture stands alone, so a player can seek to any of them.
                p->flags |= AV_PKT_FLAG_KEY;
                ok = av_interleaved_write_frame(out, p) == 0;
            }
            av_packet_free(&p);
            for (int t = 0; ok && t < 2; ++t)
            {
                const double hz = t == 0 ? 440.0 : 660.0;
                // Starts silent, and track t writes only channel t, so the other channel stays at
                // zero. This lets a listener tell the tracks apart by side as well as by pitch.
                std::vector<int16_t> samples(size_t(kPerFrame) * 2, 0);
                for (int k = 0; k < kPerFrame; ++k)
                    samples[size_t(k) * 2 + size_t(t)] =
                        int16_t(8000.0 * std::sin(2.0 * M_PI * hz * double(i * kPerFrame + k) / kAudioRate));
                AVPacket* a = av_packet_alloc();
                // Sized in bytes: 1600 samples of two channels at two bytes each make 6400.
                ok = av_new_packet(a, int(samples.size() * sizeof(int16_t))) == 0;
                if (ok)
                {
                    std::memcpy(a->data, samples.data(), samples.size() * sizeof(int16_t));
                    a->stream_index = audio[t]->index;
                    a->pts = a->dts =
                        av_rescale_q(int64_t(i) * kPerFrame, AVRational{1, kAudioRate}, audio[t]->time_base);
                    a->duration = av_rescale_q(kPerFrame, AVRational{1, kAudioRate}, audio[t]->time_base);
                    ok = av_interleaved_write_frame(out, a) == 0;
                }
                av_packet_free(&a);
            }
        }
        // There is no encoder to flush, so the trailer can follow the last packet directly. It is
        // skipped after any failure, including one in writing the header.
        ok = ok && av_write_trailer(out) == 0;
        if (out->pb != nullptr)
            avio_closep(&out->pb);
        avformat_free_context(out);
        if (!ok)
            fprintf(stderr, "kolvi-mediagen: %s: writing the movie failed\n", path.c_str());
        return ok;
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: kolvi-mediagen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<Colour> red(30, Colour{255, 0, 0});
    std::vector<Colour> colours;
    // Fifteen frames of each colour make 60 frames, two seconds. The recorder's key frame interval
    // is also 15.
    for (const Colour c : {Colour{255, 0, 0}, Colour{0, 255, 0}, Colour{0, 0, 255}, Colour{255, 255, 255}})
        colours.insert(colours.end(), 15, c);
    // For a picture of twice kWidth: x 0 to 319 is the green colour half, 320 to 479 white and 480
    // to 639 black, which together are the alpha half.
    const Painter split = [](size_t, int x, int)
    {
        if (x < kWidth)
            return Colour{0, 255, 0};
        return x - kWidth < kWidth / 2 ? Colour{255, 255, 255} : Colour{0, 0, 0};
    };
    // Stops at the first movie that fails; those already written stay in the folder. For split.mp4
    // `red` only supplies the count of 30 frames, as the painter chooses the colours.
    if (!Write(folder + "/red.mp4", red, false) || !Write(folder + "/colours.mp4", colours, true) ||
        !WriteWebm(folder + "/red.webm", red) || !WriteWebm(folder + "/opus-first.webm", red, true) ||
        !Write(folder + "/split.mp4", red, false, kWidth * 2, split) || !WriteTracks(folder + "/tracks.mov"))
        return 1;
    return 0;
}
