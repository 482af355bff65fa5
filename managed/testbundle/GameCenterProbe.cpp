#include "GameCenterProbe.h"

#include "KolviEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

using KolviEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

namespace TestBundle
{
    namespace
    {
        void OnScore(bool ok)
        {
            LogLine("[Game] score ok=").Bool(ok).Text(" frame=").Int(KolviEngine::Time::get_frameCount()).Post();
        }

        void OnSignedIn(bool ok, xk::Ref<System::String> error)
        {
            LogLine("[Game] signed in ok=")
                .Bool(ok)
                .Text(" error=")
                .Str(error.raw() ? error : xk::Ref<System::String>(xk::NewStringUtf8("none")))
                .Text(" name=")
                .Str(GameCenterPlatform::get_userName())
                .Text(" frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Post();
            if (ok)
                GameCenterPlatform::ReportScore(1234, xk::NewStringUtf8("board.main"),
                                                xk::MakeDelegate<System::Action1<bool>>(&OnScore));
        }
    } // namespace

    void GameCenterProbe::Start()
    {
        GameCenterPlatform::Authenticate(xk::MakeDelegate<System::Action2<bool, xk::Ref<System::String>>>(&OnSignedIn));
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::GameCenterProbe, "Assembly-CSharp.dll", "", "GameCenterProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on
