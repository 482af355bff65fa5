/*
 * Boots the application in one pass: Awake sets the frame rate, Start settles the stored data
 * version, and the coroutine Start launches then waits and loads the home scene. The preferences
 * are settled before that wait begins, so the home scene finds them already cleared or kept.
 */
#include "AppBoot.h"

#include "HomeShared.h"
#include "KolviEngine/Application.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/PlayerPrefs.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "KolviEngine/YieldInstruction.h"
#include "app/home/HomeNames.h"
#include "app/home/ProjectNumbering.h"
#include "app/project/ProjectFolder.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::AppBoot, "Assembly-CSharp.dll", "", "AppBoot", xk::TA_Public)
    XK_FIELD(resetOnUpgrade, xk::FA_Public)
    XK_FIELD(requiredDataVersion, xk::FA_Public)
    XK_FIELD(bootSeconds, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(Quit, xk::MA_Public)
    XK_METHOD(BootSequence, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    void AppBoot::Awake()
    {
        KolviEngine::Application::set_targetFrameRate(120);
    }

    void AppBoot::Start()
    {
        EnginePrefs& prefs = Preferences();
        const bool known = prefs.HasKey(home::kDataVersionKey);
        const int32_t stored = prefs.GetInt(home::kDataVersionKey, 0);
        // With 29 required, a stored 28 or no stored version enters this branch; once 29 is
        // written, the next launch skips it.
        if (!known || stored < requiredDataVersion)
        {
            if (resetOnUpgrade)
            {
                KolviEngine::PlayerPrefs::DeleteAll();
                // The counters go with everything else; the files say what they must be.
                const std::string folder = DataFolder();
                // Without a data folder there are no project files to count, so the counters stay
                // cleared.
                if (!folder.empty())
                    home::RestoreProjectCounters(prefs, home::HighestProjectNumber(studio::ProjectFolder(folder)));
                HomeLog("[Home] preferences cleared for data version " + std::to_string(requiredDataVersion));
            }
            // Written after DeleteAll, which would otherwise remove the new version too and make
            // the next launch clear everything again. With resetOnUpgrade off, the version still
            // advances and the preferences stay.
            prefs.TrySetInt(home::kDataVersionKey, requiredDataVersion);
        }
        HomeLog("[Home] boot data version " + std::to_string(prefs.GetInt(home::kDataVersionKey, 0)));
        StartCoroutine(BootSequence());
    }

    xk::Iterator AppBoot::BootSequence()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(bootSeconds);
        HomeLog(std::string("[Home] boot loads ") + home::kHomeScene);
        KolviEngine::SceneManagement::SceneManager::LoadScene(Str(home::kHomeScene));
    }

    void AppBoot::Update()
    {
        // Polled each frame, so Escape also works while BootSequence is still waiting.
        if (KolviEngine::Input::GetKeyDown(KolviEngine::KeyCode::Escape))
            Quit();
    }

    void AppBoot::Quit()
    {
        HomeLog("[Home] quit");
        KolviEngine::Application::Quit();
    }
} // namespace studio
