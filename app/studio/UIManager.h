#pragma once
// UIManager: the studio's screen around the canvas. It shows and hides the panels the buttons
// open (options, frame panel, video panel, aux and closable panels), the loading overlay and
// busy indicator, the confirmation panels in front of destructive actions (the pending action
// runs on confirm), the message line (a text-package label) and the frame-limit notice, keeps
// the themed items' colours, and carries out the studio's button actions over the drawing
// screen (StudioScreen). Panels close after their fixed waits.
//
// The saves go to the project store, the sound to the project sound manager, the export to the
// video exporter. Leaving the studio (TransitionToScene) plays the intro's leaving sequence on
// the tweening kit (the centre grows, the images fade, then the scene loads) and hands the
// studio's picture to the app state.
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
    class Graphic;
    class Selectable;
} // namespace KolviEngine::UI
namespace Zavazozizu
{
    class GLR_Text;
}

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    // What waits for a confirmation.
    enum class PendingAction : int32_t
    {
        None = 0,
        DiscardStrokes = 1,
        NewProject = 3,
    };

    inline constexpr const char* kThemeTag = "Themed";

    // The colour a themed item holds (the theme copies its colour here too, for whatever reads
    // the item's colour rather than its graphic's).
    class ColourHolder : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ColourHolder, KolviEngine::MonoBehaviour)
      public:
        KolviEngine::Color colour = KolviEngine::Color(1, 1, 1, 1);
    };

    class UIManager : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(UIManager, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every UIManager works with (null: it went).
        static void Attach(StudioContext* studio);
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
        // The studio's intro object: three decorations hidden when the studio is left, the
        // central element that grows and the four images that fade.
        Ref<xk::Array<Ref<KolviEngine::GameObject>>> introDecorations;
        Ref<KolviEngine::Transform> introCentre;
        Ref<xk::Array<Ref<KolviEngine::UI::Graphic>>> introImages;
        // The scene being left for while the leaving sequence plays; null otherwise.
        Ref<System::String> leavingFor;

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
        // "The video was not saved: CAUSE" on the message label, when the drawing screen is up.
        static void SayVideoNotSaved(const std::string& cause);
        // A short word over the canvas for an action that shows nothing else ("Saved", "Export
        // cancelled"): the toast line, letters, digits and spaces.
        static void Say(const std::string& words);
        // The project store's error panel and the message line take turns (studio::MessageQueue):
        // an error shows now or once the errors before it are closed, and the line gives way to
        // errors and shows again after them. A message that waits is logged ("[Studio] message
        // waits: ..."), and logged again as shown once it shows.
        static void PostError(const std::string& words);
        static void ErrorPanelClosed();
        // A new studio starts with nothing shown or waiting.
        static void ResetMessages();
        // Hides the message line (and forgets a line waiting behind an error).
        void HideMessage();
        void SetAuxPanelActive(bool active);
        void HideClosablePanel();
        void OpenColourPicker();
        void ShowFrameLimitNotice();
        bool IsInternetReachable();
        void FitCanvasFrame(Ref<KolviEngine::RectTransform> target);
        // Leaves the studio for the scene `name` (see top); a second call while one plays is
        // ignored.
        void TransitionToScene(Ref<System::String> name);
        xk::Iterator LoadAfterCapture();

        // Whether the erase button may act: something was drawn or the frame holds a picture.
        void RefreshEraseButton();
        void CloseConfirmPanels();
        void AdvanceLeaving();
        xk::Iterator HideConfirmPanelsAfterWait();
        xk::Iterator HideNoticeAfterWait();
        xk::Iterator HideVideoPanelAfterWait();
    };
} // namespace studio
