/*
 * Plays a movie out of a byte source: libavformat pulls bytes through two callbacks, packets go to
 * the decoder of their stream, and pictures and sound come out separately. Reading a picture
 * drives everything, so sound is decoded only while pictures are being pulled and then waits in
 * its track's queue to be taken. A single state object holds the read cursor, the demuxer, the
 * decoders and one reused packet and frame. Open fills it step by step, and its destructor
 * releases whatever part was built when a step fails. Seeking empties the decoders and queues so
 * that nothing from the old place is handed out.
 */
#include "platform/media/MovieReader.h"

#include "platform/media/AvLibraries.h"

#include "platform/hostkit/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace media
{
    namespace
    {
        // Owns the FILE handle and closes it on destruction. Offsets passed in count from the
        // start of the range, not of the file.
        class FileRange final : public ByteSource
        {
          public:
            FileRange(FILE* file, uint64_t offset, uint64_t size) : m_File(file), m_Offset(offset), m_Size(size) {}
            ~FileRange() override { fclose(m_File); }
            int64_t Size() const override { return int64_t(m_Size); }
            int64_t ReadAt(int64_t offset, void* out, int64_t count) override
            {
                if (offset < 0 || count < 0)
                    return -1;
                if (uint64_t(offset) >= m_Size)
                    return 0;
                // Clips the request to the range, so bytes that follow it in the file are never
                // handed out. With offset 2 and size 8, ReadAt(6, out, 10) reads 2 bytes from file
                // position 8.
                const uint64_t n = std::min<uint64_t>(uint64_t(count), m_Size - uint64_t(offset));
                if (fseeko(m_File, off_t(m_Offset + uint64_t(offset)), SEEK_SET) != 0)
                    return -1;
                const size_t read = fread(out, 1, size_t(n), m_File);
                // A short read is passed on as its count; -1 is kept for a read that got nothing
                // and hit an error.
                return read == 0 && ferror(m_File) ? -1 : int64_t(read);
            }

          private:
            FILE* m_File;
            uint64_t m_Offset, m_Size;
        };

        class Memory final : public ByteSource
        {
          public:
            explicit Memory(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
            int64_t Size() const override { return int64_t(m_Bytes.size()); }
            int64_t ReadAt(int64_t offset, void* out, int64_t count) override
            {
                if (offset < 0 || count < 0)
                    return -1;
                if (uint64_t(offset) >= m_Bytes.size())
                    return 0;
                // The check above keeps this subtraction from wrapping below zero.
                const size_t n = std::min<size_t>(size_t(count), m_Bytes.size() - size_t(offset));
                std::memcpy(out, m_Bytes.data() + offset, n);
                return int64_t(n);
            }

          private:
            std::vector<uint8_t> m_Bytes;
        };

        std::string AvError(const char* what, int code)
        {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            Av().av_strerror(code, text, sizeof(text));
            return std::string(what) + ": " + text;
        }

        constexpr int kIoBufferSize = 32768;
    } // namespace

    std::unique_ptr<ByteSource> OpenFileRange(const std::string& path, uint64_t offset, uint64_t size, std::string* why)
    {
        hk::UniqueFd fd(-1);
        uint64_t end = 0;
        std::string reason;
        if (const hk::FileReadResult opened = hk::OpenRegularFile(path, fd, &end, &reason);
            opened != hk::FileReadResult::Read)
        {
            if (why)
                *why = "the file " + hk::DescribeFileReadResult(opened, reason);
            return nullptr;
        }
        // Testing the offset first keeps end - offset from wrapping. In a file of 10 bytes, offset
        // 2 takes size 8 but not 9, and offset 11 fails even with size 0. Offset 10 with size 0
        // passes and gives an empty source.
        if (offset > end || (size != 0 && size > end - offset))
        {
            if (why)
                *why = "the range lies outside the file";
            return nullptr;
        }
        FILE* f = fdopen(fd.fd, "rb");
        if (f == nullptr)
        {
            if (why)
                *why = "the file cannot be read";
            return nullptr;
        }
        // The stream now owns the descriptor and fclose will close it, so the guard has to let go
        // or it would be closed twice. Before this point a failed return leaves it with the guard.
        fd.Release();
        return std::make_unique<FileRange>(f, offset, size != 0 ? size : end - offset);
    }

    std::unique_ptr<ByteSource> MemoryBytes(std::vector<uint8_t> bytes)
    {
        return std::make_unique<Memory>(std::move(bytes));
    }

    // One audio track: its stream, decoder, conversion to interleaved floats and the sound
    // decoded and not yet taken.
    struct AudioTrackDecoder
    {
        // Index among all the container's streams, which is how packets name their target. It
        // differs from the track number callers use, which is the position in State::audio.
        int streamIndex = -1;
        AVCodecContext* codec = nullptr;
        SwrContext* resampler = nullptr;
        std::vector<float> queue;
        // Stamp in seconds of the first sample in the queue, or -1 before any stamped sound was
        // decoded and after a seek.
        double queueTime = -1.0;

        AudioTrackDecoder() = default;
        AudioTrackDecoder(const AudioTrackDecoder&) = delete;
        AudioTrackDecoder& operator=(const AudioTrackDecoder&) = delete;
        ~AudioTrackDecoder()
        {
            Av().swr_free(&resampler);
            Av().avcodec_free_context(&codec);
        }
    };

    // Everything a reader holds. libavformat keeps a raw pointer to this object for its callbacks,
    // so it must stay at one address: it lives on the heap and only the pointer to it moves.
    struct MovieReader::State
    {
        std::unique_ptr<ByteSource> source;
        // Next byte to read from the source, shared by the Read and Seek callbacks.
        int64_t position = 0;
        AVIOContext* io = nullptr;
        AVFormatContext* format = nullptr;
        AVCodecContext* video = nullptr;
        int videoIndex = -1;
        // In stream order, as MovieInfo::audioTracks.
        std::vector<std::unique_ptr<AudioTrackDecoder>> audio;
        SwsContext* scaler = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* frame = nullptr;
        // The two flags order the end of a movie: first the demuxer runs out, then the video
        // decoder is told once to give up the pictures it still holds.
        bool demuxEnded = false;
        bool videoFlushed = false;
        MovieInfo info;

        ~State()
        {
            Av().sws_freeContext(scaler);
            Av().av_frame_free(&frame);
            Av().av_packet_free(&packet);
            Av().avcodec_free_context(&video);
            audio.clear();
            // The demuxer goes before the I/O context it reads through. The custom I/O flag makes
            // closing it leave that context alone, so it is freed separately below.
            Av().avformat_close_input(&format);
            if (io != nullptr)
            {
                // Freed through the context and not through the pointer Open allocated, because
                // libavformat may have replaced the buffer since.
                Av().av_freep(&io->buffer);
                Av().avio_context_free(&io);
            }
        }

        // Read callback of the I/O context. The source says 0 at its end, but libavformat expects
        // AVERROR_EOF there, so the two are translated.
        static int Read(void* opaque, uint8_t* buffer, int size)
        {
            State* s = static_cast<State*>(opaque);
            const int64_t n = s->source->ReadAt(s->position, buffer, size);
            if (n < 0)
                return AVERROR(EIO);
            if (n == 0)
                return AVERROR_EOF;
            s->position += n;
            return int(n);
        }

        static int64_t Seek(void* opaque, int64_t offset, int whence)
        {
            State* s = static_cast<State*>(opaque);
            const int64_t size = s->source->Size();
            // AVSEEK_FORCE is a hint that may be combined with any mode, so it is masked off
            // before the comparison. AVSEEK_SIZE only asks for the length and must not move the
            // cursor.
            switch (whence & ~AVSEEK_FORCE)
            {
            case AVSEEK_SIZE:
                return size;
            case SEEK_SET:
                break;
            case SEEK_CUR:
                offset += s->position;
                break;
            case SEEK_END:
                offset += size;
                break;
            default:
                return -1;
            }
            // Landing exactly on the end is allowed; the next read then reports the end. A refused
            // seek leaves the cursor where it was.
            if (offset < 0 || offset > size)
                return -1;
            s->position = offset;
            return offset;
        }

        // Turns a stream's time stamp into seconds from that stream's own start. With a time base
        // of 1/15360 and a start of 1024, stamp 1536 gives 512 / 15360, about 0.033 s. The caller
        // rules out AV_NOPTS_VALUE first.
        double StreamSeconds(int64_t pts, int index) const
        {
            const AVRational base = format->streams[index]->time_base;
            const int64_t start =
                format->streams[index]->start_time != AV_NOPTS_VALUE ? format->streams[index]->start_time : 0;
            return double(pts - start) * av_q2d(base);
        }

        // Writes the context straight into the owner's field, so on failure a half-open context is
        // freed by the owner's destructor and needs no cleanup here.
        bool OpenDecoder(int index, AVCodecContext*& context, std::string& error)
        {
            const AVCodecParameters* parameters = format->streams[index]->codecpar;
            const AVCodec* codec = Av().avcodec_find_decoder(parameters->codec_id);
            if (codec == nullptr)
            {
                error = std::string("no decoder for ") + Av().avcodec_get_name(parameters->codec_id);
                return false;
            }
            context = Av().avcodec_alloc_context3(codec);
            if (context == nullptr || Av().avcodec_parameters_to_context(context, parameters) < 0)
            {
                error = "out of memory";
                return false;
            }
            context->thread_count = 2;
            const int r = Av().avcodec_open2(context, codec, nullptr);
            if (r < 0)
            {
                error = AvError("cannot open the decoder", r);
                return false;
            }
            return true;
        }

        // Decodes one packet and appends its sound to the track's queue. It borrows the frame that
        // pictures use, which works because ReadPicture gets here only after the video decoder had
        // no picture to give.
        void DecodeAudio(AudioTrackDecoder& track, const AVPacket* p)
        {
            AVCodecContext* audio = track.codec;
            if (Av().avcodec_send_packet(audio, p) < 0)
                return;
            while (Av().avcodec_receive_frame(audio, frame) == 0)
            {
                const int channels = audio->ch_layout.nb_channels;
                // Built at the first decoded frame from the decoder's own settings. Layout and
                // rate are the same on both sides, so only the sample format changes, to
                // interleaved float. On failure swr_free nulls the pointer, and a later packet
                // tries again.
                if (track.resampler == nullptr)
                {
                    if (Av().swr_alloc_set_opts2(&track.resampler, &audio->ch_layout, AV_SAMPLE_FMT_FLT,
                                                 audio->sample_rate, &audio->ch_layout, audio->sample_fmt,
                                                 audio->sample_rate, 0, nullptr) < 0 ||
                        Av().swr_init(track.resampler) < 0)
                    {
                        Av().swr_free(&track.resampler);
                        Av().av_frame_unref(frame);
                        return;
                    }
                }
                std::vector<float>& queue = track.queue;
                // Only the first frame into an empty queue sets the stamp; later frames follow on
                // from it and must not move it.
                if (queue.empty() && frame->pts != AV_NOPTS_VALUE)
                    track.queueTime = StreamSeconds(frame->pts, track.streamIndex);
                // This is an upper bound, so the queue grows to it and is cut back to what was
                // really converted. A stereo frame that converts to 1024 samples leaves 2048 more
                // floats. A failed conversion leaves the queue at its old length.
                const int outCount = Av().swr_get_out_samples(track.resampler, frame->nb_samples);
                const size_t at = queue.size();
                queue.resize(at + size_t(std::max(outCount, 0)) * size_t(channels));
                // Taken after the resize, since growing the vector may move its storage.
                uint8_t* out = reinterpret_cast<uint8_t*>(queue.data() + at);
                const int converted =
                    Av().swr_convert(track.resampler, &out, outCount, const_cast<const uint8_t**>(frame->extended_data),
                                     frame->nb_samples);
                queue.resize(at + size_t(std::max(converted, 0)) * size_t(channels));
                Av().av_frame_unref(frame);
            }
        }

        AudioTrackDecoder* AudioTrackOfStream(int streamIndex)
        {
            for (const std::unique_ptr<AudioTrackDecoder>& track : audio)
                if (track->streamIndex == streamIndex)
                    return track.get();
            return nullptr;
        }

        // Copies the decoded frame into tightly packed planes and stamps it. The frame is released
        // on each way out; false means there is no picture to show and the caller goes on to the
        // next one.
        bool TakePicture(Picture& out)
        {
            const int w = frame->width, h = frame->height;
            if (w != info.width || h != info.height)
            {
                // A stream that changes size mid-way would overrun the planes sized at open.
                Av().av_frame_unref(frame);
                return false;
            }
            // Chroma halves round up so that odd sides keep their last column and row: 5 x 3 luma
            // has 3 x 2 chroma.
            const int cw = (w + 1) / 2, ch = (h + 1) / 2;
            out.width = w;
            out.height = h;
            out.y.resize(size_t(w) * size_t(h));
            out.cb.resize(size_t(cw) * size_t(ch));
            out.cr.resize(size_t(cw) * size_t(ch));
            uint8_t* planes[4] = {out.y.data(), out.cb.data(), out.cr.data(), nullptr};
            int strides[4] = {w, cw, cw, 0};
            // Both formats have the same plane layout, so rows are copied as they are, leaving out
            // the padding a decoder may put after each row. Other formats go through swscale.
            if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P)
            {
                Av().av_image_copy_plane(planes[0], w, frame->data[0], frame->linesize[0], w, h);
                Av().av_image_copy_plane(planes[1], cw, frame->data[1], frame->linesize[1], cw, ch);
                Av().av_image_copy_plane(planes[2], cw, frame->data[2], frame->linesize[2], cw, ch);
            }
            else
            {
                // Reuses the scaler while the source format stays the same. Otherwise it frees the
                // old one and returns a new one or null, so the result must replace the stored
                // pointer.
                scaler = Av().sws_getCachedContext(scaler, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_YUV420P,
                                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (scaler == nullptr)
                {
                    Av().av_frame_unref(frame);
                    return false;
                }
                Av().sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides);
            }
            const int64_t pts =
                frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            // Pictures stamped before the stream's start count as time 0, as do those without any
            // stamp.
            out.time = pts != AV_NOPTS_VALUE ? std::max(0.0, StreamSeconds(pts, videoIndex)) : 0.0;
            // Rounds to the nearest frame, because stamps are rarely exact: 0.0333 s at 30 a
            // second is 0.999, which plain truncation would call picture 0 instead of 1.
            out.index = info.frameRate > 0.0 ? int64_t(std::floor(out.time * info.frameRate + 0.5)) : 0;
            Av().av_frame_unref(frame);
            return true;
        }
    };

    MovieReader::MovieReader(std::unique_ptr<State> state) : m_State(std::move(state)) {}
    MovieReader::~MovieReader() = default;

    std::unique_ptr<MovieReader> MovieReader::Open(std::unique_ptr<ByteSource> source, std::string& error)
    {
        if (source == nullptr)
        {
            error = "no bytes to read";
            return nullptr;
        }
        if (!LoadAvLibraries(error))
            return nullptr;
        // Made only after the libraries have loaded, since its destructor calls into them.
        auto s = std::make_unique<State>();
        s->source = std::move(source);
        uint8_t* buffer = static_cast<uint8_t*>(Av().av_malloc(kIoBufferSize));
        s->io = buffer != nullptr
                    ? Av().avio_alloc_context(buffer, kIoBufferSize, 0, s.get(), &State::Read, nullptr, &State::Seek)
                    : nullptr;
        if (s->io == nullptr)
        {
            // Without an I/O context nothing owns the buffer yet, so it is freed by hand. From
            // here on the state's destructor does it.
            Av().av_free(buffer);
            error = "out of memory";
            return nullptr;
        }
        s->format = Av().avformat_alloc_context();
        if (s->format == nullptr)
        {
            error = "out of memory";
            return nullptr;
        }
        s->format->pb = s->io;
        s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // On failure this call frees the format context and nulls the pointer, so the destructor
        // finds nothing left to close.
        int r = Av().avformat_open_input(&s->format, nullptr, nullptr, nullptr);
        if (r < 0)
        {
            error = AvError("not a movie", r);
            return nullptr;
        }
        r = Av().avformat_find_stream_info(s->format, nullptr);
        if (r < 0)
        {
            error = AvError("cannot read the streams", r);
            return nullptr;
        }
        // Leaves the choice to libavformat's own ranking when there are several video streams.
        s->videoIndex = Av().av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (s->videoIndex < 0)
        {
            error = "no video track";
            return nullptr;
        }
        if (!s->OpenDecoder(s->videoIndex, s->video, error))
            return nullptr;
        AVStream* stream = s->format->streams[s->videoIndex];
        MovieInfo& info = s->info;
        info.width = s->video->width;
        info.height = s->video->height;
        // Checked before any picture is read, because TakePicture sizes its planes from these
        // numbers and accepts only frames that match them.
        if (info.width <= 0 || info.height <= 0 || info.width > kMaxSide || info.height > kMaxSide)
        {
            error = "picture size " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                    " is outside 1.." + std::to_string(kMaxSide);
            return nullptr;
        }
        const AVRational sar = Av().av_guess_sample_aspect_ratio(s->format, stream, nullptr);
        // An unknown ratio comes back with a zero and keeps the default of square pixels.
        if (sar.num > 0 && sar.den > 0)
        {
            info.pixelAspectNum = sar.num;
            info.pixelAspectDen = sar.den;
        }
        const AVRational rate = Av().av_guess_frame_rate(s->format, stream, nullptr);
        info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
        // The video stream's own length comes first, then the container's, which is counted in
        // AV_TIME_BASE units. With neither, the duration stays 0.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            info.duration = double(stream->duration) * av_q2d(stream->time_base);
        else if (s->format->duration > 0)
            info.duration = double(s->format->duration) / AV_TIME_BASE;
        // Containers that store no picture count get an estimate: 2 s at 30 a second gives 60.
        info.frameCount = stream->nb_frames > 0 ? uint64_t(stream->nb_frames)
                                                : uint64_t(std::llround(info.duration * info.frameRate));
        // Every audio stream a decoder here takes is a track, in the file's order; one that
        // none takes is left out rather than failing the movie.
        for (unsigned i = 0; i < s->format->nb_streams && info.audioTracks.size() < kMaxAudioTracks; ++i)
        {
            if (s->format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            auto track = std::make_unique<AudioTrackDecoder>();
            track->streamIndex = int(i);
            std::string audioError;
            if (!s->OpenDecoder(int(i), track->codec, audioError))
                continue;
            AudioTrackInfo described;
            described.channels = track->codec->ch_layout.nb_channels;
            described.sampleRate = track->codec->sample_rate;
            if (const AVDictionaryEntry* lang =
                    Av().av_dict_get(s->format->streams[i]->metadata, "language", nullptr, 0))
                described.language = lang->value;
            // Both lists grow together, so an index into Info().audioTracks is also the index
            // TakeAudio uses on the decoders.
            info.audioTracks.push_back(described);
            s->audio.push_back(std::move(track));
        }
        s->packet = Av().av_packet_alloc();
        s->frame = Av().av_frame_alloc();
        if (s->packet == nullptr || s->frame == nullptr)
        {
            error = "out of memory";
            return nullptr;
        }
        // The constructor is private, which keeps std::make_unique from calling it.
        return std::unique_ptr<MovieReader>(new MovieReader(std::move(s)));
    }

    const MovieInfo& MovieReader::Info() const
    {
        return m_State->info;
    }

    // Asks the decoder first and feeds it a packet only when it wants more, since one packet may
    // yield no picture or several. Once the demuxer ends, an empty packet is sent once, the held
    // pictures come out one call at a time, and then the answer stays kEnd until a seek.
    ReadResult MovieReader::ReadPicture(Picture& out)
    {
        State& s = *m_State;
        for (;;)
        {
            const int received = Av().avcodec_receive_frame(s.video, s.frame);
            if (received == 0)
            {
                if (s.TakePicture(out))
                    return ReadResult::kPicture;
                continue;
            }
            if (received == AVERROR_EOF)
                return ReadResult::kEnd;
            if (received != AVERROR(EAGAIN))
                return ReadResult::kError;
            if (s.demuxEnded)
            {
                if (s.videoFlushed)
                    return ReadResult::kEnd;
                Av().avcodec_send_packet(s.video, nullptr);
                s.videoFlushed = true;
                continue;
            }
            const int r = Av().av_read_frame(s.format, s.packet);
            if (r == AVERROR_EOF)
            {
                s.demuxEnded = true;
                continue;
            }
            if (r < 0)
                return ReadResult::kError;
            if (s.packet->stream_index == s.videoIndex)
                Av().avcodec_send_packet(s.video, s.packet); // a damaged packet is skipped
            else if (AudioTrackDecoder* track = s.AudioTrackOfStream(s.packet->stream_index))
                s.DecodeAudio(*track, s.packet);
            // The packet is reused, so its data is released on each round, including packets of
            // streams nobody decodes.
            Av().av_packet_unref(s.packet);
        }
    }

    void MovieReader::TakeAudio(uint16_t track, std::vector<float>& out, double* time)
    {
        State& s = *m_State;
        out.clear();
        if (track >= s.audio.size())
        {
            if (time != nullptr)
                *time = -1.0;
            return;
        }
        AudioTrackDecoder& t = *s.audio[track];
        if (time != nullptr)
            *time = t.queueTime;
        // The caller's emptied vector becomes the new queue, so its storage is reused when the
        // same vector is passed each time. The next stamped frame then sets a new queue time.
        out.swap(t.queue);
    }

    bool MovieReader::Seek(double seconds)
    {
        State& s = *m_State;
        AVStream* stream = s.format->streams[s.videoIndex];
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        // Converts seconds to the stream's ticks and adds its start, the reverse of StreamSeconds.
        // With a time base of 1/16384 and a start of 512, 0.5 s becomes 8192 + 512 = 8704.
        // Negative times go to the start.
        const int64_t target = start + int64_t(std::max(0.0, seconds) / av_q2d(stream->time_base));
        if (Av().av_seek_frame(s.format, s.videoIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        // Done only after the demuxer has moved, so a failed seek leaves decoders and queues as
        // they were. The flush drops pictures held from the old place and lets a decoder that was
        // drained at the end take packets again.
        Av().avcodec_flush_buffers(s.video);
        for (const std::unique_ptr<AudioTrackDecoder>& track : s.audio)
        {
            Av().avcodec_flush_buffers(track->codec);
            track->queue.clear();
            track->queueTime = -1.0;
        }
        s.demuxEnded = false;
        s.videoFlushed = false;
        return true;
    }
} // namespace media
