/*
 * Replaces the starting scene with another through a coroutine, so that each step begins only
 * after the engine has finished the one before. Start hands Run to the engine, and Run then logs
 * the scene state after the load and again after the unload.
 */
#include "LightmapSceneLoader.h"

#include "TestLogText.h"
#include "KolviEngine/GameObject.h"
#include "xk/register.h"

namespace TestBundle
{
    using KolviEngine::SceneManagement::SceneManager;

    // Without this, unloading the first scene would destroy this object together with its
    // coroutine, and the final line would never be logged.
    void LightmapSceneLoader::Awake()
    {
        KolviEngine::Object::DontDestroyOnLoad(get_gameObject());
    }

    void LightmapSceneLoader::Start()
    {
        StartCoroutine(Run());
    }

    xk::Iterator LightmapSceneLoader::Run()
    {
        // Taken before the load, while the starting scene is still the active one; the unload
        // below finds its scene by this name.
        Ref<System::String> first = SceneManager::GetActiveScene().get_name();
        Ref<KolviEngine::AsyncOperation> load =
            SceneManager::LoadSceneAsync(additiveScene, KolviEngine::SceneManagement::LoadSceneMode::Additive);
        co_yield load;
        LogLine("[LightmapSceneLoader] loaded ")
            .Str(additiveScene)
            .Text(" sceneCount=")
            .Int(SceneManager::get_sceneCount())
            .Post();
        // Each null yield waits one frame, so the default of 4 keeps both scenes loaded for four
        // frames. Zero or a negative value goes straight on to the unload.
        for (int32_t i = 0; i < framesBeforeUnload; ++i)
            co_yield nullptr;
        Ref<KolviEngine::AsyncOperation> unload = SceneManager::UnloadSceneAsync(first);
        co_yield unload;
        LogLine("[LightmapSceneLoader] unloaded ")
            .Str(first)
            .Text(" active=")
            .Str(SceneManager::GetActiveScene().get_name())
            .Text(" sceneCount=")
            .Int(SceneManager::get_sceneCount())
            .Post();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::LightmapSceneLoader, "Assembly-CSharp.dll", "", "LightmapSceneLoader", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(additiveScene, xk::FA_Public)
    XK_FIELD(framesBeforeUnload, xk::FA_Public)
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Run, xk::MA_Private)
XK_END_CLASS()
// clang-format on
