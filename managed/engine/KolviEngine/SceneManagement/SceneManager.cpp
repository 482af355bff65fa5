/*
 * Describes the scene enums, the load parameters and the manager to the runtime, then implements
 * the manager as thin static calls into the engine. Loads by name, blocking or not, all funnel
 * into LoadSceneAsyncNameIndexInternal, and unloading goes through UnloadSceneNameIndexInternal,
 * each with -1 as the build index beside the name. In the other direction the engine calls the
 * Internal_ methods, which raise the static delegates that subscribers change through the add and
 * remove methods. Those delegates are the only state held here; counts and scenes are asked of the
 * engine afresh on each call. Across that boundary a bool travels as an int32_t and a struct by
 * pointer.
 */
#include "KolviEngine/SceneManagement/SceneManager.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::SceneManagement::LoadSceneMode, "KolviEngine.CoreModule.dll", "KolviEngine.SceneManagement", "LoadSceneMode", xk::TA_Public)
    XK_ENUM_VALUE(Single) XK_ENUM_VALUE(Additive)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::SceneManagement::LocalPhysicsMode, "KolviEngine.CoreModule.dll", "KolviEngine.SceneManagement", "LocalPhysicsMode", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(Physics2D) XK_ENUM_VALUE(Physics3D)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::SceneManagement::UnloadSceneOptions, "KolviEngine.CoreModule.dll", "KolviEngine.SceneManagement", "UnloadSceneOptions", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(UnloadAllEmbeddedSceneObjects)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SceneManagement::LoadSceneParameters, "KolviEngine.CoreModule.dll", "KolviEngine.SceneManagement", "LoadSceneParameters", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_LoadSceneMode, xk::FA_Private)
    XK_FIELD(m_LocalPhysicsMode, xk::FA_Private)
    XK_METHOD(get_loadSceneMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_loadSceneMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_localPhysicsMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_localPhysicsMode, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SceneManagement::SceneManager, "KolviEngine.CoreModule.dll", "KolviEngine.SceneManagement", "SceneManager", xk::TA_Public)
    XK_STATIC_FIELD(sceneLoaded, xk::FA_Private)
    XK_STATIC_FIELD(sceneUnloaded, xk::FA_Private)
    XK_STATIC_FIELD(activeSceneChanged, xk::FA_Private)
    XK_METHOD(add_sceneLoaded, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_sceneLoaded, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_sceneUnloaded, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_sceneUnloaded, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sceneCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sceneCountInBuildSettings, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetActiveScene, xk::MA_Public)
    XK_METHOD(GetSceneAt, xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadScene, KolviEngine::SceneManagement::Scene(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadScene, KolviEngine::SceneManagement::Scene(Ref<System::String>, KolviEngine::SceneManagement::LoadSceneMode), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadScene, KolviEngine::SceneManagement::Scene(Ref<System::String>, KolviEngine::SceneManagement::LoadSceneParameters), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadSceneAsync, Ref<KolviEngine::AsyncOperation>(Ref<System::String>, KolviEngine::SceneManagement::LoadSceneMode), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadSceneAsync, Ref<KolviEngine::AsyncOperation>(Ref<System::String>, KolviEngine::SceneManagement::LoadSceneParameters), xk::MA_Public)
    XK_METHOD(UnloadSceneAsync, xk::MA_Public)
    XK_METHOD(LoadSceneAsyncNameIndexInternal, xk::MA_Assembly)
    XK_METHOD(UnloadSceneNameIndexInternal, xk::MA_Assembly)
    XK_METHOD(Internal_SceneLoaded, xk::MA_Private)
    XK_METHOD(Internal_SceneUnloaded, xk::MA_Private)
    XK_METHOD(Internal_ActiveSceneChanged, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_sceneCount, "KolviEngine.SceneManagement.SceneManager::get_sceneCount()", int32_t())
    XK_INTERNAL_CALL(get_sceneCountInBuildSettings, "KolviEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings()", int32_t())
    XK_INTERNAL_CALL(GetActiveScene_Injected, "KolviEngine.SceneManagement.SceneManager::GetActiveScene_Injected(KolviEngine.SceneManagement.Scene&)",
                     void(KolviEngine::SceneManagement::Scene*))
    XK_INTERNAL_CALL(GetSceneAt_Injected, "KolviEngine.SceneManagement.SceneManager::GetSceneAt_Injected(System.Int32,KolviEngine.SceneManagement.Scene&)",
                     void(int32_t, KolviEngine::SceneManagement::Scene*))
    XK_INTERNAL_CALL(LoadSceneAsyncNameIndexInternal_Injected,
                     "KolviEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal_Injected(System.String,System.Int32,KolviEngine.SceneManagement.LoadSceneParameters&,System.Boolean)",
                     Ref<KolviEngine::AsyncOperation>(Ref<System::String>, int32_t, KolviEngine::SceneManagement::LoadSceneParameters*, int32_t))
    XK_INTERNAL_CALL(UnloadSceneNameIndexInternal,
                     "KolviEngine.SceneManagement.SceneManager::UnloadSceneNameIndexInternal(System.String,System.Int32,System.Boolean,KolviEngine.SceneManagement.UnloadSceneOptions,System.Boolean&)",
                     Ref<KolviEngine::AsyncOperation>(Ref<System::String>, int32_t, int32_t, int32_t, int32_t*))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::SceneManagement
{
    void SceneManager::add_sceneLoaded(Ref<SceneLoadedHandler> handler)
    {
        // Subscriptions may come from several threads at once, so the shared field is changed
        // through xk::EventAdd. A separate read, combine and store would let one thread overwrite
        // the handler another had just added.
        xk::EventAdd(sceneLoaded, handler);
    }
    void SceneManager::remove_sceneLoaded(Ref<SceneLoadedHandler> handler)
    {
        // The field itself is passed, not a copy, so that the shortened handler list is what the
        // next raise reads.
        xk::EventRemove(sceneLoaded, handler);
    }
    void SceneManager::add_sceneUnloaded(Ref<SceneUnloadedHandler> handler)
    {
        xk::EventAdd(sceneUnloaded, handler);
    }
    void SceneManager::remove_sceneUnloaded(Ref<SceneUnloadedHandler> handler)
    {
        xk::EventRemove(sceneUnloaded, handler);
    }

    // The exclusive upper bound for GetSceneAt: with a count of 3, the indices 0 to 2 are
    // accepted. Loads and unloads change it, so do not keep it across them.
    int32_t SceneManager::get_sceneCount()
    {
        return XK_CALL(get_sceneCount)();
    }
    // Not a bound for GetSceneAt, which goes by get_sceneCount.
    int32_t SceneManager::get_sceneCountInBuildSettings()
    {
        return XK_CALL(get_sceneCountInBuildSettings)();
    }
    Scene SceneManager::GetActiveScene()
    {
        Scene ret;
        // The engine returns the struct by writing through the pointer. ret starts with handle 0,
        // so if nothing is written the caller gets the scene that names none.
        XK_CALL(GetActiveScene_Injected)(&ret);
        return ret;
    }
    Scene SceneManager::GetSceneAt(int32_t index)
    {
        Scene ret;
        // The index is handed on unchecked; the range check and its exception belong to the
        // engine's side of the call.
        XK_CALL(GetSceneAt_Injected)(index, &ret);
        return ret;
    }

    Scene SceneManager::LoadScene(Ref<System::String> sceneName)
    {
        // The one-argument constructor sets the mode only, so the local physics mode stays None.
        // Callers who need another one must use the LoadSceneParameters overload.
        return LoadScene(sceneName, LoadSceneParameters(LoadSceneMode::Single));
    }
    Scene SceneManager::LoadScene(Ref<System::String> sceneName, LoadSceneMode mode)
    {
        return LoadScene(sceneName, LoadSceneParameters(mode));
    }
    Scene SceneManager::LoadScene(Ref<System::String> sceneName, LoadSceneParameters parameters)
    {
        // True demands completion in the next frame. The returned operation is dropped, so a
        // refusal is not reported to the caller here.
        LoadSceneAsyncNameIndexInternal(sceneName, -1, parameters, true);
        // The count must be read after the load call, because that call appends the new scene.
        // With two scenes open, an accepted additive load makes the count 3 and index 2 is the new
        // scene; after a refused one the count is still 2 and index 1 is a scene that was there
        // before. The result therefore does not tell whether the load was accepted.
        return GetSceneAt(get_sceneCount() - 1);
    }
    Ref<AsyncOperation> SceneManager::LoadSceneAsync(Ref<System::String> sceneName, LoadSceneMode mode)
    {
        // False lifts the demand to finish in the next frame; the caller follows the load through
        // the returned operation instead.
        return LoadSceneAsyncNameIndexInternal(sceneName, -1, LoadSceneParameters(mode), false);
    }
    Ref<AsyncOperation> SceneManager::LoadSceneAsync(Ref<System::String> sceneName, LoadSceneParameters parameters)
    {
        return LoadSceneAsyncNameIndexInternal(sceneName, -1, parameters, false);
    }
    Ref<AsyncOperation> SceneManager::UnloadSceneAsync(Ref<System::String> sceneName)
    {
        // The internal call needs somewhere to put its flag, but the value is not passed on. The
        // caller recognises a refusal by the null operation.
        bool success = false;
        return UnloadSceneNameIndexInternal(sceneName, -1, false, UnloadSceneOptions::None, success);
    }

    Ref<AsyncOperation> SceneManager::LoadSceneAsyncNameIndexInternal(
        Ref<System::String> sceneName, int32_t sceneBuildIndex, LoadSceneParameters parameters,
        bool mustCompleteNextFrame)
    {
        // parameters is this method's own by-value copy, so the pointer is good only until the
        // call returns, and anything written through it would not reach the caller. The flag
        // becomes 1 or 0 to fit the int32_t in the registered signature.
        return XK_CALL(LoadSceneAsyncNameIndexInternal_Injected)(sceneName, sceneBuildIndex, &parameters,
                                                                 mustCompleteNextFrame ? 1 : 0);
    }
    Ref<AsyncOperation> SceneManager::UnloadSceneNameIndexInternal(Ref<System::String> sceneName,
                                                                   int32_t sceneBuildIndex, bool immediately,
                                                                   UnloadSceneOptions options, bool& outSuccess)
    {
        // A full int32_t, because the engine writes the flag through an int32_t pointer; the
        // address of the caller's one-byte bool would let that write run over its neighbours.
        // Starting at 0 makes an unwritten flag read as failure.
        int32_t success = 0;
        Ref<AsyncOperation> operation = XK_CALL(UnloadSceneNameIndexInternal)(
            sceneName, sceneBuildIndex, immediately ? 1 : 0, int32_t(options), &success);
        // Any nonzero value counts as success, not just 1.
        outSuccess = success != 0;
        return operation;
    }

    void SceneManager::Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
    {
        // The field is read once into a local, so the null test and the Invoke see the same
        // delegate. Testing and then invoking the field itself could hit null if another thread
        // removed the last handler in between. With no subscribers nothing happens.
        if (Ref<SceneLoadedHandler> handlers = sceneLoaded; handlers.raw())
            handlers->Invoke(scene, mode);
    }
    void SceneManager::Internal_SceneUnloaded(Scene scene)
    {
        // Same single read as in Internal_SceneLoaded, since remove_sceneUnloaded may run on
        // another thread meanwhile.
        if (Ref<SceneUnloadedHandler> handlers = sceneUnloaded; handlers.raw())
            handlers->Invoke(scene);
    }
    // Both arguments have the same type, so swapping them would still compile; handlers rely on
    // the previous scene coming first.
    void SceneManager::Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
    {
        if (Ref<ActiveSceneChangedHandler> handlers = activeSceneChanged; handlers.raw())
            handlers->Invoke(previousActiveScene, newActiveScene);
    }
} // namespace KolviEngine::SceneManagement
