#pragma once
// An MP4 file being recorded: H.264 video and, when asked for, one AAC track.
//
// Ownership: the recorder owns its file, encoders and thread; destroying it finishes the
// file first when nobody did. Thread: commits and FinishWriting from one thread at a
// time (the main thread); the completion runs on the recorder's thread.
//
// Failure: Create answers null with the reason. A commit after a failure or after
// FinishWriting is refused (false); the first failure is what FinishWriting reports, and
// a failed file is removed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media
{
    struct PlanarPicture;

    struct RecorderSettings
    {
        int width = 0, height = 0; // even, as H.264 in 4:2:0 needs
        int frameRate = 30;
        int audioSampleRate = 0; // 0 with 0 channels: no audio track
        int audioChannels = 0;
        int64_t bitRate = 5909760;
        int keyFrameInterval = 3;
    };

    enum class RowOrder
    {
        TopFirst,
        BottomFirst, // as GL reads back
    };

    // Starts threads for the recorder (default: std::thread). Answers a handle for join.
    struct ThreadLauncher
    {
        void* (*start)(const char* name, void (*entry)(void*), void* argument) = nullptr;
        void (*join)(void* handle) = nullptr;
    };
    void SetThreadLauncher(const ThreadLauncher& launcher);

    class Mp4Recorder
    {
      public:
        static std::unique_ptr<Mp4Recorder> Create(const std::string& path, const RecorderSettings& settings,
                                                   std::string& error);
        ~Mp4Recorder();
        Mp4Recorder(const Mp4Recorder&) = delete;
        Mp4Recorder& operator=(const Mp4Recorder&) = delete;

        const RecorderSettings& Settings() const;
        const std::string& Path() const;

        // An RGBA picture of the recorder's size, `stride` bytes per row, stamped `timeUs`:
        // converted now, then encoded as `repeat` consecutive video frames from the frame
        // slot of that time (time x frame rate, rounded). A picture whose slot was taken
        // already (faster than the frame rate) is skipped and answers true.
        bool CommitFrame(const uint8_t* rgba, size_t stride, RowOrder rows, int64_t timeUs, int repeat = 1);
        // The same for a picture converted already (PictureConverter), which is only copied:
        // refused (false) when it is not of the recorder's size.
        bool CommitPicture(const PlanarPicture& picture, int64_t timeUs, int repeat = 1);

        // `count` interleaved floats (a whole number of frames of the recorder's channel
        // count) at its sample rate. The first commit places the track at `timeUs`; later
        // ones follow it without a gap. Refused without an audio track.
        bool CommitSamples(const float* interleaved, size_t count, int64_t timeUs);

        // Ends the file: drains the encoders, writes the index and closes it, then calls
        // `done` once with the path (empty on failure) and the error text. A second call
        // only adds its completion, run with the same answer.
        void FinishWriting(std::function<void(const std::string& path, const std::string& error)> done);

        // Gives the recording up: what waits for the encoder is dropped, and the file is
        // closed and removed as after a failure. FinishWriting's completion (called here when
        // nobody asked yet, and by destruction) answers no path and "cancelled". Nothing
        // after a finish that already ran.
        void Cancel();

        // Blocks until the file is finished (tests, destruction); the path or empty.
        std::string WaitFinished(std::string* error = nullptr);

        // Video frames encoded so far.
        int64_t FramesEncoded() const;

        struct State;

      private:
        explicit Mp4Recorder(std::unique_ptr<State> state);
        std::unique_ptr<State> m_State;
    };
} // namespace media
