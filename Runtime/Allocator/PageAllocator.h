#pragma once
// PageAllocator: hands out pages under a memory label and frees them all at once
// (ReleaseAll or destruction). PageAllocatorBuffer binds a write buffer to a page
// allocator: Init takes a first page of 32 KB, Reset a fresh page of the requested
// size; earlier pages stay owned by the allocator until it is released as a whole.
// PerThreadPageAllocator bump-allocates from such a buffer and starts a new page of
// max(size, 32 KB) when a request does not fit.
//
// Threading: AllocatePage may be called from any thread at once (each thread keeps its own
// buffer; pages are linked without a lock); ReleaseAll only when no thread is using its pages.

#include "Runtime/Allocator/MemoryMacros.h"

class PageAllocator
{
  public:
    static constexpr size_t kDefaultPageSize = 32 * 1024;

    PageAllocator(const char* name, MemLabelId label);
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    void* AllocatePage(size_t size);
    void ReleaseAll();
    size_t GetPageCount() const;
    const char* GetName() const { return m_name; }

  private:
    struct Page;
    const char* m_name;
    MemLabelId m_label;
    Page* m_pages;
    size_t m_pageCount;
};

struct PageAllocatorBuffer
{
    PageAllocator* allocator = nullptr;
    unsigned char* data = nullptr;
    size_t size = 0;
    size_t used = 0;

    void Init(PageAllocator& pageAllocator);
    void Reset(size_t pageSize);
};

class PerThreadPageAllocator
{
  public:
    explicit PerThreadPageAllocator(PageAllocator& pageAllocator) { m_buffer.allocator = &pageAllocator; }
    void* Allocate(size_t size, size_t align = kDefaultMemoryAlignment);
    const PageAllocatorBuffer& GetBuffer() const { return m_buffer; }

  private:
    PageAllocatorBuffer m_buffer;
};
