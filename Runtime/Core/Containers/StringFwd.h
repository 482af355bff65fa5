#pragma once
// Forward declarations of the engine string types, for headers that only pass
// strings by reference or pointer.

namespace core
{
    template <class CharT> class basic_string;
    typedef basic_string<char> string;
    typedef basic_string<char16_t> u16string;
} // namespace core
