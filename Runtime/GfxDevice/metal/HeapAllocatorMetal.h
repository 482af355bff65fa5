#pragma once
// The Metal heap allocator: with heap support (iOS 10 or later and `metalHeaps`), some
// buffers and textures are placed in Metal heaps kept in pools by storage key (cache mode
// + 2 x storage mode), size class (0-6 fixed sizes, 7 a dedicated heap) and kind of use
// (0 ordinary, 1 textures that are written or rendered to, 2 transient). A heap with room
// is found or one of the class size is made; transient resources become aliasable at the
// end of their frame; empty heaps are freed (class 7 at once, others after 60 frames
// unused, all with force).
//
// Ownership: the device member; heaps are held by the pools. Threading: every operation
// takes the allocator's recursive mutex, so any thread may call.
#include "Runtime/GfxDevice/metal/ScratchMemoryMetal.h"
#include "Runtime/Threads/Mutex.h"

#include "platform/metal/Resource.h"

#include <deque>
#include <map>
#include <set>
#include <vector>

namespace mtl
{
    class TextureDescriptor;
}

class MetalHeapAllocator
{
  public:
    enum
    {
        kStorageKeys = 6,
        kSizeClasses = 8,
        kKinds = 3,
    };
    struct HeapEntry
    {
        mtl::Ref<mtl::Heap> heap;
        int32_t lastUsedFrame = 0;
    };

    MetalHeapAllocator();
    ~MetalHeapAllocator();
    MetalHeapAllocator(const MetalHeapAllocator&) = delete;
    MetalHeapAllocator& operator=(const MetalHeapAllocator&) = delete;

    // None when heaps are off (the caller falls back) or no heap could be made.
    mtl::Ref<mtl::Buffer> NewBuffer(uint32_t length, uint64_t options, MetalBufferSlice* outSlice, bool transient);
    // Always a texture: from a heap, or from the device when heaps are off or none was made.
    mtl::Ref<mtl::Texture> NewTexture(const mtl::TextureDescriptor& descriptor, bool transient);
    void ReleaseTexture(mtl::Texture* texture);
    void CollectGarbage(bool force);
    void MakeTransientsAliasable();
    void ClearTextureRegistry();

    static int SizeClassOf(uint64_t size);
    static uint64_t HeapSizeOfClass(int sizeClass);
    // Inspection (tests).
    const std::vector<HeapEntry>& GetBufferPool(int key, int sizeClass, int kind) const
    {
        return m_BufferPools[key][sizeClass][kind];
    }
    const std::vector<HeapEntry>& GetTexturePool(int key, int sizeClass, int kind) const
    {
        return m_TexturePools[key][sizeClass][kind];
    }
    size_t GetTransientCount() const { return m_Transients.size(); }
    size_t GetHeapCount() const;

  private:
    typedef std::vector<HeapEntry> Pool;
    mtl::Heap* FindHeap(Pool (&pools)[kStorageKeys][kSizeClasses][kKinds], int key, int sizeClass, int kind,
                        uint64_t size, uint64_t alignment);
    mtl::Ref<mtl::Heap> NewHeap(uint64_t size, int key);
    void ForgetHeap(mtl::Heap* heap);

    Mutex m_Mutex; // recursive: the garbage collection forgets heaps under it
    Pool m_BufferPools[kStorageKeys][kSizeClasses][kKinds];
    Pool m_TexturePools[kStorageKeys][kSizeClasses][kKinds];
    std::map<mtl::Heap*, std::set<mtl::Texture*>> m_Registry;
    std::deque<mtl::Ref<mtl::Resource>> m_Transients;
};
