#include "GalleryRegistry.h"

#include "AppState.h"
#include "GalleryTiles.h"
#include "HomeScreen.h"
#include "HomeShared.h"
#include "KolviEngine/Application.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/YieldInstruction.h"
#include "app/home/HomeNames.h"
#include "app/home/ProjectNumbering.h"
#include "app/project/ProjectFolder.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::GalleryRegistry, "Assembly-CSharp.dll", "", "GalleryRegistry", xk::TA_Public)
    XK_FIELD(tiles, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(tileCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(isOnline, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(settingImage, xk::FA_Public)
    XK_FIELD(settingOnSprite, xk::FA_Public)
    XK_FIELD(settingOffSprite, xk::FA_Public)
    XK_FIELD(rebuildCover, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(RebuildGallery, xk::MA_Public)
    XK_METHOD(RebuildSequence, xk::MA_Private)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::GalleryTransitions, "Assembly-CSharp.dll", "", "GalleryTransitions", xk::TA_Public)
    XK_FIELD(transitionImage, xk::FA_Public)
    XK_FIELD(galleryContent, xk::FA_Public)
    XK_FIELD(galleryScrollbar, xk::FA_Public)
    XK_FIELD(openingPanel, xk::FA_Public)
    XK_FIELD(returnSeconds, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(OpenSequence, xk::MA_Private)
    XK_METHOD(ReturnSequence, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    void GalleryRegistry::ctor()
    {
        tiles = xk::New<xk::List<Ref<ProjectTile>>>();
    }

    void GalleryRegistry::Awake()
    {
        if (!instance)
            instance = this;
        if (settingImage)
            settingImage->set_sprite(Preferences().GetInt(home::kSettingKey, 0) != 0 ? settingOnSprite
                                                                                     : settingOffSprite);
        isOnline = IsOnline();
    }

    void GalleryRegistry::OnDestroy()
    {
        if (instance.raw() == this)
            instance = nullptr;
    }

    bool GalleryRegistry::IsOnline()
    {
        return KolviEngine::Application::get_internetReachability() != KolviEngine::NetworkReachability::NotReachable;
    }

    void GalleryRegistry::Rebuild()
    {
        StopAllCoroutines();
        Ref<HomeScreen> home = HomeScreen::instance;
        tiles->Clear();
        if (home)
            for (int32_t i = 0; i < home->items->get_Count(); ++i)
                if (Ref<KolviEngine::GameObject> item = home->items->get_Item(i))
                    if (Ref<ProjectTile> tile = item->GetComponent<ProjectTile>())
                        tiles->Add(tile);
        const std::string folder = DataFolder();
        const int32_t highest = folder.empty() ? -1 : home::HighestProjectNumber(studio::ProjectFolder(folder));
        const home::Recount r = home::RecountProjects(Preferences(), tiles->get_Count(), highest);
        tileCount = r.tileCount;
        if (r.written)
            HomeLog("[Home] next project number " + std::to_string(r.nextNumber));
        for (int32_t i = 0; i < tiles->get_Count(); ++i)
            tiles->get_Item(i)->RefreshNewTileState();
        Ref<AppState> state = AppState::instance;
        if (state && state->returningFromStudio && GalleryTransitions::instance)
            GalleryTransitions::instance->PlayReturn();
        else if (GalleryTransitions::instance && GalleryTransitions::instance->transitionImage)
            GalleryTransitions::instance->transitionImage->get_gameObject()->SetActive(false);
    }

    void GalleryRegistry::RemoveTile(Ref<ProjectTile> tile)
    {
        tiles->Remove(tile);
    }

    void GalleryRegistry::RebuildGallery()
    {
        StartCoroutine(RebuildSequence());
    }

    xk::Iterator GalleryRegistry::RebuildSequence()
    {
        Ref<HomeScreen> home = HomeScreen::instance;
        if (!home)
            co_return;
        for (int32_t i = 0; i < tiles->get_Count(); ++i)
            KolviEngine::Object::DestroyImmediate(tiles->get_Item(i)->get_gameObject());
        tiles->Clear();
        home->items->Clear();
        co_yield xk::New<KolviEngine::WaitForSeconds>(1.0f);
        HomeLog("[Home] items before rebuild " + std::to_string(home->items->get_Count()));
        home->BuildGallery();
        HomeLog("[Home] rebuilt: project count " + std::to_string(Preferences().GetInt(home::kProjectCountKey, 0)) +
                ", items " + std::to_string(home->items->get_Count()) + ", tiles " + std::to_string(tileCount));
        if (rebuildCover)
            rebuildCover->SetActive(false);
    }

    // ---- transitions

    void GalleryTransitions::Awake()
    {
        if (!instance)
            instance = this;
    }

    void GalleryTransitions::Start()
    {
        FitLayout();
    }

    void GalleryTransitions::OnDestroy()
    {
        if (instance.raw() == this)
            instance = nullptr;
    }

    void GalleryTransitions::FitLayout()
    {
        const int32_t h = KolviEngine::Screen::get_height();
        if (h > 0)
            HomeLog("[Home] layout " + std::to_string(KolviEngine::Screen::get_width() / h * 50));
    }

    void GalleryTransitions::OpenScene(Ref<System::String> sceneName)
    {
        Ref<AppState> state = AppState::instance;
        if (state)
            state->galleryScroll = galleryScrollbar ? galleryScrollbar->get_value()
                                   : galleryContent ? galleryContent->get_anchoredPosition().x
                                                    : 0.0f;
        StartCoroutine(OpenSequence(sceneName));
    }

    xk::Iterator GalleryTransitions::OpenSequence(Ref<System::String> sceneName)
    {
        if (Ref<AppState> state = AppState::instance)
            state->CaptureTransition();
        // The capture runs at the end of this frame; the scene changes after it.
        co_yield xk::New<KolviEngine::WaitForEndOfFrame>();
        co_yield nullptr;
        HomeLog("[Home] opening " + Utf8(sceneName));
        KolviEngine::SceneManagement::SceneManager::LoadScene(sceneName);
    }

    void GalleryTransitions::PlayReturn()
    {
        StartCoroutine(ReturnSequence());
    }

    xk::Iterator GalleryTransitions::ReturnSequence()
    {
        Ref<AppState> state = AppState::instance;
        if (!state || !transitionImage)
            co_return;
        state->returningFromStudio = false;
        transitionImage->set_texture(state->transitionTexture);
        transitionImage->get_gameObject()->SetActive(true);
        const Vector3 target = state->GetReturnTarget(state->targetPosition);
        Ref<KolviEngine::Transform> t = transitionImage->get_transform();
        t->set_localScale(Vector3(1, 1, 1));
        if (galleryScrollbar)
            galleryScrollbar->set_value(state->galleryScroll);
        else if (galleryContent)
        {
            Vector2 p = galleryContent->get_anchoredPosition();
            galleryContent->set_anchoredPosition(Vector2(state->galleryScroll, p.y));
        }
        HomeLog("[Home] return flight");
        co_yield StartCoroutine(TweenTransform(t, target, Vector3(0.5f, 0.5f, 0.5f), returnSeconds, false));
        transitionImage->get_gameObject()->SetActive(false);
        transitionImage->set_texture(nullptr);
        state->ReleasePictures();
        // The flight has landed: the home screen's scroll state stands at its end.
        if (Ref<HomeScreen> home = HomeScreen::instance)
            home->SetScrollValue(1);
        HomeLog("[Home] return done");
    }

    void GalleryTransitions::SetPivotFromScreen(float x, float y)
    {
        if (!openingPanel)
            return;
        Ref<KolviEngine::RectTransform> rect = openingPanel->GetComponent<KolviEngine::RectTransform>();
        const float w = float(KolviEngine::Screen::get_width()), h = float(KolviEngine::Screen::get_height());
        if (!rect || w <= 0 || h <= 0)
            return;
        rect->set_pivot(Vector2(x / w, y / h));
        rect->set_anchoredPosition(Vector2(0, 0));
    }
} // namespace studio
