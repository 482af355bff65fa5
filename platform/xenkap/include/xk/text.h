#pragma once
// System.Text.StringBuilder: a mutable run of UTF-16 units over one growing array (its
// capacity doubles, at least to what an append needs). Indices outside 0..Length-1 raise
// IndexOutOfRangeException on the indexer and ArgumentOutOfRangeException elsewhere; a
// negative capacity or length raises ArgumentOutOfRangeException. Appending null appends
// nothing. Not synchronised.

#include "xk/array.h"
#include "xk/string.h"

namespace System::Text
{
    class StringBuilder : public Object
    {
        XK_CLASS(StringBuilder, Object)
      public:
        Ref<xk::Array<char16_t>> m_ChunkChars;
        int32_t m_ChunkLength = 0;

        void ctor();
        void ctor(int32_t capacity);
        void ctor(Ref<String> value);

        int32_t get_Length() { return m_ChunkLength; }
        // Shortening drops the tail; lengthening pads with U+0000.
        void set_Length(int32_t value);
        int32_t get_Capacity() { return m_ChunkChars.raw() ? m_ChunkChars->get_Length() : 0; }
        char16_t get_Chars(int32_t index);
        void set_Chars(int32_t index, char16_t value);

        Ref<StringBuilder> Append(Ref<String> value);
        Ref<StringBuilder> Append(char16_t value);
        // Units start .. start + count - 1 of the array.
        Ref<StringBuilder> Append(Ref<xk::Array<char16_t>> value, int32_t startIndex, int32_t charCount);
        // Invariant-culture decimal text.
        Ref<StringBuilder> Append(int32_t value);
        Ref<StringBuilder> Insert(int32_t index, Ref<String> value);
        Ref<StringBuilder> Remove(int32_t startIndex, int32_t length);
        Ref<StringBuilder> Clear();
        Ref<String> ToString() override;
        Ref<String> ToString(int32_t startIndex, int32_t length);

        // Direct access for native callers that read the units without copying them.
        const char16_t* data() { return m_ChunkChars.raw() ? m_ChunkChars->data() : nullptr; }

      private:
        void EnsureCapacity(int32_t needed);
        void AppendUnits(const char16_t* units, int32_t count);
    };
} // namespace System::Text
