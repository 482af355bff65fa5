#pragma once
// StudioReloader: reloads the project being edited from its own file, after a share save
// (SaveAndReload) or behind the project store's swipe gate (RequestGatedReload), and makes
// timestamped file names in the projects folder. While `reloadInProgress` is set, a first
// share save keeps the busy overlay up for the reload (the store's `reloadPending`).
//
// Log lines ("[Reload] ...") mark what a test waits for. Main thread only.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class StudioReloader : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(StudioReloader, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<StudioReloader> instance;

        // ---- scene settings
        bool reloadInProgress = false;
        Ref<KolviEngine::GameObject> frameNumberLabel;

        // ---- state
        Ref<System::String> timestampedName;
        Ref<System::String> timestampedPath;
        Ref<System::String> projectFolder;

        void ctor();
        void Awake();
        void Start();
        void OnDestroy();
        // The drawing screen this behaviour works with (null: it went).
        void Attach(StudioContext* studio);

        // The project store's swipe gate guards the reload.
        void RequestGatedReload();
        // Commits the canvas, runs the share save, then reloads.
        void SaveAndReload();
        void Reload();
        // "Studio-<local time>.kolvi" in the projects folder, after removing the older ones;
        // always true.
        bool MakeTimestampedPath();

        xk::Iterator ReloadRoutine();
    };

    // "<prefix>yyyyMMdd-HHmmss.kolvi" for `t` in local time.
    std::string TimestampedName(const char* prefix, long long t);
} // namespace studio
