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
    } // namespace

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
        // Nodes of their own, fresh for each list: the module's nodes may already be linked into
        // the runtime's list, and a node still marked linked from an earlier list is only
        // updated, never linked again (a node lives in one list at a time).
        static RuntimeInitializeAndCleanupNode s_ManagerNode, s_UtilityNode;
        s_ManagerNode = RuntimeInitializeAndCleanupNode();
        s_UtilityNode = RuntimeInitializeAndCleanupNode();
        list.Register(s_ManagerNode, nullptr, &TeardownManager, 0, nullptr);
        list.Register(s_UtilityNode, &CreateRandomState, &FreeRandomState, -5000, nullptr);
    }

    const uint32_t* RandomState()
    {
        return g_RandomState;
    }
    bool HasNetworkManager()
    {
        return g_NetworkManager != nullptr;
    }
} // namespace velto
