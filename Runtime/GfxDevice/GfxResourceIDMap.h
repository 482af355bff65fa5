#pragma once
// A map from graphics resource IDs (0 .. 0xFFFFF) to pointers that readers use without a
// lock: 1024 pages of 1024 entries, the ID's upper 10 bits picking the page and the lower
// 10 bits the entry. A page is allocated on its first store and never freed before the
// map; only its creation takes the map's lock (GetOrCreateBlock tests again under it, so
// two stores racing on one absent page make it once), and readers load page pointers
// with acquire, so a reader on another thread sees a fully built page.
//
// IDs above 0xFFFFF are logged ("Resource ID out of range ...") and leave the map alone.
// Thread: stores and reads may come from any thread; two stores to one entry race (the
// last one wins), as the device's own bookkeeping never does that. FreeBlocks and the
// destructor must not run while another thread uses the map.
//
// The process-wide instance keyed by texture ID is TextureIdMap (GetTextureIdMap): back
// ends store their texture records there. It is a static-storage map: its destructor
// leaves the blocks alone; they are freed when the device is destroyed and at runtime
// cleanup. Entries are the back ends' records; the map never frees them.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace gfxresourceidmap
{
    const uint32_t kPageBits = 10;
    const uint32_t kPageSize = 1u << kPageBits;
    const uint32_t kPageCount = 1024;
    const uint32_t kMaxResourceID = kPageSize * kPageCount - 1; // 1048575

    // Logs the out-of-range message for `function` ("GetResource" / "SetResource").
    void ReportOutOfRange(const char* function, uint32_t id);
} // namespace gfxresourceidmap

template <class T> class GfxResourceIDMap
{
    struct Page;

  public:
    explicit GfxResourceIDMap(bool staticStorage = false) : m_StaticStorage(staticStorage)
    {
        for (auto& p : m_Pages)
            p.store(nullptr, std::memory_order_relaxed);
    }
    ~GfxResourceIDMap()
    {
        if (!m_StaticStorage)
            FreeBlocks();
    }

    // Frees every block; every ID reads null afterwards.
    void FreeBlocks()
    {
        for (auto& p : m_Pages)
            if (Page* page = p.exchange(nullptr, std::memory_order_acq_rel))
                KOLVI_FREE(kMemGfxDevice, page);
    }

    // a takes b's entry and b takes a's (each with its own range check).
    void SwapResources(uint32_t a, uint32_t b)
    {
        T* first = GetResource(a);
        T* second = GetResource(b);
        SetResource(a, second);
        SetResource(b, first);
    }
    GfxResourceIDMap(const GfxResourceIDMap&) = delete;
    GfxResourceIDMap& operator=(const GfxResourceIDMap&) = delete;

    T* GetResource(uint32_t id) const
    {
        if (id > gfxresourceidmap::kMaxResourceID)
        {
            gfxresourceidmap::ReportOutOfRange("GetResource", id);
            return nullptr;
        }
        const Page* page = m_Pages[id >> gfxresourceidmap::kPageBits].load(std::memory_order_acquire);
        return page != nullptr ? page->entries[id & (gfxresourceidmap::kPageSize - 1)].load(std::memory_order_relaxed)
                               : nullptr;
    }

    // False (and a log line) when the ID is out of range.
    bool SetResource(uint32_t id, T* resource)
    {
        if (id > gfxresourceidmap::kMaxResourceID)
        {
            gfxresourceidmap::ReportOutOfRange("SetResource", id);
            return false;
        }
        Page* page = m_Pages[id >> gfxresourceidmap::kPageBits].load(std::memory_order_acquire);
        if (page == nullptr)
            page = GetOrCreateBlock(id >> gfxresourceidmap::kPageBits);
        page->entries[id & (gfxresourceidmap::kPageSize - 1)].store(resource, std::memory_order_relaxed);
        return true;
    }

    // The page of a block index (below kPageCount), made zeroed and published under the
    // lock when it is still absent there.
    Page* GetOrCreateBlock(uint32_t blockIndex)
    {
        SimpleLock::AutoLock lock(m_Lock);
        std::atomic<Page*>& slot = m_Pages[blockIndex];
        Page* page = slot.load(std::memory_order_acquire);
        if (page == nullptr)
        {
            page = static_cast<Page*>(KOLVI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Page), 64));
            for (auto& entry : page->entries)
                entry.store(nullptr, std::memory_order_relaxed);
            slot.store(page, std::memory_order_release);
        }
        return page;
    }

    // Whether the page holding `id` exists (for tests and diagnostics).
    bool HasPageFor(uint32_t id) const
    {
        return id <= gfxresourceidmap::kMaxResourceID &&
               m_Pages[id >> gfxresourceidmap::kPageBits].load(std::memory_order_acquire) != nullptr;
    }

  private:
    struct Page
    {
        // Relaxed atomics: no ordering between a store and a load of one entry is
        // promised, but concurrent use of neighbouring entries stays well defined.
        std::atomic<T*> entries[gfxresourceidmap::kPageSize];
    };
    std::atomic<Page*> m_Pages[gfxresourceidmap::kPageCount];
    bool m_StaticStorage;
    SimpleLock m_Lock;
};

// The texture-ID map of the graphics device layer (untyped back-end records).
GfxResourceIDMap<void>& GetTextureIdMap();
