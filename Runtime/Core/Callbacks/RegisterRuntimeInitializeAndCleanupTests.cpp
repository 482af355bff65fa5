/*
 * Checks the start-up hook list for run order, for skipping unlinked nodes and for the link state
 * of the registration object. The callbacks append a sign and a name to g_Trace, so one string
 * comparison shows which functions ran and in what order. The last test links into the
 * process-wide list but does not run it.
 */
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    std::string g_Trace;
    RuntimeInitializeAndCleanupList* g_List = nullptr;
    RuntimeInitializeAndCleanupNode* g_Victim = nullptr;

    void Init(void* userData)
    {
        g_Trace += "+" + std::string(static_cast<const char*>(userData));
    }
    void Cleanup(void* userData)
    {
        g_Trace += "-" + std::string(static_cast<const char*>(userData));
    }
    // Plain function pointers cannot capture, so the list and the node to unlink come in through
    // g_List and g_Victim, which must be set before the run.
    void InitUnlinkingVictim(void* userData)
    {
        Init(userData);
        g_List->Unregister(*g_Victim);
    }
} // namespace

TEST(RuntimeInitializeAndCleanup, RunsAscendingThenCleansUpInReverse)
{
    RuntimeInitializeAndCleanupList list;
    g_Trace.clear();
    static char kA[] = "a", kB[] = "b", kC[] = "c", kD[] = "d";
    // An array fixes the address order, which decides the tie between c and d.
    RuntimeInitializeAndCleanupNode nodes[4];
    list.Register(nodes[0], Init, Cleanup, 5, kA);
    list.Register(nodes[1], Init, Cleanup, -2, kB);
    list.Register(nodes[2], Init, nullptr, 0, kC);
    list.Register(nodes[3], Init, Cleanup, 0, kD);

    list.RunInitializers();
    // c and d share order 0: the lower node address runs first.
    EXPECT_EQ(g_Trace, "+b+c+d+a");

    g_Trace.clear();
    list.RunInitializers();
    EXPECT_EQ(g_Trace, "") << "a second pass only reaches new nodes";

    g_Trace.clear();
    // The reverse of b, c, d, a is a, d, c, b, and c drops out because its cleanup is null.
    list.RunCleanups();
    EXPECT_EQ(g_Trace, "-a-d-b") << "c has no cleanup";

    g_Trace.clear();
    // c runs again too, so its done flag was cleared although it had no cleanup to call.
    list.RunInitializers();
    EXPECT_EQ(g_Trace, "+b+c+d+a") << "cleanup clears the done flags";
}

TEST(RuntimeInitializeAndCleanup, UnlinkedNodesAreSkipped)
{
    RuntimeInitializeAndCleanupList list;
    g_List = &list;
    g_Trace.clear();
    static char kA[] = "a", kB[] = "b", kC[] = "c";
    RuntimeInitializeAndCleanupNode a, b, c;
    g_Victim = &c;
    list.Register(a, InitUnlinkingVictim, Cleanup, 0, kA);
    list.Register(b, Init, Cleanup, 1, kB);
    list.Register(c, Init, Cleanup, 2, kC);
    // a has order 0 and unlinks c during the pass, before order 2 is reached.
    list.RunInitializers();
    EXPECT_EQ(g_Trace, "+a+b");

    // a is done, yet unlinking it drops its cleanup, which leaves only b.
    list.Unregister(a);
    g_Trace.clear();
    list.RunCleanups();
    EXPECT_EQ(g_Trace, "-b");
}

TEST(RuntimeInitializeAndCleanup, RegistrationObjectLinksAndUnlinksItsNode)
{
    static char kE[] = "e";
    RuntimeInitializeAndCleanupNode* node;
    {
        RuntimeInitializeAndCleanupRegistration registration(Init, nullptr, 1000000, kE);
        node = &registration.GetNode();
        EXPECT_TRUE(node->linked);
        EXPECT_EQ(node->order, 1000000);
        EXPECT_EQ(node->userData, kE);
        UnregisterRuntimeInitializeAndCleanup(*node);
        EXPECT_FALSE(node->linked);
        RegisterRuntimeInitializeAndCleanup(*node, Init, nullptr, 7, kE);
        EXPECT_TRUE(node->linked);
    }
}
