/*
 * Start subscribes a static handler to the scene-loaded event, then starts a coroutine that
 * requests a second scene and yields on its operation, so one line is logged at the request and
 * another on resumption. The handler shares no state with the coroutine and reports whichever
 * scene the event announces. AfterFirstScene is called by none of these methods: the attribute in
 * its registration entry marks it for the engine to run.
 */
#include "SceneLoader.h"

#include "TestLogText.h"
#include "KolviEngine/RuntimeInitializeOnLoadMethodAttribute.h"
#include "xk/register.h"

using namespace xk::literals;

namespace TestBundle
{
    using KolviEngine::SceneManagement::SceneManager;

    void SceneLoader::Start()
    {
        // Subscribed before the coroutine starts, so the event for the scene it requests cannot
        // come before the handler is in place.
        SceneManager::add_sceneLoaded(xk::MakeDelegate<SceneManager::SceneLoadedHandler>(&SceneLoader::OnSceneLoaded));
        StartCoroutine(LoadExtra());
    }

    xk::Iterator SceneLoader::LoadExtra()
    {
        // Additive keeps the scenes already loaded, this component's own among them, so the
        // coroutine lives on to log its second line.
        Ref<KolviEngine::AsyncOperation> operation =
            SceneManager::LoadSceneAsync(u"Extra"_s, KolviEngine::SceneManagement::LoadSceneMode::Additive);
        LogLine("[SceneLoader] requested isDone=")
            .Bool(operation->get_isDone())
            .Text(" sceneCount=")
            .Int(SceneManager::get_sceneCount())
            .Post();
        // Hands control back to the engine until the load completes. The local reference is kept
        // across the suspension, so the lines below read the same operation again.
        co_yield operation;
        LogLine("[SceneLoader] done isDone=")
            .Bool(operation->get_isDone())
            .Text(" progress=")
            .Fixed(operation->get_progress(), 2)
            .Text(" sceneCount=")
            .Int(SceneManager::get_sceneCount())
            .Post();
    }

    void SceneLoader::OnSceneLoaded(KolviEngine::SceneManagement::Scene scene,
                                    KolviEngine::SceneManagement::LoadSceneMode mode)
    {
        LogLine("[SceneLoader] sceneLoaded name=")
            .Str(scene.get_name())
            .Text(" mode=")
            .Int(int32_t(mode))
            .Text(" buildIndex=")
            .Int(scene.get_buildIndex())
            .Text(" roots=")
            .Int(scene.GetRootGameObjects()->get_Length())
            .Post();
    }

    void SceneLoader::AfterFirstScene()
    {
        LogLine("[SceneLoader] after first scene active=")
            .Str(SceneManager::GetActiveScene().get_name())
            .Text(" sceneCount=")
            .Int(SceneManager::get_sceneCount())
            .Post();
    }

    void ExtraMarker::Awake()
    {
        // Shows that scripts of the additively loaded scene are run.
        LogLine("[Extra] Awake").Post();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::SceneLoader, "Assembly-CSharp.dll", "", "SceneLoader", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(LoadExtra, xk::MA_Private)
    XK_METHOD(AfterFirstScene, xk::MA_Private, XK_ATTRS(XK_ATTR(KolviEngine::RuntimeInitializeOnLoadMethodAttribute)))
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::ExtraMarker, "Assembly-CSharp.dll", "", "ExtraMarker", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
XK_END_CLASS()
// clang-format on
