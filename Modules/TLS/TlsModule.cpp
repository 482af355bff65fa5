#include "Modules/TLS/TlsModule.h"

#include "Modules/TLS/TlsInterface.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingTls_Xenkap.h"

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
        // The managed class library's TLS provider fetches the table from the runtime. The
        // table is a constant; the shared random generator is seeded when randomness is first
        // drawn (a handshake, random bytes, a key read without a password), so a start that
        // never uses TLS gathers no entropy.
        ScriptingInstallTlsInterface(&GetTlsInterface());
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
