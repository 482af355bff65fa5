/*
 * Turns sound data in memory or in a file into PCM samples through libsndfile. A ByteSource hides
 * where the bytes come from, and the Vio functions lend it to the library as virtual I/O.
 * Decoder::Open looks at the first bytes, opens the library handle over the source and records
 * rate, channels, length and format. ReadFloat and Seek then serve streaming, while DecodeAll
 * converts the rest of the sound into one buffer. These three share the single read position of
 * the library handle, so DecodeAll starts wherever the last read or seek left it.
 */
#include "platform/audiokit/Decoder.h"

#include "platform/audiokit/SoundFileLibrary.h"
#include "platform/hostkit/RegularFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ak
{
    namespace
    {
        // Bytes in memory, either borrowed or held in m_Owned; m_Data points at whichever it is. A
        // copy of the object would still point into the first one's vector, so instances are built
        // in place and handed on by pointer.
        class MemorySource final : public ByteSource
        {
          public:
            MemorySource(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(size) {}
            explicit MemorySource(std::vector<uint8_t> bytes) : m_Owned(std::move(bytes))
            {
                m_Data = m_Owned.data();
                m_Size = m_Owned.size();
            }
            int64_t Size() const override { return int64_t(m_Size); }
            int64_t Read(void* buffer, int64_t count) override
            {
                // The end of the data gives 0, not an error. Near the end the read is short: with
                // 10 bytes, position 8 and count 4, it returns 2.
                if (count <= 0 || m_Position >= m_Size)
                    return 0;
                const size_t n = std::min(size_t(count), m_Size - m_Position);
                std::memcpy(buffer, m_Data + m_Position, n);
                m_Position += n;
                return int64_t(n);
            }
            bool Seek(int64_t position) override
            {
                // A position equal to the size is allowed and means the end, where Read gives 0.
                // The sign is tested first, as the cast would turn a negative value into a huge
                // one.
                if (position < 0 || uint64_t(position) > m_Size)
                    return false;
                m_Position = size_t(position);
                return true;
            }
            int64_t Tell() const override { return int64_t(m_Position); }

          private:
            std::vector<uint8_t> m_Owned;
            const uint8_t* m_Data = nullptr;
            size_t m_Size = 0;
            size_t m_Position = 0;
        };

        // A file range through the host's callbacks (or stdio), positioned relative to the
        // range's start.
        class FileSource final : public ByteSource
        {
          public:
            // m_Callbacks.open decides between host callbacks and stdio throughout the class. Open
            // can fail part way, so the handle and the stream are tested before they are closed.
            ~FileSource() override
            {
                if (m_Callbacks.open != nullptr)
                {
                    if (m_Handle != nullptr && m_Callbacks.close != nullptr)
                        m_Callbacks.close(m_Handle, m_UserData);
                }
                else if (m_Stdio != nullptr)
                    std::fclose(m_Stdio);
            }

            // Opens the file and fixes the range that later positions refer to. On failure,
            // whatever was already opened is left for the destructor to close.
            Result Open(const char* path, unsigned int offset, unsigned int length, const HostFileCallbacks& callbacks)
            {
                m_Callbacks = callbacks;
                uint64_t fileSize = 0;
                if (callbacks.open != nullptr)
                {
                    unsigned int size = 0;
                    Result r = callbacks.open(path, 0, &size, &m_Handle, &m_UserData);
                    if (r != kOK)
                        return r;
                    if (m_Handle == nullptr)
                        return kErrFileNotFound;
                    fileSize = size;
                }
                else
                {
                    // Only a regular file: a FIFO in a sound's place is a bad file at once,
                    // where its open waited for a writer.
                    hk::UniqueFd fd(-1);
                    const hk::FileReadResult opened = hk::OpenRegularFile(path, fd, &fileSize);
                    if (opened == hk::FileReadResult::CannotOpen)
                        return kErrFileNotFound;
                    if (opened != hk::FileReadResult::Read)
                        return kErrFileBad;
                    // From here the stream owns the descriptor and fclose will close it, so `fd`
                    // has to give it up below. If fdopen fails, `fd` still holds it.
                    m_Stdio = fdopen(fd.fd, "rb");
                    if (m_Stdio == nullptr)
                        return kErrFileBad;
                    fd.Release();
                }
                // This test comes first so that the subtractions below cannot wrap around.
                if (offset > fileSize)
                    return kErrFileBad;
                m_Base = offset;
                // A length of 0 means up to the end of the file. For a file of 1000 bytes and
                // offset 200, length 0 gives a range of 800, and length 900 is refused.
                m_Size = length == 0 ? fileSize - offset : length;
                if (m_Size > fileSize - offset)
                    return kErrFileBad;
                // Moves the underlying file to the start of the range. Host callbacks without a
                // seek function fail here, so they cannot be used even for offset 0.
                return SeekTo(0) ? kOK : kErrFileCouldNotSeek;
            }

            int64_t Size() const override { return int64_t(m_Size); }
            int64_t Read(void* buffer, int64_t count) override
            {
                if (count <= 0 || m_Position >= m_Size)
                    return 0;
                // Clipped to the range, so a sound stored inside a larger file does not run on
                // into the bytes after it.
                const uint64_t want = std::min<uint64_t>(uint64_t(count), m_Size - m_Position);
                uint64_t got = 0;
                if (m_Callbacks.open != nullptr)
                {
                    // A host read may deliver less than was asked, so it is repeated until the
                    // request is filled, nothing more comes or an error is reported.
                    while (got < want)
                    {
                        // The callback counts in unsigned int, so a larger request is split into
                        // pieces of at most 1 GiB.
                        const unsigned int chunk = unsigned(std::min<uint64_t>(want - got, 1u << 30));
                        unsigned int n = 0;
                        const Result r =
                            m_Callbacks.read(m_Handle, static_cast<uint8_t*>(buffer) + got, chunk, &n, m_UserData);
                        // The reported count is capped at the piece asked for, which keeps `got`
                        // from passing `want`. Bytes that arrive together with an end-of-file or
                        // error result are still counted.
                        got += std::min(n, chunk);
                        if ((r != kOK && r != kErrFileEOF) || n == 0)
                            break;
                    }
                }
                else
                    got = std::fread(buffer, 1, size_t(want), m_Stdio);
                m_Position += got;
                return int64_t(got);
            }
            bool Seek(int64_t position) override
            {
                if (position < 0 || uint64_t(position) > m_Size)
                    return false;
                return SeekTo(uint64_t(position));
            }
            int64_t Tell() const override { return int64_t(m_Position); }
            bool IsFile() const override { return true; }

          private:
            // Takes a position within the range and adds the base: base 200 and position 50 seek
            // to byte 250 of the file.
            bool SeekTo(uint64_t position)
            {
                const uint64_t absolute = m_Base + position;
                bool ok;
                // The seek callback takes an unsigned int, so an offset above 0xFFFFFFFF is
                // refused instead of being cut to a wrong place.
                if (m_Callbacks.open != nullptr)
                    ok = absolute <= 0xFFFFFFFFu && m_Callbacks.seek != nullptr &&
                         m_Callbacks.seek(m_Handle, unsigned(absolute), m_UserData) == kOK;
                else
                    ok = std::fseek(m_Stdio, long(absolute), SEEK_SET) == 0;
                // m_Position changes only after the real seek worked, so a failed seek leaves Tell
                // as it was.
                if (ok)
                    m_Position = position;
                return ok;
            }

            HostFileCallbacks m_Callbacks;
            void* m_Handle = nullptr;
            void* m_UserData = nullptr;
            FILE* m_Stdio = nullptr;
            uint64_t m_Base = 0;
            uint64_t m_Size = 0;
            uint64_t m_Position = 0;
        };

        sf_count_t VioLength(void* user)
        {
            return static_cast<ByteSource*>(user)->Size();
        }
        // Turns the library's offset and whence into an absolute position. With 100 bytes, -10
        // from SEEK_END gives 90. The overflow test covers positive offsets; a sum below zero is
        // refused by the source's Seek. Failure is reported as -1.
        sf_count_t VioSeek(sf_count_t offset, int whence, void* user)
        {
            ByteSource* s = static_cast<ByteSource*>(user);
            sf_count_t base = whence == SEEK_CUR ? s->Tell() : whence == SEEK_END ? s->Size() : 0;
            if ((offset > 0 && base > INT64_MAX - offset) || !s->Seek(base + offset))
                return -1;
            return s->Tell();
        }
        sf_count_t VioRead(void* ptr, sf_count_t count, void* user)
        {
            return static_cast<ByteSource*>(user)->Read(ptr, count);
        }
        // Fills the write slot of the callback table. Decoder::Open uses SFM_READ, so there is
        // nothing to write.
        sf_count_t VioWrite(const void*, sf_count_t, void*)
        {
            return 0;
        }
        sf_count_t VioTell(void* user)
        {
            return static_cast<ByteSource*>(user)->Tell();
        }

        // DecodeAll treats a result of 0 as a format it cannot produce.
        int BytesOfFormat(SoundFormat format)
        {
            return BitsOfFormat(format) / 8;
        }
    } // namespace

    // The bytes are not copied: the caller must keep the buffer alive for as long as the source,
    // or a decoder that took the source over, is in use.
    std::unique_ptr<ByteSource> MakeMemorySource(const void* data, size_t size)
    {
        return std::make_unique<MemorySource>(data, size);
    }

    // Takes the vector over, so the source does not depend on a buffer of the caller.
    std::unique_ptr<ByteSource> MakeOwnedMemorySource(std::vector<uint8_t> bytes)
    {
        return std::make_unique<MemorySource>(std::move(bytes));
    }

    // `result` is set on each path, and the returned pointer is null exactly when it is not kOK.
    std::unique_ptr<ByteSource> OpenFileSource(const char* path, unsigned int offset, unsigned int length,
                                               const HostFileCallbacks& callbacks, Result& result)
    {
        if (path == nullptr || path[0] == 0)
        {
            result = kErrInvalidParam;
            return nullptr;
        }
        auto source = std::make_unique<FileSource>();
        result = source->Open(path, offset, length, callbacks);
        if (result != kOK)
            return nullptr;
        return source;
    }

    // Rewinds first, so the earlier read position does not matter. A short read is an error,
    // though `out` has been resized by then and must not be used. An empty source gives kOK and an
    // empty vector.
    Result ReadAllBytes(ByteSource& source, std::vector<uint8_t>& out)
    {
        const int64_t size = source.Size();
        if (size < 0 || !source.Seek(0))
            return kErrFileBad;
        out.resize(size_t(size));
        return source.Read(out.data(), size) == size ? kOK : kErrFileBad;
    }

    SoundType SniffSoundType(const uint8_t* head, size_t size)
    {
        // The length test comes before the compare, so a head shorter than offset plus tag is
        // simply no match.
        auto at = [&](size_t offset, const char* text)
        {
            const size_t n = std::strlen(text);
            return size >= offset + n && std::memcmp(head + offset, text, n) == 0;
        };
        if (at(0, "KSBK"))
            return SoundType::Bank;
        if (at(0, "IMPM"))
            return SoundType::IT;
        if (at(44, "SCRM"))
            return SoundType::S3M;
        if (at(0, "Extended Module: "))
            return SoundType::XM;
        // A four-character tag at 1080 needs 1084 bytes, which is why Decoder::Open reads a head
        // of that size.
        for (const char* tag : {"M.K.", "M!K!", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN", "CD81", "OKTA"})
            if (at(1080, tag))
                return SoundType::MOD;
        return SoundType::Unknown;
    }

    // The library handle is closed in the body, while m_Source still exists, because the library
    // holds a raw pointer to the source.
    Decoder::~Decoder()
    {
        if (m_File != nullptr)
            SoundFile().sf_close(static_cast<SNDFILE*>(m_File));
    }

    // Takes ownership of the source; on failure the source is destroyed and `out` stays empty.
    Result Decoder::Open(std::unique_ptr<ByteSource> source, std::unique_ptr<Decoder>& out)
    {
        out.reset();
        if (source == nullptr)
            return kErrInvalidParam;
        uint8_t head[1084] = {};
        // Peeks at the start and rewinds, since the library must see the data from its first byte.
        // Empty data is refused here, while a head shorter than the buffer is fine.
        const int64_t headSize = source->Read(head, sizeof(head));
        if (headSize <= 0 || !source->Seek(0))
            return kErrFormat;
        const SoundType sniffed = SniffSoundType(head, size_t(headSize));
        // A recognised bank or tracker module is turned away before the library is tried on it.
        if (sniffed != SoundType::Unknown)
            return kErrFormat;

        // The library is loaded at run time, so this has to succeed before SoundFile() is used
        // below.
        if (std::string missing; !LoadSoundFileLibrary(missing))
            return kErrFormat;
        std::unique_ptr<Decoder> d(new Decoder());
        // The source moves into the decoder before the open, because its raw pointer becomes the
        // user data of the I/O callbacks and has to stay valid as long as the handle.
        d->m_Source = std::move(source);
        SF_VIRTUAL_IO io = {&VioLength, &VioSeek, &VioRead, &VioWrite, &VioTell};
        SF_INFO info = {};
        SNDFILE* file = SoundFile().sf_open_virtual(&io, SFM_READ, &info, d->m_Source.get());
        if (file == nullptr)
            return kErrFormat;
        // Stored at once, so that the refusals below close the handle through the destructor.
        d->m_File = file;
        if (info.channels < 1 || info.channels > kMaxSoundChannels || info.samplerate < kMinSoundRate ||
            info.samplerate > kMaxSoundRate || info.frames < 0)
            return kErrFormat;
        d->m_Channels = info.channels;
        d->m_Rate = info.samplerate;
        // Limits a declared length to kMaxDecodedSeconds of sound. The product is made in 64 bits
        // so that it does not overflow an int.
        d->m_Frames = std::min<int64_t>(info.frames, int64_t(info.samplerate) * kMaxDecodedSeconds);

        // info.format packs the container and the sample encoding into one number; this mask picks
        // the container and the next switch the encoding.
        switch (info.format & SF_FORMAT_TYPEMASK)
        {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
            d->m_Type = SoundType::WAV;
            break;
        case SF_FORMAT_AIFF:
            d->m_Type = SoundType::AIFF;
            break;
        case SF_FORMAT_FLAC:
            d->m_Type = SoundType::FLAC;
            break;
        case SF_FORMAT_OGG:
            d->m_Type = SoundType::OggVorbis;
            break;
        case SF_FORMAT_MPEG:
            d->m_Type = SoundType::MPEG;
            break;
        case SF_FORMAT_RAW:
            d->m_Type = SoundType::Raw;
            break;
        default:
            d->m_Type = SoundType::Unknown;
            break;
        }
        switch (info.format & SF_FORMAT_SUBMASK)
        {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            d->m_Format = SoundFormat::PCM8;
            d->m_BytesPerSourceSample = 1;
            break;
        case SF_FORMAT_PCM_16:
            d->m_Format = SoundFormat::PCM16;
            d->m_BytesPerSourceSample = 2;
            break;
        case SF_FORMAT_PCM_24:
            d->m_Format = SoundFormat::PCM24;
            d->m_BytesPerSourceSample = 3;
            break;
        case SF_FORMAT_PCM_32:
            d->m_Format = SoundFormat::PCM32;
            d->m_BytesPerSourceSample = 4;
            break;
        case SF_FORMAT_FLOAT:
            d->m_Format = SoundFormat::PCMFloat;
            d->m_BytesPerSourceSample = 4;
            break;
        // Doubles are reported as float, but the 8 bytes they take in the source are kept for the
        // length check below.
        case SF_FORMAT_DOUBLE:
            d->m_Format = SoundFormat::PCMFloat;
            d->m_BytesPerSourceSample = 8;
            break;
        default:
            // Compressed codecs decode to 16 bits, as most of them were encoded from.
            d->m_Format = SoundFormat::PCM16;
            break;
        }
        // Uncompressed data cannot hold more frames than its bytes.
        if (d->m_BytesPerSourceSample > 0)
        {
            // A 1000-byte source of 16-bit stereo has room for 1000 / (2 * 2) = 250 frames,
            // whatever its header claims. The size includes the header, so this is an upper bound.
            const int64_t room = d->m_Source->Size() / (int64_t(d->m_BytesPerSourceSample) * d->m_Channels);
            d->m_Frames = std::min(d->m_Frames, room);
        }
        out = std::move(d);
        return kOK;
    }

    // Counts are in frames, so `out` needs frames times channels floats. Both the end of the sound
    // and a library error come back as 0.
    int64_t Decoder::ReadFloat(float* out, int64_t frames)
    {
        if (frames <= 0)
            return 0;
        const sf_count_t n = SoundFile().sf_readf_float(static_cast<SNDFILE*>(m_File), out, frames);
        return n > 0 ? n : 0;
    }

    bool Decoder::Seek(int64_t frame)
    {
        return SoundFile().sf_seek(static_cast<SNDFILE*>(m_File), frame, SEEK_SET) >= 0;
    }

    // Writes interleaved samples to `out` and returns the number of frames, which may be less than
    // the declared length.
    int64_t Decoder::DecodeAll(SoundFormat format, std::vector<uint8_t>& out)
    {
        out.clear();
        const int bytes = BytesOfFormat(format);
        if (bytes == 0)
            return 0;
        SNDFILE* file = static_cast<SNDFILE*>(m_File);
        const int64_t frameBytes = int64_t(bytes) * m_Channels;
        // Two limits apply, one on playing time and one on bytes, and the smaller wins. They hold
        // even if the data goes on longer than declared.
        const int64_t limit = std::min<int64_t>(int64_t(m_Rate) * kMaxDecodedSeconds, kMaxDecodedBytes / frameBytes);
        // The declared length is a hint only: reserve what the bytes vouch for, grow on.
        out.reserve(size_t(std::min(m_Frames, limit) * frameBytes));
        constexpr int64_t kChunk = 4096;
        // Scratch space for one chunk: 4096 frames of stereo make 8192 samples.
        std::vector<int32_t> ints(size_t(kChunk * m_Channels));
        std::vector<int16_t> shorts(size_t(kChunk * m_Channels));
        int64_t total = 0;
        while (total < limit)
        {
            const int64_t want = std::min(kChunk, limit - total);
            sf_count_t got = 0;
            const size_t base = out.size();
            if (format == SoundFormat::PCMFloat)
            {
                // Floats are read straight into `out`, so it is grown for the full request first
                // and trimmed to what came after the read.
                out.resize(base + size_t(want * frameBytes));
                got = SoundFile().sf_readf_float(file, reinterpret_cast<float*>(out.data() + base), want);
            }
            else if (format == SoundFormat::PCM16 || format == SoundFormat::PCM8)
            {
                // 8-bit output also goes through 16-bit samples and keeps the upper byte as a
                // signed value: 0x1234 becomes 0x12, and -256 becomes -1, stored as 0xFF.
                got = SoundFile().sf_readf_short(file, shorts.data(), want);
                if (got > 0)
                {
                    out.resize(base + size_t(got * frameBytes));
                    uint8_t* dst = out.data() + base;
                    const size_t n = size_t(got) * size_t(m_Channels);
                    if (format == SoundFormat::PCM16)
                        std::memcpy(dst, shorts.data(), n * 2);
                    else
                        for (size_t i = 0; i < n; ++i)
                            dst[i] = uint8_t(int8_t(shorts[i] >> 8));
                }
            }
            else
            {
                got = SoundFile().sf_readf_int(file, ints.data(), want);
                if (got > 0)
                {
                    out.resize(base + size_t(got * frameBytes));
                    uint8_t* dst = out.data() + base;
                    const size_t n = size_t(got) * size_t(m_Channels);
                    if (format == SoundFormat::PCM32)
                        std::memcpy(dst, ints.data(), n * 4);
                    else
                        for (size_t i = 0; i < n; ++i)
                        {
                            // The library scales integers to the full 32 bits, so 24-bit output
                            // drops the lowest byte and stores the rest low byte first: 0x12345678
                            // becomes 56 34 12.
                            const uint32_t v = uint32_t(ints[i]) >> 8;
                            dst[3 * i] = uint8_t(v);
                            dst[3 * i + 1] = uint8_t(v >> 8);
                            dst[3 * i + 2] = uint8_t(v >> 16);
                        }
                }
            }
            if (got <= 0)
            {
                // Removes the space the float branch added ahead of a read that gave nothing.
                out.resize(base);
                break;
            }
            // Trims the float branch to the frames received; the integer branches already have
            // this size.
            out.resize(base + size_t(got * frameBytes));
            total += got;
            // A short read is taken as the end of the sound, which saves another call.
            if (got < want)
                break;
        }
        // The reservation followed the declared length, so a sound that ended early would
        // otherwise hold on to unused memory.
        out.shrink_to_fit();
        return total;
    }
} // namespace ak
