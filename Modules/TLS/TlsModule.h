#pragma once
// The TLS module's hooks: the initialise hook hands the interface table to the managed runtime
// once, the cleanup hook lets a later start hand it again. The shared random generator is
// seeded at its first use, not here.

namespace TlsModule
{
    void Initialize();
    void Cleanup();
    bool IsInitialized();
} // namespace TlsModule
