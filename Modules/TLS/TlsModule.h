#pragma once
// The TLS module's hooks: the initialise hook builds the interface table once, the cleanup
// hook lets a later start build it again. The shared random generator is seeded at its first
// use, not here.

namespace TlsModule
{
    void Initialize();
    void Cleanup();
    bool IsInitialized();
} // namespace TlsModule
