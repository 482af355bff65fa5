/*
 * Stores text either in a 16-byte buffer inside the object or in a heap block, with m_isHeap
 * choosing which union member is live. Readers reach the characters through data(), which makes
 * that choice, and m_size holds the length. Constructors start from the empty inline state and
 * hand over to assign, and most overloads reduce to a pointer-and-length call after measuring or
 * clamping their arguments. The label has to stay paired with the block, since the destructor
 * frees with it. The free operators build on append and compare, and std::hash reads the text
 * through a view.
 */
#pragma once
// core::basic_string / core::string: the engine string. Text is always
// NUL-terminated; up to kInlineCapacity characters (15 for char) live inside the
// object, longer text lives in a heap block allocated under the string's memory
// label (String by default). The API follows std::string so it can be used the
// same way; positions are size_t and npos (-1) means "none" / "to the end".
//
// Labels: a copy-constructed string keeps the source's label; assignment keeps
// the target's label; the destructor frees an owned block under the label.
// Threading: none; one string is used by one thread at a time.
// Failure: positions beyond the end are clamped rather than trusted.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/StringFwd.h"

#include <cstring>
#include <string_view>

namespace core
{
    // Declared here so that the specialisation after the class can name it; this header needs no
    // definition of the primary template.
    template <class T> struct is_trivially_relocatable;

    template <class CharT> class basic_string
    {
      public:
        typedef CharT value_type;
        typedef CharT* iterator;
        typedef const CharT* const_iterator;
        typedef size_t size_type;
        typedef std::basic_string_view<CharT> view_type;

        // Being the largest size_t, npos as a count is cut to the remaining length by ClampCount,
        // and as a position it is cut to the size by ClampPos.
        static constexpr size_t npos = static_cast<size_t>(-1);
        // The buffer is 16 bytes for either character type, with one unit kept for the terminator:
        // 16 / 1 - 1 = 15 for char, 16 / 2 - 1 = 7 for char16_t.
        static constexpr size_t kInlineCapacity = 16 / sizeof(CharT) - 1;

        // constexpr so that static strings are ready before any dynamic initialisation runs.
        constexpr basic_string() : m_inline{}, m_size(0), m_label(kMemString), m_isHeap(false) {}
        // Zeroing m_inline also writes the terminator, so data() is a valid empty C string at
        // once. The constructors that take text delegate here first, because assign needs a
        // consistent m_size, m_label and m_isHeap to work on.
        constexpr explicit basic_string(MemLabelId label) : m_inline{}, m_size(0), m_label(label), m_isHeap(false) {}
        // Not explicit, so a literal converts to a string at a call site. A null pointer is given
        // length 0 by assign.
        basic_string(const CharT* text, MemLabelId label = kMemString) : basic_string(label) { assign(text); }
        basic_string(const CharT* text, size_t length, MemLabelId label = kMemString) : basic_string(label)
        {
            assign(text, length);
        }
        // Both pointers must lie in one contiguous range with first <= last; a reversed pair would
        // turn into a huge size_t length.
        basic_string(const CharT* first, const CharT* last, MemLabelId label = kMemString) : basic_string(label)
        {
            assign(first, static_cast<size_t>(last - first));
        }
        basic_string(size_t count, CharT c, MemLabelId label = kMemString) : basic_string(label) { assign(count, c); }
        explicit basic_string(view_type view, MemLabelId label = kMemString) : basic_string(label)
        {
            assign(view.data(), view.size());
        }
        basic_string(const basic_string& other) : basic_string(other.m_label) { assign(other.data(), other.size()); }
        // Copies the text but not the label, for a copy that has to outlive or be accounted apart
        // from its source.
        basic_string(const basic_string& other, MemLabelId label) : basic_string(label)
        {
            assign(other.data(), other.size());
        }
        // Unlike substr(), this does not take over the label of the source; without an explicit
        // label the new string uses kMemString.
        basic_string(const basic_string& other, size_t pos, size_t count = npos, MemLabelId label = kMemString)
            : basic_string(label)
        {
            assign(other, pos, count);
        }
        // Takes over the block without allocating. The label travels with it, because the block
        // must later be freed under the label it was allocated with.
        basic_string(basic_string&& other) noexcept
            : m_size(other.m_size), m_label(other.m_label), m_isHeap(other.m_isHeap)
        {
            // One copy serves both forms: the 16 bytes hold either the characters or the pointer
            // and capacity, and m_isHeap, already copied above, says which.
            std::memcpy(static_cast<void*>(&m_heap), static_cast<const void*>(&other.m_heap), sizeof(m_inline));
            // From here the source no longer owns the block, so its destructor will not free it a
            // second time. Size and terminator are then reset to leave a usable empty inline
            // string.
            other.m_isHeap = false;
            other.m_size = 0;
            other.m_inline[0] = 0;
        }
        ~basic_string()
        {
            // Inline text needs no release, and m_heap.data may be read only when m_isHeap is set,
            // as otherwise those bytes are characters.
            if (m_isHeap)
                MemFree(m_heap.data, m_label);
        }

        basic_string& operator=(const basic_string& other)
        {
            // Self-assignment has nothing to change, so it is skipped before any text is touched.
            if (this != &other)
                assign(other.data(), other.size());
            return *this;
        }
        basic_string& operator=(basic_string&& other) noexcept;
        basic_string& operator=(const CharT* text) { return assign(text); }
        basic_string& operator=(CharT c) { return assign(1, c); }
        basic_string& operator=(view_type view) { return assign(view.data(), view.size()); }

        // --- access
        const CharT* c_str() const { return data(); }
        const CharT* data() const { return m_isHeap ? m_heap.data : m_inline; }
        CharT* data() { return m_isHeap ? m_heap.data : m_inline; }
        size_t size() const { return m_size; }
        size_t length() const { return m_size; }
        bool empty() const { return m_size == 0; }
        // Counts characters without the terminator in the inline case: 15 for char, not 16.
        size_t capacity() const { return m_isHeap ? m_heap.capacity : kInlineCapacity; }
        bool owns_heap_block() const { return m_isHeap; }
        // The division by sizeof(CharT) keeps the byte size of the text within size_t, and the
        // further halving leaves headroom for arithmetic on sizes.
        static constexpr size_t max_size() { return npos / sizeof(CharT) / 2; }

        // There is no bounds check. Index size() reaches the terminator, which must stay 0.
        CharT& operator[](size_t i) { return data()[i]; }
        const CharT& operator[](size_t i) const { return data()[i]; }
        CharT& front() { return data()[0]; }
        const CharT& front() const { return data()[0]; }
        // The string must not be empty: with m_size 0 the index would wrap to the largest size_t.
        CharT& back() { return data()[m_size - 1]; }
        const CharT& back() const { return data()[m_size - 1]; }

        // Iterators are plain pointers into the current storage. A change of storage invalidates
        // them, and for inline text so does moving the string object itself, because the
        // characters live inside it.
        iterator begin() { return data(); }
        iterator end() { return data() + m_size; }
        const_iterator begin() const { return data(); }
        const_iterator end() const { return data() + m_size; }
        const_iterator cbegin() const { return data(); }
        const_iterator cend() const { return data() + m_size; }

        // The view borrows the text and does not keep it alive; it must not be used after the
        // string is changed, moved or destroyed.
        operator view_type() const { return view_type(data(), m_size); }

        MemLabelId get_memory_label() const { return m_label; }
        // Moves an owned heap block over to the new label.
        void set_memory_label(MemLabelId label);

        // --- assignment
        basic_string& assign(const CharT* text) { return assign(text, text ? TraitsLength(text) : 0); }
        basic_string& assign(const CharT* text, size_t length);
        // Goes through operator=, so it shares the self-assignment check and keeps this string's
        // label.
        basic_string& assign(const basic_string& other) { return *this = other; }
        basic_string& assign(const basic_string& other, size_t pos, size_t count = npos)
        {
            // The position has to be clamped first, since ClampCount subtracts it from the size.
            pos = ClampPos(pos, other.size());
            return assign(other.data() + pos, ClampCount(pos, count, other.size()));
        }
        basic_string& assign(size_t count, CharT c);
        basic_string& assign(const CharT* first, const CharT* last)
        {
            return assign(first, static_cast<size_t>(last - first));
        }

        // --- appending
        basic_string& append(const CharT* text, size_t length);
        // The text must not be null: unlike assign, this measures it without a check.
        basic_string& append(const CharT* text) { return append(text, TraitsLength(text)); }
        basic_string& append(const basic_string& other) { return append(other.data(), other.size()); }
        basic_string& append(const basic_string& other, size_t pos, size_t count = npos)
        {
            pos = ClampPos(pos, other.size());
            return append(other.data() + pos, ClampCount(pos, count, other.size()));
        }
        basic_string& append(size_t count, CharT c);
        basic_string& append(const CharT* first, const CharT* last)
        {
            return append(first, static_cast<size_t>(last - first));
        }
        // The length comes from the view, so the text needs no terminator and may contain NUL
        // characters.
        basic_string& append(view_type view) { return append(view.data(), view.size()); }
        basic_string& operator+=(const basic_string& other) { return append(other.data(), other.size()); }
        basic_string& operator+=(const CharT* text) { return append(text); }
        basic_string& operator+=(CharT c)
        {
            push_back(c);
            return *this;
        }
        basic_string& operator+=(view_type view) { return append(view.data(), view.size()); }
        void push_back(CharT c);
        // On an empty string this does nothing. Otherwise the size drops first and the terminator
        // goes over the old last character: "abc" gets its 0 at index 2 and has size 2.
        void pop_back()
        {
            if (m_size > 0)
                data()[--m_size] = 0;
        }

        // --- editing
        basic_string& insert(size_t pos, const CharT* text, size_t length);
        basic_string& insert(size_t pos, const CharT* text) { return insert(pos, text, TraitsLength(text)); }
        basic_string& insert(size_t pos, const basic_string& other) { return insert(pos, other.data(), other.size()); }
        basic_string& insert(size_t pos, size_t count, CharT c);
        iterator insert(const_iterator it, CharT c)
        {
            // The offset is taken before the insertion because growing may move the text to
            // another block, which would leave `it` pointing at the old one. The result is rebuilt
            // from the new data().
            size_t pos = it - data();
            insert(pos, 1, c);
            return data() + pos;
        }

        // Removes `count` characters from `pos` (clamped to the end).
        basic_string& erase(size_t pos = 0, size_t count = npos);
        // Returns the position of the character that followed the erased one, or end() if it was
        // the last.
        iterator erase(const_iterator it)
        {
            size_t pos = it - data();
            erase(pos, 1);
            return data() + pos;
        }
        // Erases the half-open range from first up to, but not including, last; both must point
        // into this string.
        iterator erase(const_iterator first, const_iterator last)
        {
            size_t pos = first - data();
            erase(pos, static_cast<size_t>(last - first));
            return data() + pos;
        }

        basic_string& replace(size_t pos, size_t count, const CharT* text, size_t length);
        basic_string& replace(size_t pos, size_t count, const CharT* text)
        {
            return replace(pos, count, text, TraitsLength(text));
        }
        basic_string& replace(size_t pos, size_t count, const basic_string& other)
        {
            return replace(pos, count, other.data(), other.size());
        }

        // Only the length and the first character change, so a heap block is kept and capacity()
        // stays the same, which suits a string that is refilled in a loop.
        void clear()
        {
            m_size = 0;
            data()[0] = 0;
        }
        void reserve(size_t count);
        void resize(size_t count, CharT c = CharT());
        // Grows without writing the new characters (the caller fills them).
        void resize_uninitialized(size_t count);
        void shrink_to_fit();
        void swap(basic_string& other) noexcept;

        // --- search (npos when absent)
        size_t find(const CharT* text, size_t pos, size_t length) const;
        size_t find(const CharT* text, size_t pos = 0) const { return find(text, pos, TraitsLength(text)); }
        size_t find(const basic_string& other, size_t pos = 0) const { return find(other.data(), pos, other.size()); }
        size_t find(CharT c, size_t pos = 0) const;
        size_t rfind(const CharT* text, size_t pos, size_t length) const;
        size_t rfind(const CharT* text, size_t pos = npos) const { return rfind(text, pos, TraitsLength(text)); }
        size_t rfind(const basic_string& other, size_t pos = npos) const
        {
            return rfind(other.data(), pos, other.size());
        }
        size_t rfind(CharT c, size_t pos = npos) const;
        size_t find_first_of(const CharT* set, size_t pos = 0) const;
        // For a single character, searching for a set is the same as searching for the character,
        // so this forwards to find; find_last_of forwards to rfind likewise.
        size_t find_first_of(CharT c, size_t pos = 0) const { return find(c, pos); }
        size_t find_last_of(const CharT* set, size_t pos = npos) const;
        size_t find_last_of(CharT c, size_t pos = npos) const { return rfind(c, pos); }
        size_t find_first_not_of(const CharT* set, size_t pos = 0) const;
        size_t find_last_not_of(const CharT* set, size_t pos = npos) const;

        bool starts_with(view_type prefix) const
        {
            // The size test comes first so that memcmp does not read past the end of a shorter
            // string. The count is in bytes, hence the factor sizeof(CharT).
            return prefix.size() <= m_size && std::memcmp(data(), prefix.data(), prefix.size() * sizeof(CharT)) == 0;
        }
        bool ends_with(view_type suffix) const
        {
            return suffix.size() <= m_size &&
                   std::memcmp(data() + m_size - suffix.size(), suffix.data(), suffix.size() * sizeof(CharT)) == 0;
        }
        // Passes the size explicitly, as a view may lack a terminator for TraitsLength to find.
        bool contains(view_type text) const { return find(text.data(), 0, text.size()) != npos; }

        // A new string of `count` characters from `pos` (clamped), under this string's label.
        basic_string substr(size_t pos = 0, size_t count = npos) const
        {
            // A start beyond the end becomes the end and gives an empty string. With "abcdef", pos
            // 4 and count 100 the count is cut to 2, giving "ef".
            pos = ClampPos(pos, m_size);
            return basic_string(data() + pos, ClampCount(pos, count, m_size), m_label);
        }

        // Byte-wise comparison; on a common prefix the shorter sorts first.
        int compare(const CharT* text, size_t length) const { return Compare(data(), m_size, text, length); }
        int compare(const basic_string& other) const { return compare(other.data(), other.size()); }
        int compare(const CharT* text) const { return compare(text, TraitsLength(text)); }
        // Only this string's side is narrowed to the range; `other` takes part in full.
        int compare(size_t pos, size_t count, const basic_string& other) const
        {
            pos = ClampPos(pos, m_size);
            return Compare(data() + pos, ClampCount(pos, count, m_size), other.data(), other.size());
        }

        // Copies with ASCII A-Z lowered (or a-z raised); other characters unchanged.
        basic_string ToLowerCopy() const;
        basic_string ToUpperCopy() const;

        // Counts character units up to the first zero unit, which for char16_t is neither bytes
        // nor code points. The pointer must not be null.
        static size_t TraitsLength(const CharT* text)
        {
            if constexpr (sizeof(CharT) == 1)
                return std::strlen(reinterpret_cast<const char*>(text));
            else
            {
                size_t n = 0;
                // strlen would not do for wider units: it stops at the first zero byte, and a
                // char16_t such as u'a' has one in its upper half.
                while (text[n] != 0)
                    ++n;
                return n;
            }
        }
        static int Compare(const CharT* a, size_t na, const CharT* b, size_t nb);

      private:
        // Leaves a position equal to the size alone, as that is the valid empty range at the end.
        static size_t ClampPos(size_t pos, size_t size) { return pos > size ? size : pos; }
        // Requires pos <= size, or the subtraction wraps. Comparing with size - pos rather than
        // adding pos + count keeps npos from overflowing: size 6, pos 4 and count npos give 2.
        static size_t ClampCount(size_t pos, size_t count, size_t size)
        {
            return count > size - pos ? size - pos : count;
        }
        // Makes room for `count` characters; existing text is kept when `keep`.
        CharT* Grow(size_t count, bool keep);

        // Only the member selected by m_isHeap may be read. Code that switches form has to update
        // the flag together with the bytes.
        union
        {
            struct
            {
                CharT* data;
                size_t capacity;
            } m_heap;
            // The extra unit is for the terminator, so a full inline string still ends in 0.
            CharT m_inline[kInlineCapacity + 1];
        };
        size_t m_size;
        // Names the label of the current heap block, if there is one, and of later allocations;
        // changing it alone would make the destructor free under the wrong label.
        MemLabelId m_label;
        bool m_isHeap;
    };

    // The text is reached through m_isHeap, never through a pointer into the object,
    // so a string can be moved by copying its bytes.
    template <class CharT> struct is_trivially_relocatable<basic_string<CharT>>
    {
        // After such a byte copy the old object must be treated as raw memory and not destroyed,
        // or both copies would free the same heap block.
        static constexpr bool value = true;
    };

    // Both names are the same type, so a function cannot be overloaded on the two.
    typedef std::string_view string_ref;
    typedef std::string_view string_view;

    // Includers use one shared instantiation for these two character types instead of generating
    // the larger members themselves. Another character type would need an instantiation of its own
    // for the members that are only declared above.
    extern template class basic_string<char>;
    extern template class basic_string<char16_t>;

    // --- comparison
    template <class C> inline bool operator==(const basic_string<C>& a, const basic_string<C>& b)
    {
        // Comparing sizes first is a cheap way out and also guarantees that memcmp stays inside
        // both texts.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(C)) == 0;
    }
    template <class C> inline bool operator==(const basic_string<C>& a, const C* b)
    {
        return a.compare(b) == 0;
    }
    template <class C> inline bool operator==(const C* a, const basic_string<C>& b)
    {
        // Swapping the operands is fine here because only equality with 0 is tested, not the sign.
        return b.compare(a) == 0;
    }
    template <class C> inline bool operator==(const basic_string<C>& a, std::basic_string_view<C> b)
    {
        return a.compare(b.data(), b.size()) == 0;
    }
    template <class C> inline bool operator!=(const basic_string<C>& a, const basic_string<C>& b)
    {
        return !(a == b);
    }
    template <class C> inline bool operator!=(const basic_string<C>& a, const C* b)
    {
        return !(a == b);
    }
    template <class C> inline bool operator!=(const C* a, const basic_string<C>& b)
    {
        return !(b == a);
    }
    template <class C> inline bool operator<(const basic_string<C>& a, const basic_string<C>& b)
    {
        return a.compare(b) < 0;
    }
    template <class C> inline bool operator>(const basic_string<C>& a, const basic_string<C>& b)
    {
        return a.compare(b) > 0;
    }
    template <class C> inline bool operator<=(const basic_string<C>& a, const basic_string<C>& b)
    {
        return a.compare(b) <= 0;
    }
    template <class C> inline bool operator>=(const basic_string<C>& a, const basic_string<C>& b)
    {
        return a.compare(b) >= 0;
    }

    // --- concatenation; the result takes the label of the string operand (the left one when both are)
    template <class C> inline basic_string<C> operator+(const basic_string<C>& a, const basic_string<C>& b)
    {
        // Starts empty under a's label and reserves the total, so the two appends need no further
        // growth: two 10-character strings ask for room for 20 once.
        basic_string<C> r(a.get_memory_label());
        r.reserve(a.size() + b.size());
        r.append(a).append(b);
        return r;
    }
    // Chosen when the left side is a temporary, as in a + b + c, where the intermediate result is
    // extended in place instead of being copied at each step.
    template <class C> inline basic_string<C> operator+(basic_string<C>&& a, const basic_string<C>& b)
    {
        a.append(b);
        // `a` is a named variable here, so the cast is what selects the move constructor; the
        // result takes over the block and `a` is left empty.
        return static_cast<basic_string<C>&&>(a);
    }
    template <class C> inline basic_string<C> operator+(const basic_string<C>& a, const C* b)
    {
        basic_string<C> r(a);
        r.append(b);
        return r;
    }
    template <class C> inline basic_string<C> operator+(basic_string<C>&& a, const C* b)
    {
        a.append(b);
        return static_cast<basic_string<C>&&>(a);
    }
    template <class C> inline basic_string<C> operator+(const C* a, const basic_string<C>& b)
    {
        basic_string<C> r(b.get_memory_label());
        // Measured once and used for both the reservation and the append. `a` must not be null.
        size_t n = basic_string<C>::TraitsLength(a);
        r.reserve(n + b.size());
        r.append(a, n).append(b);
        return r;
    }
    template <class C> inline basic_string<C> operator+(const basic_string<C>& a, C c)
    {
        basic_string<C> r(a);
        r.push_back(c);
        return r;
    }
    template <class C> inline basic_string<C> operator+(C c, const basic_string<C>& b)
    {
        // The arguments are count, character, label: one copy of c under b's label, to which b is
        // then appended.
        basic_string<C> r(1, c, b.get_memory_label());
        r.append(b);
        return r;
    }

    // Found by argument-dependent lookup, so generic code calling an unqualified swap exchanges
    // the strings through the member.
    template <class C> inline void swap(basic_string<C>& a, basic_string<C>& b) noexcept
    {
        a.swap(b);
    }

    // Joins two strings into a new one (label of the first).
    inline string Concat(const string& a, const string& b)
    {
        return a + b;
    }
} // namespace core

// Lets engine strings key the standard unordered containers.
template <class CharT> struct std::hash<core::basic_string<CharT>>
{
    size_t operator()(const core::basic_string<CharT>& s) const noexcept
    {
        // Hashes the characters, not the object's bytes, so equal text gives equal hashes whether
        // it is inline or on the heap. This agrees with operator==, as unordered containers
        // require.
        return std::hash<std::basic_string_view<CharT>>()(std::basic_string_view<CharT>(s.data(), s.size()));
    }
};
