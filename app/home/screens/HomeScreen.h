#pragma once
// HomeScreen: the home scene's behaviour. It builds the gallery (the user's projects in front
// of the built-in items, newest first), pages through it (arrows, or a swipe across the
// screen), starts a new project, counts visits and asks for a store rating at set visit counts,
// and hands the chosen project to the studio through the preferences and AppState.
// Pages hold `itemsPerPage` items laid out in a grid; a page turn slides the gallery and plays
// the reveal groups of that page. Main thread.

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "KolviEngine/Events/KolviEvent.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Scrollbar.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "xk/array.h"
#include "xk/collections.h"
#include "xk/iterator.h"

#include <array>

namespace studio
{
    using xk::Ref;
    class RevealGroup;

    class HomeScreen : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(HomeScreen, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<HomeScreen> instance;
        // The bool of the panels' animators that plays them closing.
        static constexpr const char* kClosingParameter = "Closing";

        // ---- scene settings
        Ref<KolviEngine::RectTransform> galleryContent;
        Ref<KolviEngine::GameObject> nextPageArrow, previousPageArrow;
        Ref<KolviEngine::GameObject> notice;
        Ref<KolviEngine::UI::Text> pageLabel;
        Ref<KolviEngine::GameObject> itemPrefab;
        Ref<KolviEngine::GameObject> newProjectButton;
        Ref<KolviEngine::GameObject> reviewPrompt;
        Ref<KolviEngine::GameObject> closingPanel;
        Ref<KolviEngine::GameObject> infoPanel;
        // Its children carry the reveal groups, page group 0 first.
        Ref<KolviEngine::Transform> pageGroupRoot;
        Ref<KolviEngine::UI::Slider> pageSlider;
        Ref<KolviEngine::UI::Image> screenshotImage;
        // The gallery's scroll position.
        Ref<KolviEngine::UI::Scrollbar> scrollState;
        // Buttons this screen wires itself while enabled: the page arrows and the review
        // prompt's answers.
        Ref<KolviEngine::UI::Button> previousPageButton, nextPageButton, rateNowButton, notNowButton;
        int32_t itemsPerPage = 6;
        int32_t columns = 3;
        KolviEngine::Vector2 itemSpacing = KolviEngine::Vector2(520, 330);
        KolviEngine::Vector2 firstItem = KolviEngine::Vector2(-520, 140);
        float pageWidth = 1920;
        // A touch that travels this far across (canvas units) turns the page.
        float swipeDistance = 200;

        // ---- state
        int32_t page = 1;
        int32_t pageCount = 1;
        int32_t pageDirection = -1;
        Ref<xk::List<Ref<KolviEngine::GameObject>>> items;
        Ref<KolviEngine::GameObject> lastItem;
        Ref<xk::List<Ref<RevealGroup>>> pageGroups;
        bool openStorePage = false;
        int32_t visitCount = 0;
        Ref<System::String> projectFolder;
        bool openingProject = false;
        bool holdFlag = false;
        bool pageTurning = false;
        KolviEngine::Vector2 swipeStart;
        bool swipeTracking = false;

        void ctor();
        void Awake();
        void Start();
        void Update();
        void OnEnable();
        void OnDisable();
        void OnDestroy();

        void BuildGallery();
        // UI operations.
        void RefreshGallery();
        void RemoveProjectItems();
        void NextPage();
        void PreviousPage();
        void StartNewProject(Ref<System::String> sceneName);
        void OpenLegacyProject();
        void OpenSceneFromHome(Ref<System::String> sceneName);
        void ShowHomeNotice();
        void CloseClosingPanel();
        void RevealFirstGroup();
        void RatingCheck();
        void RateNow();
        void RateOnStorePage();
        void HideReviewPrompt();
        void SetScrollValue(float value);
        void HideInfoPanel();
        void ResetAppState();
        void QuitApplication();
        void ResumeGallery();
        void LogLine();

        xk::Iterator NoticeSequence();
        xk::Iterator StoreNewItemPositionLater();
        xk::Iterator PageTurnForward();
        xk::Iterator PageTurnBackward();
        xk::Iterator RevealFirstGroupSequence();
        xk::Iterator CloseAnimatedPanel();
        xk::Iterator ScreenshotToImage();
        xk::Iterator ResumeWait();
        xk::Iterator PageSlide(KolviEngine::Vector3 to);

      private:
        // The click listeners of the wired buttons, in WiredButtons' order, while enabled.
        Ref<xk::Array<Ref<KolviEngine::Events::KolviAction>>> m_Listeners;
        std::array<Ref<KolviEngine::UI::Button>, 4> WiredButtons();

        void LayOutItems();
        void ShowPage(bool animated);
        void RefreshArrows();
        void ShowReviewPrompt();
    };
} // namespace studio
