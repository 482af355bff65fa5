/*
 * Places buffers and textures in pooled Metal heaps. A request is reduced to a storage key, size
 * class and kind; FindHeap looks for room in the matching pool, and NewHeap makes a heap when
 * there is none. The new resource is then recorded: textures in m_Registry under their heap,
 * transient resources in m_Transients. CollectGarbage frees a heap only when it reports no used
 * memory and, for textures, has no registered entries, so callers must pair NewTexture with
 * ReleaseTexture. MakeTransientsAliasable ends the life of the transient resources gathered since
 * its last call.
 */
#include "Runtime/GfxDevice/metal/HeapAllocatorMetal.h"

#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalClassTable.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"

#include "platform/metal/Device.h"

namespace
{
    // Inclusive upper bounds in bytes for classes 0 to 6. They must stay ascending, because
    // SizeClassOf returns the first that is large enough.
    const uint64_t kClassLimits[7] = {16384, 65536, 262144, 1048576, 4194304, 16777216, 67108864};
    // Heap size for each class, at least twice the class limit, so one heap can serve several
    // requests: class 0 heaps hold 64 times their limit, class 6 heaps twice.
    const uint64_t kClassHeapSizes[7] = {1048576, 2097152, 2097152, 4194304, 12582912, 33554432, 134217728};

    // The frame index is a counter that wraps after 2^32 frames: the age is the unsigned
    // distance, which stays right across the wrap where a signed difference would overflow.
    uint32_t FramesSince(int32_t lastUsedFrame, int32_t frame)
    {
        // From 2147483647 to the next index, -2147483648, the result is 1.
        return uint32_t(frame) - uint32_t(lastUsedFrame);
    }

    // Cache mode is the low bit and storage mode the rest, which NewHeap undoes with % 2 and / 2.
    // Private storage with the default cache mode gives 4; memoryless storage gives 6 or 7, past
    // kStorageKeys, so callers must check the range before indexing a pool.
    int StorageKeyOf(uint64_t options)
    {
        return int(mtl::CacheModeOf(options)) + 2 * int(mtl::StorageModeOf(options));
    }
} // namespace

// A limit belongs to its own class: 16384 is class 0 and 16385 is class 1. Size 0 also gives class
// 0, and anything above 67108864 gives class 7.
int MetalHeapAllocator::SizeClassOf(uint64_t size)
{
    for (int c = 0; c < 7; ++c)
        if (kClassLimits[c] >= size)
            return c;
    return 7;
}

// The 0 for class 7 says there is no fixed size; the callers then use the size of the request
// itself.
uint64_t MetalHeapAllocator::HeapSizeOfClass(int sizeClass)
{
    return sizeClass < 7 ? kClassHeapSizes[sizeClass] : 0;
}

MetalHeapAllocator::MetalHeapAllocator()
{
    ClearTextureRegistry();
}

MetalHeapAllocator::~MetalHeapAllocator()
{
    // Runs while the pools are still full, since it finds the registry rows through the heaps in
    // them. It also drops the transient references before the heaps go.
    ClearTextureRegistry();
    m_Registry.clear();
    for (auto& keys : m_BufferPools)
        for (auto& classes : keys)
            for (Pool& pool : classes)
                pool.clear();
    for (auto& keys : m_TexturePools)
        for (auto& classes : keys)
            for (Pool& pool : classes)
                pool.clear();
}

size_t MetalHeapAllocator::GetHeapCount() const
{
    size_t n = 0;
    for (const auto& keys : m_BufferPools)
        for (const auto& classes : keys)
            for (const Pool& pool : classes)
                n += pool.size();
    for (const auto& keys : m_TexturePools)
        for (const auto& classes : keys)
            for (const Pool& pool : classes)
                n += pool.size();
    return n;
}

// Returns null for managed storage (keys 2 and 3), for a missing device, or when the device makes
// no heap. The caller adds the result to a pool.
mtl::Ref<mtl::Heap> MetalHeapAllocator::NewHeap(uint64_t size, int key)
{
    // Key 5, for example, splits into storage mode 2 (private) and cache mode 1.
    const mtl::StorageMode storage = mtl::StorageMode(key / 2);
    if (storage != mtl::StorageModeShared && storage != mtl::StorageModePrivate)
        return nullptr;
    mtl::Ref<mtl::HeapDescriptor> d = mtl::NewObject<mtl::HeapDescriptor>(g_MTLHeapDescriptorClass);
    if (!d)
        d = mtl::Make<mtl::HeapDescriptor>();
    d->size = size;
    d->storageMode = storage;
    d->cpuCacheMode = mtl::CPUCacheMode(key % 2);
    mtl::Device* device = GetMetalDevice();
    return device != nullptr ? device->newHeapWithDescriptor(*d) : nullptr;
}

// Call with m_Mutex held. The returned pointer is owned by the pool and nothing is reserved in the
// heap, so the caller must allocate before releasing the lock.
mtl::Heap* MetalHeapAllocator::FindHeap(Pool (&pools)[kStorageKeys][kSizeClasses][kKinds], int key, int sizeClass,
                                        int kind, uint64_t size, uint64_t alignment)
{
    // Asks for the largest block available at this alignment, not the total free space, because a
    // fragmented heap may have enough bytes but no single piece that fits.
    auto fits = [&](const HeapEntry& e) { return e.heap->maxAvailableSizeWithAlignment(alignment) >= size; };
    HeapEntry* chosen = nullptr;
    // Transient requests take the first fit in their own class, class 7 included, and never borrow
    // from the next class.
    if (kind == 2)
    {
        for (HeapEntry& e : pools[key][sizeClass][2])
            if (fits(e))
            {
                chosen = &e;
                break;
            }
    }
    else if (sizeClass < 7)
    {
        for (HeapEntry& e : pools[key][sizeClass][kind])
            if (fits(e))
            {
                chosen = &e;
                break;
            }
        // A fit one class up replaces a fit already found in the request's own class. The bound of
        // 5 keeps the search out of class 7, whose heaps are sized for a single large request.
        if (sizeClass <= 5)
            for (HeapEntry& e : pools[key][sizeClass + 1][kind])
                if (fits(e))
                {
                    chosen = &e;
                    break;
                }
    }
    else
    {
        uint64_t best = 0;
        for (HeapEntry& e : pools[key][7][kind])
        {
            if (!fits(e))
                continue;
            const uint64_t heapSize = e.heap->size();
            const uint64_t leftover = heapSize - size - e.heap->usedSize();
            // Best fit, but a heap that would stay half empty or more is refused. In an empty 200
            // MiB heap a 120 MiB request leaves 80 MiB and is accepted, while an 80 MiB request
            // leaves 120 MiB and gets a new heap. On a tie the earlier heap wins.
            if (leftover < heapSize / 2 && (chosen == nullptr || leftover < best))
            {
                chosen = &e;
                best = leftover;
            }
        }
    }
    if (chosen == nullptr)
        return nullptr;
    // Being chosen restarts the heap's age, which CollectGarbage measures from this frame.
    chosen->lastUsedFrame = GetMetalCurrentFrameIndex();
    return chosen->heap.get();
}

// On every null return outSlice is left untouched, so the caller must test the buffer before using
// the slice.
mtl::Ref<mtl::Buffer> MetalHeapAllocator::NewBuffer(uint32_t length, uint64_t options, MetalBufferSlice* outSlice,
                                                    bool transient)
{
    if (!GetGraphicsCapsMetal().metalHeaps)
        return nullptr;
    Mutex::AutoLock lock(m_Mutex);
    mtl::Device* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    // Buffers use kinds 0 and 2 only; kind 1 is for textures.
    const int kind = transient ? 2 : 0;
    const mtl::SizeAndAlign sa = device->heapBufferSizeAndAlignWithLength(length, options);
    const int key = StorageKeyOf(options);
    if (key >= kStorageKeys)
        return nullptr; // memoryless: no heap; the caller falls back
    const int sizeClass = SizeClassOf(length);
    mtl::Heap* heap = FindHeap(m_BufferPools, key, sizeClass, kind, sa.size, sa.align);
    if (heap == nullptr)
    {
        mtl::Ref<mtl::Heap> made = NewHeap(sizeClass == 7 ? sa.size : HeapSizeOfClass(sizeClass), key);
        if (!made)
            return nullptr;
        m_BufferPools[key][sizeClass][kind].push_back(HeapEntry{made, GetMetalCurrentFrameIndex()});
        // Taken from the reference, not from the pool entry: the heap object stays put even when
        // the vector moves its entries.
        heap = made.get();
    }
    mtl::Ref<mtl::Buffer> buffer = heap->newBufferWithLength(length, options);
    // The list holds its own reference, so the buffer lives until MakeTransientsAliasable even if
    // the caller drops it sooner.
    if (buffer && transient)
        m_Transients.push_back(buffer);
    if (outSlice != nullptr && buffer)
    {
        outSlice->offset = 0;
        outSlice->size = length;
        // Private storage has no CPU address, so contents is not asked for and the slice gets
        // null.
        outSlice->SetBuffer(buffer.get(),
                            buffer->storageMode() != mtl::StorageModePrivate ? buffer->contents() : nullptr);
        outSlice->frameIndex = uint32_t(GetMetalCurrentFrameIndex());
    }
    return buffer;
}

mtl::Ref<mtl::Texture> MetalHeapAllocator::NewTexture(const mtl::TextureDescriptor& descriptor, bool transient)
{
    mtl::Device* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    if (!GetGraphicsCapsMetal().metalHeaps)
        return device->newTextureWithDescriptor(descriptor);
    Mutex::AutoLock lock(m_Mutex);
    const uint64_t options = descriptor.resourceOptions;
    int kind = 0;
    // Transient wins over usage: a transient render target goes to kind 2, not 1.
    if (transient)
        kind = 2;
    else if ((descriptor.usage & (mtl::TextureUsageShaderWrite | mtl::TextureUsageRenderTarget)) != 0)
        kind = 1;
    const mtl::SizeAndAlign sa = device->heapTextureSizeAndAlignWithDescriptor(descriptor);
    const int key = StorageKeyOf(options);
    if (key >= kStorageKeys)
        return device->newTextureWithDescriptor(descriptor); // memoryless: no heap
    // Classed by the size the device reports, since a descriptor carries no byte length.
    const int sizeClass = SizeClassOf(sa.size);
    mtl::Heap* heap = FindHeap(m_TexturePools, key, sizeClass, kind, sa.size, sa.align);
    if (heap == nullptr)
    {
        mtl::Ref<mtl::Heap> made = NewHeap(sizeClass == 7 ? sa.size : HeapSizeOfClass(sizeClass), key);
        if (made)
        {
            m_TexturePools[key][sizeClass][kind].push_back(HeapEntry{made, GetMetalCurrentFrameIndex()});
            heap = made.get();
        }
    }
    // Reached for managed storage, for instance, whose key is in range but for which NewHeap
    // returns null. Such a texture is neither registered nor treated as transient.
    if (heap == nullptr)
        return device->newTextureWithDescriptor(descriptor);
    mtl::Ref<mtl::Texture> texture = heap->newTextureWithDescriptor(descriptor);
    // The lookup creates an empty row even if the texture could not be made. That does no harm,
    // because CollectGarbage treats an empty row like a missing one.
    std::set<mtl::Texture*>& set = m_Registry[heap];
    if (texture)
    {
        // A plain pointer that doesn't keep the texture alive. Until ReleaseTexture removes it,
        // the heap can't be collected.
        set.insert(texture.get());
        if (transient)
            m_Transients.push_back(texture);
    }
    return texture;
}

// Only unregisters the texture; its memory returns to the heap by other means. Call it while the
// texture is still alive, as its heap is read here. Textures without a heap are ignored.
void MetalHeapAllocator::ReleaseTexture(mtl::Texture* texture)
{
    if (!GetGraphicsCapsMetal().metalHeaps || texture == nullptr || texture->heap() == nullptr)
        return;
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Registry.find(texture->heap());
    if (it != m_Registry.end())
        it->second.erase(texture);
}

void MetalHeapAllocator::ForgetHeap(mtl::Heap* heap)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Registry.erase(heap);
}

void MetalHeapAllocator::CollectGarbage(bool force)
{
    if (!GetGraphicsCapsMetal().metalHeaps)
        return;
    Mutex::AutoLock lock(m_Mutex);
    const int32_t frame = GetMetalCurrentFrameIndex();
    for (int key = 0; key < kStorageKeys; ++key)
        for (int sizeClass = 0; sizeClass < kSizeClasses; ++sizeClass)
            for (int kind = 0; kind < kKinds; ++kind)
                for (int textures = 0; textures < 2; ++textures)
                {
                    Pool& pool = textures ? m_TexturePools[key][sizeClass][kind] : m_BufferPools[key][sizeClass][kind];
                    for (auto it = pool.begin(); it != pool.end();)
                    {
                        // Used in frame 100, a heap of class 0 to 6 is kept in frame 160 (age 60)
                        // and becomes a candidate in frame 161.
                        bool candidate = sizeClass == 7 || force || FramesSince(it->lastUsedFrame, frame) > 60;
                        if (textures && candidate)
                        {
                            auto registered = m_Registry.find(it->heap.get());
                            // Force skips the age check but not this one. It is needed because an
                            // aliasable texture's memory no longer counts as used while the
                            // texture may still exist.
                            candidate = registered == m_Registry.end() || registered->second.empty();
                        }
                        if (candidate && it->heap->usedSize() == 0)
                        {
                            // Has to come before the erase, which destroys the entry and may free
                            // the heap whose address is the registry key.
                            ForgetHeap(it->heap.get());
                            it = pool.erase(it);
                        }
                        else
                            ++it;
                    }
                }
}

// Once aliasable, a resource's memory can be handed to later requests, so its contents must no
// longer be needed. Textures stay registered and still need ReleaseTexture.
void MetalHeapAllocator::MakeTransientsAliasable()
{
    Mutex::AutoLock lock(m_Mutex);
    while (!m_Transients.empty())
    {
        m_Transients.front()->makeAliasable();
        m_Transients.pop_front();
    }
}

// Drops the transient references without making them aliasable, and leaves the heaps in their
// pools. Afterwards only the used size keeps a texture heap from being collected.
void MetalHeapAllocator::ClearTextureRegistry()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Transients.clear();
    for (auto& keys : m_BufferPools)
        for (auto& classes : keys)
            for (Pool& pool : classes)
                for (HeapEntry& e : pool)
                    m_Registry.erase(e.heap.get());
    for (auto& keys : m_TexturePools)
        for (auto& classes : keys)
            for (Pool& pool : classes)
                for (HeapEntry& e : pool)
                    m_Registry.erase(e.heap.get());
}
