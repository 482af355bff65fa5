#pragma once
// GrowableBuffer: a byte buffer {data, capacity, used size} under a memory label
// (Default unless given). Appending grows the capacity to max(needed, 2 x
// capacity). Copies own their bytes. Threading: none.

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstring>

class GrowableBuffer
{
  public:
    explicit GrowableBuffer(MemLabelId label = kMemDefault) : m_data(nullptr), m_capacity(0), m_size(0), m_label(label)
    {
    }
    GrowableBuffer(const GrowableBuffer& o) : GrowableBuffer(o.m_label) { Append(o.m_data, o.m_size); }
    GrowableBuffer& operator=(const GrowableBuffer& o)
    {
        if (this != &o)
        {
            m_size = 0;
            Append(o.m_data, o.m_size);
        }
        return *this;
    }
    ~GrowableBuffer() { MemFree(m_data, m_label); }

    void Reserve(size_t capacity)
    {
        if (capacity <= m_capacity)
            return;
        m_data = static_cast<unsigned char*>(
            MemRealloc(m_data, capacity, kDefaultMemoryAlignment, m_label, __FILE__, __LINE__));
        m_capacity = capacity;
    }
    void Append(const void* bytes, size_t length)
    {
        if (length == 0)
            return;
        if (m_size + length > m_capacity)
            Reserve(m_size + length > m_capacity * 2 ? m_size + length : m_capacity * 2);
        std::memcpy(m_data + m_size, bytes, length);
        m_size += length;
    }
    // Grows the used size by `length` and returns where the new bytes go.
    unsigned char* Grow(size_t length)
    {
        if (m_size + length > m_capacity)
            Reserve(m_size + length > m_capacity * 2 ? m_size + length : m_capacity * 2);
        unsigned char* at = m_data + m_size;
        m_size += length;
        return at;
    }
    void Clear() { m_size = 0; }

    unsigned char* GetData() { return m_data; }
    const unsigned char* GetData() const { return m_data; }
    size_t GetSize() const { return m_size; }
    size_t GetCapacity() const { return m_capacity; }

  private:
    unsigned char* m_data;
    size_t m_capacity;
    size_t m_size;
    MemLabelId m_label;
};
