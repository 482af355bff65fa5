/*
 * Registers the two movie enums and the Handheld class with the runtime, then sends both overloads
 * through one internal call. The short overload only supplies defaults and relies on the long one,
 * which alone crosses into the engine.
 */
#include "KolviEngine/Handheld.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::FullScreenMovieControlMode, "KolviEngine.CoreModule.dll", "KolviEngine", "FullScreenMovieControlMode", xk::TA_Public)
    XK_ENUM_VALUE(Full) XK_ENUM_VALUE(Minimal) XK_ENUM_VALUE(CancelOnInput) XK_ENUM_VALUE(Hidden)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::FullScreenMovieScalingMode, "KolviEngine.CoreModule.dll", "KolviEngine", "FullScreenMovieScalingMode", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(AspectFit) XK_ENUM_VALUE(AspectFill) XK_ENUM_VALUE(Fill)
XK_END_CLASS()

XK_BEGIN_CLASS(KolviEngine::Handheld, "KolviEngine.CoreModule.dll", "KolviEngine", "Handheld", xk::TA_Public)
    XK_STATIC_METHOD_SIG(PlayFullScreenMovie, bool(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PlayFullScreenMovie, bool(Ref<System::String>, KolviEngine::Color, KolviEngine::FullScreenMovieControlMode, KolviEngine::FullScreenMovieScalingMode), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(PlayFullScreenMovie_Bindings_Injected, "KolviEngine.Handheld::PlayFullScreenMovie_Bindings_Injected(System.String,KolviEngine.Color&,KolviEngine.FullScreenMovieControlMode,KolviEngine.FullScreenMovieScalingMode)",
                     int32_t(Ref<System::String>, KolviEngine::Color*, int32_t, int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    bool Handheld::PlayFullScreenMovie(Ref<System::String> path)
    {
        // Resolves to the four-argument overload, so this is no recursion. The last colour
        // component is alpha, so the black is opaque.
        return PlayFullScreenMovie(path, Color(0.0f, 0.0f, 0.0f, 1.0f), FullScreenMovieControlMode::Full,
                                   FullScreenMovieScalingMode::AspectFit);
    }

    bool Handheld::PlayFullScreenMovie(Ref<System::String> path, Color bgColor, FullScreenMovieControlMode controlMode,
                                       FullScreenMovieScalingMode scalingMode)
    {
        // The colour crosses as a pointer to this function's own copy, valid for the length of the
        // call, and the enums as their numbers: AspectFit, for example, arrives as 1. Any non-zero
        // answer counts as true.
        return XK_CALL(PlayFullScreenMovie_Bindings_Injected)(path, &bgColor, int32_t(controlMode),
                                                              int32_t(scalingMode)) != 0;
    }
} // namespace KolviEngine
