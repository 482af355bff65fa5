#pragma once
// LightmapSceneLoader: keeps its game object (the camera) across scenes, loads the scene
// named by its field additively, waits a few frames, then unloads the scene it started in.
// One line each, for scripts to wait on:
//   [LightmapSceneLoader] loaded <scene> sceneCount=<n>
//   [LightmapSceneLoader] unloaded <scene> active=<name> sceneCount=<n>

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "xk/iterator.h"

namespace TestBundle
{
    using xk::Ref;

    class LightmapSceneLoader : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LightmapSceneLoader, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> additiveScene;
        int32_t framesBeforeUnload = 4;

        void Awake();
        void Start();
        xk::Iterator Run();
    };
} // namespace TestBundle
