#include "Modules/TLS/TlsModule.h"

namespace
{
    bool g_TlsModuleInitialized = false;
}

namespace TlsModule
{
    void Initialize()
    {
        if (g_TlsModuleInitialized)
            return;
        g_TlsModuleInitialized = true;
        // The table is a constant. The shared random generator is seeded when randomness is
        // first drawn (a handshake, random bytes, a key read without a password), so a start
        // that never uses TLS gathers no entropy.
    }

    void Cleanup()
    {
        g_TlsModuleInitialized = false;
    }

    bool IsInitialized()
    {
        return g_TlsModuleInitialized;
    }
} // namespace TlsModule
