#pragma once
// The home screen's gallery tiles, each playing a looping preview of a few of its animation's
// frames (0.168 s a picture):
//   - SampleTile: a built-in sample, its project text a text resource named like the tile
//     (an editable sample shows the user's saved copy once one exists);
//   - ProjectTile: one of the user's projects, "Project<N>" with its file "Project<N>.kolvi" in
//     the persistent data folder; a tile whose file is missing or empty leaves the gallery. It
//     wobbles while a delete is pending. A tile whose project does not read says "Cannot open"
//     on its placeholder, and a tap shows why instead of opening the studio on a project that
//     would fail.
// Opening a tile records what the studio opens (open mode, project to open) and hands over to
// the gallery transitions.
//
// A tile's pictures are read and decoded as a task of the job system while the screen keeps
// drawing (a gallery of a hundred projects opens in a frame, and every tile's work runs at
// once); the tile takes them, as textures, in the first Update after the task ran, and only
// then says "previews". Main thread.

#include "KolviEngine/Color.h"
#include "app/home/GalleryPreview.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Vector3.h"
#include "ui/Button.h"
#include "ui/Text.h"
#include "ui/Graphic.h"
#include "ui/RawImage.h"
#include "xk/collections.h"
#include "xk/iterator.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace studio
{
    using xk::Ref;

    // The frames of a tile's preview and the loop that shows them.
    class TilePreview : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TilePreview, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::UI::RawImage> previewImage;
        Ref<xk::List<Ref<KolviEngine::Texture2D>>> previewFrames;
        Ref<KolviEngine::Texture2D> placeholder;
        float previewInterval = 0.168f;
        int32_t shownFrame = -1;
        bool previewRunning = false;
        // The running preview loop: stopping the preview stops only it, never the tile's
        // other sequences (a refresh stops the preview and goes on to load the new pictures).
        Ref<KolviEngine::Coroutine> previewRoutine;
        // The ticket of the pictures being read for this tile; 0 for none.
        int32_t pictureLoad = 0;

        void ctor();
        // Textures of the pictures (400 x 225, bilinear), replacing the old ones.
        void SetPictures(std::vector<home::PreviewImage>& images);
        // Runs `read` (and the pictures' decoding) on the job system; a load still running
        // is dropped first.
        void LoadPicturesInBackground(std::function<home::PreviewPictures()> read);
        // When the load has run: its pictures become the tile's (SetPictures), the frame
        // count and error are handed out (and whether the project's text was blank), and true is
        // returned. False while it runs or without one.
        bool TakeLoadedPictures(int32_t& frameCount, std::string& error, std::string* message = nullptr,
                                bool* blankText = nullptr);
        void DropPictureLoad();
        void ShowPlaceholder();
        void StartPreview();
        void StopPreview();
        void DestroyPictures();
        virtual bool KeepsPlaying() { return true; }
        // Runs as each preview sequence begins, before its first picture.
        virtual void PreviewStarts() {}
        xk::Iterator PreviewSequence();
    };

    class SampleTile : public TilePreview
    {
        XK_CLASS(SampleTile, TilePreview)
      public:
        Ref<System::String> sceneName;
        Ref<KolviEngine::UI::Button> openButton;
        bool isSample = true;

        void Awake();
        void Start();
        void Update();
        void OnEnable();
        void OnDisable();
        void OnDestroy();
        // UI operation: the tile's button.
        void Open();
    };

    class ProjectTile : public TilePreview
    {
        XK_CLASS(ProjectTile, TilePreview)
      public:
        static inline constinit Ref<ProjectTile> instance;

        Ref<KolviEngine::UI::Button> openButton;
        // The tile's delete button: it asks the pop-up for the delete question.
        Ref<KolviEngine::UI::Button> secondButton;
        Ref<KolviEngine::UI::Graphic> newTileBadge;
        Ref<KolviEngine::GameObject> loadingIndicator;
        // Over the placeholder of a tile whose project does not read.
        Ref<KolviEngine::UI::Text> statusLabel;
        // Why its project does not read, as the tile shows it on tap; null while it reads.
        Ref<System::String> openFailure;
        bool hasProject = true;
        bool isNewTile = false;
        bool wobbling = false;
        float wobbleTime = 0.0f;
        KolviEngine::Vector3 restEuler;
        KolviEngine::Color hiddenPreviewColor = KolviEngine::Color(1, 1, 1, 0);
        Ref<System::String> dataFolder;

        void Awake();
        void Start();
        void Update();
        void OnEnable();
        void OnDisable();
        void OnDestroy();
        bool KeepsPlaying() override { return hasProject; }
        // A project's preview shows whole again whenever it plays, also after the hidden colour.
        void PreviewStarts() override;

        void LoadPreviews();
        void ReloadProject();
        void RefreshNewTileState();
        KolviEngine::Vector3 Position();
        // UI operations.
        void Open();
        void RequestDelete();
        void CancelDelete();
        void StartDelete();
        void Refresh();
        xk::Iterator RefreshSequence();
        xk::Iterator DeleteSequence();

      private:
        std::string ProjectPath();
        void RemoveFromGallery();
        void ShowLoadedPictures();
        // The status label shows `words` (hidden when empty).
        void SetStatus(const std::string& words);
    };
} // namespace studio
