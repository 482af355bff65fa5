#include "SceneLinks.h"

#include "AgeGate.h"
#include "AppState.h"
#include "HomeScreen.h"
#include "HomeShared.h"
#include "KolviEngine/Application.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "KolviEngine/YieldInstruction.h"
#include "ProjectStore.h"
#include "StudioContext.h"
#include "StudioScreen.h"
#include "app/home/HomeNames.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::StudioSceneLoader, "Assembly-CSharp.dll", "", "StudioSceneLoader", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Load, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::SecondSceneLoader, "Assembly-CSharp.dll", "", "SecondSceneLoader", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Load, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::LinkButton, "Assembly-CSharp.dll", "", "LinkButton", xk::TA_Public)
    XK_FIELD(link, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(RequestLink, xk::MA_Public)
    XK_METHOD(OpenLink, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::HomeButton, "Assembly-CSharp.dll", "", "HomeButton", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(GoHome, xk::MA_Public)
    XK_METHOD(GoHomeSequence, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every StudioSceneLoader of the scene.
        StudioLink s_SceneLinksLink;
        // The build indices of the scenes that show the home screen's review prompt.
        constexpr int32_t kHomeSceneIndex = 1, kSecondHomeSceneIndex = 3;
    } // namespace

    xk::Iterator LoadSceneSequence(Ref<System::String> sceneName)
    {
        KolviEngine::Resources::UnloadUnusedAssets();
        Ref<KolviEngine::AsyncOperation> load = KolviEngine::Application::LoadLevelAsync(sceneName);
        while (load && !load->get_isDone())
            co_yield nullptr;
    }

    void StudioSceneLoader::Load()
    {
        HomeLog(std::string("[Home] loading ") + home::kStudioScene + " in the background");
        StartCoroutine(LoadSceneSequence(Str(home::kStudioScene)));
    }

    void SecondSceneLoader::Load()
    {
        HomeLog(std::string("[Home] loading ") + home::kHomeScene + " in the background");
        StartCoroutine(LoadSceneSequence(Str(home::kHomeScene)));
    }

    void LinkButton::RequestLink()
    {
        HomeLog("[Home] link " + Utf8(link));
        if (KolviEngine::Input::get_touchCount() > 1)
            return;
        OpenLink();
    }

    void LinkButton::OpenLink()
    {
        // A link taken on the home screen while it asks for a review counts as the review's
        // answer.
        const int32_t scene = KolviEngine::SceneManagement::SceneManager::GetActiveScene().get_buildIndex();
        if (scene == kHomeSceneIndex || scene == kSecondHomeSceneIndex)
            if (Ref<HomeScreen> home = HomeScreen::instance;
                home && home->reviewPrompt && home->reviewPrompt->get_activeSelf())
            {
                Preferences().TrySetInt(home::kReviewLinkKey, 1);
                HomeLog("[Home] review link taken");
            }
        // Every link that leaves the application goes through the age gate.
        if (Ref<AgeGate> gate = AgeGate::instance)
            gate->RequestLink(link);
        else
            HomeError("[Home] no age gate for " + Utf8(link));
    }

    void HomeButton::GoHome()
    {
        if (Ref<ProjectStore> store = s_SceneLinksLink.store(); store && store->HasUnsavedChanges())
        {
            if (s_SceneLinksLink.screen())
                s_SceneLinksLink.screen()->CaptureCurrent();
            // Home once the project is saved.
            Ref<HomeButton> self = this;
            if (!store->SaveProject(
                    [self](bool saved)
                    {
                        if (!saved)
                            HomeLog("[Home] staying: the project did not save");
                        else if (self)
                            self->StartCoroutine(self->GoHomeSequence());
                    }))
                HomeLog("[Home] staying: the project did not save");
            return;
        }
        StartCoroutine(GoHomeSequence());
    }

    xk::Iterator HomeButton::GoHomeSequence()
    {
        if (Ref<AppState> state = AppState::instance)
        {
            state->returningFromStudio = true;
            state->CaptureTransition();
        }
        co_yield xk::New<KolviEngine::WaitForEndOfFrame>();
        co_yield nullptr;
        HomeLog("[Home] going home");
        // The button's scene loader unloads what the studio no longer uses and loads the home
        // screen in the background; a button without one loads it at once.
        if (Ref<SecondSceneLoader> loader = GetComponent<SecondSceneLoader>())
            loader->Load();
        else
            KolviEngine::SceneManagement::SceneManager::LoadScene(Str(home::kHomeScene));
    }

    void StudioSceneLoader::Attach(StudioContext* studio)
    {
        s_SceneLinksLink.Attach(studio);
    }
} // namespace studio
