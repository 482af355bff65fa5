/*
 * Drives the module's start-up and shutdown hooks through a local list and checks that the random
 * state exists only between them.
 */
#include "Modules/Velto/VeltoUtility.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"

#include <gtest/gtest.h>

TEST(LegacyNetworkTransport, RandomStateLivesFromStartUpToShutdownWithoutAManager)
{
    RuntimeInitializeAndCleanupList list;
    velto::RegisterLegacyNetworkTransportModule(list);
    EXPECT_EQ(velto::RandomState(), nullptr);
    list.RunInitializers();
    // Borrowed: RunCleanups deletes this array, so read it only before that call.
    const uint32_t* state = velto::RandomState();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state[0] != 0 || state[1] != 0 || state[2] != 0 || state[3] != 0);
    EXPECT_FALSE(velto::HasNetworkManager());
    list.RunCleanups();
    EXPECT_EQ(velto::RandomState(), nullptr);
    EXPECT_FALSE(velto::HasNetworkManager());
}
