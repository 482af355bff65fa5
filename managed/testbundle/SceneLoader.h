#pragma once
// SceneLoader: loads the bundle's second scene additively with LoadSceneAsync, waits for
// the operation in a coroutine and hears the scene manager's event; ExtraMarker lives in
// that scene. One line each:
//   [SceneLoader] requested isDone=<bool> sceneCount=<n>
//   [SceneLoader] sceneLoaded name=<name> mode=<n> buildIndex=<n> roots=<n>
//   [SceneLoader] done isDone=<bool> progress=<p> sceneCount=<n>
//   [Extra] Awake
//   [SceneLoader] after first scene active=<name> sceneCount=<n>   (once, before any Start)

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "xk/iterator.h"

namespace TestBundle
{
    using xk::Ref;

    class SceneLoader : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SceneLoader, KolviEngine::MonoBehaviour)
      public:
        void Start();
        xk::Iterator LoadExtra();
        static void OnSceneLoaded(KolviEngine::SceneManagement::Scene scene,
                                  KolviEngine::SceneManagement::LoadSceneMode mode);
        // Marked to run once the first scene has loaded.
        static void AfterFirstScene();
    };

    class ExtraMarker : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ExtraMarker, KolviEngine::MonoBehaviour)
      public:
        void Awake();
    };
} // namespace TestBundle
