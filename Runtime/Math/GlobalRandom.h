#pragma once
// The engine-wide random generator: one xorshift-128 state shared by scripts and any
// engine code that wants the same sequence. Before seeding it holds (0, 1, 1812433254,
// 1900727103), the state of seed 0; start-up seeds it with the engine's 16 seed bytes
// (Runtime/Misc/EngineVersion.cpp does it from the runtime initializers: the generator
// takes its seed rather than knowing where seeds come from). Main thread: the state has
// no lock.

#include <cstdint>

class Rand;

namespace GlobalRandom
{
    // The state becomes the seed's four words (x, y, z, w, in the machine's byte order).
    void Initialize(const uint8_t seed[16]);
    Rand& Get();
} // namespace GlobalRandom
