#pragma once
// SpookyHash V2 (the public 128-bit non-cryptographic hash), written for the
// engine. Messages are read as little-endian 64-bit words. Pure functions, any thread.

#include <cstddef>
#include <cstdint>

class SpookyHash
{
  public:
    // Hashes `length` bytes; *hash1 and *hash2 carry the two seeds in and the
    // two halves of the 128-bit result out.
    static void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
    static uint64_t Hash64(const void* message, size_t length, uint64_t seed);
    static uint32_t Hash32(const void* message, size_t length, uint32_t seed);

  private:
    static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
};
