#pragma once
// FilePickerBridge: the studio's way to the native file picker kit. It hands finished files
// (the exported videos) to the system's export, and lets the user pick a project file. Picked
// on the home screen, the file's import mode and path go to the preferences and the studio
// scene opens with the file's first frame flying in; the studio opens it through its import
// row. Picked in the drawing screen, the project store checks the file whole and opens it in
// place (the import mode and path are stored only once it opened), so the project on screen
// stays when the file does not open. It lives through scene loads and keeps one instance.
//
// Log lines ("[Picker] ...") mark what a test waits for. Main thread only; the kit answers on
// the main thread, between frames.

#include "KolviEngine/MonoBehaviour.h"
#include "xk/string.h"

#include <optional>
#include <string>

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class FilePickerBridge : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FilePickerBridge, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every FilePickerBridge works with (null: it went).
        static void Attach(StudioContext* studio);
        static inline constinit Ref<FilePickerBridge> instance;

        // The system type of project files, asked of the kit at start.
        Ref<System::String> projectFileType;
        // The last picked file.
        Ref<System::String> pickedPath;

        void Awake();
        void Start();
        void OnDestroy();

        // Hands the file at `path` to the system's export; the result is logged.
        static void ExportFile(const std::string& path);
        // Asks for a project file; OnFilePicked gets the answer.
        void PickProjectFile();
        void OnFilePicked(const std::optional<std::string>& path);
        // Opens the picked project in the studio.
        void OpenPicked(const std::string& path);
        // Leaves the home screen for `sceneName` with the picked file's first frame.
        void OpenStudio(Ref<System::String> sceneName);
    };
} // namespace studio
