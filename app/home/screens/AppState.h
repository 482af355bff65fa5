#pragma once
// AppState: what the home scene and the studio hand each other across scene loads: the
// picture that flies from the studio back into the gallery, the gallery position it flies to,
// the preview of the project being opened, the remembered gallery scroll and two flags about
// the last trip. The first instance survives scene loads; a later one removes itself.
// Main thread.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "xk/iterator.h"

namespace studio
{
    using xk::Ref;
    struct StudioContext;

    class AppState : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(AppState, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<AppState> instance;

        // The picture captured when leaving a scene (the transition's image shows it).
        Ref<KolviEngine::Texture2D> transitionTexture;
        // The first frame of the project being opened.
        Ref<KolviEngine::Texture2D> previewTexture;
        KolviEngine::Vector3 targetPosition;
        KolviEngine::Vector3 newItemPosition;
        bool returningFromStudio = false;
        bool newItemTarget = false;
        float galleryScroll = 0.0f;
        KolviEngine::Vector3 canvasFramePosition;
        KolviEngine::Vector2 canvasFrameSize;
        Ref<System::String> projectFolder;

        void Awake();
        void OnDestroy();

        // The first frame of a project as a texture: kind 0 the legacy file, 1 a built-in
        // sample (its edited copy unless `fresh`), 2 a saved project, 3 the file at `name`.
        // Null (the old preview kept) when there is no such project or it does not read.
        Ref<KolviEngine::Texture2D> BuildPreview(Ref<System::String> name, int32_t kind, bool fresh);
        // Starts capturing the transition picture at the end of this frame: leaving the studio,
        // the frame being edited; elsewhere the screen.
        void CaptureTransition();
        // The drawing screen whose frame a capture in the studio takes (null: none).
        static void Attach(StudioContext* studio);
        xk::Iterator CaptureSequence();
        void SetTargetPosition(float x, float y, float z);
        // `position`, or the new-item slot's world point when the edited project is new.
        KolviEngine::Vector3 GetReturnTarget(KolviEngine::Vector3 position);
        // The screen point of the gallery's second item (where a new project shows), also
        // kept as a preference.
        void StoreNewItemPosition();
        void TargetGalleryItem(int32_t number);
        // Drops the transition's pictures.
        void ReleasePictures();
    };
} // namespace studio
