/*
 * Plays a timed two-picture splash split between a coroutine and a draw callback, which share one
 * flag, showFull. Start clears the flag and launches RunIntro, which sets it after its first wait;
 * OnGUI only reads it to choose the picture. Changing the scene is the coroutine's last step.
 */
#include "LogoIntro.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/YieldInstruction.h"
#include "StudioLog.h"
#include "app/SceneHelpers.h"
#include "app/home/HomeNames.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::LogoIntro, "Assembly-CSharp.dll", "", "LogoIntro", xk::TA_Public)
    XK_FIELD(logoTexture, xk::FA_Public)
    XK_FIELD(fullTexture, xk::FA_Public)
    XK_FIELD(showFull, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(RunIntro, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    void LogoIntro::Start()
    {
        // Cleared before the coroutine starts, so the logo comes first whatever value the field
        // held.
        showFull = false;
        StartCoroutine(RunIntro());
    }

    void LogoIntro::OnGUI()
    {
        // Read on every call rather than kept, so both pictures follow a change of screen size.
        const float width = float(KolviEngine::Screen::get_width());
        const float height = float(KolviEngine::Screen::get_height());
        if (showFull)
        {
            KolviEngine::GUI::DrawTexture(KolviEngine::Rect(0, 0, width, height), fullTexture,
                                          KolviEngine::ScaleMode::StretchToFill, true);
            return;
        }
        const studio::GuiSquare square = studio::LogoSquare(width, height);
        KolviEngine::GUI::DrawTexture(KolviEngine::Rect(square.x, square.y, square.size, square.size), logoTexture,
                                      KolviEngine::ScaleMode::StretchToFill, true);
    }

    xk::Iterator LogoIntro::RunIntro()
    {
        // The waits add up: the flag flips about 2 s after Start, and the load is asked for at
        // about 3 s.
        co_yield xk::New<KolviEngine::WaitForSeconds>(2.0f);
        showFull = true;
        KolviEngine::Debug::Log(Managed("[Intro] full picture"));
        co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
        KolviEngine::Debug::Log(Managed(std::string("[Intro] loading ") + home::kBootScene));
        KolviEngine::SceneManagement::SceneManager::LoadScene(Managed(home::kBootScene),
                                                              KolviEngine::SceneManagement::LoadSceneMode::Single);
    }
} // namespace studio
