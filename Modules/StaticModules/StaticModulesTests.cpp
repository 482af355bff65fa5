#include "Modules/StaticModules/StaticModules.h"

#include "Modules/JSONSerialize/JSONSerializeModule.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/ModuleTable.h"
#include "Modules/StaticModules/StaticallyLinkedModules.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The font engine's registration, handed in, registers its internal calls in its module's
// registration hook, before any managed code runs.
TEST(StaticModules, TheFontEnginesInternalCallsAreRegisteredWithTheModules)
{
    static std::vector<std::string> s_Names;
    s_Names.clear();
    Scripting::AddInternalCallObserver([](const char* name, const void*) { s_Names.emplace_back(name); });
    InstallStaticModuleHooks();
    ModuleRegistry registry;
    RegisterStaticallyLinkedModules(registry);
    registry.registerModules.Invoke();
    Scripting::ClearInternalCallObservers();
    const char* const expected[] = {"InitializeFontEngine_Internal",
                                    "LoadFontFace_With_Size_FromFont_Internal",
                                    "GetFaceInfo_Internal",
                                    "GetGlyphIndex",
                                    "TryGetGlyphWithUnicodeValue_Internal",
                                    "TryGetGlyphWithIndexValue_Internal",
                                    "TryPackGlyphInAtlas_Internal",
                                    "RenderGlyphsToTexture_Internal",
                                    "TryAddGlyphToTexture_Internal",
                                    "TryAddGlyphsToTexture_Internal",
                                    "GetGlyphPairAdjustmentTable_Internal",
                                    "ResetAtlasTexture"};
    for (const char* method : expected)
    {
        const std::string name = std::string("KolviEngine.TextCore.LowLevel.FontEngine::") + method;
        EXPECT_EQ(1, std::count(s_Names.begin(), s_Names.end(), name)) << name;
    }
}

// The program hands the engine's start-up this build's table, which sets the process-wide
// registry up with every module.
TEST(StaticModules, TheInstalledTableSetsTheRegistryUpWithTheModules)
{
    IModuleTable* const saved = GetModuleTable();
    SetModuleTable(nullptr);
    InstallStaticModules();
    IModuleTable* table = GetModuleTable();
    ASSERT_NE(table, nullptr);
    table->SetUpModules();
    EXPECT_NE(ModuleRegistry::Get().FindModule("JSONSerialize"), nullptr);
    EXPECT_NE(ModuleRegistry::Get().FindModule("Animation"), nullptr);
    SetModuleTable(saved);
}
