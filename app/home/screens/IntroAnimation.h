#pragma once
// IntroAnimation: the studio's opening transition. The picture of the tile the user tapped on
// the home screen (AppState's preview) grows from the tapped point to the canvas and fades, the
// frame's four bars fade from `startColour` to `endColour`, and at the end the pictures of the
// trip are released. A new project (the open mode) counts the new projects opened; the first
// two start the demonstration. When the flight has ended the project store opens the project
// the home screen asked for and the drawing screen announces that it is ready.
// Logs "[Intro] ..." lines. Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Transform.h"
#include "ui/RawImage.h"
#include "xk/iterator.h"

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class IntroAnimation : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(IntroAnimation, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every IntroAnimation works with (null: it went).
        static void Attach(StudioContext* studio);
        static inline constinit Ref<IntroAnimation> instance;
        // The demonstration plays on new projects while the counter is at most this.
        static constexpr int32_t kDemoProjects = 1;
        static constexpr float kSeconds = 1.5f;

        // ---- scene settings
        Ref<KolviEngine::UI::RawImage> tappedImage;
        Ref<KolviEngine::UI::RawImage> secondImage;
        // Child 0: the picture group (child 0 the grown picture, child 1 the four bars).
        Ref<KolviEngine::GameObject> transitionPanel;
        Ref<KolviEngine::Transform> anchor;
        KolviEngine::Color endColour = KolviEngine::Color(1, 1, 1, 0);
        KolviEngine::Color startColour = KolviEngine::Color(0.95f, 0.55f, 0.2f, 1);

        // ---- state
        Ref<System::String> mode;
        int32_t newProjectCount = 0;

        void Awake();
        void Start();
        void OnDestroy();
        void StartIntro();
        void PlayIntro();
        void FinishIntro();
        xk::Iterator IntroSequence();
    };
} // namespace studio
