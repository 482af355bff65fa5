#pragma once
// ProjectPreview: the home screen's button of the legacy project (the fixed-name plain-JSON file
// of the first versions). It shows when the last save was and, while the legacy file exists,
// plays a looping flip-book of a few of its frames (0.168 s a picture) and makes the button
// usable; without the file the no-project placeholder shows and the button stays off.
//
// Children, in order: 0 carries the flip-book's raw image and, as its first child, the
// placeholder; 1 is hidden once a project is found; 3 is the last-saved label. A stored time
// that does not read skips the label; a file that does not read shows the placeholder.
// Logs "[Home] legacy ..." lines. Main thread.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"
#include "xk/collections.h"
#include "xk/iterator.h"

namespace studio
{
    using xk::Ref;

    class ProjectPreview : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ProjectPreview, KolviEngine::MonoBehaviour)
      public:
        static constexpr float kPictureSeconds = 0.168f;

        Ref<System::String> folder;
        Ref<System::String> lastSaved;
        Ref<xk::List<Ref<KolviEngine::Texture2D>>> previewFrames;
        int32_t frameStep = 1;
        bool flipbookRunning = false;

        void ctor();
        void Start();
        void OnDestroy();
        void ShowPreview();
        void LoadPreview();
        xk::Iterator Flipbook();

      private:
        void DropPictures();
    };
} // namespace studio
