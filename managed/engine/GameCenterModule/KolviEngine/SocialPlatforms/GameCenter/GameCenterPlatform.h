#pragma once
// KolviEngine.SocialPlatforms.GameCenter.GameCenterPlatform: the managed face of the game
// services: signing the local player in, the local player's name and identifier, and
// reporting a score. The engine answers through the static callback wrappers below, always
// on the main thread. Main thread only.

#include "xk/actions.h"
#include "xk/object.h"
#include "xk/string.h"

#include <cstdint>

namespace KolviEngine::SocialPlatforms::GameCenter
{
    using xk::Ref;

    class GameCenterPlatform : public System::Object
    {
        XK_CLASS(GameCenterPlatform, System::Object)
      public:
        static inline Ref<System::Action2<bool, Ref<System::String>>> s_AuthenticateCallback;

        static void Authenticate(Ref<System::Action2<bool, Ref<System::String>>> callback);
        static bool get_authenticated();
        static Ref<System::String> get_userName();
        static Ref<System::String> get_userID();
        static void ReportScore(int64_t score, Ref<System::String> board, Ref<System::Action1<bool>> callback);

        // Called by the engine.
        static void AuthenticateCallbackWrapper(int32_t result, Ref<System::String> error);
        static void ScoreCallbackWrapper(Ref<System::Object> callback, int32_t result);
    };
} // namespace KolviEngine::SocialPlatforms::GameCenter
