/*
 * Checks the integration hooks first with no class registered, then with fakes that log each call
 * they receive. The registry and the log are process-wide, so the second test clears the log at
 * its start and unregisters both classes at its end.
 */
#include "Modules/XR/VRPluginHooks.h"
#include "Modules/XR/XRSubsystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::vector<std::string> g_HookCalls;

    // Writes the table and logs before it answers, so a refused name still leaves both traces:
    // "other" returns false yet appears in the log.
    bool FakeLoad(void* table, const char* name)
    {
        *static_cast<int*>(table) = 42;
        g_HookCalls.push_back(std::string("load ") + name);
        return std::string(name) == "gvr";
    }
    void FakeTransition(bool enable)
    {
        g_HookCalls.push_back(enable ? "transition on" : "transition off");
    }
    void FakeStatus(bool enabled)
    {
        g_HookCalls.push_back(enabled ? "status on" : "status off");
    }
    void DoNothingPlugin(IKolviInterfaces*) {}
} // namespace

TEST(VRPluginHooksTest, WithoutLinkedClassesEveryHookFailsQuietly)
{
    int table = 0;
    EXPECT_FALSE(LoadCardboardPlugin(&table, "gvr"));
    EXPECT_FALSE(LoadVuforiaPlugin(&table, "VuforiaWrapper"));
    SetCardboardTransitionView(true);
    NotifyCardboardEnableStatus(true);
    // Still 0, so neither failed load wrote to the caller's table.
    EXPECT_EQ(table, 0);
    EXPECT_FALSE(LoadStaticPlugin("NoSuchPlugin"));
    EXPECT_FALSE(LoadStaticPlugin(nullptr));
    // A linked plug-in whose load does nothing still counts as loaded.
    RegisterStaticXRPlugin("Quiet", &DoNothingPlugin);
    EXPECT_TRUE(LoadStaticPlugin("Quiet"));
    UnregisterStaticXRPlugin("Quiet");
}

TEST(VRPluginHooksTest, ALinkedClassAnswersOnlyTheMethodsItHas)
{
    g_HookCalls.clear();
    const VRIntegrationClass cardboard = {&FakeLoad, &FakeTransition, &FakeStatus};
    // A class that is registered but has no functions: the look-up succeeds, and the load must
    // still fail on the null function.
    const VRIntegrationClass vuforiaWithoutLoad = {nullptr, nullptr, nullptr};
    RegisterVRIntegrationClass(kCardboardIntegrationClass, &cardboard);
    RegisterVRIntegrationClass(kVuforiaIntegrationClass, &vuforiaWithoutLoad);
    int table = 0;
    EXPECT_TRUE(LoadCardboardPlugin(&table, "gvr"));
    EXPECT_EQ(table, 42);
    EXPECT_FALSE(LoadCardboardPlugin(&table, "other")); // the class's own answer
    EXPECT_FALSE(LoadVuforiaPlugin(&table, "VuforiaWrapper"));
    SetCardboardTransitionView(false);
    NotifyCardboardEnableStatus(true);
    NotifyCardboardEnableStatus(false);
    // The exact list also shows that the Vuforia attempt reached no fake, as it left no entry
    // between "load other" and "transition off".
    EXPECT_EQ(g_HookCalls,
              (std::vector<std::string>{"load gvr", "load other", "transition off", "status on", "status off"}));
    // A null record unregisters the class, after which the same load that succeeded above fails
    // again.
    RegisterVRIntegrationClass(kCardboardIntegrationClass, nullptr);
    RegisterVRIntegrationClass(kVuforiaIntegrationClass, nullptr);
    EXPECT_FALSE(LoadCardboardPlugin(&table, "gvr"));
}
