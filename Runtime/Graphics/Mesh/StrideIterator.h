#pragma once
// StrideIterator: a typed walk over one channel of interleaved vertex data (pointer to the
// first vertex's value and the byte distance between vertices). An empty iterator has a
// null pointer.

#include <cstddef>
#include <cstdint>

template <class T> class StrideIterator
{
  public:
    StrideIterator() = default;
    StrideIterator(void* pointer, int stride) : m_Pointer(static_cast<uint8_t*>(pointer)), m_Stride(stride) {}

    T& operator*() const { return *reinterpret_cast<T*>(m_Pointer); }
    T* operator->() const { return reinterpret_cast<T*>(m_Pointer); }
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(m_Pointer + i * size_t(m_Stride)); }
    StrideIterator& operator++()
    {
        m_Pointer += m_Stride;
        return *this;
    }
    StrideIterator operator+(size_t n) const { return StrideIterator(m_Pointer + n * size_t(m_Stride), m_Stride); }
    bool operator==(const StrideIterator& other) const { return m_Pointer == other.m_Pointer; }
    bool operator!=(const StrideIterator& other) const { return m_Pointer != other.m_Pointer; }

    void* GetPointer() const { return m_Pointer; }
    int GetStride() const { return m_Stride; }
    bool IsNull() const { return m_Pointer == nullptr; }

  private:
    uint8_t* m_Pointer = nullptr;
    int m_Stride = 0;
};
