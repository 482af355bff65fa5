#pragma once
// TextureStreamingData: the registry mip streaming works from — one slot per streamed
// texture (its size, priority, the levels asked for and resident, and the bytes of each
// mip tail), one record per renderer that may show them (bounds, scale, activity) and each
// renderer's block of texture references.
//
// Sharing: the object is reference-counted and copy-on-write. The streaming job reads a
// snapshot through its own reference; every main-thread writer calls Unshare first, so a
// running job never sees a change and no lock is taken. The count is the only atomic.
// Ownership: TextureStreamingDataRef holds one reference; the object goes with the last.
// Threading: written on the main thread only; read by the job through its reference.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

struct StreamingTexture
{
    static constexpr int kMipSizeCount = 9;
    static constexpr uint8_t kMipMask = 127;
    static constexpr uint8_t kReferencedBit = 128;

    // width x height of mip 0; negative marks a free slot.
    float texelCount = -1.0f;
    int8_t priority = 0;
    uint8_t requestedMip = 0;
    // Low 7 bits: the resident top mip; top bit: referenced by some renderer.
    uint8_t loadedMipAndReferenced = 0;
    // mipSizes[m]: bytes of mips m..8 together. A free slot keeps its free-list link in [0].
    int32_t mipSizes[kMipSizeCount] = {};

    bool IsValid() const { return texelCount >= 0.0f; }
    int GetLoadedMip() const { return loadedMipAndReferenced & kMipMask; }
    void SetLoadedMip(int mip)
    {
        loadedMipAndReferenced = uint8_t((loadedMipAndReferenced & kReferencedBit) | (mip & kMipMask));
    }
    int GetRequestedMip() const { return requestedMip & kMipMask; }
    bool IsReferenced() const { return (loadedMipAndReferenced & kReferencedBit) != 0; }
    // Bytes resident when the chain starts at `mip` (levels past 8 count nothing).
    uint64_t SizeAt(int mip) const { return mip >= 0 && mip < kMipSizeCount ? uint64_t(uint32_t(mipSizes[mip])) : 0; }
    bool IsLoadInFlight() const { return GetRequestedMip() != GetLoadedMip(); }
};

struct StreamingRenderer
{
    static constexpr uint32_t kCountMask = (1u << 30) - 1;
    static constexpr uint32_t kNeedsRefreshBit = 1u << 30;
    static constexpr uint32_t kActiveBit = 1u << 31;

    AABB bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    float scale = 1.0f;
    int32_t firstEntry = -1;
    uint32_t countAndFlags = 0;

    uint32_t GetEntryCount() const { return countAndFlags & kCountMask; }
    bool NeedsRefresh() const { return (countAndFlags & kNeedsRefreshBit) != 0; }
    bool IsActive() const { return (countAndFlags & kActiveBit) != 0; }
    void SetFlag(uint32_t bit, bool on) { countAndFlags = on ? (countAndFlags | bit) : (countAndFlags & ~bit); }
};

struct StreamingRendererEntry
{
    int32_t textureIndex = 0;
    float uvDensity = 1.0f;
};

// One growth rule for the texture, renderer and entry arrays: 100 at first, then doubling,
// or exactly what is needed when that is more.
template <class T> void GrowStreamingArray(dynamic_array<T>& array, size_t needed)
{
    const size_t capacity = array.capacity();
    if (needed <= capacity)
        return;
    array.reserve(needed < 100 ? 100 : (needed < 2 * capacity ? 2 * capacity : needed));
}

class TextureStreamingData
{
  public:
    static constexpr int kFreeBlockLists = 32;

    // A new object with one reference (the caller's).
    static TextureStreamingData* Create();
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last frees the object.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // This object when it is the only reference, else a private copy (the shared object
    // loses the caller's reference). Every main-thread writer goes through it.
    TextureStreamingData* Unshare();
    // A copy whose entry blocks are packed in renderer order (one reference).
    TextureStreamingData* CompactCopy() const;
    bool NeedsCompaction(float threshold) const;

    int AddTexture(int width, int height, TextureFormat format, int priority, int initialMip);
    void RemoveTexture(int index);
    int AddRenderer();
    // Frees the record's block, moves the last record into its place and shrinks by one.
    void RemoveRenderer(int index);
    void AllocateEntries(int renderer, int count);
    void SetEntries(int renderer, int count, const StreamingRendererEntry* source);
    void FreeEntries(int renderer);
    void RefreshInUseFlags();

    dynamic_array<StreamingTexture>& GetTextures() { return m_Textures; }
    const dynamic_array<StreamingTexture>& GetTextures() const { return m_Textures; }
    dynamic_array<StreamingRenderer>& GetRenderers() { return m_Renderers; }
    const dynamic_array<StreamingRenderer>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<StreamingRendererEntry>& GetEntries() const { return m_Entries; }
    dynamic_array<StreamingRendererEntry>& GetEntries() { return m_Entries; }
    const dynamic_array<uint8_t>& GetTextureInUse() const { return m_TextureInUse; }
    int GetLiveTextureCount() const { return m_LiveTextureCount; }
    int GetFreeTextureCount() const { return m_FreeTextureCount; }
    uint64_t GetUsedEntryCount() const { return m_UsedEntryCount; }
    uint64_t GetFreeEntryCount() const { return m_FreeEntryCount; }
    int GetFreeBlockHead(int size) const { return m_FreeBlockHeads[size]; }

    // Use Create and Release; public only for the allocator's placement.
    TextureStreamingData();
    TextureStreamingData(const TextureStreamingData& other);
    TextureStreamingData& operator=(const TextureStreamingData&) = delete;

  private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<StreamingTexture> m_Textures;
    dynamic_array<StreamingRenderer> m_Renderers;
    dynamic_array<StreamingRendererEntry> m_Entries;
    dynamic_array<uint8_t> m_TextureInUse;
    int32_t m_FreeTextureHead = -1;
    int32_t m_LiveTextureCount = 0;
    int32_t m_FreeTextureCount = 0;
    int32_t m_FreeBlockHeads[kFreeBlockLists];
    uint64_t m_UsedEntryCount = 0;
    uint64_t m_FreeEntryCount = 0;
};

// Holds one reference to a reference-counted streaming object.
template <class T> class StreamingRef
{
  public:
    StreamingRef() = default;
    // Takes over a reference the caller already holds.
    explicit StreamingRef(T* adopted) : m_Object(adopted) {}
    StreamingRef(const StreamingRef& other) : m_Object(other.m_Object)
    {
        if (m_Object != nullptr)
            m_Object->Retain();
    }
    StreamingRef(StreamingRef&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    StreamingRef& operator=(StreamingRef other) noexcept
    {
        T* previous = m_Object;
        m_Object = other.m_Object;
        other.m_Object = previous;
        return *this;
    }
    ~StreamingRef()
    {
        if (m_Object != nullptr)
            m_Object->Release();
    }
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    // Makes the object private to this holder (copy-on-write) and returns it.
    T& Unshared()
    {
        m_Object = m_Object->Unshare();
        return *m_Object;
    }
    void Reset(T* adopted = nullptr)
    {
        if (m_Object != nullptr)
            m_Object->Release();
        m_Object = adopted;
    }

  private:
    T* m_Object = nullptr;
};

typedef StreamingRef<TextureStreamingData> TextureStreamingDataRef;
