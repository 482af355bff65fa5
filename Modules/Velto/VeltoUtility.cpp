#include "Modules/Velto/VeltoUtility.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Misc/EngineVersion.h"

#include <cstring>

namespace velto
{
    namespace
    {
        uint32_t* g_RandomState = nullptr;
        void* g_NetworkManager = nullptr;
        RuntimeInitializeAndCleanupNode g_ManagerNode;
        RuntimeInitializeAndCleanupNode g_UtilityNode;
        bool g_Registered = false;

        void CreateRandomState(void*)
        {
            if (g_RandomState != nullptr)
                return;
            uint8_t seed[16];
            EngineVersionSeed(seed);
            g_RandomState = new uint32_t[4];
            std::memcpy(g_RandomState, seed, sizeof seed);
        }

        void FreeRandomState(void*)
        {
            delete[] g_RandomState;
            g_RandomState = nullptr;
        }

        // No manager is ever created here, so there is nothing to tear down.
        void TeardownManager(void*)
        {
            if (g_NetworkManager == nullptr)
                return;
        }
    }

    void RegisterLegacyNetworkTransportModule()
    {
        if (g_Registered)
            return;
        g_Registered = true;
        RegisterRuntimeInitializeAndCleanup(g_ManagerNode, nullptr, &TeardownManager);
        RegisterRuntimeInitializeAndCleanup(g_UtilityNode, &CreateRandomState, &FreeRandomState, -5000);
    }

    void RegisterLegacyNetworkTransportModule(RuntimeInitializeAndCleanupList& list)
    {
        list.Register(g_ManagerNode, nullptr, &TeardownManager, 0, nullptr);
        list.Register(g_UtilityNode, &CreateRandomState, &FreeRandomState, -5000, nullptr);
    }

    const uint32_t* RandomState() { return g_RandomState; }
    bool HasNetworkManager() { return g_NetworkManager != nullptr; }
}
