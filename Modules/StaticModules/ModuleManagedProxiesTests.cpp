#include "Modules/GameCenter/GameCenterScriptingClasses.h"
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/Generated/CoreManagedProxies.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    // The registry position of the first entry whose name starts with `prefix`, and of the
    // last one (npos for none).
    struct Span
    {
        size_t first = std::string::npos;
        size_t last = std::string::npos;
    };
    Span Find(const Scripting::ManagedProxyRegistry* registry, const std::string& prefix)
    {
        Span span;
        for (size_t i = 0; i < Scripting::GetManagedProxyCount(registry); ++i)
            if (std::string(Scripting::GetManagedProxyEntry(registry, i)->name).rfind(prefix, 0) == 0)
            {
                if (span.first == std::string::npos)
                    span.first = i;
                span.last = i;
            }
        return span;
    }

    // 0 when the Game Center and 2D physics proxies follow the Core proxies, in that order.
    int CheckProxyOrder()
    {
        const Scripting::ManagedProxyRegistry* registry = Scripting::GetManagedProxyRegistry();
        if (registry == nullptr)
            return 2;
        size_t coreCount = 0;
        Scripting::ManagedClassProxy* core = Scripting::GetCoreManagedProxies(&coreCount);
        const Span lastCore = Find(registry, core[coreCount - 1].registrationName);
        const Span gameCenter = Find(registry, "::Scripting::KolviEngine::SocialPlatforms::GameCenter::");
        const Span collider = Find(registry, "::Scripting::KolviEngine::Collider2DProxy");
        const Span raycast = Find(registry, "::Scripting::KolviEngine::RaycastHit2DProxy");
        if (lastCore.first == std::string::npos || gameCenter.first == std::string::npos ||
            collider.first == std::string::npos || raycast.first == std::string::npos)
            return 3;
        const bool inOrder = lastCore.last < gameCenter.first && gameCenter.last - gameCenter.first == 4 &&
                             gameCenter.last < collider.first && raycast.first - collider.first == 6;
        return inOrder ? 0 : 1;
    }
} // namespace

// Registered by the start-up nodes (in a child process: the engine's initialisers run there
// only), the Game Center and 2D physics proxies follow the Core proxies, in that order,
// however the nodes happen to be laid out in memory.
TEST(ModuleManagedProxies, GameCenterThenPhysics2DAfterTheCoreProxies)
{
    // Links both modules' tables (and their start-up nodes) into this program, as the
    // player's bindings do.
    size_t gameCenterCount = 0, physics2DCount = 0;
    ASSERT_NE(Scripting::GetGameCenterManagedProxies(&gameCenterCount), nullptr);
    ASSERT_NE(Scripting::GetPhysics2DManagedProxies(&physics2DCount), nullptr);
    EXPECT_EQ(gameCenterCount, 5u);
    EXPECT_EQ(physics2DCount, 7u);
    EXPECT_EXIT(
        {
            RunRuntimeInitializers();
            std::_Exit(CheckProxyOrder());
        },
        ::testing::ExitedWithCode(0), "");
}
