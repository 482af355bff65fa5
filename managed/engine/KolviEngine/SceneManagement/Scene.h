#pragma once
// KolviEngine.SceneManagement.Scene: a handle to one loaded or loading scene (4 bytes;
// handle 0 names none). Its name, build index and root game objects come from the
// engine by handle; a handle the engine no longer knows reads as no name and build index
// -1. Equal exactly when the handles are. Main thread.

#include "KolviEngine/GameObject.h"
#include "xk/collections.h"

namespace KolviEngine::SceneManagement
{
    using xk::Ref;

    struct Scene
    {
        XK_STRUCT(Scene)
        int32_t m_Handle = 0;

        int32_t get_handle() const { return m_Handle; }
        Ref<System::String> get_name() const;
        int32_t get_buildIndex() const;
        // The root game objects in root order. An invalid scene raises ArgumentException.
        Ref<xk::Array<Ref<GameObject>>> GetRootGameObjects() const;
        // Into the list, whose earlier contents go; a null list raises
        // NullReferenceException, an invalid scene ArgumentException (after the list was
        // cleared).
        void GetRootGameObjects(Ref<xk::List<Ref<GameObject>>> rootGameObjects) const;

        bool Equals(Ref<System::Object> other) const;
        int32_t GetHashCode() const { return m_Handle; }

        static bool IsValidInternal(int32_t sceneHandle);
        static Ref<System::String> GetNameInternal(int32_t sceneHandle);
        static bool GetIsLoadedInternal(int32_t sceneHandle);
        static int32_t GetBuildIndexInternal(int32_t sceneHandle);
        static int32_t GetRootCountInternal(int32_t sceneHandle);
        static void GetRootGameObjectsInternal(int32_t sceneHandle, Ref<System::Object> resultRootList);
    };
} // namespace KolviEngine::SceneManagement
