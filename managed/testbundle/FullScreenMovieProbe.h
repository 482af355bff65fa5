#pragma once
// FullScreenMovieProbe: on Start plays `movie` full screen (black background, no controls,
// fitted inside the screen) and logs
//   [Movie] asked playing=<bool> at=<frame>
// then, at the first Update after the engine resumed,
//   [Movie] engine resumed at=<frame>
#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    using xk::Ref;

    class FullScreenMovieProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(FullScreenMovieProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> movie;
        // The movie's control mode (3, hidden, by default).
        int32_t controlMode = 3;
        int32_t startFrame = -1;
        bool told = false;
        void Start();
        void Update();
    };
} // namespace TestBundle
