#pragma once
// KolviEngine.SceneManagement.SceneManager: counting and picking scenes, loading and
// unloading them by name, and the events the engine raises when a scene was loaded,
// unloaded or made active (handlers run on the main thread in subscription order).
// LoadSceneMode, LoadSceneParameters and UnloadSceneOptions are passed to the engine as
// they stand. Main thread, except the events' add and remove (any thread).

#include "KolviEngine/SceneManagement/Scene.h"
#include "KolviEngine/YieldInstruction.h"
#include "KolviEngine/Events/KolviAction.h"

namespace KolviEngine::SceneManagement
{
    enum class LoadSceneMode : int32_t
    {
        Single = 0,
        Additive = 1,
    };

    enum class LocalPhysicsMode : int32_t
    {
        None = 0,
        Physics2D = 1,
        Physics3D = 2,
    };

    enum class UnloadSceneOptions : int32_t
    {
        None = 0,
        UnloadAllEmbeddedSceneObjects = 1,
    };

    struct LoadSceneParameters
    {
        XK_STRUCT(LoadSceneParameters)
        LoadSceneMode m_LoadSceneMode = LoadSceneMode::Single;
        LocalPhysicsMode m_LocalPhysicsMode = LocalPhysicsMode::None;

        LoadSceneParameters() = default;
        explicit LoadSceneParameters(LoadSceneMode mode) : m_LoadSceneMode(mode) {}
        LoadSceneMode get_loadSceneMode() const { return m_LoadSceneMode; }
        void set_loadSceneMode(LoadSceneMode value) { m_LoadSceneMode = value; }
        LocalPhysicsMode get_localPhysicsMode() const { return m_LocalPhysicsMode; }
        void set_localPhysicsMode(LocalPhysicsMode value) { m_LocalPhysicsMode = value; }
    };

    class SceneManager : public System::Object
    {
        XK_CLASS(SceneManager, System::Object)
      public:
        using SceneLoadedHandler = Events::KolviAction2<Scene, LoadSceneMode>;
        using SceneUnloadedHandler = Events::KolviAction1<Scene>;
        using ActiveSceneChangedHandler = Events::KolviAction2<Scene, Scene>;

        static inline constinit Ref<SceneLoadedHandler> sceneLoaded;
        static inline constinit Ref<SceneUnloadedHandler> sceneUnloaded;
        // Raised when set; there is no add or remove for it.
        static inline constinit Ref<ActiveSceneChangedHandler> activeSceneChanged;

        static void add_sceneLoaded(Ref<SceneLoadedHandler> handler);
        static void remove_sceneLoaded(Ref<SceneLoadedHandler> handler);
        static void add_sceneUnloaded(Ref<SceneUnloadedHandler> handler);
        static void remove_sceneUnloaded(Ref<SceneUnloadedHandler> handler);

        static int32_t get_sceneCount();
        static int32_t get_sceneCountInBuildSettings();
        // The invalid scene (handle 0) when none is active.
        static Scene GetActiveScene();
        // IndexOutOfRangeException "Scene index "<i>" is out of range." outside 0..sceneCount-1.
        static Scene GetSceneAt(int32_t index);

        // The load finishes during the next frame; the result is the most recently added
        // scene (the one being loaded, unless the engine refused the load and logged why).
        static Scene LoadScene(Ref<System::String> sceneName);
        static Scene LoadScene(Ref<System::String> sceneName, LoadSceneMode mode);
        static Scene LoadScene(Ref<System::String> sceneName, LoadSceneParameters parameters);
        // Null when the engine refused the load (it logged why).
        static Ref<AsyncOperation> LoadSceneAsync(Ref<System::String> sceneName, LoadSceneMode mode);
        static Ref<AsyncOperation> LoadSceneAsync(Ref<System::String> sceneName, LoadSceneParameters parameters);
        // ArgumentException "Scene to unload is invalid" for a scene that is not found; null
        // when the engine refuses (the only loaded scene, one still loading or unloading).
        static Ref<AsyncOperation> UnloadSceneAsync(Ref<System::String> sceneName);

        static Ref<AsyncOperation> LoadSceneAsyncNameIndexInternal(Ref<System::String> sceneName,
                                                                   int32_t sceneBuildIndex,
                                                                   LoadSceneParameters parameters,
                                                                   bool mustCompleteNextFrame);
        static Ref<AsyncOperation> UnloadSceneNameIndexInternal(Ref<System::String> sceneName, int32_t sceneBuildIndex,
                                                                bool immediately, UnloadSceneOptions options,
                                                                bool& outSuccess);

        // The engine's calls.
        static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode);
        static void Internal_SceneUnloaded(Scene scene);
        static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene);
    };
} // namespace KolviEngine::SceneManagement

XK_ENUM_DECL(KolviEngine::SceneManagement::LoadSceneMode)
XK_ENUM_DECL(KolviEngine::SceneManagement::LocalPhysicsMode)
XK_ENUM_DECL(KolviEngine::SceneManagement::UnloadSceneOptions)
