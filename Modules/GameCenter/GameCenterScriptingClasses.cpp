/*
 * Supplies two static lists about the same five managed classes: one of class and method names,
 * from which the table of scripting pointers is built, and one of class proxies for the proxy
 * registry. The first is used on demand, through the getter that returns the table. The second is
 * pushed at start-up: a static object registers a node while the program's globals are
 * constructed, and the node's callback later links the proxies in behind the Core ones. A class
 * added to one list does not appear in the other.
 */
#include "Modules/GameCenter/GameCenterScriptingClasses.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreManagedProxies.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

namespace GameCenterTables
{
    // Short name for reaching the entry kinds in the rows below.
    typedef ScriptingClassTableEntry E;
    constexpr const char* kGameCenterNs = "KolviEngine.SocialPlatforms.GameCenter";

    // Compile-time description handed to ModuleScriptingClassTable: the struct to fill, the
    // assembly to search and the names to look up.
    struct GameCenterSpec
    {
        using Table = GameCenterScriptingClasses;
        static constexpr const char* kAssembly = "KolviEngine.GameCenterModule.dll";
        // The rows stand in the same order as the fields of GameCenterScriptingClasses, one row
        // per pointer: row 0 is gameCenterPlatform, rows 1 to 21 its methods, rows 22 to 25 the
        // record classes, 26 in all. A row holds no field name or offset, so its position is what
        // shows which field it belongs to. Add, remove or move a row together with its field.
        // Class rows have a null method name.
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kClassLogged, kGameCenterNs, "GameCenterPlatform", nullptr},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "AchievementCallbackWrapper"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "AuthenticateCallbackWrapper"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "ClearAchievementDescriptions"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "ClearFriends"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "ClearUsers"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "LeaderboardCallbackWrapper"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "PopulateLocalUser"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "ProgressCallbackWrapper"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "SafeSetUserImage"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "ScoreCallbackWrapper"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "ScoreLoaderCallbackWrapper"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "SetAchievementDescription"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "SetAchievementDescriptionImage"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "SetFriendImage"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "SetFriends"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "SetUser"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "SetUserImage"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "TriggerAchievementDescriptionCallback"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "TriggerFriendsCallbackWrapper"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "TriggerResetAchievementCallback"},
            {E::kMethodLogged, kGameCenterNs, "GameCenterPlatform", "TriggerUsersCallbackWrapper"},
            {E::kClassLogged, kGameCenterNs, "GcAchievementData", nullptr},
            {E::kClassLogged, kGameCenterNs, "GcAchievementDescriptionData", nullptr},
            {E::kClassLogged, kGameCenterNs, "GcScoreData", nullptr},
            {E::kClassLogged, kGameCenterNs, "GcUserProfileData", nullptr},
        };
    };
    using GameCenterTable = ModuleScriptingClassTable<GameCenterSpec>;
} // namespace GameCenterTables

const GameCenterScriptingClasses& GetGameCenterScriptingClasses()
{
    return GameCenterTables::GameCenterTable::Get();
}

// Writes the row count (26) through `count` without a check, so the pointer must be valid. The
// returned array is static and needs no release.
const ScriptingClassTableEntry* GetGameCenterScriptingClassEntries(size_t* count)
{
    *count = GameCenterTables::GameCenterTable::kCount;
    return GameCenterTables::GameCenterSpec::kEntries;
}

namespace Scripting
{
    // Named: unity batches share one translation unit with the other proxies.
    namespace GameCenterProxies
    {
        constexpr const char kGameCenter[] = "KolviEngine.GameCenterModule.dll";
        // Size of one object reference, 8 bytes in a 64-bit build, used for the one class here
        // that is not a value type.
        constexpr int kRef = int(sizeof(void*));
        // Value types' empty arrays are made with element size 1.
        constexpr int kValue = 1;

// `name` must be a string literal, because the preprocessor's neighbouring literals are joined:
// "GcScoreData" gives "::Scripting::KolviEngine::SocialPlatforms::GameCenter::GcScoreDataProxy".
#define KOLVI_GC_PROXY(name, size)                                                                                     \
    {                                                                                                                  \
        kGameCenter,                                                                                                   \
        {                                                                                                              \
            "::Scripting::KolviEngine::SocialPlatforms::GameCenter::" name "Proxy",                                    \
                "KolviEngine.SocialPlatforms.GameCenter", name, size, nullptr,                                         \
            {                                                                                                          \
            }                                                                                                          \
        }                                                                                                              \
    }
        // clang-format off
        ModuleClassProxy g_GameCenterProxies[] = {
            KOLVI_GC_PROXY("GameCenterPlatform", kRef),
            KOLVI_GC_PROXY("GcAchievementData", kValue),
            KOLVI_GC_PROXY("GcAchievementDescriptionData", kValue),
            KOLVI_GC_PROXY("GcScoreData", kValue),
            KOLVI_GC_PROXY("GcUserProfileData", kValue),
        };
        // clang-format on
#undef KOLVI_GC_PROXY

        // Plain bool without a lock, so registration belongs on one thread. Nothing in this file
        // sets it back to false.
        bool g_GameCenterProxiesRegistered = false;
        void RegisterGameCenterProxyNode(void*)
        {
            RegisterGameCenterManagedProxies();
        }
        // Declared before the registrar below, since globals of one file are constructed in order
        // and the registrar's constructor uses this node.
        RuntimeInitializeAndCleanupNode g_GameCenterProxyNode;
        struct GameCenterProxyNodeRegistrar
        {
            GameCenterProxyNodeRegistrar()
            {
                // Only the callback is recorded here; no proxy is touched during static
                // construction, when globals of other files may not exist yet.
                RegisterRuntimeInitializeAndCleanup(g_GameCenterProxyNode, &RegisterGameCenterProxyNode, nullptr, 1);
            }
        } g_GameCenterProxyNodeRegistrar;
    } // namespace GameCenterProxies

    // Hands out the live array, not a copy, with its length (5) taken from the array itself.
    ModuleClassProxy* GetGameCenterManagedProxies(size_t* count)
    {
        *count = sizeof(GameCenterProxies::g_GameCenterProxies) / sizeof(GameCenterProxies::g_GameCenterProxies[0]);
        return GameCenterProxies::g_GameCenterProxies;
    }

    // Can be called directly as well as from the start-up node: whichever comes first does the
    // work, and later calls return at once.
    void RegisterGameCenterManagedProxies()
    {
        if (GameCenterProxies::g_GameCenterProxiesRegistered)
            return;
        // After the Core proxies, in the registry's fixed order: Core, Game Center, 2D physics.
        RegisterCoreManagedProxies();
        CreateManagedProxyRegistry();
        // Set before the proxies are linked, so a nested call made during that step returns
        // instead of linking the same static array twice.
        GameCenterProxies::g_GameCenterProxiesRegistered = true;
        RegisterModuleClassProxies<GameCenterProxies::g_GameCenterProxies>();
    }
} // namespace Scripting
