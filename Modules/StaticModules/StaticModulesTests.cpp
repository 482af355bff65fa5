#include "Modules/StaticModules/StaticModules.h"

#include "Modules/JSONSerialize/JSONSerializeModule.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/StaticallyLinkedModules.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"

#include <gtest/gtest.h>

// The JSON module's start-up, once handed in, hooks its traits tables into the
// managed-field transfer; its cleanup takes them out again.
TEST(StaticModules, TheJSONModulesWorkRunsThroughTheCoresHooks)
{
    InstallStaticModuleHooks();
    ModuleRegistry registry;
    RegisterStaticallyLinkedModules(registry);
    registry.InitializeModules();
    EXPECT_TRUE(IsStaticModuleInitialized("JSONSerialize"));
    EXPECT_TRUE(GetModuleTransferTraitsBuilders().IsRegistered(&BuildJSONTraitsCaches));
    registry.CleanupModules();
    EXPECT_FALSE(GetModuleTransferTraitsBuilders().IsRegistered(&BuildJSONTraitsCaches));
}
