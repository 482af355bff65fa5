#pragma once
// CityHash64 (the public CityHash 1.1 64-bit function), written for the engine.
// Results are stable across runs and platforms (bytes are read little-endian).
// Pure functions, any thread.

#include <cstddef>
#include <cstdint>

// 64-bit CityHash of `length` bytes at `data`.
uint64_t CityHash64(const void* data, size_t length);
// CityHash64WithSeeds(data, length, 0x9AE16A3B2F90404F, seed): the 128-to-64-bit
// mix of (CityHash64 - 0x9AE16A3B2F90404F, seed).
uint64_t CityHash64WithSeed(const void* data, size_t length, uint64_t seed);
uint64_t CityHash64WithSeeds(const void* data, size_t length, uint64_t seed0, uint64_t seed1);
// The 128-to-64-bit mix (multiplier 0x9DDFEA08EB382D69) of (low, high).
uint64_t CityHash128To64(uint64_t low, uint64_t high);
