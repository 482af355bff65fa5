#pragma once
// Seed bytes for identifiers and random generators. Thread-safe.

#include <cstddef>
#include <cstdint>

// Fills 16 bytes from the system's random device; when that fails, with a hash of the time
// of day, the monotonic time, `salt`, a process-wide counter and the process id.
void FillSeedBytes(uint8_t out[16], const void* salt, size_t saltSize);
