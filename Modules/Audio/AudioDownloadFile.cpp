/*
 * Serves a web download to the kit as if it were a file. Open turns the name back into a stream
 * pointer, waits for the total size and makes a handle with its own read position; Read and Seek
 * then work on that handle, and Close frees it. The received bytes belong to the stream, which
 * another party may be filling, so they are looked at only under the stream's lock. The handle
 * merely borrows the stream, which has to stay alive until Close.
 */
#include "Modules/Audio/AudioDownloadFile.h"

#include "Modules/Audio/Public/AudioDownloadStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace AudioDownloadFile
{
    namespace
    {
        // What a handle of an open download holds.
        struct DownloadFile
        {
            uint32_t reserved = 0;
            AudioDownloadStream* stream = nullptr;
            uint32_t position = 0;
            // Fixed when the download is opened; Read takes it as the end of file and Seek as the
            // mark of a complete download.
            uint32_t size = 0;
        };

        constexpr double kSizeWaitSeconds = 5.0;

        // Locks the stream's received bytes for the life of the scope.
        class LockedData
        {
          public:
            // Tying the unlock to the scope matters because Read and Seek return from several
            // places while the lock is held.
            explicit LockedData(AudioDownloadStream& stream) : m_Stream(stream) { m_Stream.LockData(); }
            ~LockedData() { m_Stream.UnlockData(); }
            LockedData(const LockedData&) = delete;
            LockedData& operator=(const LockedData&) = delete;

          private:
            AudioDownloadStream& m_Stream;
        };

        // Until the stream can tell its total size: kOK, or the failed stream's end of file,
        // or the time-out (with its warning) after kSizeWaitSeconds.
        ak::Result WaitForTotalSize(AudioDownloadStream& stream)
        {
            const double start = GetTimeSinceStartup();
            while (!stream.TotalSizeKnown())
            {
                // Checked on each round, so a download that breaks off ends the wait at once
                // instead of using up the whole time-out.
                if (stream.Failed())
                    return ak::kErrFileEOF;
                if (GetTimeSinceStartup() - start > kSizeWaitSeconds)
                {
                    WarningStringFormat("Playback of audio clip not yet possible; headers are %sdone, %d/? (%.2f%%) "
                                        "bytes downloaded but size is still not known",
                                        stream.HeadersReceived() ? "" : "not ", int(stream.BytesReceived()),
                                        double(stream.Progress()) * 100.0);
                    return ak::kErrTimeout;
                }
                // Polls about once a millisecond, which leaves the processor to the threads that
                // receive the data.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return ak::kOK;
        }
    } // namespace

    ak::Result Open(const char* name, int, unsigned int* fileSize, void** handle, void** userData)
    {
        void* address = nullptr;
        // The scan takes the digits after the prefix and stops at the first character that cannot
        // belong to a pointer: "0x7b10c0: URL" gives the address 7b10c0, and the rest of the name
        // is ignored.
        if (name == nullptr || std::sscanf(name, "0x%p", &address) != 1 || address == nullptr)
        {
            ErrorStringFormat("Error obtaining IWWWStream from formatted string: %s", name != nullptr ? name : "");
            return ak::kErrInvalidParam;
        }
        AudioDownloadStream& stream = *static_cast<AudioDownloadStream*>(address);
        if (stream.Failed())
            return ak::kErrFileEOF;
        if (const ak::Result waited = WaitForTotalSize(stream); waited != ak::kOK)
            return waited;
        uint64_t total = 0;
        {
            LockedData locked(stream);
            total = stream.TotalSize();
        }
        auto* file = new DownloadFile();
        file->stream = &stream;
        // The kit counts file sizes in 32 bits, so a larger total is cut to the maximum:
        // 5,000,000,000 bytes become 4,294,967,295.
        file->size = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
        if (fileSize != nullptr)
            *fileSize = file->size;
        if (handle != nullptr)
            *handle = file;
        if (userData != nullptr)
            *userData = &stream;
        return ak::kOK;
    }

    ak::Result Close(void* handle, void*)
    {
        if (handle == nullptr)
            return ak::kErrInvalidParam;
        // Frees only the handle's record; the stream and its bytes are left alone.
        delete static_cast<DownloadFile*>(handle);
        return ak::kOK;
    }

    ak::Result Read(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void*)
    {
        if (handle == nullptr)
            return ak::kErrInvalidParam;
        DownloadFile& file = *static_cast<DownloadFile*>(handle);
        if (bytesRead != nullptr)
            *bytesRead = 0;
        // Position and size belong to the handle alone, so the end of file is detected without
        // locking the stream.
        if (file.position >= file.size)
            return ak::kErrFileEOF;
        // Covers both the byte count and the copy, so the received data cannot change between
        // measuring and reading it.
        LockedData locked(*file.stream);
        const uint64_t received = file.stream->BytesReceived();
        if (received < file.position)
            return file.stream->Failed() ? ak::kErrFileEOF : ak::kErrNotReady;
        // Gives what is there rather than waiting for the full request: with 10,000 bytes
        // received, position 8192 and a request of 4096, it copies 1808 bytes and answers kOK.
        const uint32_t n = uint32_t(std::min<uint64_t>(received - file.position, sizeBytes));
        if (n > 0)
            std::memcpy(buffer, file.stream->ReceivedData() + file.position, n);
        if (bytesRead != nullptr)
            *bytesRead = n;
        file.position += n;
        return ak::kOK;
    }

    ak::Result Seek(void* handle, unsigned int position, void*)
    {
        if (handle == nullptr)
            return ak::kErrInvalidParam;
        DownloadFile& file = *static_cast<DownloadFile*>(handle);
        LockedData locked(*file.stream);
        const uint64_t received = file.stream->BytesReceived();
        // Tested before the position, so even a target inside the received part is refused while
        // the download is incomplete.
        if (received != file.size)
            return ak::kErrFileCouldNotSeek;
        // The end itself is a valid target: in a download of 1000 bytes a seek to 1000 succeeds,
        // and the next Read answers end of file.
        if (position > received)
            return ak::kErrFileEOF;
        file.position = position;
        return ak::kOK;
    }

    ak::HostFileCallbacks Callbacks()
    {
        ak::HostFileCallbacks callbacks;
        callbacks.open = &Open;
        callbacks.close = &Close;
        callbacks.read = &Read;
        callbacks.seek = &Seek;
        return callbacks;
    }
} // namespace AudioDownloadFile
