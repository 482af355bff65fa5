#pragma once
// KolviEngine.Handheld: hands a movie to the platform's full-screen movie player.
// KolviEngine.FullScreenMovieControlMode and FullScreenMovieScalingMode: how the player
// lets the user control and scale it. Main thread.

#include "KolviEngine/Color.h"

namespace KolviEngine
{
    enum class FullScreenMovieControlMode : int32_t
    {
        Full = 0,
        Minimal = 1,
        CancelOnInput = 2,
        Hidden = 3,
    };

    enum class FullScreenMovieScalingMode : int32_t
    {
        None = 0,
        AspectFit = 1,
        AspectFill = 2,
        Fill = 3,
    };

    class Handheld : public System::Object
    {
        XK_CLASS(Handheld, System::Object)
      public:
        // Black background, full controls, aspect fit.
        static bool PlayFullScreenMovie(Ref<System::String> path);
        // True whether or not a movie starts (nothing plays for an empty path or while
        // one is showing).
        static bool PlayFullScreenMovie(Ref<System::String> path, Color bgColor, FullScreenMovieControlMode controlMode,
                                        FullScreenMovieScalingMode scalingMode);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::FullScreenMovieControlMode)
XK_ENUM_DECL(KolviEngine::FullScreenMovieScalingMode)
