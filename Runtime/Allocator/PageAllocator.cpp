#include "Runtime/Allocator/PageAllocator.h"

#include <mutex>

struct PageAllocator::Page
{
    Page* next;
    uint64_t padding; // keeps the page data 16-byte aligned
};

PageAllocator::PageAllocator(const char* name, MemLabelId label)
    : m_name(name), m_label(label), m_pages(nullptr), m_pageCount(0), m_mutex(new std::mutex)
{
}

PageAllocator::~PageAllocator()
{
    ReleaseAll();
    delete static_cast<std::mutex*>(m_mutex);
}

void* PageAllocator::AllocatePage(size_t size)
{
    Page* page =
        static_cast<Page*>(MemAlloc(sizeof(Page) + size, 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
    std::lock_guard<std::mutex> lock(*static_cast<std::mutex*>(m_mutex));
    page->next = m_pages;
    m_pages = page;
    ++m_pageCount;
    return page + 1;
}

void PageAllocator::ReleaseAll()
{
    std::lock_guard<std::mutex> lock(*static_cast<std::mutex*>(m_mutex));
    while (m_pages != nullptr)
    {
        Page* next = m_pages->next;
        MemFree(m_pages, m_label);
        m_pages = next;
    }
    m_pageCount = 0;
}

size_t PageAllocator::GetPageCount() const
{
    std::lock_guard<std::mutex> lock(*static_cast<std::mutex*>(m_mutex));
    return m_pageCount;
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
