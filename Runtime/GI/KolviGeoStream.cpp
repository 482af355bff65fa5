/*
 * Adapts an engine file to the kit's stream interface and wraps a texture updater as a kit
 * texture. Reads and writes share one position and one page buffer, described by its start offset
 * and valid length; Read refills it by aligned page, while Write starts it at the current position
 * and flushes it when the next write does not fit. Failures clear the ok flag, which is not set
 * again.
 */
#include "Runtime/GI/KolviGeoStream.h"

#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    const uint64_t kPage = 4096;
    const uint64_t kMaxPiece = 536870912;
} // namespace

KolviGeoStream::KolviGeoStream(FileAccessor& accessor) : m_Accessor(&accessor) {}

// Returns count when everything was read and 0 otherwise, never a partial count. A request of zero
// bytes also returns 0, without marking a failure.
size_t KolviGeoStream::Read(void* destination, size_t size, size_t count)
{
    const uint64_t n = uint64_t(size) * uint64_t(count);
    if (n == 0)
        return 0;
    const bool inBuffer = m_Position >= m_BufferStart && m_Position + n <= m_BufferStart + m_BufferLength;
    if (!inBuffer)
    {
        const uint64_t page = m_Position / kPage * kPage;
        // At position 5000, 100 bytes end at 5100, inside the page 4096 to 8192, so that page is
        // loaded. At 8190, 4 bytes would cross 8192, so the request skips the buffer.
        if (m_Position + n <= page + kPage)
        {
            uint64_t read = 0;
            if (!m_Accessor->ReadAt(page, kPage, m_Buffer, &read))
            {
                // The failed read may have overwritten part of the buffer, so its old contents
                // must no longer count as valid.
                m_BufferLength = 0;
                m_Ok = false;
                m_ReadFailed = true;
                return 0;
            }
            m_BufferStart = page;
            m_BufferLength = read;
        }
    }
    // Tested again because the page just loaded may be short at the end of the file. If it does
    // not cover the request, the loop below tries the file and fails once a read gives nothing.
    if (m_Position >= m_BufferStart && m_Position + n <= m_BufferStart + m_BufferLength)
    {
        std::memcpy(destination, m_Buffer + (m_Position - m_BufferStart), size_t(n));
        m_Position += n;
        return count;
    }
    uint64_t done = 0;
    while (done < n)
    {
        uint64_t read = 0;
        const uint64_t piece = std::min(n - done, kMaxPiece);
        const bool ok = m_Accessor->ReadAt(m_Position, piece, static_cast<uint8_t*>(destination) + done, &read);
        // Short reads are added up, and the position moves with them even if a later piece fails.
        m_Position += read;
        done += read;
        if (read == 0)
        {
            // Past the end of the file: a read that gave nothing fails.
            (void)ok;
            m_Ok = false;
            m_ReadFailed = true;
            return 0;
        }
    }
    m_DirectRead = true;
    return count;
}

bool KolviGeoStream::SetPosition(int64_t offset)
{
    if (offset < 0)
        return false;
    // A position past the end is accepted: GetRemaining then gives 0 and IsEof true. Seeking does
    // not clear an earlier read failure.
    m_Position = uint64_t(offset);
    return true;
}

bool KolviGeoStream::IsEof()
{
    return m_ReadFailed || m_Position >= m_Accessor->Size();
}

int64_t KolviGeoStream::GetRemaining()
{
    const uint64_t size = m_Accessor->Size();
    // The comparison comes first because the unsigned subtraction would wrap for a position past
    // the end.
    return m_Position >= size ? 0 : int64_t(size - m_Position);
}

bool KolviGeoStream::Flush()
{
    if (m_BufferLength == 0)
        return true;
    uint64_t written = 0;
    // A partial write counts as a failure, and the buffer length is kept, so the bytes remain
    // buffered.
    if (!m_Accessor->WriteAt(m_BufferStart, m_BufferLength, m_Buffer, &written) || written != m_BufferLength)
    {
        m_Ok = false;
        return false;
    }
    m_BufferLength = 0;
    return true;
}

size_t KolviGeoStream::Write(const void* source, size_t size, size_t count)
{
    const uint64_t n = uint64_t(size) * uint64_t(count);
    auto fits = [&]
    {
        // The last condition prevents gaps: with 100 bytes buffered from offset 0, a write at 200
        // would leave bytes 100 to 199 undefined, so the buffer is flushed first.
        return m_Position >= m_BufferStart && m_Position + n <= m_BufferStart + kPage &&
               m_Position <= m_BufferStart + m_BufferLength;
    };
    if (!fits())
    {
        if (!Flush())
            return 0;
        m_BufferStart = m_Position;
    }
    if (n <= kPage && fits())
    {
        std::memcpy(m_Buffer + (m_Position - m_BufferStart), source, size_t(n));
        // Rewriting earlier bytes must not shorten the buffer: with 100 bytes held, 10 written at
        // its start leave the length at 100.
        m_BufferLength = std::max(m_BufferLength, m_Position + n - m_BufferStart);
        m_Position += n;
        return count;
    }
    uint64_t done = 0;
    while (done < n)
    {
        uint64_t written = 0;
        const uint64_t piece = std::min(n - done, kMaxPiece);
        m_Accessor->WriteAt(m_Position, piece, static_cast<const uint8_t*>(source) + done, &written);
        // A write that makes no progress ends the loop, which would otherwise never finish.
        if (written == 0)
        {
            m_Ok = false;
            return 0;
        }
        m_Position += written;
        done += written;
    }
    return count;
}

void KolviGPUTexture::Release()
{
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    // The object was built by placement new in kit memory, so it is destroyed and freed in two
    // steps; nothing may touch it afterwards.
    this->~KolviGPUTexture();
    GEO_FREE(this, "KolviGPUTexture this");
}

KolviGPUTexture* CreateKolviGPUTexture(Enlighten::IGpuTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    void* memory = GEO_ALLOC(sizeof(KolviGPUTexture), 8, "KolviGPUTexture");
    // On this path the updater has not been taken over and still belongs to the caller.
    if (memory == nullptr)
        return nullptr;
    KolviGPUTexture* texture = new (memory) KolviGPUTexture();
    texture->m_Updater = updater;
    return texture;
}
