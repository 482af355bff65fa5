/*
 * Registers the home screen with the runtime and implements it. Awake and Start build the gallery:
 * built-in items are collected from the scene, project tiles are inserted before the last ten of
 * them, and every item gets a place in a grid of pages. Arrow clicks and swipes meet in NextPage
 * and PreviousPage, which change the shared page number, slide the gallery and play that page's
 * reveal groups while pageTurning blocks further turns. Choosing a project first writes the open
 * mode to the preferences and its target to AppState, then opens the studio scene, which finds
 * both there. Timed panel and notice steps run as coroutines on this object.
 */
#include "HomeScreen.h"

#include "AgeGate.h"
#include "AppState.h"
#include "GalleryRegistry.h"
#include "GalleryTiles.h"
#include "GatePanel.h"
#include "HomeShared.h"
#include "KolviEngine/Animator.h"
#include "KolviEngine/Application.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/ScreenCapture.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "RevealGroup.h"
#include "StudioWarmup.h"
#include "app/home/HomeNames.h"
#include "app/home/HomeRules.h"
#include "app/home/ProjectNumbering.h"
#include "app/project/ProjectFolder.h"
#include "xk/register.h"

#include <algorithm>
#include <cmath>

// clang-format off
XK_BEGIN_CLASS(studio::HomeScreen, "Assembly-CSharp.dll", "", "HomeScreen", xk::TA_Public)
    XK_FIELD(galleryContent, xk::FA_Public)
    XK_FIELD(nextPageArrow, xk::FA_Public)
    XK_FIELD(previousPageArrow, xk::FA_Public)
    XK_FIELD(notice, xk::FA_Public)
    XK_FIELD(pageLabel, xk::FA_Public)
    XK_FIELD(itemPrefab, xk::FA_Public)
    XK_FIELD(newProjectButton, xk::FA_Public)
    XK_FIELD(reviewPrompt, xk::FA_Public)
    XK_FIELD(closingPanel, xk::FA_Public)
    XK_FIELD(infoPanel, xk::FA_Public)
    XK_FIELD(pageGroupRoot, xk::FA_Public)
    XK_FIELD(pageSlider, xk::FA_Public)
    XK_FIELD(screenshotImage, xk::FA_Public)
    XK_FIELD(scrollState, xk::FA_Public)
    XK_FIELD(previousPageButton, xk::FA_Public)
    XK_FIELD(nextPageButton, xk::FA_Public)
    XK_FIELD(rateNowButton, xk::FA_Public)
    XK_FIELD(notNowButton, xk::FA_Public)
    XK_FIELD(itemsPerPage, xk::FA_Public)
    XK_FIELD(columns, xk::FA_Public)
    XK_FIELD(itemSpacing, xk::FA_Public)
    XK_FIELD(firstItem, xk::FA_Public)
    XK_FIELD(pageWidth, xk::FA_Public)
    XK_FIELD(swipeDistance, xk::FA_Public)
    XK_FIELD(page, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pageCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pageDirection, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(items, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(lastItem, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pageGroups, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(openStorePage, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(visitCount, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(projectFolder, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(openingProject, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(holdFlag, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(pageTurning, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(swipeStart, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(swipeTracking, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Listeners, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(RefreshGallery, xk::MA_Public)
    XK_METHOD(RemoveProjectItems, xk::MA_Public)
    XK_METHOD(NextPage, xk::MA_Public)
    XK_METHOD(PreviousPage, xk::MA_Public)
    XK_METHOD(StartNewProject, xk::MA_Public)
    XK_METHOD(OpenLegacyProject, xk::MA_Public)
    XK_METHOD(OpenSceneFromHome, xk::MA_Public)
    XK_METHOD(ShowHomeNotice, xk::MA_Public)
    XK_METHOD(CloseClosingPanel, xk::MA_Public)
    XK_METHOD(RevealFirstGroup, xk::MA_Public)
    XK_METHOD(RatingCheck, xk::MA_Public)
    XK_METHOD(RateNow, xk::MA_Public)
    XK_METHOD(RateOnStorePage, xk::MA_Public)
    XK_METHOD(HideReviewPrompt, xk::MA_Public)
    XK_METHOD(SetScrollValue, xk::MA_Public)
    XK_METHOD(HideInfoPanel, xk::MA_Public)
    XK_METHOD(ResetAppState, xk::MA_Public)
    XK_METHOD(QuitApplication, xk::MA_Public)
    XK_METHOD(ResumeGallery, xk::MA_Public)
    XK_METHOD(LogLine, xk::MA_Public)
    XK_METHOD(NoticeSequence, xk::MA_Private)
    XK_METHOD(StoreNewItemPositionLater, xk::MA_Private)
    XK_METHOD(PageTurnForward, xk::MA_Private)
    XK_METHOD(PageTurnBackward, xk::MA_Private)
    XK_METHOD(RevealFirstGroupSequence, xk::MA_Private)
    XK_METHOD(CloseAnimatedPanel, xk::MA_Private)
    XK_METHOD(ScreenshotToImage, xk::MA_Private)
    XK_METHOD(ResumeWait, xk::MA_Private)
    XK_METHOD(PageSlide, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::GameObject;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    namespace
    {
        // Built-in items a gallery ends with; user projects stand before them.
        constexpr int32_t kBuiltInTail = 10;

        // A child counts as an item if it carries at least one of these three components. Other
        // children of the content, such as plain decoration, are left out and take no slot in the
        // grid.
        bool IsGalleryItem(const Ref<GameObject>& go)
        {
            return go->GetComponent<SampleTile>() || go->GetComponent<ProjectTile>() ||
                   go->GetComponent<KolviEngine::UI::Button>();
        }

        // The closing parameter of a panel's animator (a panel without one only waits).
        void SetPanelClosing(const Ref<GameObject>& panel, bool closing)
        {
            // Callers may pass a panel that is unset or that went away during a coroutine's wait,
            // so the null check sits here and not at each call.
            if (!panel)
                return;
            if (Ref<KolviEngine::Animator> animator = panel->GetComponent<KolviEngine::Animator>())
                animator->SetBool(Str(HomeScreen::kClosingParameter), closing);
        }
    } // namespace

    // Both lists must exist before Awake and BuildGallery run, since those add to them without a
    // null check.
    void HomeScreen::ctor()
    {
        items = xk::New<xk::List<Ref<GameObject>>>();
        pageGroups = xk::New<xk::List<Ref<RevealGroup>>>();
    }

    void HomeScreen::Awake()
    {
        projectFolder = Str(DataFolder());
        instance = this;
        KolviEngine::Application::set_targetFrameRate(60);
        // Groups are gathered in child order, and a child without a RevealGroup is skipped without
        // leaving a gap. With children A, plain, B the list is A, B, so B has index 1. Page turn
        // plans address groups by this index, so reordering the children changes what a turn
        // reveals.
        if (pageGroupRoot)
            for (int32_t i = 0; i < pageGroupRoot->get_childCount(); ++i)
                if (Ref<RevealGroup> g = pageGroupRoot->GetChild(i)->GetComponent<RevealGroup>())
                    pageGroups->Add(g);
    }

    // The order here is a contract: OnEnable pairs entry k with actions[k], and OnDisable removes
    // listener k from button k. A new button needs its place in this list, in actions and in the
    // array size.
    std::array<Ref<KolviEngine::UI::Button>, 4> HomeScreen::WiredButtons()
    {
        return {previousPageButton, nextPageButton, rateNowButton, notNowButton};
    }

    void HomeScreen::OnEnable()
    {
        using Action = KolviEngine::Events::KolviAction;
        // Same order as WiredButtons: previous, next, rate now, not now. Swapping two entries in
        // only one of the lists would give a button another button's action.
        void (HomeScreen::*const actions[])() = {&HomeScreen::PreviousPage, &HomeScreen::NextPage, &HomeScreen::RateNow,
                                                 &HomeScreen::HideReviewPrompt};
        const std::array<Ref<KolviEngine::UI::Button>, 4> buttons = WiredButtons();
        // The delegates are kept so that OnDisable can hand back the very objects that were added.
        // An unset button still gets its delegate, which keeps the indices of the two lists equal.
        m_Listeners = xk::Array<Ref<Action>>::New(int32_t(buttons.size()));
        for (size_t k = 0; k < buttons.size(); ++k)
        {
            (*m_Listeners)[int32_t(k)] = xk::MakeDelegate<Action>(this, actions[k]);
            if (buttons[k])
                buttons[k]->get_onClick()->AddListener((*m_Listeners)[int32_t(k)]);
        }
    }

    void HomeScreen::OnDisable()
    {
        // A null array means nothing is wired, so a disable without a matching enable does
        // nothing. The button fields are read again below, so they must not be reassigned while
        // the screen is enabled, or the old button would keep its listener.
        if (!m_Listeners)
            return;
        const std::array<Ref<KolviEngine::UI::Button>, 4> buttons = WiredButtons();
        for (size_t k = 0; k < buttons.size(); ++k)
            if (buttons[k])
                buttons[k]->get_onClick()->RemoveListener((*m_Listeners)[int32_t(k)]);
        m_Listeners = nullptr;
    }

    void HomeScreen::OnDestroy()
    {
        // If another HomeScreen has already taken over the static in its own Awake, this older one
        // must not clear it.
        if (instance.raw() == this)
            instance = nullptr;
    }

    void HomeScreen::Start()
    {
        Ref<AppState> state = AppState::instance;
        const bool returning = state && state->returningFromStudio;
        if (returning && scrollState)
            scrollState->set_value(0);
        // The visit is counted and stored before RatingCheck runs further down, because
        // RatingCheck reads the count back from the preferences. The first start gives 0 + 1 = 1.
        const int32_t visits = Preferences().GetInt(home::kVisitCountKey, 0) + 1;
        Preferences().TrySetInt(home::kVisitCountKey, visits);
        // Must come before the page is restored: it computes pageCount, which the clamp needs, and
        // it resets page to 1. A scroll of -3840 with a page width of 1920 gives 2 + 1 = page 3.
        // If the gallery has since shrunk to two pages, the clamp gives 2.
        BuildGallery();
        if (returning && galleryContent)
        {
            // The gallery comes back at the page it was left at.
            page = std::clamp(int32_t(std::lround(-state->galleryScroll / pageWidth)) + 1, 1, pageCount);
            ShowPage(false);
        }
        RatingCheck();
        // The warm-up is added once at most: not when it has already been done, and not when this
        // object carries the component already.
        if (!StudioWarmup::warmed && !get_gameObject()->GetComponent<StudioWarmup>())
            get_gameObject()->AddComponent<StudioWarmup>();
        HomeLog("[Home] ready items=" + std::to_string(items->get_Count()) + " pages=" + std::to_string(pageCount) +
                " visits=" + std::to_string(visits));
    }

    // Rebuilds the item list from the content's children, adds the project tiles, lays everything
    // out and goes back to page 1. Without content the list ends up empty and page, pageCount and
    // the arrows keep their values.
    void HomeScreen::BuildGallery()
    {
        items->Clear();
        if (!galleryContent)
            return;
        Ref<KolviEngine::Transform> content = galleryContent;
        for (int32_t i = 0; i < content->get_childCount(); ++i)
        {
            Ref<GameObject> child = content->GetChild(i)->get_gameObject();
            // Inactive children are passed over, so a hidden item takes no grid slot.
            if (child->get_activeSelf() && IsGalleryItem(child))
                items->Add(child);
        }
        const std::string folder = Utf8(projectFolder);
        // An empty folder path counts as having no projects (-1), and the folder is then not
        // searched.
        const int32_t highest = folder.empty() ? -1 : home::HighestProjectNumber(studio::ProjectFolder(folder));
        const int32_t slots = home::GalleryProjectSlots(Preferences(), highest);
        if (itemPrefab)
            for (int32_t value = slots - 1; value >= 0; --value)
            {
                Ref<GameObject> copy = KolviEngine::Object::Instantiate<GameObject>(itemPrefab, content, false);
                copy->set_name(Str(home::kProjectPrefix + std::to_string(value)));
                // With fewer than ten built-in items the user's projects still show.
                const int32_t at = std::max(0, items->get_Count() - kBuiltInTail);
                // The sibling index gets the same position as the list, so a later walk over the
                // children meets the tiles in the order they are shown.
                copy->get_transform()->SetSiblingIndex(at);
                items->Insert(at, copy);
                copy->SetActive(true);
                lastItem = copy;
            }
        // Runs after the last insert, because each insert shifts the items behind it and the page
        // count depends on the final total.
        LayOutItems();
        if (Ref<GalleryRegistry> registry = GalleryRegistry::instance)
            registry->Rebuild();
        StartCoroutine(StoreNewItemPositionLater());
        page = 1;
        pageDirection = -1;
        // Releases the latch that StartNewProject sets, so a rebuilt gallery can start a project
        // again.
        openingProject = false;
        ShowPage(false);
    }

    // Gives each item a fixed place from its list index alone; pages lie side by side, one
    // pageWidth apart. A missing rect leaves its slot empty and does not move the others up.
    void HomeScreen::LayOutItems()
    {
        // Both values are scene settings and are used as divisors below, so zero or less is raised
        // to 1.
        const int32_t perPage = std::max(1, itemsPerPage), cols = std::max(1, columns);
        for (int32_t i = 0; i < items->get_Count(); ++i)
        {
            Ref<KolviEngine::RectTransform> rect = items->get_Item(i)->GetComponent<KolviEngine::RectTransform>();
            if (!rect)
                continue;
            // With the default settings item 10 is on page index 1 in slot 4, which is column 1 of
            // row 1. Its x is 1920 - 520 + 520 = 1920 and its y is 140 - 330 = -190; rows go
            // downwards, hence the minus.
            const int32_t p = i / perPage, slot = i % perPage;
            rect->set_anchoredPosition(Vector2(float(p) * pageWidth + firstItem.x + float(slot % cols) * itemSpacing.x,
                                               firstItem.y - float(slot / cols) * itemSpacing.y));
        }
        // Rounds up, so a part-filled page counts: 13 items at 6 a page give 18 / 6 = 3. An empty
        // gallery still has one page, which keeps the clamps on page valid.
        pageCount = std::max(1, (items->get_Count() + perPage - 1) / perPage);
    }

    // Brings label, arrows and gallery position in line with page, so page must be set before the
    // call. The label and arrows change at once even when the gallery slides.
    void HomeScreen::ShowPage(bool animated)
    {
        if (pageLabel)
            pageLabel->set_text(Str(std::to_string(page) + " / " + std::to_string(pageCount)));
        RefreshArrows();
        if (!galleryContent)
            return;
        const Vector2 at = galleryContent->get_anchoredPosition();
        // The content moves left as the page number grows: page 1 is at 0 and page 3 at -3840 for
        // a width of 1920. The height is kept as it is.
        const Vector3 to(-(float(page) - 1.0f) * pageWidth, at.y, 0);
        if (animated)
            StartCoroutine(PageSlide(to));
        else
            galleryContent->set_anchoredPosition(Vector2(to.x, to.y));
    }

    void HomeScreen::RefreshArrows()
    {
        // The arrows are handled as a pair; if either is unset, neither is touched.
        if (!nextPageArrow || !previousPageArrow)
            return;
        if (page == 1)
        {
            previousPageArrow->SetActive(false);
            nextPageArrow->SetActive(true);
        }
        if (page == pageCount)
        {
            previousPageArrow->SetActive(true);
            nextPageArrow->SetActive(false);
        }
        if (page >= 2 && page < pageCount)
        {
            previousPageArrow->SetActive(true);
            nextPageArrow->SetActive(true);
        }
    }

    void HomeScreen::RefreshGallery()
    {
        BuildGallery();
    }

    void HomeScreen::RemoveProjectItems()
    {
        // Goes from the end because RemoveAt shifts later entries down. Going forwards, removing
        // entry 2 would move entry 3 into its place and the loop would step over it.
        for (int32_t i = items->get_Count() - 1; i >= 0; --i)
            if (items->get_Item(i)->GetComponent<ProjectTile>())
                items->RemoveAt(i);
    }

    // A turn is refused while one is still playing, so quick taps do not pile up. The flag is set
    // here and cleared at the end of PlayPlan. On the last page the clamp keeps the number, and
    // the slide and reveal play for that same page.
    void HomeScreen::NextPage()
    {
        if (pageTurning)
            return;
        pageTurning = true;
        page = std::clamp(page + 1, 1, pageCount);
        pageDirection = -1;
        ShowPage(true);
        HomeLog("[Home] page " + std::to_string(page) + " of " + std::to_string(pageCount));
        StartCoroutine(PageTurnForward());
    }

    void HomeScreen::PreviousPage()
    {
        if (pageTurning)
            return;
        pageTurning = true;
        page = std::clamp(page - 1, 1, pageCount);
        pageDirection = 1;
        ShowPage(true);
        HomeLog("[Home] page " + std::to_string(page) + " of " + std::to_string(pageCount));
        StartCoroutine(PageTurnBackward());
    }

    namespace
    {
        // Steps through a turn plan, one group every 0.1 seconds, with the slider following. The
        // plan is taken by value because the coroutine outlives the call that made it; a reference
        // to the temporary would dangle after the first wait.
        xk::Iterator PlayPlan(HomeScreen* home, home::PageTurnPlan plan)
        {
            if (home->pageSlider)
                home->pageSlider->set_value(0);
            if (plan.resetAll)
                for (int32_t i = 0; i < home->pageGroups->get_Count(); ++i)
                    home->pageGroups->get_Item(i)->ResetAll();
            for (size_t i = 0; i < plan.groups.size(); ++i)
            {
                // A plan may name more groups than the scene has. Such a step shows nothing but
                // still takes its 0.1 seconds, so the slider keeps its rhythm.
                if (plan.groups[i] < home->pageGroups->get_Count())
                    home->pageGroups->get_Item(plan.groups[i])->ShowAll();
                if (home->pageSlider && i < plan.sliderSteps.size())
                    home->pageSlider->set_value(plan.sliderSteps[i]);
                co_yield xk::New<KolviEngine::WaitForSeconds>(0.1f);
            }
            // Reached after the last step, or straight away for a plan without groups. Until then
            // NextPage and PreviousPage return without doing anything.
            home->pageTurning = false;
        }
    } // namespace

    xk::Iterator HomeScreen::PageSlide(Vector3 to)
    {
        // Yielding the inner coroutine holds this one until the tween is done, so the log line
        // marks the end of the slide.
        co_yield StartCoroutine(TweenTransform(galleryContent, to, galleryContent->get_localScale(), 0.4f, true));
        HomeLog("[Home] page " + std::to_string(page) + " shown");
    }

    xk::Iterator HomeScreen::PageTurnForward()
    {
        // The plan is made here, when the turn starts, from the page number NextPage has already
        // updated.
        return PlayPlan(this, home::PlanPageTurn(page, true));
    }

    xk::Iterator HomeScreen::PageTurnBackward()
    {
        return PlayPlan(this, home::PlanPageTurn(page, false));
    }

    void HomeScreen::Update()
    {
        if (KolviEngine::Input::GetKeyDown(KolviEngine::KeyCode::Escape))
            QuitApplication();
        // A swipe the gate is waiting for is the gate's, not a page turn.
        if (KolviEngine::Input::get_touchCount() < 1 || GatePanel::Active())
        {
            // Dropping the tracking means a touch that began under the gate cannot turn a page
            // when it ends after the gate has gone; a new touch has to begin first.
            swipeTracking = false;
            return;
        }
        KolviEngine::Touch touch = KolviEngine::Input::GetTouch(0);
        if (touch.get_phase() == KolviEngine::TouchPhase::Began)
        {
            swipeStart = touch.get_position();
            swipeTracking = true;
        }
        else if (swipeTracking && (touch.get_phase() == KolviEngine::TouchPhase::Ended))
        {
            swipeTracking = false;
            // Screen pixels to the canvas's reference units (the gallery is laid out in them).
            const float scale =
                KolviEngine::Screen::get_width() > 0 ? 1920.0f / float(KolviEngine::Screen::get_width()) : 1.0f;
            // Scaling makes the needed travel the same share of any screen. At 2400 pixels wide
            // the scale is 0.8, so a move of -250 pixels becomes -200 units and just reaches the
            // default swipeDistance: next page. At 960 pixels the scale is 2 and 100 pixels are
            // enough.
            const float dx = (touch.get_position().x - swipeStart.x) * scale;
            if (dx <= -swipeDistance)
                NextPage();
            else if (dx >= swipeDistance)
                PreviousPage();
        }
    }

    void HomeScreen::StartNewProject(Ref<System::String> sceneName)
    {
        if (openingProject)
            return;
        // Set before anything else, so a second tap while the scene is opening does not store the
        // position or open the scene again.
        openingProject = true;
        if (Ref<AppState> state = AppState::instance)
        {
            state->StoreNewItemPosition();
            state->newItemTarget = true;
            if (newProjectButton)
                state->targetPosition = newProjectButton->get_transform()->get_position();
        }
        // The mode has to be stored before the scene is opened, since the preferences carry the
        // choice across to the studio.
        Preferences().SetText(home::kOpenModeKey, home::kModeNewProject);
        HomeLog("[Home] new project");
        OpenSceneFromHome(System::String::IsNullOrEmpty(sceneName) ? Str(home::kStudioScene) : sceneName);
    }

    void HomeScreen::OpenLegacyProject()
    {
        const std::string path = Utf8(projectFolder) + "/" + home::kLegacyProjectFile;
        // Without the file nothing is written, so the open mode and project name from an earlier
        // choice stay as they were.
        if (!FileExists(path))
            return;
        if (Ref<AppState> state = AppState::instance)
        {
            // The target is the finger's position if one is down. With no touch, AppState keeps
            // the target position it had.
            if (KolviEngine::Input::get_touchCount() > 0)
            {
                const Vector2 p = KolviEngine::Input::GetTouch(0).get_position();
                state->targetPosition = Vector3(p.x, p.y, 0);
            }
            state->BuildPreview(Str(home::kLegacyProjectFile), 0, false);
        }
        Preferences().SetText(home::kOpenModeKey, home::kModeLegacy);
        Preferences().SetText(home::kProjectToOpenKey, home::kLegacyProjectName);
        HomeLog("[Home] open legacy project");
        OpenSceneFromHome(Str(home::kStudioScene));
    }

    void HomeScreen::OpenSceneFromHome(Ref<System::String> sceneName)
    {
        KolviEngine::Resources::UnloadUnusedAssets();
        // The scene change goes through GalleryTransitions; when there is no instance, the call
        // ends after the unload request.
        if (GalleryTransitions::instance)
            GalleryTransitions::instance->OpenScene(sceneName);
    }

    void HomeScreen::ShowHomeNotice()
    {
        if (!notice)
            return;
        notice->SetActive(true);
        // A notice shown again while it closes stands shown for its full time.
        SetPanelClosing(notice, false);
        // The sequence is started by name so that it can be stopped by name. If the notice is
        // shown again at 0.6 seconds, the old run would have hidden it at 0.75; stopped here, the
        // new run starts closing at 1.1 and hides it at 1.35.
        StopCoroutine(Str("NoticeSequence"));
        StartCoroutine(Str("NoticeSequence"));
    }

    xk::Iterator HomeScreen::NoticeSequence()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        SetPanelClosing(notice, true);
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.25f);
        // Checked again because the object may have been destroyed during the waits.
        if (notice)
            notice->SetActive(false);
    }

    void HomeScreen::CloseClosingPanel()
    {
        // The panel plays its closing animation for the wait before it goes.
        SetPanelClosing(closingPanel, true);
        StartCoroutine(CloseAnimatedPanel());
    }

    xk::Iterator HomeScreen::CloseAnimatedPanel()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.25f);
        if (closingPanel)
            closingPanel->SetActive(false);
    }

    void HomeScreen::RevealFirstGroup()
    {
        StartCoroutine(RevealFirstGroupSequence());
    }

    xk::Iterator HomeScreen::RevealFirstGroupSequence()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.01f);
        if (pageGroups->get_Count() > 0)
            pageGroups->get_Item(0)->ShowAll();
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.15f);
    }

    xk::Iterator HomeScreen::StoreNewItemPositionLater()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        if (Ref<AppState> state = AppState::instance)
            state->StoreNewItemPosition();
    }

    // Asks at most once for each range of visit counts. RatingRange gets the visit count, whether
    // the user has rated and which ranges were asked before, and a negative result means not to
    // ask now.
    void HomeScreen::RatingCheck()
    {
        home::PrefsStore& typed = TypedPreferences();
        visitCount = Preferences().GetInt(home::kVisitCountKey, 0);
        const std::array<bool, 3> asked = {typed.GetBool(home::kAskedKeys[0]), typed.GetBool(home::kAskedKeys[1]),
                                           typed.GetBool(home::kAskedKeys[2])};
        const int32_t range = home::RatingRange(visitCount, typed.GetBool(home::kRatedKey), asked);
        if (range < 0)
            return;
        ShowReviewPrompt();
        // The range is also the index of its asked key. Storing it makes the next start in the
        // same range pass this answer to RatingRange.
        typed.SetBool(home::kAskedKeys[range], true);
    }

    void HomeScreen::ShowReviewPrompt()
    {
        HomeLog("[Home] rating prompt shown");
        openStorePage = false;
        if (!reviewPrompt)
            return;
        reviewPrompt->SetActive(true);
        if (Ref<KolviEngine::Animator> animator = reviewPrompt->GetComponent<KolviEngine::Animator>())
            animator->SetBool(Str(kClosingParameter), false);
    }

    void HomeScreen::RateNow()
    {
        // Stored as soon as the button is pressed, before the age gate is shown, so it records the
        // choice to rate and not the outcome of the gate.
        TypedPreferences().SetBool(home::kRatedKey, true);
        HideReviewPrompt();
        if (Ref<AgeGate> gate = AgeGate::instance)
        {
            // The request is noted before Show, so the gate already knows what it was opened for
            // when it appears.
            gate->ratingRequested = true;
            gate->Show();
        }
    }

    // Differs from RateNow in three ways: it marks the store page as the target, leaves the rated
    // key alone and does not hide the prompt.
    void HomeScreen::RateOnStorePage()
    {
        openStorePage = true;
        if (Ref<AgeGate> gate = AgeGate::instance)
        {
            gate->ratingRequested = true;
            gate->Show();
        }
    }

    void HomeScreen::HideReviewPrompt()
    {
        // RateNow and the not-now button both come here. Returning for a prompt that is already
        // hidden keeps the log to real changes.
        if (!reviewPrompt || !reviewPrompt->get_activeSelf())
            return;
        reviewPrompt->SetActive(false);
        HomeLog("[Home] rating prompt hidden");
    }

    void HomeScreen::SetScrollValue(float value)
    {
        if (scrollState)
            scrollState->set_value(value);
    }

    void HomeScreen::HideInfoPanel()
    {
        if (infoPanel)
            infoPanel->SetActive(false);
    }

    void HomeScreen::ResetAppState()
    {
        if (Ref<AppState> state = AppState::instance)
        {
            KolviEngine::Object::Destroy(state->get_gameObject());
            HomeLog("[Home] app state reset");
        }
        StartCoroutine(ScreenshotToImage());
    }

    xk::Iterator HomeScreen::ScreenshotToImage()
    {
        // Waits until the frame has been drawn, so that the capture holds a complete picture.
        co_yield xk::New<KolviEngine::WaitForEndOfFrame>();
        Ref<KolviEngine::Texture2D> shot = KolviEngine::ScreenCapture::CaptureScreenshotAsTexture();
        // The picture of the screen as it stood stays up while what it showed goes.
        if (screenshotImage && shot)
        {
            screenshotImage->set_sprite(NativeServices::TextureToSprite(shot));
            screenshotImage->get_gameObject()->SetActive(true);
            HomeLog("[Home] screenshot shown " + std::to_string(shot->get_width()) + "x" +
                    std::to_string(shot->get_height()));
        }
        // Comes after the screenshot is up, so the picture already covers the screen when the
        // panel goes. It also runs when there was no image or no capture, so the panel does not
        // stay behind.
        if (GalleryTransitions::instance && GalleryTransitions::instance->openingPanel)
            GalleryTransitions::instance->openingPanel->SetActive(false);
    }

    void HomeScreen::QuitApplication()
    {
        HomeLog("[Home] quit");
        KolviEngine::Application::Quit();
    }

    void HomeScreen::ResumeGallery()
    {
        holdFlag = false;
        StartCoroutine(Str("ResumeWait"));
    }

    xk::Iterator HomeScreen::ResumeWait()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.25f);
    }

    void HomeScreen::LogLine()
    {
        HomeLog("[Home] home screen");
    }
} // namespace studio
