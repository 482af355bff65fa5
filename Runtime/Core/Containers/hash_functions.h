#pragma once
// core::hash<T> and core::equal_to<T>: the default hasher and key comparison of
// the engine's hash containers.
//   integers up to 32 bits  Jenkins 32-bit integer mix
//   64-bit integers         the mix of the high word folded into the mix of the low word
//   pointers                low 32 bits x 1419247029
//   strings                 xxHash32 of the bytes with seed 0x8F37154B (core::string,
//                           string views and const char*, whose text is hashed and
//                           compared, not the pointer)
// Pure functions, any thread.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/HashFunctions.h"

#include <cstring>
#include <type_traits>

namespace core
{
    template <class T, class Enable = void> struct hash;

    template <class T> struct hash<T, std::enable_if_t<(std::is_integral_v<T> || std::is_enum_v<T>)&&sizeof(T) <= 4>>
    {
        uint32_t operator()(T v) const { return JenkinsIntHash(static_cast<uint32_t>(v)); }
    };

    template <class T> struct hash<T, std::enable_if_t<(std::is_integral_v<T> || std::is_enum_v<T>)&&sizeof(T) == 8>>
    {
        uint32_t operator()(T v) const
        {
            uint64_t x = static_cast<uint64_t>(v);
            return JenkinsIntHash(static_cast<uint32_t>(x) ^ JenkinsIntHash(static_cast<uint32_t>(x >> 32)));
        }
    };

    template <class T> struct hash<T*>
    {
        uint32_t operator()(const T* p) const
        {
            return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)) * 1419247029u;
        }
    };

    template <> struct hash<const char*>
    {
        uint32_t operator()(const char* s) const { return ComputeXXHash32(s, std::strlen(s), kStringHashSeed); }
    };

    template <> struct hash<core::string>
    {
        uint32_t operator()(const core::string& s) const
        {
            return ComputeXXHash32(s.data(), s.size(), kStringHashSeed);
        }
    };

    template <> struct hash<core::string_view>
    {
        uint32_t operator()(core::string_view s) const { return ComputeXXHash32(s.data(), s.size(), kStringHashSeed); }
    };

    template <class T> struct equal_to
    {
        bool operator()(const T& a, const T& b) const { return a == b; }
    };

    template <> struct equal_to<const char*>
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
    };
} // namespace core
