#pragma once
// Decoding of encoded sound files (WAV, AIFF, FLAC, Ogg/Vorbis, MP3 and the other formats
// libsndfile reads) from a byte source through libsndfile's virtual I/O, so that memory
// blocks and host file callbacks decode alike. Internal to the kit.
//
// A decoded sound's shape is checked before anything is allocated for it: 1000..192000 Hz,
// 1..8 channels, and at most kMaxDecodedSeconds of frames; a PCM file may not claim more
// frames than its bytes can hold. Tracker modules (MOD, IT, S3M, XM) answer kErrFormat.
//
// One decoder is used by one thread at a time.
#include "platform/audiokit/Common.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ak
{
    constexpr int kMinSoundRate = 1000;
    constexpr int kMaxSoundRate = 192000;
    constexpr int kMaxSoundChannels = 8;
    constexpr int64_t kMaxDecodedSeconds = 3600;
    // What one decoded sample may take in memory at most; decoding stops there.
    constexpr int64_t kMaxDecodedBytes = int64_t(1) << 30;

    // Random-access bytes (a memory block or a host file range).
    class ByteSource
    {
      public:
        virtual ~ByteSource() = default;
        virtual int64_t Size() const = 0;
        // Reads up to `count` bytes at the position; answers how many came.
        virtual int64_t Read(void* buffer, int64_t count) = 0;
        virtual bool Seek(int64_t position) = 0;
        virtual int64_t Tell() const = 0;
        // File sources own what they read; memory sources may point at bytes they do not own.
        virtual bool IsFile() const { return false; }
    };

    // Over bytes the source does not own (they must outlive it) or owns.
    std::unique_ptr<ByteSource> MakeMemorySource(const void* data, size_t size);
    std::unique_ptr<ByteSource> MakeOwnedMemorySource(std::vector<uint8_t> bytes);
    struct HostFileCallbacks
    {
        FileOpenCallback open = nullptr;
        FileCloseCallback close = nullptr;
        FileReadCallback read = nullptr;
        FileSeekCallback seek = nullptr;
    };
    // The range [offset, offset + length) of a file (length 0: to its end), through the
    // host's callbacks when they are set, else the C library. Null with the result when the
    // file does not open or the range lies outside it.
    std::unique_ptr<ByteSource> OpenFileSource(const char* path, unsigned int offset, unsigned int length,
                                               const HostFileCallbacks& callbacks, Result& result);
    // The whole of a byte source read into memory; false (kErrFileBad) when it reads short.
    Result ReadAllBytes(ByteSource& source, std::vector<uint8_t>& out);

    // The sound type the first bytes show (a bank, a tracker module, or Unknown: ask
    // libsndfile).
    SoundType SniffSoundType(const uint8_t* head, size_t size);

    class Decoder
    {
      public:
        ~Decoder();
        Decoder(const Decoder&) = delete;
        Decoder& operator=(const Decoder&) = delete;

        // kErrFormat for bytes libsndfile does not read, a tracker module, or a shape outside
        // the limits above.
        static Result Open(std::unique_ptr<ByteSource> source, std::unique_ptr<Decoder>& out);

        int Channels() const { return m_Channels; }
        int Rate() const { return m_Rate; }
        // Frames the file declares (already capped).
        int64_t Frames() const { return m_Frames; }
        SoundType Type() const { return m_Type; }
        // The storage a decoded sample of this file keeps.
        SoundFormat NativeFormat() const { return m_Format; }

        // Interleaved floats; answers frames read (0 at the end).
        int64_t ReadFloat(float* out, int64_t frames);
        bool Seek(int64_t frame);

        // Decodes the rest into `format` (a PCM format), at most kMaxDecodedSeconds and
        // kMaxDecodedBytes; answers the frames decoded.
        int64_t DecodeAll(SoundFormat format, std::vector<uint8_t>& out);

      private:
        Decoder() = default;
        struct Handle;
        std::unique_ptr<ByteSource> m_Source;
        void* m_File = nullptr;
        int m_Channels = 0;
        int m_Rate = 0;
        int64_t m_Frames = 0;
        SoundType m_Type = SoundType::Unknown;
        SoundFormat m_Format = SoundFormat::PCMFloat;
        int m_BytesPerSourceSample = 0;
    };

} // namespace ak
