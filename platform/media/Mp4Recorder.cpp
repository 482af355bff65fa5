/*
 * Encodes pictures and sound into an MP4 file on a background thread. The calling thread converts
 * or copies each picture into a YUV frame and puts it in a job queue; sound goes in as raw
 * samples. The encoder thread takes the jobs in order, feeds the H.264 and AAC encoders and writes
 * their packets to the one output file. Finishing is itself a job, so it runs after the media
 * queued before it. Both threads share State: its mutex guards the queue and the result, and after
 * a failure media jobs are dropped and the file is removed at the end.
 */
#include "platform/media/Mp4Recorder.h"

#include "platform/media/AvLibraries.h"
#include "platform/media/PlanarPicture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace media
{
    namespace
    {
        // Shared by all recorders in the process. What start returns is the handle that join later
        // receives, so the two functions must belong together.
        ThreadLauncher g_Launcher;

        // The handle is a heap-allocated std::thread, which DefaultJoin has to delete. The thread
        // name is not used here.
        void* DefaultStart(const char*, void (*entry)(void*), void* argument)
        {
            return new std::thread(entry, argument);
        }
        void DefaultJoin(void* handle)
        {
            auto* t = static_cast<std::thread*>(handle);
            t->join();
            delete t;
        }

        // The buffer starts zeroed, so the text is terminated whatever av_strerror writes into it.
        std::string RecorderAvError(const char* what, int code)
        {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            Av().av_strerror(code, text, sizeof(text));
            return std::string(what) + ": " + text;
        }

        // Converted pictures waiting for the encoder: enough to overlap drawing with
        // encoding (a commit of a converted picture is a copy), few enough that a 1080p
        // export holds some 6 MB of them.
        constexpr size_t kMaxQueuedFrames = 2;
        // Each encoder thread holds about 20 MB of 1080p frames in flight: 6 threads hold some
        // 190 MB where 10 held 280 MB, and encode as fast on a machine busy with anything else.
        constexpr unsigned kMaxEncoderThreads = 6;
    } // namespace

    // Frames wait in the recorder's state, which other files see: not in the anonymous namespace.
    struct RecorderFrameDeleter
    {
        // av_frame_free wants the address of the pointer so that it can null it; here it nulls
        // only the local copy.
        void operator()(AVFrame* f) const { Av().av_frame_free(&f); }
    };

    namespace
    {
        using FramePtr = std::unique_ptr<AVFrame, RecorderFrameDeleter>;
    } // namespace

    // Set this before the first recorder exists. A recorder's destructor joins through the
    // launcher installed at that moment, so a change while one is alive would pass its handle to a
    // join that did not create it.
    void SetThreadLauncher(const ThreadLauncher& launcher)
    {
        g_Launcher = launcher;
    }

    // Everything the two threads share, kept on the heap so that its address stays the same for
    // the encoder thread while the owning pointer moves.
    struct Mp4Recorder::State
    {
        std::string path;
        RecorderSettings settings;

        AVFormatContext* format = nullptr;
        AVCodecContext* video = nullptr;
        AVCodecContext* audio = nullptr;
        AVStream* videoStream = nullptr;
        AVStream* audioStream = nullptr;
        // Used on the committing thread, unlike the resampler, fifo and packet below, which belong
        // to the encoder thread once it runs.
        SwsContext* scaler = nullptr;
        SwrContext* resampler = nullptr;
        AVAudioFifo* fifo = nullptr;
        AVPacket* packet = nullptr;
        bool headerWritten = false;
        bool fileOpen = false;

        // Encoder thread's own state.
        int64_t audioNextPts = -1;

        struct Job
        {
            enum Kind
            {
                Video,
                Audio,
                Finish,
            } kind;
            // Set for Video jobs only; Audio jobs carry their data in samples, and Finish carries
            // neither.
            FramePtr frame;
            // In frame slots for Video and in samples for Audio, matching the time base of each
            // encoder.
            int64_t pts = 0;
            // How many consecutive slots the picture fills, starting at pts.
            int repeat = 1;
            std::vector<float> samples;
        };

        std::mutex mutex;
        // One condition serves three waits: for a job, for room in the queue and for the end. That
        // is why signals use notify_all: notify_one could wake a waiter whose condition is still
        // false and leave the right one asleep.
        std::condition_variable changed;
        std::deque<Job> jobs;
        // Counts the Video jobs inside the queue. Sound and the finish are not counted, so they
        // never wait for room.
        size_t queuedFrames = 0;
        bool finishQueued = false;
        bool finished = false;
        std::string resultPath, resultError;
        std::vector<std::function<void(const std::string&, const std::string&)>> completions;
        std::string error; // the first failure
        // Atomic so that both threads can test it without the mutex; the text in error still needs
        // the lock.
        std::atomic<bool> failed{false};
        std::atomic<int64_t> framesEncoded{0};
        // Last slot filled by a commit, repeats included. It is read and written without the lock,
        // so picture commits must not overlap each other.
        int64_t lastSlot = -1; // caller's side
        void* thread = nullptr;

        // Keeps the first reason only, so a cancel after an encoding error still reports that
        // error. It takes the mutex, which callers must therefore not hold.
        void Fail(std::string why)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failed.exchange(true))
                error = std::move(why);
        }

        ~State()
        {
            Av().sws_freeContext(scaler);
            Av().swr_free(&resampler);
            if (fifo)
                Av().av_audio_fifo_free(fifo);
            Av().av_packet_free(&packet);
            Av().avcodec_free_context(&video);
            Av().avcodec_free_context(&audio);
            if (format)
            {
                // The file handle lives inside the format context, so it has to be closed before
                // the context is freed.
                if (fileOpen)
                    Av().avio_closep(&format->pb);
                Av().avformat_free_context(format);
            }
        }

        bool Open(std::string& why);
        // A commit's first steps: false when commits are refused; true with a frame to fill
        // for `slot`, or with none when that slot was taken already (the picture is skipped).
        bool StartFrame(int64_t timeUs, int repeat, int64_t& slot, FramePtr& frame);
        // Hands a filled frame to the encoder, waiting while the queue is full.
        void Queue(FramePtr frame, int64_t slot, int repeat);
        bool Drain(AVCodecContext* enc, AVStream* stream);
        bool EncodeAudioFrames(bool flush);
        void Run();
        static void Entry(void* self) { static_cast<State*>(self)->Run(); }
    };

    // Sets up both encoders, the converters and the file, in that order. On failure it just
    // returns with a reason: the destructor releases whatever was made so far, and Create removes
    // the file.
    bool Mp4Recorder::State::Open(std::string& why)
    {
        const RecorderSettings& s = settings;
        // The size must be even because 4:2:0 chroma planes have half the width and half the
        // height of the picture.
        if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.frameRate <= 0 || s.bitRate <= 0)
            return why = "a recording needs an even positive size, a frame rate and a bit rate", false;
        // Either value switches sound on, and then both must be valid: 48000 Hz with 0 channels is
        // refused rather than recorded silently without sound.
        const bool withAudio = s.audioSampleRate != 0 || s.audioChannels != 0;
        if (withAudio && (s.audioSampleRate < 1000 || s.audioChannels < 1 || s.audioChannels > 8))
            return why = "audio needs a sample rate of at least 1000 Hz and 1 to 8 channels", false;
        int rc = Av().avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str());
        if (rc < 0 || !format)
            return why = RecorderAvError("cannot make an MP4 file", rc), false;

        const AVCodec* h264 = Av().avcodec_find_encoder_by_name("libx264");
        if (!h264)
            return why = "no H.264 encoder (libx264)", false;
        video = Av().avcodec_alloc_context3(h264);
        video->width = s.width;
        video->height = s.height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, so a video time stamp is simply a slot number: at 30 fps, slot 45
        // is 1.5 seconds.
        video->time_base = AVRational{1, s.frameRate};
        video->framerate = AVRational{s.frameRate, 1};
        video->bit_rate = s.bitRate;
        // An interval of zero or less becomes 1.
        video->gop_size = std::max(1, s.keyFrameInterval);
        // Without B-frames, packets leave the encoder in display order.
        video->max_b_frames = 0;
        // Each encoder thread keeps frames of its own in flight: a bounded count keeps a
        // 1080p recording's memory to a few dozen frames on any machine.
        video->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxEncoderThreads));
        // MP4 keeps the codec headers in the file's own header instead of in the stream. The flag
        // has to be set before the encoder is opened to take effect.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Av().av_opt_set(video->priv_data, "preset", "veryfast", 0);
        // A key frame every interval, never more: no extra ones at scene changes.
        Av().av_opt_set(video->priv_data, "x264-params", "scenecut=0", 0);
        if ((rc = Av().avcodec_open2(video, h264, nullptr)) < 0)
            return why = RecorderAvError("cannot open the H.264 encoder", rc), false;
        videoStream = Av().avformat_new_stream(format, nullptr);
        videoStream->time_base = video->time_base;
        // Copied only after the encoder is open, because opening it produces the header data the
        // file needs.
        Av().avcodec_parameters_from_context(videoStream->codecpar, video);

        if (withAudio)
        {
            const AVCodec* aac = Av().avcodec_find_encoder(AV_CODEC_ID_AAC);
            if (!aac)
                return why = "no AAC encoder", false;
            audio = Av().avcodec_alloc_context3(aac);
            audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
            audio->sample_rate = s.audioSampleRate;
            Av().av_channel_layout_default(&audio->ch_layout, s.audioChannels);
            audio->bit_rate = 64000 * s.audioChannels;
            audio->time_base = AVRational{1, s.audioSampleRate};
            if (format->oformat->flags & AVFMT_GLOBALHEADER)
                audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if ((rc = Av().avcodec_open2(audio, aac, nullptr)) < 0)
                return why = RecorderAvError("cannot open the AAC encoder", rc), false;
            audioStream = Av().avformat_new_stream(format, nullptr);
            audioStream->time_base = audio->time_base;
            Av().avcodec_parameters_from_context(audioStream->codecpar, audio);
            AVChannelLayout layout;
            Av().av_channel_layout_default(&layout, s.audioChannels);
            // Rate and layout are the same on both sides; the only change is from interleaved
            // floats to the one-plane-per-channel form the AAC encoder takes.
            rc = Av().swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLTP, s.audioSampleRate, &layout,
                                          AV_SAMPLE_FMT_FLT, s.audioSampleRate, 0, nullptr);
            Av().av_channel_layout_uninit(&layout);
            if (rc < 0 || (rc = Av().swr_init(resampler)) < 0)
                return why = RecorderAvError("cannot convert the samples", rc), false;
            // Room for four encoder frames to start with; the fifo grows by itself when a larger
            // batch is written.
            fifo = Av().av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, s.audioChannels, audio->frame_size * 4);
        }

        scaler = CreateRgbaToYuvScaler(s.width, s.height);
        packet = Av().av_packet_alloc();
        if (!scaler || !packet)
            return why = "out of memory", false;
        // Opening truncates a file already at this path, so it comes after the other setup steps:
        // a bad setting or a missing encoder leaves the old file alone.
        if ((rc = Av().avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
            return why = RecorderAvError(("cannot create " + path).c_str(), rc), false;
        fileOpen = true;
        // The muxer may replace the streams' time bases here, which is why Drain rescales each
        // packet.
        if ((rc = Av().avformat_write_header(format, nullptr)) < 0)
            return why = RecorderAvError("cannot write the MP4 header", rc), false;
        headerWritten = true;
        return true;
    }

    // Moves all packets the encoder has ready into the file. EAGAIN means it wants more input and
    // EOF that it has been flushed; both are normal ends. Call it after each frame sent, so that
    // the encoder has room for the next one.
    bool Mp4Recorder::State::Drain(AVCodecContext* enc, AVStream* stream)
    {
        for (;;)
        {
            int rc = Av().avcodec_receive_packet(enc, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return Fail(RecorderAvError("encoding failed", rc)), false;
            // Every frame lasts one tick of the encoder's time base (a video frame, an audio
            // sample): without it the file's last frame has no length and is dropped.
            if (packet->duration == 0 && enc == video)
                packet->duration = 1;
            // For example, if the muxer chose 1/15360 for a 30 fps stream, time stamp 3 becomes 3
            // * 512 = 1536.
            Av().av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so the same one serves the
            // next round and the other stream.
            if ((rc = Av().av_interleaved_write_frame(format, packet)) < 0)
                return Fail(RecorderAvError("cannot write to the MP4 file", rc)), false;
        }
    }

    // Cuts the buffered sound into frames of the size the encoder wants. With 2500 samples waiting
    // and a frame size of 1024, two frames go out and 452 samples stay for the next batch; with
    // flush set they go out too, as a short last frame.
    bool Mp4Recorder::State::EncodeAudioFrames(bool flush)
    {
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        FramePtr frame(Av().av_frame_alloc());
        while (Av().av_audio_fifo_size(fifo) >= frameSize || (flush && Av().av_audio_fifo_size(fifo) > 0))
        {
            const int available = Av().av_audio_fifo_size(fifo);
            const int n = std::min(available, frameSize);
            // Drops the buffers of the previous round and resets the fields, so format, rate and
            // layout are set again each time. The encoder holds its own reference to what it still
            // needs.
            Av().av_frame_unref(frame.get());
            // The last, partial frame is padded with silence when the encoder takes only whole ones.
            const bool small = audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
            frame->nb_samples = small ? n : frameSize;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = audio->sample_rate;
            Av().av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
            if (Av().av_frame_get_buffer(frame.get(), 0) < 0)
                return Fail("out of memory"), false;
            // Silence goes in first, then the real samples over it, so whatever the read does not
            // cover stays silent.
            Av().av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, audio->ch_layout.nb_channels,
                                        AV_SAMPLE_FMT_FLTP);
            Av().av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), n);
            frame->pts = audioNextPts;
            // Advances by the real samples, not by the padded length; the two differ only for the
            // last frame.
            audioNextPts += n;
            int rc = Av().avcodec_send_frame(audio, frame.get());
            if (rc < 0)
                return Fail(RecorderAvError("encoding the sound failed", rc)), false;
            if (!Drain(audio, audioStream))
                return false;
        }
        return true;
    }

    // Body of the encoder thread. It leaves only through a Finish job, so one must be queued
    // before the thread can be joined.
    void Mp4Recorder::State::Run()
    {
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
                // Counted down when the job is taken, not when it is encoded: two pictures can
                // wait while a third is being encoded.
                if (job.kind == Job::Video)
                    --queuedFrames;
            }
            changed.notify_all();
            // After a failure, media jobs are still taken off the queue but do nothing, so the
            // Finish behind them is reached quickly.
            const bool ok = !failed.load();
            if (job.kind == Job::Video && ok)
            {
                // A job with pts 10 and repeat 3 is encoded at slots 10, 11 and 12. Testing failed
                // on each round lets a cancel cut a long repeat short.
                for (int r = 0; r < job.repeat && !failed.load(); ++r)
                {
                    // The encoder keeps its own reference: the same picture goes in again
                    // with the next time stamp.
                    job.frame->pts = job.pts + r;
                    int rc = Av().avcodec_send_frame(video, job.frame.get());
                    if (rc < 0)
                    {
                        Fail(RecorderAvError("encoding a frame failed", rc));
                        break;
                    }
                    framesEncoded.fetch_add(1);
                    if (!Drain(video, videoStream))
                        break;
                }
            }
            else if (job.kind == Job::Audio && ok)
            {
                const int channels = audio->ch_layout.nb_channels;
                const int frames = int(job.samples.size() / size_t(channels));
                // One block holds all planes in a row: 6 samples in 2 channels make 3 per plane,
                // with the second plane starting at index 3.
                std::vector<float> planar(job.samples.size());
                std::vector<uint8_t*> planes(size_t(channels), nullptr);
                for (int c = 0; c < channels; ++c)
                    planes[size_t(c)] = reinterpret_cast<uint8_t*>(planar.data() + size_t(c) * size_t(frames));
                const uint8_t* in = reinterpret_cast<const uint8_t*>(job.samples.data());
                const int got = Av().swr_convert(resampler, planes.data(), frames, &in, frames);
                if (got < 0)
                    Fail(RecorderAvError("converting the sound failed", got));
                else
                {
                    // Only the first batch's time is used. Later batches follow on without a gap,
                    // whatever time they were committed with.
                    if (audioNextPts < 0)
                        audioNextPts = job.pts;
                    Av().av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes.data()), got);
                    EncodeAudioFrames(false);
                }
            }
            else if (job.kind == Job::Finish)
            {
                if (!failed.load() && audio)
                {
                    // No sound was ever committed. The fifo is then empty and just the encoder's
                    // flush remains.
                    if (audioNextPts < 0)
                        audioNextPts = 0;
                    // A null frame tells the encoder that the input has ended, so that it releases
                    // the packets it still holds.
                    if (EncodeAudioFrames(true) && Av().avcodec_send_frame(audio, nullptr) >= 0)
                        Drain(audio, audioStream);
                }
                if (!failed.load() && Av().avcodec_send_frame(video, nullptr) >= 0)
                    Drain(video, videoStream);
                if (!failed.load())
                {
                    // Writes the index without which an MP4 cannot be played, so it must follow
                    // the last packet of both streams.
                    int rc = Av().av_write_trailer(format);
                    if (rc < 0)
                        Fail(RecorderAvError("cannot finish the MP4 file", rc));
                }
                if (fileOpen)
                {
                    // Closed before the completions run, so that they find the whole file on disk,
                    // and before a failed file is removed.
                    Av().avio_closep(&format->pb);
                    fileOpen = false;
                }
                // Fail sets the flag and the text under this same mutex, so a failure seen below
                // comes with its complete message. A cancel that arrives after this point no
                // longer removes the file.
                std::unique_lock<std::mutex> lock(mutex);
                if (failed.load())
                {
                    ::unlink(path.c_str());
                    resultError = error;
                }
                else
                    resultPath = path;
                // The file counts as finished once every completion asked for so far has
                // run, those added while they run included.
                while (!completions.empty())
                {
                    std::vector<std::function<void(const std::string&, const std::string&)>> run;
                    run.swap(completions);
                    // The completions run unlocked so that they may call FinishWriting again. They
                    // must not call WaitFinished or destroy the recorder: both wait for finished,
                    // which is set only after they return.
                    lock.unlock();
                    for (auto& done : run)
                        done(resultPath, resultError);
                    lock.lock();
                }
                finished = true;
                lock.unlock();
                changed.notify_all();
                return;
            }
        }
    }

    Mp4Recorder::Mp4Recorder(std::unique_ptr<State> state) : m_State(std::move(state)) {}

    std::unique_ptr<Mp4Recorder> Mp4Recorder::Create(const std::string& path, const RecorderSettings& settings,
                                                     std::string& error)
    {
        // Has to succeed before anything else here, since the rest calls the libraries through
        // Av().
        if (!LoadAvLibraries(error))
            return nullptr;
        // The libraries' own notes (encoder settings, statistics) would flood the log.
        static const bool quiet = (Av().av_log_set_level(AV_LOG_ERROR), true);
        (void)quiet;
        auto state = std::make_unique<State>();
        state->path = path;
        state->settings = settings;
        if (!state->Open(error))
        {
            // Noted before the state is destroyed. The file is removed only if this call opened
            // it, so an early failure does not delete a file that was there before.
            const bool created = state->fileOpen;
            state.reset();
            if (created)
                ::unlink(path.c_str());
            return nullptr;
        }
        if (!g_Launcher.start)
            g_Launcher = ThreadLauncher{&DefaultStart, &DefaultJoin};
        // The thread may start running before the recorder object exists, which is fine because it
        // works on the state alone.
        state->thread = g_Launcher.start("KolviMediaEncoder", &State::Entry, state.get());
        if (!state->thread)
        {
            error = "cannot start the encoder thread";
            // Destroying the state closes the file, which is then removed.
            state.reset();
            ::unlink(path.c_str());
            return nullptr;
        }
        return std::unique_ptr<Mp4Recorder>(new Mp4Recorder(std::move(state)));
    }

    // Ends the recording normally and blocks until the file is written; call Cancel first to
    // discard it. The join is still needed after WaitFinished, because the thread touches the
    // state once more after setting finished.
    Mp4Recorder::~Mp4Recorder()
    {
        FinishWriting(nullptr);
        WaitFinished();
        g_Launcher.join(m_State->thread);
    }

    const RecorderSettings& Mp4Recorder::Settings() const
    {
        return m_State->settings;
    }
    const std::string& Mp4Recorder::Path() const
    {
        return m_State->path;
    }
    // Counts frames handed to the encoder, each repeat separately, and can be read while the
    // recording runs.
    int64_t Mp4Recorder::FramesEncoded() const
    {
        return m_State->framesEncoded.load();
    }

    bool Mp4Recorder::State::StartFrame(int64_t timeUs, int repeat, int64_t& slot, FramePtr& frame)
    {
        if (failed.load() || repeat < 1)
            return false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (finishQueued)
                return false;
        }
        // Rounds to the nearest slot: at 30 fps, 40000 us is 1.2 and gives slot 1, while 50000 us
        // is 1.5 and gives slot 2.
        slot = int64_t(std::llround(double(timeUs) * settings.frameRate / 1e6));
        // lastSlot starts at -1, so slot 0 is free and a time that rounds below zero is skipped.
        if (slot <= lastSlot)
            return true;
        frame.reset(Av().av_frame_alloc());
        if (!frame)
            return false;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = settings.width;
        frame->height = settings.height;
        if (Av().av_frame_get_buffer(frame.get(), 0) < 0)
            frame.reset();
        return frame != nullptr;
    }

    void Mp4Recorder::State::Queue(FramePtr frame, int64_t slot, int repeat)
    {
        // Slot 10 with repeat 3 takes slots up to 12, so the next picture accepted is at 13 or
        // later.
        lastSlot = slot + repeat - 1;
        std::unique_lock<std::mutex> lock(mutex);
        // This wait slows the caller down to the encoder's pace. A failure also ends it; the job
        // is then queued all the same and the encoder thread does no work for it.
        changed.wait(lock, [&] { return queuedFrames < kMaxQueuedFrames || failed.load(); });
        jobs.push_back(Job{Job::Video, std::move(frame), slot, repeat, {}});
        ++queuedFrames;
        lock.unlock();
        changed.notify_all();
    }

    // Converts on the calling thread, before queueing, so the caller may reuse its buffer as soon
    // as this returns. The buffer must hold a full picture height of rows, each stride bytes
    // apart.
    bool Mp4Recorder::CommitFrame(const uint8_t* rgba, size_t stride, RowOrder rows, int64_t timeUs, int repeat)
    {
        State& s = *m_State;
        int64_t slot = 0;
        FramePtr frame;
        if (!rgba || !s.StartFrame(timeUs, repeat, slot, frame))
            return false;
        // A picture whose slot was taken already is skipped.
        if (!frame)
            return true;
        const uint8_t* first = rgba;
        int lineSize = int(stride);
        if (rows == RowOrder::BottomFirst)
        {
            // Starts at the last row in memory and walks backwards, which flips the picture during
            // conversion: with 4 rows of 16 bytes it begins at byte 48 and steps by -16.
            first = rgba + stride * size_t(s.settings.height - 1);
            lineSize = -lineSize;
        }
        Av().sws_scale(s.scaler, &first, &lineSize, 0, s.settings.height, frame->data, frame->linesize);
        s.Queue(std::move(frame), slot, repeat);
        return true;
    }

    // Takes a picture already in planar form, so it only copies. The size must match the recording
    // exactly, as nothing is scaled here.
    bool Mp4Recorder::CommitPicture(const PlanarPicture& picture, int64_t timeUs, int repeat)
    {
        State& s = *m_State;
        const int w = s.settings.width, h = s.settings.height;
        // The planes must really hold what their strides promise: 1920x1080 with tight strides
        // needs 2073600 bytes of Y and 518400 each of U and V.
        if (picture.width != w || picture.height != h || picture.yStride < size_t(w) ||
            picture.chromaStride < size_t(w / 2) || picture.y.size() < picture.yStride * size_t(h) ||
            picture.u.size() < picture.chromaStride * size_t(h / 2) ||
            picture.v.size() < picture.chromaStride * size_t(h / 2))
            return false;
        int64_t slot = 0;
        FramePtr frame;
        if (!s.StartFrame(timeUs, repeat, slot, frame))
            return false;
        if (!frame)
            return true;
        // Copied row by row, because the frame's rows may be padded to a different length than the
        // picture's.
        Av().av_image_copy_plane(frame->data[0], frame->linesize[0], picture.y.data(), int(picture.yStride), w, h);
        Av().av_image_copy_plane(frame->data[1], frame->linesize[1], picture.u.data(), int(picture.chromaStride), w / 2,
                                 h / 2);
        Av().av_image_copy_plane(frame->data[2], frame->linesize[2], picture.v.data(), int(picture.chromaStride), w / 2,
                                 h / 2);
        s.Queue(std::move(frame), slot, repeat);
        return true;
    }

    // count is the number of floats over all channels, so it must be a multiple of the channel
    // count. The samples are copied, and the call does not wait for room in the queue.
    bool Mp4Recorder::CommitSamples(const float* interleaved, size_t count, int64_t timeUs)
    {
        State& s = *m_State;
        const size_t channels = size_t(s.settings.audioChannels);
        if (!s.audio || s.failed.load() || channels == 0 || count % channels != 0 || (count && !interleaved))
            return false;
        State::Job job{State::Job::Audio, nullptr, 0, 1, std::vector<float>(interleaved, interleaved + count)};
        // Converts to a sample position: 500000 us at 48000 Hz is 24000. Negative times become 0,
        // since a negative position means that no sound has started.
        job.pts = std::max<int64_t>(0, int64_t(std::llround(double(timeUs) * s.settings.audioSampleRate / 1e6)));
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Tested under the same lock that queues the finish, so no sound can land behind it.
            if (s.finishQueued)
                return false;
            s.jobs.push_back(std::move(job));
        }
        s.changed.notify_all();
        return true;
    }

    // Returns without waiting. The completion runs on the encoder thread, or at once on the
    // calling thread when the recording is already finished. Further calls only add completions;
    // the Finish job is queued once.
    void Mp4Recorder::FinishWriting(std::function<void(const std::string& path, const std::string& error)> done)
    {
        State& s = *m_State;
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.finished)
        {
            // Copied under the lock, so the callback runs unlocked on strings that do not depend
            // on the recorder.
            const std::string path = s.resultPath, error = s.resultError;
            lock.unlock();
            if (done)
                done(path, error);
            return;
        }
        if (done)
            s.completions.push_back(std::move(done));
        if (!s.finishQueued)
        {
            s.finishQueued = true;
            s.jobs.push_back(State::Job{State::Job::Finish, nullptr, 0, 1, {}});
            lock.unlock();
            s.changed.notify_all();
        }
    }

    // Discards the recording without waiting for it; completions receive the error "cancelled"
    // unless an earlier failure came first. Once the recording has finished, the file stays.
    void Mp4Recorder::Cancel()
    {
        State& s = *m_State;
        // Comes first, so that the encoder thread stops its current repeats and a commit waiting
        // for room is let go by the signal below.
        s.Fail("cancelled");
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Only the finish is left to run: it closes and removes the file.
            std::erase_if(s.jobs, [](const State::Job& job) { return job.kind != State::Job::Finish; });
            // No Video job is left in the queue, and one already taken by the encoder thread has
            // been subtracted there.
            s.queuedFrames = 0;
        }
        s.changed.notify_all();
        FinishWriting(nullptr);
    }

    // Asks for the finish itself, so it cannot wait for an end nobody requested, and it may be
    // called repeatedly. The returned path is empty when the recording failed, and the error is
    // empty when it succeeded.
    std::string Mp4Recorder::WaitFinished(std::string* error)
    {
        State& s = *m_State;
        FinishWriting(nullptr);
        std::unique_lock<std::mutex> lock(s.mutex);
        s.changed.wait(lock, [&] { return s.finished; });
        if (error)
            *error = s.resultError;
        return s.resultPath;
    }
} // namespace media
