#pragma once
// ProjectStore: the studio scene's behaviour that keeps the project on disk. It saves the
// animation the drawing screen edits (StudioScreen's editor) as a project file in the
// sandbox's Documents (studio::ProjectSession: numbers, preferences, the last-saved time in
// ISO 8601, safe saves), opens a project file the file picker bridge names (checked whole
// before anything changes), and guards quitting: while the project has unsaved changes the engine's
// quit request is refused and the quit panel asks; its save-and-quit saves and quits only when
// the save succeeded.
//
// One guard covers every save and open: whatever fails, the busy flags and overlays are
// restored, the error panel names the failure and the animation stays as it was.
//
// Log lines ("[Project] ...") mark what a test waits for. Main thread only.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

#include <string>

namespace Studio
{
    using xk::Ref;

    class ProjectStore : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ProjectStore, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<ProjectStore> instance;
        // Once set, the next quit request passes.
        static inline bool quitAllowed = false;

        // ---- scene settings
        Ref<KolviEngine::GameObject> quitPanel;
        Ref<KolviEngine::GameObject> loadingOverlay;
        Ref<KolviEngine::GameObject> errorPanel;

        // ---- state
        bool isLoading = false;
        bool isSaving = false;
        bool skipFrameRefresh = false;

        void Awake();
        void Start();
        void OnDestroy();

        // The quick save (ctrl+s): the canvas is committed into the current frame first.
        void SaveWithoutNavigation();
        // The normal save; true when the file was written.
        bool SaveProject();
        // Opens the project file at `path` (the file picker bridge's pick); true when it was
        // shown.
        bool OpenProjectFile(const std::string& path);

        // The quit guard.
        static void RegisterQuitHandler();
        void ConfirmSaveAndQuit();
        void CancelQuit();
        xk::Iterator SaveAndQuit();
        void HideErrorPanel();

        // The project has changes a quit would lose.
        bool HasUnsavedChanges();
        // The sandbox's Documents, where projects and their sounds live.
        static std::string ProjectFolderPath();

      private:
        // Restores the flags and overlays on every exit of a save or open and shows the error
        // panel when the step failed.
        class Guard;
        void ShowError(const std::string& what);
    };
} // namespace Studio
