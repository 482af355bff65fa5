#pragma once
// The legacy network transport module. Nothing in this system creates its network manager,
// so it moves no data: it only takes part in start-up and shutdown. Its utility's random state
// (four words of an xorshift128 generator, seeded at engine start-up) lives from start-up to
// shutdown and is never drawn from; the manager teardown finds no manager.

#include <cstdint>

class RuntimeInitializeAndCleanupList;

namespace velto
{
    // Links the module's two start-up and shutdown hooks into the runtime's list (once; before
    // the runtime starts), or into another list (tests).
    void RegisterLegacyNetworkTransportModule();
    void RegisterLegacyNetworkTransportModule(RuntimeInitializeAndCleanupList& list);
    // The random state's words, or null outside start-up and shutdown (for tests).
    const uint32_t* RandomState();
    bool HasNetworkManager();
} // namespace velto
