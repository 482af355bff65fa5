#pragma once
// Small behaviours that exercise the native file dialog facade (app/studio/FileDialogs.h)
// when a scene carries them; the studio uses none of them:
// - FileDialogTestScreen: an immediate-mode column of fifteen buttons, one per kind of
//   request (files, folders, a save path; waiting or through a callback; with a start
//   folder, a default name, an extension or a filter list), laid out for 800 x 600 and
//   scaled to the screen, and the last answer beside them;
// - five one-button samples on UI buttons: open a PNG image and show it, open a text file
//   and show it, open several text files and show them joined, save a red 100 x 100 PNG made
//   at wake-up, save a fixed text. The open samples read the chosen files as file URIs
//   through a download;
// - LinkWindow: a label and a link button that opens its address.
// A file that cannot be written is logged and the click ends there; a path that cannot be
// turned into a file URI is logged and nothing is read.
//
// For the end-to-end test the test screen logs "[FileDialogs] result: <text>" when its
// answer changes, and SampleDisplayLog logs what the samples' displays show.
// Thread: main thread.

#include "KolviEngine/MonoBehaviour.h"
#include "ui/RawImage.h"
#include "ui/Text.h"
#include "xk/iterator.h"

#include <string>

namespace FileDialogSamples
{
    using xk::Ref;

    using PathList = Ref<xk::List<Ref<System::String>>>;

    class FileDialogTestScreen : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FileDialogTestScreen, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> resultText;
        void ctor();
        void OnGUI();
        // An empty list changes nothing; otherwise every path, each followed by the separator.
        void ShowPaths(PathList paths);
        void ShowPath(Ref<System::String> path);
        void OnFilesPicked(PathList paths) { ShowPaths(paths); }
        void OnFoldersPicked(PathList paths) { ShowPaths(paths); }
        void OnSavePathPicked(Ref<System::String> path) { ShowPath(path); }

      private:
        void SetResult(Ref<System::String> text);
    };

    class OpenImageSample : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(OpenImageSample, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::UI::RawImage> display;
        void Start();
        void HandleClick();
        xk::Iterator LoadRoutine(Ref<System::String> url);
    };

    class OpenTextSample : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(OpenTextSample, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::UI::Text> display;
        void Start();
        void HandleClick();
        xk::Iterator LoadRoutine(Ref<System::String> url);
    };

    class OpenManyTextsSample : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(OpenManyTextsSample, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::UI::Text> display;
        void Start();
        void HandleClick();
        xk::Iterator LoadRoutine(PathList urls);
    };

    class SavePngSample : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SavePngSample, KolviEngine::MonoBehaviour)
      public:
        Ref<xk::Array<uint8_t>> pngBytes;
        void Awake();
        void Start();
        void HandleClick();
    };

    class SaveTextSample : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SaveTextSample, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> sampleText;
        void ctor();
        void Start();
        void HandleClick();
    };

    class LinkWindow : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LinkWindow, KolviEngine::MonoBehaviour)
      public:
        void OnGUI();
    };

    // For the end-to-end test: logs "[FileDialogs] ready" at its first update, then
    // "[FileDialogs] <object> text=<text>" and
    // "[FileDialogs] <object> image=<w>x<h>" (or "image=none") when a display changes.
    class SampleDisplayLog : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SampleDisplayLog, KolviEngine::MonoBehaviour)
      public:
        Ref<xk::Array<Ref<KolviEngine::UI::Text>>> texts;
        Ref<KolviEngine::UI::RawImage> image;
        Ref<xk::List<Ref<System::String>>> shownTexts;
        Ref<KolviEngine::Texture> shownImage;
        bool imageLogged = false;
        void Update();
    };

    // "file://" and the absolute path with every byte outside the unreserved set and '/'
    // written as %XX; empty for a path that is not absolute.
    std::string FileUriOf(const std::string& path);
    // Writes the bytes to `path`, replacing any file there; false (and `error` says why)
    // when it cannot be written.
    bool WriteWholeFile(const std::string& path, const void* bytes, size_t size, std::string& error);
} // namespace FileDialogSamples
