#include "Runtime/Allocator/PageAllocator.h"

#include <atomic>

struct PageAllocator::Page
{
    Page* next;
    uint64_t padding; // keeps the page data 16-byte aligned
};

// The page list is pushed to without a lock (a page is taken by one thread and only linked
// here), and taken whole by ReleaseAll, which no page user runs alongside.
PageAllocator::PageAllocator(const char* name, MemLabelId label)
    : m_name(name), m_label(label), m_pages(nullptr), m_pageCount(0)
{
}

PageAllocator::~PageAllocator()
{
    ReleaseAll();
}

void* PageAllocator::AllocatePage(size_t size)
{
    Page* page =
        static_cast<Page*>(MemAlloc(sizeof(Page) + size, 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
    std::atomic_ref<Page*> head(m_pages);
    page->next = head.load(std::memory_order_relaxed);
    while (!head.compare_exchange_weak(page->next, page, std::memory_order_release, std::memory_order_relaxed))
    {
    }
    std::atomic_ref<size_t>(m_pageCount).fetch_add(1, std::memory_order_relaxed);
    return page + 1;
}

void PageAllocator::ReleaseAll()
{
    // An allocator that never took a page (most of a frame's queues) has nothing to free.
    std::atomic_ref<Page*> head(m_pages);
    Page* page =
        head.load(std::memory_order_relaxed) != nullptr ? head.exchange(nullptr, std::memory_order_acquire) : nullptr;
    while (page != nullptr)
    {
        Page* next = page->next;
        MemFree(page, m_label);
        page = next;
    }
    std::atomic_ref<size_t>(m_pageCount).store(0, std::memory_order_relaxed);
}

size_t PageAllocator::GetPageCount() const
{
    return std::atomic_ref<size_t>(const_cast<size_t&>(m_pageCount)).load(std::memory_order_relaxed);
}

void PageAllocatorBuffer::Init(PageAllocator& pageAllocator)
{
    allocator = &pageAllocator;
    Reset(PageAllocator::kDefaultPageSize);
}

void PageAllocatorBuffer::Reset(size_t pageSize)
{
    data = static_cast<unsigned char*>(allocator->AllocatePage(pageSize));
    size = pageSize;
    used = 0;
}

void* PerThreadPageAllocator::Allocate(size_t size, size_t align)
{
    if (align == 0)
        align = 1;
    auto alignedOffset = [&]() -> size_t
    {
        uintptr_t base = reinterpret_cast<uintptr_t>(m_buffer.data);
        uintptr_t at = (base + m_buffer.used + align - 1) & ~(uintptr_t)(align - 1);
        return static_cast<size_t>(at - base);
    };
    size_t offset = m_buffer.data != nullptr ? alignedOffset() : 0;
    if (m_buffer.data == nullptr || offset + size > m_buffer.size)
    {
        size_t page = size + align > PageAllocator::kDefaultPageSize ? size + align : PageAllocator::kDefaultPageSize;
        m_buffer.Reset(page);
        offset = alignedOffset();
    }
    m_buffer.used = offset + size;
    return m_buffer.data + offset;
}
