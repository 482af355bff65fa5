/*
 * Implements storage, editing, searching and comparison for the engine's string template and
 * instantiates it for char and char16_t. Text sits in m_inline or in a heap block allocated under
 * m_label, m_isHeap tells which, and m_size leaves out the terminator that the editing methods
 * keep behind the text. Most edits get room from Grow and then write through the pointer it
 * returns, because the buffer may have moved. Edits that take a text pointer also handle a source
 * inside the string itself. Searches return an index, or npos when nothing matches.
 */
#include "Runtime/Core/Containers/String.h"

#include <type_traits>
#include <utility>

namespace core
{
    template <class CharT> basic_string<CharT>& basic_string<CharT>::operator=(basic_string&& other) noexcept
    {
        // Without this test a self-move would free the block it is about to take over.
        if (this == &other)
            return *this;
        // On this path other keeps its text; only the steal below empties it.
        if (other.m_label != m_label)
        {
            // The heap block is tied to the label it was allocated under; copy instead of stealing.
            assign(other.data(), other.size());
            return *this;
        }
        if (m_isHeap)
            MemFree(m_heap.data, m_label);
        m_size = other.m_size;
        m_isHeap = other.m_isHeap;
        if (m_isHeap)
            m_heap = other.m_heap;
        else
            std::memcpy(m_inline, other.m_inline, sizeof(m_inline));
        // The block now belongs to this string. Clearing the flag stops other from freeing it as
        // well and leaves it a valid empty string.
        other.m_isHeap = false;
        other.m_size = 0;
        other.m_inline[0] = 0;
        return *this;
    }

    // Makes room for count units plus the terminator and returns the buffer; m_size is left to the
    // caller. A new block takes the larger of count and double the old capacity, which keeps
    // repeated appends cheap: from 100, a request for 120 gives 200 and one for 300 gives 300.
    // With keep false the old text is lost on reallocation, so the caller must write every unit.
    template <class CharT> CharT* basic_string<CharT>::Grow(size_t count, bool keep)
    {
        size_t cap = capacity();
        if (count <= cap)
            return data();
        size_t newCap = cap * 2 > count ? cap * 2 : count;
        CharT* block = static_cast<CharT*>(
            MemAlloc((newCap + 1) * sizeof(CharT), 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
        // Must come before m_heap is overwritten and the old block freed, since data() still
        // refers to the old buffer here.
        if (keep)
            std::memcpy(block, data(), (m_size + 1) * sizeof(CharT));
        if (m_isHeap)
            MemFree(m_heap.data, m_label);
        m_heap.data = block;
        m_heap.capacity = newCap;
        m_isHeap = true;
        return block;
    }

    template <class CharT> void basic_string<CharT>::set_memory_label(MemLabelId label)
    {
        if (label == m_label)
            return;
        // Inline text owns no block, so only the label changes.
        if (!m_isHeap)
        {
            m_label = label;
            return;
        }
        CharT* old = m_heap.data;
        // The old block has to be freed under the label it came from. The new one keeps the same
        // capacity, even if the text is shorter.
        MemLabelId oldLabel = m_label;
        m_label = label;
        CharT* block = static_cast<CharT*>(
            MemAlloc((m_heap.capacity + 1) * sizeof(CharT), 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
        std::memcpy(block, old, (m_size + 1) * sizeof(CharT));
        m_heap.data = block;
        MemFree(old, oldLabel);
    }

    template <class CharT> basic_string<CharT>& basic_string<CharT>::assign(const CharT* text, size_t length)
    {
        // Grow would free the old block before text is read, so this branch allocates for itself.
        // When the text fits, memmove allows an overlapping source such as assign(data() + 2, 3),
        // and a length of 0 leaves text unread.
        if (length > capacity())
        {
            // `text` may point into this string: build the new block before the old one goes away.
            size_t cap = capacity();
            size_t newCap = cap * 2 > length ? cap * 2 : length;
            CharT* block = static_cast<CharT*>(
                MemAlloc((newCap + 1) * sizeof(CharT), 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
            std::memcpy(block, text, length * sizeof(CharT));
            if (m_isHeap)
                MemFree(m_heap.data, m_label);
            m_heap.data = block;
            m_heap.capacity = newCap;
            m_isHeap = true;
        }
        else if (length > 0)
            std::memmove(data(), text, length * sizeof(CharT));
        m_size = length;
        data()[length] = 0;
        return *this;
    }

    template <class CharT> basic_string<CharT>& basic_string<CharT>::assign(size_t count, CharT c)
    {
        CharT* p = Grow(count, false);
        for (size_t i = 0; i < count; ++i)
            p[i] = c;
        m_size = count;
        p[count] = 0;
        return *this;
    }

    template <class CharT> basic_string<CharT>& basic_string<CharT>::append(const CharT* text, size_t length)
    {
        if (length == 0)
            return *this;
        size_t newSize = m_size + length;
        if (newSize > capacity())
        {
            const CharT* old = data();
            if (text >= old && text <= old + m_size)
            {
                // Appending part of itself: keep the source alive across the reallocation.
                basic_string copy(text, length, m_label);
                // The copy lies outside this buffer, so the second call skips this branch and
                // reaches Grow.
                return append(copy.data(), copy.size());
            }
            Grow(newSize, true);
        }
        CharT* p = data();
        // A source within the current text ends no later than the destination starts, so memcpy
        // needs no copy here.
        std::memcpy(p + m_size, text, length * sizeof(CharT));
        m_size = newSize;
        p[newSize] = 0;
        return *this;
    }

    template <class CharT> basic_string<CharT>& basic_string<CharT>::append(size_t count, CharT c)
    {
        CharT* p = Grow(m_size + count, true);
        for (size_t i = 0; i < count; ++i)
            p[m_size + i] = c;
        m_size += count;
        p[m_size] = 0;
        return *this;
    }

    template <class CharT> void basic_string<CharT>::push_back(CharT c)
    {
        // c is passed by value, so a unit taken from this very string survives the reallocation.
        CharT* p = m_size < capacity() ? data() : Grow(m_size + 1, true);
        p[m_size++] = c;
        p[m_size] = 0;
    }

    template <class CharT>
    basic_string<CharT>& basic_string<CharT>::insert(size_t pos, const CharT* text, size_t length)
    {
        return replace(pos, 0, text, length);
    }

    template <class CharT> basic_string<CharT>& basic_string<CharT>::insert(size_t pos, size_t count, CharT c)
    {
        pos = ClampPos(pos, m_size);
        CharT* p = Grow(m_size + count, true);
        // The + 1 moves the terminator along with the tail, so none is written later. For "abc"
        // with pos 1 and count 2, three units move from index 1 to 3 and the result is "axxbc"
        // when c is 'x'.
        std::memmove(p + pos + count, p + pos, (m_size - pos + 1) * sizeof(CharT));
        for (size_t i = 0; i < count; ++i)
            p[pos + i] = c;
        m_size += count;
        return *this;
    }

    template <class CharT> basic_string<CharT>& basic_string<CharT>::erase(size_t pos, size_t count)
    {
        pos = ClampPos(pos, m_size);
        count = ClampCount(pos, count, m_size);
        CharT* p = data();
        // Erasing 2 units at 1 from "abcdef" moves four units, "def" and the terminator, down to
        // index 1 and leaves "adef". The capacity stays.
        std::memmove(p + pos, p + pos + count, (m_size - pos - count + 1) * sizeof(CharT));
        m_size -= count;
        return *this;
    }

    template <class CharT>
    basic_string<CharT>& basic_string<CharT>::replace(size_t pos, size_t count, const CharT* text, size_t length)
    {
        pos = ClampPos(pos, m_size);
        count = ClampCount(pos, count, m_size);
        const CharT* old = data();
        // Unlike append, this copies an inner source even when the text fits, because moving the
        // tail could overwrite it before it is read.
        if (length > 0 && text >= old && text <= old + m_size)
        {
            basic_string copy(text, length, m_label);
            return replace(pos, count, copy.data(), copy.size());
        }
        // Replacing 2 units at 1 in "abcdef" by 3 gives 6 - 2 + 3 = 7; the tail "def" then moves
        // from index 3 to 4 with its terminator.
        size_t newSize = m_size - count + length;
        CharT* p = Grow(newSize, true);
        std::memmove(p + pos + length, p + pos + count, (m_size - pos - count + 1) * sizeof(CharT));
        if (length > 0)
            std::memcpy(p + pos, text, length * sizeof(CharT));
        m_size = newSize;
        return *this;
    }

    // Allocates exactly count units, without the doubling in Grow, and does nothing for a smaller
    // request.
    template <class CharT> void basic_string<CharT>::reserve(size_t count)
    {
        if (count > capacity())
        {
            size_t keep = m_size;
            CharT* block = static_cast<CharT*>(
                MemAlloc((count + 1) * sizeof(CharT), 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
            std::memcpy(block, data(), (keep + 1) * sizeof(CharT));
            if (m_isHeap)
                MemFree(m_heap.data, m_label);
            m_heap.data = block;
            m_heap.capacity = count;
            m_isHeap = true;
        }
    }

    // Fills new units with c when growing. Shrinking only moves the terminator and keeps the
    // block, so growing back needs no allocation.
    template <class CharT> void basic_string<CharT>::resize(size_t count, CharT c)
    {
        if (count > m_size)
            append(count - m_size, c);
        else
        {
            m_size = count;
            data()[count] = 0;
        }
    }

    // Keeps the old text but leaves the units added behind it unset; the caller must write them
    // before reading.
    template <class CharT> void basic_string<CharT>::resize_uninitialized(size_t count)
    {
        CharT* p = Grow(count, true);
        m_size = count;
        p[count] = 0;
    }

    // Moves the text back inline when it fits there, otherwise into a block of exactly m_size
    // units. old holds the block so that it can be freed after the members have changed.
    template <class CharT> void basic_string<CharT>::shrink_to_fit()
    {
        if (!m_isHeap || m_heap.capacity == m_size)
            return;
        CharT* old = m_heap.data;
        if (m_size <= kInlineCapacity)
        {
            std::memcpy(m_inline, old, (m_size + 1) * sizeof(CharT));
            m_isHeap = false;
        }
        else
        {
            CharT* block = static_cast<CharT*>(
                MemAlloc((m_size + 1) * sizeof(CharT), 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
            std::memcpy(block, old, (m_size + 1) * sizeof(CharT));
            m_heap.data = block;
            m_heap.capacity = m_size;
        }
        MemFree(old, m_label);
    }

    template <class CharT> void basic_string<CharT>::swap(basic_string& other) noexcept
    {
        if (this == &other)
            return;
        // Blocks travel with their labels, so the labels are swapped too.
        unsigned char tmp[sizeof(basic_string)];
        std::memcpy(tmp, static_cast<void*>(this), sizeof(basic_string));
        std::memcpy(static_cast<void*>(this), static_cast<void*>(&other), sizeof(basic_string));
        std::memcpy(static_cast<void*>(&other), tmp, sizeof(basic_string));
    }

    template <class CharT> size_t basic_string<CharT>::find(const CharT* text, size_t pos, size_t length) const
    {
        // pos is tested first so that m_size - pos cannot wrap below zero.
        if (pos > m_size || length > m_size - pos)
            return npos;
        // An empty text matches at pos, even when pos equals the size.
        if (length == 0)
            return pos;
        const CharT* p = data();
        const CharT first = text[0];
        // last is the final start that still leaves room for length units: size 5 and length 2
        // give 3. Testing the first unit avoids most memcmp calls.
        for (size_t i = pos, last = m_size - length; i <= last; ++i)
            if (p[i] == first && std::memcmp(p + i, text, length * sizeof(CharT)) == 0)
                return i;
        return npos;
    }

    template <class CharT> size_t basic_string<CharT>::find(CharT c, size_t pos) const
    {
        const CharT* p = data();
        for (size_t i = pos; i < m_size; ++i)
            if (p[i] == c)
                return i;
        return npos;
    }

    template <class CharT> size_t basic_string<CharT>::rfind(const CharT* text, size_t pos, size_t length) const
    {
        if (length > m_size)
            return npos;
        // The search starts at the last index where the text fits, or at pos if that is lower. An
        // empty text matches there at once, as memcmp over zero bytes returns 0.
        size_t i = m_size - length;
        if (pos < i)
            i = pos;
        const CharT* p = data();
        // The index is unsigned, so the loop ends by testing for 0 before it steps down; a
        // condition such as i >= 0 would always hold.
        for (;; --i)
        {
            if (std::memcmp(p + i, text, length * sizeof(CharT)) == 0)
                return i;
            if (i == 0)
                return npos;
        }
    }

    template <class CharT> size_t basic_string<CharT>::rfind(CharT c, size_t pos) const
    {
        // Without this test m_size - 1 would wrap to a huge index.
        if (m_size == 0)
            return npos;
        size_t i = pos < m_size ? pos : m_size - 1;
        const CharT* p = data();
        for (;; --i)
        {
            if (p[i] == c)
                return i;
            if (i == 0)
                return npos;
        }
    }

    namespace
    {
        // The set ends at its first zero unit, so a zero unit inside the searched string does not
        // count as a member.
        template <class CharT> bool InSet(const CharT* set, CharT c)
        {
            for (; *set != 0; ++set)
                if (*set == c)
                    return true;
            return false;
        }
    } // namespace

    template <class CharT> size_t basic_string<CharT>::find_first_of(const CharT* set, size_t pos) const
    {
        const CharT* p = data();
        for (size_t i = pos; i < m_size; ++i)
            if (InSet(set, p[i]))
                return i;
        return npos;
    }

    template <class CharT> size_t basic_string<CharT>::find_first_not_of(const CharT* set, size_t pos) const
    {
        const CharT* p = data();
        for (size_t i = pos; i < m_size; ++i)
            if (!InSet(set, p[i]))
                return i;
        return npos;
    }

    // pos is the highest index tried; a pos at or past the end starts at the last unit.
    template <class CharT> size_t basic_string<CharT>::find_last_of(const CharT* set, size_t pos) const
    {
        if (m_size == 0)
            return npos;
        const CharT* p = data();
        for (size_t i = pos < m_size ? pos : m_size - 1;; --i)
        {
            if (InSet(set, p[i]))
                return i;
            if (i == 0)
                return npos;
        }
    }

    // Useful for trimming: in "ab  " with a set of one space the search starts at 3 and returns 1.
    // A string made up only of set units gives npos.
    template <class CharT> size_t basic_string<CharT>::find_last_not_of(const CharT* set, size_t pos) const
    {
        if (m_size == 0)
            return npos;
        const CharT* p = data();
        for (size_t i = pos < m_size ? pos : m_size - 1;; --i)
        {
            if (!InSet(set, p[i]))
                return i;
            if (i == 0)
                return npos;
        }
    }

    // Orders by the first differing unit, then by length, so "ab" comes before "abc". The result
    // is exactly -1, 0 or 1.
    template <class CharT> int basic_string<CharT>::Compare(const CharT* a, size_t na, const CharT* b, size_t nb)
    {
        size_t n = na < nb ? na : nb;
        if constexpr (sizeof(CharT) == 1)
        {
            // memcmp compares as unsigned bytes, so units of 0x80 and above sort after ASCII even
            // where char is signed.
            int r = n == 0 ? 0 : std::memcmp(a, b, n);
            if (r != 0)
                return r < 0 ? -1 : 1;
            return na < nb ? -1 : (na > nb ? 1 : 0);
        }
        // Wider units are compared by value because memcmp would follow byte order: on a
        // little-endian machine it would put 0x0100 before 0x00FF.
        for (size_t i = 0; i < n; ++i)
        {
            typedef std::make_unsigned_t<CharT> U;
            U ca = static_cast<U>(a[i]);
            U cb = static_cast<U>(b[i]);
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        return na < nb ? -1 : (na > nb ? 1 : 0);
    }

    // Changes only the ASCII letters A to Z; accented and other letters stay as they are, whatever
    // the locale.
    template <class CharT> basic_string<CharT> basic_string<CharT>::ToLowerCopy() const
    {
        basic_string r(*this);
        for (CharT& c : r)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<CharT>(c + ('a' - 'A'));
        return r;
    }

    template <class CharT> basic_string<CharT> basic_string<CharT>::ToUpperCopy() const
    {
        basic_string r(*this);
        for (CharT& c : r)
            if (c >= 'a' && c <= 'z')
                c = static_cast<CharT>(c - ('a' - 'A'));
        return r;
    }

    // The member bodies above are visible only in this source file, so a further unit type needs
    // its own instantiation here to link.
    template class basic_string<char>;
    template class basic_string<char16_t>;
} // namespace core
