// The managed end of the atlas registry: the engine's request finds no listener (the class
// offers no way to subscribe to atlasRequested), and atlasRegistered calls its handlers in
// the order they were added until they are removed.
#include "KolviEngine/Z2I/SpriteAtlasManager.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <string>

namespace SpriteAtlasManagerTest
{
    using KolviEngine::Z2I::SpriteAtlas;
    using KolviEngine::Z2I::SpriteAtlasManager;
    using xk::Ref;

    std::string g_Calls;
    void First(Ref<SpriteAtlas>)
    {
        g_Calls += "first;";
    }
    void Second(Ref<SpriteAtlas>)
    {
        g_Calls += "second;";
    }

    TEST(SpriteAtlasManagerEvents, RequestsGoUnheardAndRegistrationsReachTheHandlersInOrder)
    {
        xk::test::EnsureRuntime();
        EXPECT_FALSE(SpriteAtlasManager::RequestAtlas(xk::NewStringUtf8("ui")));

        Ref<SpriteAtlasManager::AtlasCallback> first = xk::MakeDelegate<SpriteAtlasManager::AtlasCallback>(&First);
        Ref<SpriteAtlasManager::AtlasCallback> second = xk::MakeDelegate<SpriteAtlasManager::AtlasCallback>(&Second);
        Ref<SpriteAtlas> atlas = xk::New<SpriteAtlas>();
        const struct
        {
            Ref<SpriteAtlasManager::AtlasCallback> add, remove;
            const char* calls;
        } steps[] = {
            {first, nullptr, "first;"},
            {second, nullptr, "first;second;"},
            {nullptr, first, "second;"},
            {nullptr, second, ""},
        };
        for (const auto& step : steps)
        {
            if (step.add.raw())
                SpriteAtlasManager::add_atlasRegistered(step.add);
            if (step.remove.raw())
                SpriteAtlasManager::remove_atlasRegistered(step.remove);
            g_Calls.clear();
            SpriteAtlasManager::PostRegisteredAtlas(atlas);
            EXPECT_EQ(g_Calls, step.calls);
        }
        EXPECT_FALSE(SpriteAtlasManager::atlasRegistered.raw());
    }
} // namespace SpriteAtlasManagerTest
