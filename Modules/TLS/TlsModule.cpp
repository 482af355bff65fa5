#include "Modules/TLS/TlsModule.h"

#include "Modules/TLS/TlsInterface.h"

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
        // Building the table draws nothing yet; seeding the generator here keeps the first
        // handshake from paying for it.
        TlsErrorState state = GetTlsInterface().CreateErrorState();
        uint8_t warm[1];
        GetTlsInterface().GenerateRandomBytes(warm, sizeof warm, &state);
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
