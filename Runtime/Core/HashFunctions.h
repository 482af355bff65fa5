#pragma once
// Small hashes of byte ranges used across the engine. Pure functions, any thread.

#include <cstddef>
#include <cstdint>

// Seed of every xxHash32 of engine string keys (hash containers, name look-ups).
inline constexpr uint32_t kStringHashSeed = 0x8F37154Bu;

// 32-bit xxHash of `length` bytes at `data` with `seed`.
uint32_t ComputeXXHash32(const void* data, size_t length, uint32_t seed);
// 64-bit xxHash of `length` bytes at `data` with `seed`.
uint64_t ComputeXXHash64(const void* data, size_t length, uint64_t seed);

// FNV-1a over `length` bytes (offset basis 2166136261, prime 16777619).
uint32_t ComputeFNV1aHash(const void* data, size_t length);
// FNV-1a over the bytes of a NUL-terminated string (terminator excluded).
uint32_t ComputeFNV1aHash(const char* text);

// Robert Jenkins' 32-bit integer mix: the engine's hash of integer keys.
inline uint32_t JenkinsIntHash(uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}
