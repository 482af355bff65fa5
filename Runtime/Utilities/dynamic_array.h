#pragma once
// dynamic_array<T>: growable array whose storage is allocated under a memory label.
//
// Layout {pointer, label, size, capacity word}. The capacity word holds the
// capacity shifted left by one; its low bit is set when the array does not own
// its storage (a view made by assign_external/AssignExternal). Such storage is
// never freed and never grown in place: any growth first copies the elements
// out into owned memory under the array's label.
//
// Growth doubles the capacity (1 when empty) or takes the needed size when that
// is larger. resize() value-initialises new elements (zero for plain data),
// resize_uninitialized() leaves them as they are.
//
// Ownership: an owned buffer is freed under the array's label when the array is
// destroyed or clear_dealloc() runs; moves carry the label with the buffer.
// Threading: none; one array is used by one thread at a time.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array_fwd.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace core
{
    // True for types that may be moved to a new address by copying their bytes
    // (no pointers into themselves). Containers then relocate with memcpy/realloc.
    // Specialise for such types that are not trivially copyable (core::string is one).
    template <class T> struct is_trivially_relocatable : std::is_trivially_copyable<T>
    {
    };
} // namespace core

template <class T, size_t Align> class dynamic_array
{
  public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef std::reverse_iterator<iterator> reverse_iterator;
    typedef std::reverse_iterator<const_iterator> const_reverse_iterator;

    // The alignment of the storage: Align, or max(alignof(T), 16) when Align is 0.
    static constexpr size_t alignment()
    {
        return Align != 0 ? Align : (alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment);
    }

    // constexpr so that static arrays are ready before any dynamic initialisation runs.
    constexpr dynamic_array() : m_data(nullptr), m_label(kMemDynamicArray), m_size(0), m_capacity(0) {}
    constexpr explicit dynamic_array(MemLabelId label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0) {}

    explicit dynamic_array(size_t count, MemLabelId label = kMemDynamicArray)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        resize(count);
    }

    dynamic_array(size_t count, const T& value, MemLabelId label = kMemDynamicArray)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        resize(count, value);
    }

    // A non-owning view over `count` elements at `external`; see AssignExternal.
    dynamic_array(T* external, size_t count, MemLabelId label = kMemDynamicArray)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        assign_external(external, external + count);
    }

    dynamic_array(std::initializer_list<T> list, MemLabelId label = kMemDynamicArray)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        assign(list.begin(), list.end());
    }

    // A copy takes the source's label and owns its storage even if the source is a view.
    dynamic_array(const dynamic_array& other) : m_data(nullptr), m_label(other.m_label), m_size(0), m_capacity(0)
    {
        assign(other.begin(), other.end());
    }

    dynamic_array(const dynamic_array& other, MemLabelId label)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        assign(other.begin(), other.end());
    }

    dynamic_array(dynamic_array&& other) noexcept
        : m_data(other.m_data), m_label(other.m_label), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }

    ~dynamic_array()
    {
        destroy_range(m_data, m_data + m_size);
        deallocate_owned();
    }

    // Copy assignment keeps this array's label.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }

    // Move assignment takes the other buffer together with the label it was allocated under.
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            destroy_range(m_data, m_data + m_size);
            deallocate_owned();
            m_data = other.m_data;
            m_label = other.m_label;
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            other.m_data = nullptr;
            other.m_size = 0;
            other.m_capacity = 0;
        }
        return *this;
    }

    dynamic_array& operator=(std::initializer_list<T> list)
    {
        assign(list.begin(), list.end());
        return *this;
    }

    // --- access
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity >> 1; }
    bool empty() const { return m_size == 0; }
    bool owns_data() const { return (m_capacity & 1) == 0; }
    size_t capacity_word() const { return m_capacity; }

    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    const_iterator cbegin() const { return m_data; }
    const_iterator cend() const { return m_data + m_size; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    MemLabelId get_memory_label() const { return m_label; }
    // Changing the label is only allowed while no owned buffer exists.
    void set_memory_label(MemLabelId label)
    {
        if (m_data != nullptr && owns_data())
            return;
        m_label = label;
    }

    // --- capacity
    // Grows the capacity to exactly `count` when it is smaller; never lowers it.
    void reserve(size_t count)
    {
        if (count > capacity())
            reallocate(count);
    }

    // Sets the capacity to exactly `count` (at least the size), keeping the elements.
    // Storage the array does not own is copied out.
    void reallocate(size_t count)
    {
        if (count < m_size)
            count = m_size;
        if (count == capacity() && owns_data())
            return;
        relocate_to(count);
    }

    // Capacity becomes exactly `count` (exact) or max(count, 2 x capacity).
    void resize_buffer(size_t count, bool exact = false)
    {
        size_t target = exact ? count : (count > capacity() * 2 ? count : capacity() * 2);
        reallocate(target);
    }

    // Doubles the capacity (1 when empty).
    void grow() { reallocate(capacity() == 0 ? 1 : capacity() * 2); }

    void shrink_to_fit()
    {
        if (m_size == 0)
            clear_dealloc();
        else if (m_size != capacity())
            reallocate(m_size);
    }

    // --- size changes
    // New elements are value-initialised (zero-filled for plain data); a smaller size drops the tail.
    void resize(size_t count)
    {
        if (count > m_size)
        {
            ensure_capacity(count);
            if constexpr (std::is_trivially_default_constructible_v<T>)
                std::memset(static_cast<void*>(m_data + m_size), 0, (count - m_size) * sizeof(T));
            else
                for (T* p = m_data + m_size; p != m_data + count; ++p)
                    new (p) T();
        }
        else
            destroy_range(m_data + count, m_data + m_size);
        m_size = count;
    }

    void resize(size_t count, const T& value) { resize_initialized(count, value); }

    // New elements are copies of `value`.
    void resize_initialized(size_t count, const T& value = T())
    {
        if (count > m_size)
        {
            if (count > capacity())
            {
                T copy(value); // value may live in this array
                ensure_capacity(count);
                fill_construct(m_data + m_size, m_data + count, copy);
            }
            else
                fill_construct(m_data + m_size, m_data + count, value);
        }
        else
            destroy_range(m_data + count, m_data + m_size);
        m_size = count;
    }

    // New elements are left uninitialised (default-initialised for class types).
    void resize_uninitialized(size_t count)
    {
        if (count > m_size)
        {
            ensure_capacity(count);
            if constexpr (!std::is_trivially_default_constructible_v<T>)
                for (T* p = m_data + m_size; p != m_data + count; ++p)
                    new (p) T;
        }
        else
            destroy_range(m_data + count, m_data + m_size);
        m_size = count;
    }

    // Destroys the elements and keeps the storage.
    void clear()
    {
        destroy_range(m_data, m_data + m_size);
        m_size = 0;
    }

    // Destroys the elements, frees owned storage and leaves the array empty (a view is simply dropped).
    void clear_dealloc()
    {
        destroy_range(m_data, m_data + m_size);
        deallocate_owned();
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    // --- appending
    void push_back(const T& value) { emplace_back(value); }

    void push_back(T&& value) { emplace_back(std::move(value)); }

    template <class... Args> T& emplace_back(Args&&... args)
    {
        if (__builtin_expect(m_size < capacity(), 1))
        {
            T* p = new (m_data + m_size) T(std::forward<Args>(args)...);
            ++m_size;
            return *p;
        }
        if constexpr (kRelocatable)
        {
            // The arguments may refer into this array: take the value first. Only the
            // array's fields go to the out-of-line growth, never the array itself, so a
            // caller's append loop can keep them in registers.
            T value(std::forward<Args>(args)...);
            const size_t newCapacity = capacity() == 0 ? 1 : capacity() * 2;
            m_data = grow_relocatable(m_data, owns_data(), m_size, newCapacity, m_label);
            m_capacity = newCapacity << 1;
            T* p = new (m_data + m_size) T(std::move(value));
            ++m_size;
            return *p;
        }
        else
            return emplace_back_grow(std::forward<Args>(args)...);
    }

    // Appends a value-initialised element and returns it.
    T& push_back() { return emplace_back(); }

    void pop_back()
    {
        --m_size;
        m_data[m_size].~T();
    }

    // --- insertion and removal
    iterator insert(const_iterator pos, const T& value) { return emplace(pos, value); }
    iterator insert(const_iterator pos, T&& value) { return emplace(pos, std::move(value)); }

    template <class... Args> iterator emplace(const_iterator pos, Args&&... args)
    {
        size_t index = pos - m_data;
        T tmp(std::forward<Args>(args)...); // arguments may refer into this array
        open_gap(index, 1);
        new (m_data + index) T(std::move(tmp));
        return m_data + index;
    }

    iterator insert(const_iterator pos, size_t count, const T& value)
    {
        size_t index = pos - m_data;
        if (count == 0)
            return m_data + index;
        T tmp(value);
        open_gap(index, count);
        fill_construct(m_data + index, m_data + index + count, tmp);
        return m_data + index;
    }

    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator pos, It first, It last)
    {
        size_t index = pos - m_data;
        size_t count = static_cast<size_t>(std::distance(first, last));
        if (count == 0)
            return m_data + index;
        if (range_aliases(first, last))
        {
            dynamic_array copy(first, last, m_label);
            return insert(pos, copy.begin(), copy.end());
        }
        open_gap(index, count);
        copy_construct(first, last, m_data + index);
        return m_data + index;
    }

    iterator insert(const_iterator pos, std::initializer_list<T> list) { return insert(pos, list.begin(), list.end()); }

    // Removes one element; the tail moves down by one, keeping its order.
    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }

    iterator erase(const_iterator first, const_iterator last)
    {
        T* f = const_cast<T*>(first);
        T* l = const_cast<T*>(last);
        if (f == l)
            return f;
        T* newEnd = f;
        for (T* src = l; src != m_data + m_size; ++src, ++newEnd)
            *newEnd = std::move(*src);
        destroy_range(newEnd, m_data + m_size);
        m_size = newEnd - m_data;
        return f;
    }

    // Removes one element by moving the last one into its place (order not kept).
    iterator erase_swap_back(const_iterator pos)
    {
        T* p = const_cast<T*>(pos);
        T* lastElement = m_data + m_size - 1;
        if (p != lastElement)
            *p = std::move(*lastElement);
        pop_back();
        return p;
    }

    // --- assignment
    template <class It, class = typename std::iterator_traits<It>::iterator_category>
    dynamic_array(It first, It last, MemLabelId label = kMemDynamicArray)
        : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        assign(first, last);
    }

    template <class It, class = typename std::iterator_traits<It>::iterator_category> void assign(It first, It last)
    {
        if (range_aliases(first, last))
        {
            dynamic_array copy(first, last, m_label);
            swap_contents_keep_label(copy);
            return;
        }
        clear();
        size_t count = static_cast<size_t>(std::distance(first, last));
        if (count > capacity() || !owns_data())
            relocate_to(count > capacity() ? count : capacity());
        copy_construct(first, last, m_data);
        m_size = count;
    }

    void assign(size_t count, const T& value)
    {
        T tmp(value);
        clear();
        if (count > capacity() || !owns_data())
            relocate_to(count > capacity() ? count : capacity());
        fill_construct(m_data, m_data + count, tmp);
        m_size = count;
    }

    void assign(std::initializer_list<T> list) { assign(list.begin(), list.end()); }

    // Makes the array a view over [begin, end): it is never freed, and growing copies it out.
    void assign_external(T* begin, T* end)
    {
        destroy_range(m_data, m_data + m_size);
        deallocate_owned();
        m_data = begin;
        m_size = static_cast<size_t>(end - begin);
        m_capacity = (m_size << 1) | 1;
    }

    void AssignExternal(T* data, size_t count) { assign_external(data, data + count); }

    // Exchanges contents and labels.
    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_label, other.m_label);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    bool operator==(const dynamic_array& other) const
    {
        if (m_size != other.m_size)
            return false;
        for (size_t i = 0; i < m_size; ++i)
            if (!(m_data[i] == other.m_data[i]))
                return false;
        return true;
    }
    bool operator!=(const dynamic_array& other) const { return !(*this == other); }

  private:
    static constexpr bool kRelocatable = core::is_trivially_relocatable<T>::value;

    template <class It> static void copy_construct(It first, It last, T* dst)
    {
        for (; first != last; ++first, ++dst)
            new (dst) T(*first);
    }

    static void fill_construct(T* first, T* last, const T& value)
    {
        for (; first != last; ++first)
            new (first) T(value);
    }

    static void destroy_range(T* first, T* last)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (; first != last; ++first)
                first->~T();
    }

    void deallocate_owned()
    {
        if (m_data != nullptr && owns_data())
            MemFree(m_data, m_label);
    }

    T* allocate(size_t count) const
    {
        return static_cast<T*>(
            MemAlloc(count * sizeof(T), alignment(), m_label, kAllocateOptionNone, __FILE__, __LINE__));
    }

    static void move_construct(T* dst, T* first, T* last)
    {
        if constexpr (kRelocatable)
        {
            if (first != last)
                std::memcpy(static_cast<void*>(dst), first, (last - first) * sizeof(T));
        }
        else
        {
            for (; first != last; ++first, ++dst)
            {
                new (dst) T(std::move_if_noexcept(*first));
                first->~T();
            }
        }
    }

    // Moves the elements into owned storage of exactly `count` elements.
    void relocate_to(size_t count)
    {
        if (count == 0)
        {
            deallocate_owned();
            m_data = nullptr;
            m_capacity = 0;
            return;
        }
        if constexpr (kRelocatable)
        {
            if (m_data != nullptr && owns_data())
            {
                m_data =
                    static_cast<T*>(MemRealloc(m_data, count * sizeof(T), alignment(), m_label, __FILE__, __LINE__));
                m_capacity = count << 1;
                return;
            }
        }
        T* fresh = allocate(count);
        if (owns_data())
            move_construct(fresh, m_data, m_data + m_size);
        else
            copy_construct(m_data, m_data + m_size, fresh);
        deallocate_owned();
        m_data = fresh;
        m_capacity = count << 1;
    }

    void ensure_capacity(size_t count)
    {
        if (count > capacity())
            relocate_to(count > capacity() * 2 ? count : capacity() * 2);
        else if (!owns_data())
            relocate_to(capacity());
    }

    // Storage of `count` relocatable elements holding the `size` elements of `data`: an
    // owned block grows through the heap (often in place); a view's elements are copied
    // out (it is not ours to move from). Out of line so appends stay small in callers' loops.
    [[gnu::noinline]] static T* grow_relocatable(T* data, bool owned, size_t size, size_t count, MemLabelId label)
    {
        if (data != nullptr && owned)
            return static_cast<T*>(MemRealloc(data, count * sizeof(T), alignment(), label, __FILE__, __LINE__));
        T* fresh =
            static_cast<T*>(MemAlloc(count * sizeof(T), alignment(), label, kAllocateOptionNone, __FILE__, __LINE__));
        copy_construct(data, data + size, fresh);
        return fresh;
    }

    // Kept out of line so the append fast path stays small in callers' loops.
    template <class... Args> [[gnu::noinline]] T& emplace_back_grow(Args&&... args)
    {
        size_t newCapacity = capacity() == 0 ? 1 : capacity() * 2;
        // Build the new element in the new buffer before the old one goes away:
        // the arguments may refer to elements of this array.
        T* fresh = allocate(newCapacity);
        T* p = new (fresh + m_size) T(std::forward<Args>(args)...);
        if (owns_data())
            move_construct(fresh, m_data, m_data + m_size);
        else
            copy_construct(m_data, m_data + m_size, fresh);
        deallocate_owned();
        m_data = fresh;
        m_capacity = newCapacity << 1;
        ++m_size;
        return *p;
    }

    // Makes room for `count` elements at `index`; the slots in the gap are raw memory afterwards.
    void open_gap(size_t index, size_t count)
    {
        ensure_capacity(m_size + count);
        T* first = m_data + index;
        T* last = m_data + m_size;
        if constexpr (kRelocatable)
        {
            std::memmove(static_cast<void*>(first + count), first, (last - first) * sizeof(T));
        }
        else
        {
            // Move-construct into raw memory past the old end, move-assign inside, then destroy the gap.
            for (T* src = last; src != first;)
            {
                --src;
                T* dst = src + count;
                if (dst >= last)
                    new (dst) T(std::move(*src));
                else
                    *dst = std::move(*src);
            }
            destroy_range(first, first + count < last ? first + count : last);
        }
        m_size += count;
    }

    template <class It> bool range_aliases(It first, It last) const
    {
        if constexpr (std::is_pointer_v<It>)
        {
            if (first == last || m_data == nullptr)
                return false;
            const T* f = &*first;
            return f >= m_data && f < m_data + capacity();
        }
        else
            return false;
    }

    void swap_contents_keep_label(dynamic_array& other)
    {
        // `other` was allocated under this array's label, so only the buffers change hands.
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    T* m_data;
    MemLabelId m_label;
    size_t m_size;
    size_t m_capacity;
};

template <class T, size_t A> inline void swap(dynamic_array<T, A>& a, dynamic_array<T, A>& b) noexcept
{
    a.swap(b);
}
