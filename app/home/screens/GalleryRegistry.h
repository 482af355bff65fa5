#pragma once
// The gallery's bookkeeping and the way into and out of the studio:
//   - GalleryRegistry collects the project tiles the home screen built and keeps the
//     next-project-number preference equal to their count, never below the highest project
//     file + 1 (a new project never overwrites an old one);
//   - GalleryTransitions opens the studio from a tile, remembering the gallery's scroll, and,
//     back home, flies the picture of the studio from full screen into the opened tile.
// Main thread.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RectTransform.h"
#include "ui/Image.h"
#include "ui/RawImage.h"
#include "ui/Scrollbar.h"
#include "xk/collections.h"
#include "xk/iterator.h"

namespace studio
{
    using xk::Ref;
    class ProjectTile;

    class GalleryRegistry : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GalleryRegistry, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<GalleryRegistry> instance;

        Ref<xk::List<Ref<ProjectTile>>> tiles;
        int32_t tileCount = 0;
        bool isOnline = false;
        Ref<KolviEngine::UI::Image> settingImage;
        Ref<KolviEngine::Sprite> settingOnSprite, settingOffSprite;
        // An object of the home screen hidden once a rebuilt gallery stands (none in a scene
        // that has nothing to hide).
        Ref<KolviEngine::GameObject> rebuildCover;

        void ctor();
        void Awake();
        void OnDestroy();
        void Rebuild();
        void RemoveTile(Ref<ProjectTile> tile);
        void RebuildGallery();
        xk::Iterator RebuildSequence();
        static bool IsOnline();
    };

    class GalleryTransitions : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GalleryTransitions, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<GalleryTransitions> instance;

        Ref<KolviEngine::UI::RawImage> transitionImage;
        Ref<KolviEngine::RectTransform> galleryContent;
        Ref<KolviEngine::UI::Scrollbar> galleryScrollbar;
        Ref<KolviEngine::GameObject> openingPanel;
        float returnSeconds = 1.5f;

        void Awake();
        void Start();
        void OnDestroy();
        void FitLayout();
        void OpenScene(Ref<System::String> sceneName);
        xk::Iterator OpenSequence(Ref<System::String> sceneName);
        void PlayReturn();
        xk::Iterator ReturnSequence();
        void SetPivotFromScreen(float x, float y);
    };
} // namespace studio
