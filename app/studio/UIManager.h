#pragma once
// UIManager: the studio's screen around the canvas. It shows and hides the panels the buttons
// open (options, frame panel, video panel, aux and closable panels), the loading overlay and
// busy indicator, the confirmation panels in front of destructive actions (the pending action
// runs on confirm), the message line (a text-package label) and the frame-limit notice, keeps
// the themed items' colours, and carries out the studio's button actions over the drawing
// screen (StudioScreen). Panels close after their fixed waits.
//
// The project store's saves, the sound and the video export reach it through their own
// behaviours; the actions here that need them do what the studio has and log the rest.
// Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Vector3.h"
#include "xk/collections.h"
#include "xk/iterator.h"

namespace KolviEngine
{
    class Behaviour;
    class Coroutine;
} // namespace KolviEngine
namespace KolviEngine::UI
{
    class Selectable;
}
namespace Zavazozizu
{
    class GLR_Text;
}

namespace Studio
{
    using xk::Ref;

    // What waits for a confirmation.
    enum class PendingAction : int32_t
    {
        None = 0,
        DiscardStrokes = 1,
        NewProject = 3,
    };

    inline constexpr const char* kThemeTag = "Themed";

    class UIManager : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(UIManager, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<UIManager> instance;

        bool exportVideoRequested = false, shareRequested = false;
        Ref<KolviEngine::GameObject> auxPanel;
        Ref<KolviEngine::GameObject> clearAllConfirmPanel, canvasConfirmPanel;
        Ref<KolviEngine::GameObject> framePanel, framePanelShade, framePanelButton;
        bool framePanelOpen = false;
        Ref<KolviEngine::GameObject> optionsPanel, sharePanel, frameLimitNotice, themeRoot, loadingOverlay;
        Ref<KolviEngine::GameObject> videoPanel, busyIndicator, closablePanel;
        Ref<xk::List<KolviEngine::Color>> themeColours;
        Ref<xk::List<Ref<KolviEngine::GameObject>>> themedItems;
        Ref<KolviEngine::UI::Selectable> eraseButton;
        Ref<Zavazozizu::GLR_Text> messageLabel;
        Ref<KolviEngine::GameObject> saveSamplePanel;
        bool isPlaying = false, isExporting = false;
        PendingAction pendingAction = PendingAction::None;
        int32_t pendingActionCode = 0;
        bool goHomeAfterSave = false;
        Ref<KolviEngine::GameObject> playbackPanel;
        bool clearAllPending = false;
        Ref<KolviEngine::Behaviour> inputBehaviour;
        Ref<KolviEngine::RectTransform> canvasFrame;
        Ref<xk::Array<KolviEngine::Vector3>> worldCorners, screenCorners;
        Ref<KolviEngine::Coroutine> noticeRoutine;

        void ctor();
        void Awake();
        void OnDestroy();
        void Update();

        // ---- button actions
        void PreviousFrame();
        void NextFrame();
        void AddFrameAction();
        void TogglePlay();
        void EraseFrame();
        void RequestClearAll();
        void RequestCanvasAction();
        void ConfirmPending();
        void CancelPending();
        void QuickSave();
        void ShareProject();
        void ExportVideo();
        void SaveAndGoHome();
        void RemoveProjectSound();
        void ShowLoadingOverlay();
        void ToggleVideoPanel();
        void ShowTutorialVideo();
        void ToggleOptionsPanel();
        void OpenFramePanel();
        void CloseFramePanel();
        void StopActivity();
        void ShowMessageText(Ref<System::String> text);
        void HideMessage();
        void SetAuxPanelActive(bool active);
        void HideClosablePanel();
        void OpenColourPicker();
        void ShowFrameLimitNotice();
        bool IsInternetReachable();
        void FitCanvasFrame(Ref<KolviEngine::RectTransform> target);

        // Whether the erase button may act: something was drawn or the frame holds a picture.
        void RefreshEraseButton();
        void CloseConfirmPanels();
        xk::Iterator HideConfirmPanelsAfterWait();
        xk::Iterator HideNoticeAfterWait();
        xk::Iterator HideVideoPanelAfterWait();
    };
} // namespace Studio
