#pragma once
// The engine-wide random generator: one xorshift-128 state shared by scripts and any
// engine code that wants the same sequence. Before seeding it holds (0, 1, 1812433254,
// 1900727103), the state of seed 0; start-up fills it with the engine's 16 seed bytes
// (Initialize, run by the runtime initializers; Get initializes it itself when asked
// earlier). Main thread: the state has no lock.

class Rand;

namespace GlobalRandom
{
    void Initialize();
    Rand& Get();
} // namespace GlobalRandom
