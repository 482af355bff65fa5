#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Modules/StaticModules/StaticallyLinkedModules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(StaticallyLinkedModules, TwentySevenRecordsInOrderWithTheirTypeCountsAndFlags)
{
    ModuleRegistry registry;
    RegisterStaticallyLinkedModules(registry);
    ASSERT_EQ(registry.GetModuleCount(), 25);
    EXPECT_STREQ(registry.GetModule(0).name, "Core");
    EXPECT_EQ(registry.GetModule(0).typeCount, 18);
    EXPECT_STREQ(registry.GetModule(5).name, "Physics2D");
    EXPECT_EQ(registry.GetModule(5).typeCount, 32);
    EXPECT_STREQ(registry.GetModule(11).name, "JSONSerialize");
    EXPECT_STREQ(registry.GetModule(23).name, "TLS");
    for (int i = 10; i < 25; ++i)
        EXPECT_EQ(registry.GetModule(i).typeCount, 0) << i;

    // The process-wide set-up adds the TLS and job-system modules first, once.
    const int32_t before = ModuleRegistry::Get().GetModuleCount();
    SetUpStaticallyLinkedModules();
    SetUpStaticallyLinkedModules();
    const int32_t added = ModuleRegistry::Get().GetModuleCount() - before;
    if (added != 0) // another test of this binary may have set it up already
    {
        EXPECT_EQ(added, 27);
        EXPECT_STREQ(ModuleRegistry::Get().GetModule(before).name, "TLS");
        EXPECT_STREQ(ModuleRegistry::Get().GetModule(before + 1).name, "Jobs");
        EXPECT_STREQ(ModuleRegistry::Get().GetModule(before + 2).name, "Core");
    }
    // The JSON module is in the list once, whoever set the registry up.
    int jsonRecords = 0;
    for (int32_t i = 0; i < ModuleRegistry::Get().GetModuleCount(); ++i)
        jsonRecords += std::strcmp(ModuleRegistry::Get().GetModule(i).name, "JSONSerialize") == 0 ? 1 : 0;
    EXPECT_EQ(jsonRecords, 1);
    EXPECT_FALSE(IsStaticModuleInitialized("Audio"));
    registry.InitializeModules();
    EXPECT_TRUE(IsStaticModuleInitialized("Audio"));
    EXPECT_TRUE(IsStaticModuleInitialized("JSONSerialize"));
    registry.CleanupModules();
    EXPECT_FALSE(IsStaticModuleInitialized("Audio"));
    EXPECT_FALSE(IsStaticModuleInitialized("NoSuchModule"));
}

namespace
{
    std::vector<std::string>& ModuleWork()
    {
        static std::vector<std::string> work;
        return work;
    }
} // namespace

namespace
{
    // The registry whose modules the hooks below see.
    ModuleRegistry* g_Registering = nullptr;
} // namespace

// A module's own work runs in its registration hook (once every module is in the list), in
// its initialise hook (once until its cleanup) and in its cleanup hook; the core knows the
// module only by name.
TEST(StaticallyLinkedModules, AModulesHandedInWorkRunsAtItsThreeMoments)
{
    EXPECT_FALSE(SetStaticModuleHooks("NoSuchModule", nullptr, nullptr, nullptr));
    ASSERT_TRUE(SetStaticModuleHooks(
        "Unnamed11", [] { ModuleWork().push_back("register with " + std::to_string(g_Registering->GetModuleCount())); },
        [] { ModuleWork().push_back("start"); }, [] { ModuleWork().push_back("stop"); }));
    ModuleWork().clear();
    ModuleRegistry registry;
    g_Registering = &registry;
    RegisterStaticallyLinkedModules(registry);
    EXPECT_TRUE(ModuleWork().empty());
    registry.registerModules.Invoke();
    EXPECT_EQ(ModuleWork(), std::vector<std::string>{"register with 25"});
    registry.InitializeModules();
    registry.InitializeModules();
    registry.CleanupModules();
    registry.CleanupModules();
    EXPECT_EQ(ModuleWork(), (std::vector<std::string>{"register with 25", "start", "stop"}));
    // A module without work of its own only keeps its flag.
    ASSERT_TRUE(SetStaticModuleHooks("Unnamed11", nullptr, nullptr, nullptr));
    ModuleWork().clear();
    registry.InitializeModules();
    EXPECT_TRUE(IsStaticModuleInitialized("Unnamed11"));
    registry.CleanupModules();
    EXPECT_TRUE(ModuleWork().empty());
    g_Registering = nullptr;
}

TEST(StaticallyLinkedModules, ClassesGetTheirModuleNamesAndNonObjectTypesTheirIDs)
{
    RegisterObjectModelClasses();
    RegisterAllClasses();
    struct Case
    {
        int32_t id;
        const char* name;
        const char* module;
    };
    const Case cases[] = {{1, "GameObject", "Core"}, {2, "Component", "Core"}, {130, "NamedObject", "Core"}};
    for (const Case& c : cases)
    {
        const Kolvi::Type* type = Kolvi::Type::FindTypeByPersistentTypeID(c.id);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_STREQ(type->GetName(), c.name);
        EXPECT_STREQ(type->GetModule(), c.module);
    }
    const Kolvi::Type* motion = Kolvi::Type::FindTypeByPersistentTypeID(100006);
    ASSERT_NE(motion, nullptr);
    EXPECT_STREQ(motion->GetName(), "RootMotionData");
    EXPECT_STREQ(Kolvi::Type::FindTypeByPersistentTypeID(100000)->GetName(), "int");
}
