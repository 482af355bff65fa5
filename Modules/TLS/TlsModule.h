#pragma once
// The TLS module's hooks: the initialise hook builds the interface table once (and takes the
// shared random generator up), the cleanup hook lets a later start build it again.

namespace TlsModule
{
    void Initialize();
    void Cleanup();
    bool IsInitialized();
} // namespace TlsModule
