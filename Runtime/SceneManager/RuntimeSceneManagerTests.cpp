#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/SceneManager/KolviScene.h"

#include <gtest/gtest.h>

TEST(RuntimeSceneManager, ResolvesRequestsThroughTheBuildSettings)
{
    RegisterObjectModelClasses();
    BuildSettings* settings = Object::Produce<BuildSettings>();
    settings->scenes = {"Assets/Menu.kolvi", "Assets/Levels/Forest.kolvi", "Assets/Levels/Cave.kolvi"};
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    struct Case
    {
        const char* name;
        int index;
        bool found;
        int resolvedIndex;
        const char* level;
        const char* shared;
    };
    const Case cases[] = {
        {"", 2, true, 2, "level2", "sharedassets2.assets"},
        {"forest", -1, true, 1, "level1", "sharedassets1.assets"},
        {"", 3, false, 3, "", ""},
        {"", -1, false, -1, "", ""},
        {"Missing", -1, false, -1, "", ""},
    };
    for (const Case& c : cases)
    {
        int index = c.index;
        core::string scenePath, levelPath, sharedPath;
        EXPECT_EQ(RuntimeSceneManager::ResolveScenePaths(*settings, c.name, index, scenePath, levelPath, sharedPath),
                  c.found)
            << c.name << " " << c.index;
        if (!c.found)
            continue;
        EXPECT_EQ(index, c.resolvedIndex);
        EXPECT_STREQ(levelPath.c_str(), c.level);
        EXPECT_STREQ(sharedPath.c_str(), c.shared);
        EXPECT_STREQ(scenePath.c_str(), settings->scenes[size_t(index)].c_str());
    }
    Object::DestroyAndFree(settings);
}

TEST(RuntimeSceneManager, HandlesAreNegativeEvenAndDistinct)
{
    RuntimeSceneManager manager;
    KolviScene* a = manager.CreateScene("Assets/A.kolvi", "A", 0);
    KolviScene* b = manager.CreateScene("Assets/B.kolvi", "B", 1);
    EXPECT_LT(a->GetHandle(), 0);
    EXPECT_EQ(a->GetHandle() % 2, 0);
    EXPECT_NE(a->GetHandle(), b->GetHandle());
    EXPECT_EQ(manager.GetSceneByHandle(b->GetHandle()), b);
    EXPECT_EQ(manager.FindSceneByBuildIndex(1), b);
    EXPECT_EQ(manager.FindSceneByPath("Assets/A.kolvi"), a);
    EXPECT_EQ(manager.GetActiveScene(), nullptr);
    manager.EndSceneIntegration(*b, RuntimeSceneManager::kLoadAdditive);
    EXPECT_EQ(manager.GetActiveScene(), b);
    manager.RemoveScene(*b);
    EXPECT_EQ(manager.GetSceneByHandle(b == nullptr ? 0 : a->GetHandle()), a);
    EXPECT_EQ(manager.GetSceneCount(), 1);
}

TEST(RuntimeSceneManager, TheLastLoadedSceneCannotBeUnloaded)
{
    RuntimeSceneManager manager;
    KolviScene* a = manager.CreateScene("Assets/A.kolvi", "A", 0);
    KolviScene* b = manager.CreateScene("Assets/B.kolvi", "B", 1);
    manager.EndSceneIntegration(*a, RuntimeSceneManager::kLoadSingle);
    EXPECT_FALSE(manager.CanUnloadScene(*b)); // still loading
    EXPECT_FALSE(manager.CanUnloadScene(*a)); // the only loaded one, b still loading
    EXPECT_EQ(manager.UnloadSceneAsync(*a, 0), nullptr);
    EXPECT_EQ(a->GetLoadingState(), KolviScene::kLoaded);
    manager.EndSceneIntegration(*b, RuntimeSceneManager::kLoadAdditive);
    EXPECT_TRUE(manager.CanUnloadScene(*a));
}
