#pragma once
// The GI kit's stream over an open engine file, and its output texture around an updater.
//
// KolviGeoStream serves small sequential reads from one 4096-byte page aligned to 4096-byte
// file offsets; a request that does not fit one page goes to the file directly (in pieces of at
// most 512 MiB). Writes are buffered the same way. The stream never owns the accessor.
// Its end query answers true at the end of the data and after any failed read, so that a
// read-everything loop always ends.
// Threading: one thread at a time.

#include "platform/gi/EnlightenKit.h"

#include <cstdint>

class FileAccessor;

class KolviGeoStream : public Geo::IGeoStream
{
  public:
    explicit KolviGeoStream(FileAccessor& accessor);

    size_t Read(void* destination, size_t size, size_t count) override;
    int64_t GetPosition() override { return int64_t(m_Position); }
    bool SetPosition(int64_t offset) override;
    bool IsEof() override;
    bool IsOk() override { return m_Ok; }
    int64_t GetRemaining() override;
    size_t Write(const void* source, size_t size, size_t count) override;

    // Tests: whether the last read went to the file directly.
    bool ReadDirectly() const { return m_DirectRead; }

  private:
    bool Flush();

    FileAccessor* m_Accessor;
    bool m_Ok = true;
    bool m_DirectRead = false;
    bool m_ReadFailed = false;
    uint64_t m_Position = 0;
    uint64_t m_BufferStart = 0;
    uint64_t m_BufferLength = 0;
    uint8_t m_Buffer[4096];
};

// An output texture handed to the kit; owns its updater (released with it).
class KolviGPUTexture : public Enlighten::IGpuTexture
{
  public:
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetTextureUpdater() override { return m_Updater; }

  private:
    friend KolviGPUTexture* CreateKolviGPUTexture(Enlighten::IGpuTextureUpdater* updater);
    KolviGPUTexture() = default;
    ~KolviGPUTexture() override = default;
    Enlighten::IGpuTextureUpdater* m_Updater = nullptr;
};

// Null for a null updater or a refused allocation.
KolviGPUTexture* CreateKolviGPUTexture(Enlighten::IGpuTextureUpdater* updater);
