#pragma once
// The engine's build version texts and the seed source derived from the build.

#include <cstdint>

// The version string serialized files of this build carry ("2019.2.17r1").
const char* GetEngineVersion();
// The version string with the source revision in parentheses.
const char* GetEngineVersionWithRevision();

// Fills 16 bytes with seed bytes from the system's random device; when that
// fails, with a hash of the time of day, the monotonic time, the version text,
// a process-wide counter and the process id. Thread-safe.
void EngineVersionSeed(uint8_t out[16]);
