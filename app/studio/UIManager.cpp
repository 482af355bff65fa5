/*
 * Handles the studio's buttons and panels: it checks whether an action may run now, shows or hides
 * the panels concerned and passes the work to the screen, store, sound or exporter reached through
 * one file-wide link. Destructive actions go in two steps, a request that records the pending
 * action and a confirmation that carries it out. Messages pass through a queue, and one function
 * brings the error panel and message line into step with it. Update refreshes the cached flags,
 * the covers over the canvas and the leaving animation once a frame, while coroutines hide closing
 * panels after a delay. The link, the queue and the leaving sequence are file-wide, so they do not
 * belong to one manager object, and Attach has to run before the handlers can reach a screen.
 */
#include "UIManager.h"

#include "StudioContext.h"
#include "TutorialVideoPlayer.h"

#include "KolviEngine/Animator.h"
#include "KolviEngine/Application.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Cursor.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "ProjectSoundManager.h"
#include "StudioLog.h"
#include "ProjectSoundManager.h"
#include "ColourPicker.h"
#include "ProjectStore.h"
#include "VideoExporter.h"
#include "StudioScreen.h"
#include "ToolSelector.h"
#include "Tweening.h"
#include "app/MessageText.h"
#include "app/home/HomeNames.h"
#include "app/home/screens/AppState.h"
#include "app/home/screens/Player.h"
#include "platform/kits/Tween.h"
#include "textmesh/GLR_Text.h"
#include "textmesh/GLR_TextInfo.h"
#include "ui/Graphic.h"
#include "ui/Text.h"
#include "ui/Selectable.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

// clang-format off
XK_BEGIN_ENUM(studio::PendingAction, "Assembly-CSharp.dll", "", "PendingAction", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(DiscardStrokes) XK_ENUM_VALUE(NewProject)
XK_END_CLASS()
XK_BEGIN_CLASS(studio::ColourHolder, "Assembly-CSharp.dll", "", "ColourHolder", xk::TA_Public)
    XK_FIELD(colour, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(studio::UIManager, "Assembly-CSharp.dll", "", "UIManager", xk::TA_Public)
    XK_FIELD(exportVideoRequested, xk::FA_Public)
    XK_FIELD(shareRequested, xk::FA_Public)
    XK_FIELD(auxPanel, xk::FA_Public)
    XK_FIELD(clearAllConfirmPanel, xk::FA_Public)
    XK_FIELD(canvasConfirmPanel, xk::FA_Public)
    XK_FIELD(framePanel, xk::FA_Public)
    XK_FIELD(framePanelShade, xk::FA_Public)
    XK_FIELD(framePanelButton, xk::FA_Public)
    XK_FIELD(framePanelOpen, xk::FA_Private)
    XK_FIELD(optionsPanel, xk::FA_Public)
    XK_FIELD(sharePanel, xk::FA_Public)
    XK_FIELD(frameLimitNotice, xk::FA_Public)
    XK_FIELD(themeRoot, xk::FA_Public)
    XK_FIELD(loadingOverlay, xk::FA_Public)
    XK_FIELD(videoPanel, xk::FA_Public)
    XK_FIELD(busyIndicator, xk::FA_Public)
    XK_FIELD(closablePanel, xk::FA_Public)
    XK_FIELD(themeColours, xk::FA_Public)
    XK_FIELD(themedItems, xk::FA_Private)
    XK_FIELD(eraseButton, xk::FA_Public)
    XK_FIELD(messageLabel, xk::FA_Public)
    XK_FIELD(saveSamplePanel, xk::FA_Public)
    XK_FIELD(isPlaying, xk::FA_Private)
    XK_FIELD(isExporting, xk::FA_Private)
    XK_FIELD(pendingAction, xk::FA_Private)
    XK_FIELD(pendingActionCode, xk::FA_Private)
    XK_FIELD(goHomeAfterSave, xk::FA_Public)
    XK_FIELD(playbackPanel, xk::FA_Public)
    XK_FIELD(clearAllPending, xk::FA_Public)
    XK_FIELD(inputBehaviour, xk::FA_Public)
    XK_FIELD(canvasFrame, xk::FA_Public)
    XK_FIELD(worldCorners, xk::FA_Private)
    XK_FIELD(screenCorners, xk::FA_Private)
    XK_FIELD(noticeRoutine, xk::FA_Private)
    XK_FIELD(introDecorations, xk::FA_Public)
    XK_FIELD(introCentre, xk::FA_Public)
    XK_FIELD(introImages, xk::FA_Public)
    XK_FIELD(leavingFor, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(PreviousFrame, xk::MA_Public)
    XK_METHOD(NextFrame, xk::MA_Public)
    XK_METHOD(AddFrameAction, xk::MA_Public)
    XK_METHOD(TogglePlay, xk::MA_Public)
    XK_METHOD(EraseFrame, xk::MA_Public)
    XK_METHOD(RequestClearAll, xk::MA_Public)
    XK_METHOD(RequestCanvasAction, xk::MA_Public)
    XK_METHOD(ConfirmPending, xk::MA_Public)
    XK_METHOD(CancelPending, xk::MA_Public)
    XK_METHOD(QuickSave, xk::MA_Public)
    XK_METHOD(ShareProject, xk::MA_Public)
    XK_METHOD(ExportVideo, xk::MA_Public)
    XK_METHOD(SaveAndGoHome, xk::MA_Public)
    XK_METHOD(RemoveProjectSound, xk::MA_Public)
    XK_METHOD(ShowLoadingOverlay, xk::MA_Public)
    XK_METHOD(ToggleVideoPanel, xk::MA_Public)
    XK_METHOD(ShowTutorialVideo, xk::MA_Public)
    XK_METHOD(ToggleOptionsPanel, xk::MA_Public)
    XK_METHOD(OpenFramePanel, xk::MA_Public)
    XK_METHOD(CloseFramePanel, xk::MA_Public)
    XK_METHOD(StopActivity, xk::MA_Public)
    XK_METHOD(ShowMessageText, xk::MA_Public)
    XK_METHOD(HideMessage, xk::MA_Public)
    XK_METHOD(SetAuxPanelActive, xk::MA_Public)
    XK_METHOD(HideClosablePanel, xk::MA_Public)
    XK_METHOD(OpenColourPicker, xk::MA_Public)
    XK_METHOD(ShowFrameLimitNotice, xk::MA_Public)
    XK_METHOD(IsInternetReachable, xk::MA_Public)
    XK_METHOD(FitCanvasFrame, xk::MA_Public)
    XK_METHOD(TransitionToScene, xk::MA_Public)
    XK_METHOD(LoadAfterCapture, xk::MA_Private)
    XK_METHOD(HideConfirmPanelsAfterWait, xk::MA_Private)
    XK_METHOD(HideNoticeAfterWait, xk::MA_Private)
    XK_METHOD(HideVideoPanelAfterWait, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace studio
{
    using KolviEngine::Vector3;

    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every UIManager of the scene.
        StudioLink s_ManagerLink;

        // Panels are optional in the scene: an unset reference is skipped, so callers need no null
        // check of their own.
        void Show(const Ref<KolviEngine::GameObject>& go, bool on)
        {
            if (go)
                go->SetActive(on);
        }

        // Looks at the object's own flag and not at its parents', so a panel under an inactive
        // parent still counts as open here.
        bool Active(const Ref<KolviEngine::GameObject>& go)
        {
            return go && go->get_activeSelf();
        }

        // The closing parameter of a panel's animator: set, the panel plays its closing
        // animation; cleared, it stands shown. A panel without an animator (or an inactive one,
        // whose animator restarts shown when it is shown again) only waits.
        constexpr const char* kClosingParameter = "Closing";

        // Sets the closing parameter and returns whether there was a running animator to take it.
        // Callers use the result for their log lines alone; hiding the panel is left to them,
        // since this never deactivates anything.
        bool SetClosing(const Ref<KolviEngine::GameObject>& panel, bool closing)
        {
            // The hierarchy is tested as well as the panel's own flag, because a panel under an
            // inactive parent has no running animator to set.
            if (!Active(panel) || !panel->get_activeInHierarchy())
                return false;
            Ref<KolviEngine::Animator> animator = panel->GetComponent<KolviEngine::Animator>();
            if (!animator || !animator->get_runtimeAnimatorController())
                return false;
            animator->SetBool(xk::NewStringUtf8(kClosingParameter), closing);
            return true;
        }

        // Looked up afresh at each call and null while the link has no screen, so a caller must
        // test the pointer and should not keep it beyond the current call.
        StudioScreen* Screen()
        {
            return s_ManagerLink.screen().get();
        }

        // The panels over the canvas hold back the strip and the drawing while they stand
        // open, however they were opened or closed (a scene button may set one inactive).
        void SyncCovers(const UIManager& ui)
        {
            StudioScreen* screen = Screen();
            if (!screen)
                return;
            // The frame panel counts as open by its flag as well as by its object, so its cover
            // stays until CloseFramePanel has cleared the flag, even if the object was set
            // inactive elsewhere.
            const std::pair<Cover, bool> covers[] = {
                {Cover::OptionsPanel, Active(ui.optionsPanel)},
                {Cover::FramePanel, ui.framePanelOpen || Active(ui.framePanel)},
                {Cover::VideoPanel, Active(ui.videoPanel)},
            };
            for (const auto& [cover, open] : covers)
            {
                // This runs every frame and again from the panel handlers, so a cover already in
                // the right state is passed over and SetCovered is called on a change alone.
                if (screen->Covered(cover) == open)
                    continue;
                // The tool selector takes the change when there is one; the screen is told
                // directly just as the fallback. Either way the comparison above reads the state
                // back from the screen.
                if (Ref<ToolSelector> tools = s_ManagerLink.tools())
                    tools->SetCovered(cover, open);
                else
                    screen->SetCovered(cover, open);
            }
        }

        // Does nothing without a tool selector or a preview object, so it can be called at any
        // time.
        void HideBrushPreview()
        {
            if (s_ManagerLink.tools() && s_ManagerLink.tools()->brushPreview)
                s_ManagerLink.tools()->brushPreview->SetActive(false);
        }

        // The leaving sequence of the scene's manager (one at a time): the centre's scale
        // and the images' alphas it starts from, and its steps' ids.
        struct Leaving
        {
            // The ids start at -1 and are filled in as the steps are appended; the callbacks in
            // AdvanceLeaving compare against them to tell which step is moving. The alphas are
            // indexed in parallel with introImages.
            kits::tween::Sequence sequence;
            kits::tween::Sequence::Id grow = -1, fade = -1, done = -1;
            Vector3 fromScale;
            std::vector<float> fromAlpha;
            int32_t startFrame = 0;
            // The frame the sequence last moved in: it moves once a frame, whether the leave
            // began before or after this frame's Update (a save that ended in the store's).
            int32_t advancedFrame = -1;
        };
        // Being set is also the sign that a leave is under way: TransitionToScene refuses a second
        // one until LoadAfterCapture or OnDestroy resets it.
        std::unique_ptr<Leaving> s_Leaving;

        // The queue decides what is shown and what waits; ApplyMessages only carries that decision
        // to the scene. Code that changes the queue must call it afterwards, or else update the
        // label itself as HideMessage does.
        studio::MessageQueue s_Messages;
        // The line's text as it was last shown, so that it is laid out and logged once a showing.
        std::string s_LineOnScreen;
        // The error panel's words as last set, with the count of messages waiting behind it.
        std::string s_PanelOnScreen;

        // The error panel and the message line as the queue has them.
        void ApplyMessages()
        {
            // A single place is shown at a time, so at most one of the two flags below is true and
            // the other element is switched off.
            const studio::MessageQueue::Shown& shown = s_Messages.shown();
            Ref<ProjectStore> store = s_ManagerLink.store();
            Ref<UIManager> ui = UIManager::instance;
            const bool panel = shown.place == studio::MessageQueue::Place::Panel;
            const bool line = shown.place == studio::MessageQueue::Place::Line;
            if (store && store->errorPanel)
            {
                if (panel && store->errorText)
                {
                    const std::string words = studio::PanelWords(shown.text, s_Messages.waiting());
                    // Setting the text is skipped while the same words already stand on an active
                    // panel. The waiting count is part of the words, so a further error behind the
                    // shown one refreshes the panel though its own text is unchanged.
                    if (words != s_PanelOnScreen || !store->errorPanel->get_activeSelf())
                    {
                        s_PanelOnScreen = words;
                        store->errorText->set_text(xk::NewStringUtf8(words.c_str(), words.size()));
                        if (s_Messages.waiting() > 0)
                            Log("[Studio] error panel says " + std::to_string(s_Messages.waiting()) + " more waiting");
                    }
                }
                // The text is set before the panel is activated, so the panel does not come up
                // with the previous words.
                store->errorPanel->SetActive(panel);
            }
            // The error panel belongs to the store and is already handled by now, so errors can
            // still appear in a scene that has no message label.
            if (!ui || !ui->messageLabel)
                return;
            Ref<KolviEngine::GameObject> label = ui->messageLabel->get_gameObject();
            if (!line)
            {
                // A line that was on screen and has been displaced by the error panel is logged as
                // waiting. This must come before the remembered text is cleared, since that text
                // is what is logged.
                if (label->get_activeSelf() && s_Messages.lineWaiting())
                    Log("[Studio] message waits: " + s_LineOnScreen);
                label->SetActive(false);
                s_LineOnScreen.clear();
                return;
            }
            // ApplyMessages also runs for errors, so a line that is still up with the same words
            // is left alone instead of being laid out and logged again.
            if (label->get_activeSelf() && s_LineOnScreen == shown.text)
                return;
            s_LineOnScreen = shown.text;
            ui->messageLabel->set_text(xk::NewStringUtf8(shown.text.c_str(), shown.text.size()));
            label->SetActive(true);
            // The line count the text package laid out.
            ui->messageLabel->ForceMeshUpdate();
            Ref<Zavazozizu::GLR_TextInfo> info = ui->messageLabel->get_textInfo();
            std::string logged = shown.text;
            // Line breaks become spaces so that each message takes a single line in the log; the
            // label keeps its own breaks.
            std::replace(logged.begin(), logged.end(), '\n', ' ');
            Log("[Studio] message shown lines=" + std::to_string(info ? info->lineCount : 0) + ": " + logged);
            // A message larger than its box would be cut off at the screen's edge or run over
            // the canvas: the log says which, with the sizes, so a look at it needs no picture.
            const KolviEngine::Vector2 size = ui->messageLabel->RenderedSize();
            const KolviEngine::Rect box = ui->messageLabel->get_rectTransform()->get_rect();
            // Half a unit of tolerance absorbs rounding in the layout. With a box 300 wide, a text
            // of 300.4 fits and one of 300.6 does not. The log rounds the text up and cuts the box
            // down, so the first case reads as 301 in 300 and is still reported as fitting.
            const bool fits = size.x <= box.get_width() + 0.5f && size.y <= box.get_height() + 0.5f;
            Log(std::string(fits ? "[Studio] message fits " : "[Studio] message runs out of its box ") +
                std::to_string(int(std::ceil(size.x))) + "x" + std::to_string(int(std::ceil(size.y))) + " in " +
                std::to_string(int(box.get_width())) + "x" + std::to_string(int(box.get_height())));
        }

        constexpr float kLeaveSeconds = 0.5f;
        constexpr float kLeaveScale = 3.0f;
    } // namespace

    void UIManager::ctor()
    {
        // The lists must exist before Awake adds themed items to them. The corner arrays hold four
        // entries because FitCanvasFrame fills and reads indexes 0 to 3 without bounds checks.
        themeColours = xk::New<xk::List<KolviEngine::Color>>();
        themedItems = xk::New<xk::List<Ref<KolviEngine::GameObject>>>();
        worldCorners = xk::Array<Vector3>::New(4);
        screenCorners = xk::Array<Vector3>::New(4);
    }

    void UIManager::Awake()
    {
        // The instance and the message reset come before the theme test, so a scene without a
        // theme root still gets a working manager. The reset is needed because the queue is
        // file-wide and could still hold messages from an earlier manager.
        instance = this;
        ResetMessages();
        if (!themeRoot)
            return;
        Ref<KolviEngine::Transform> root = themeRoot->get_transform();
        // Only direct children are examined, in sibling order, and that order decides which colour
        // each tagged item gets.
        for (int32_t i = 0; i < root->get_childCount(); ++i)
        {
            Ref<KolviEngine::GameObject> child = root->GetChild(i)->get_gameObject();
            if (NameHas(child, kThemeTag))
                themedItems->Add(child);
        }
        int32_t coloured = 0;
        // Colours and items are paired by index and the shorter list ends the loop: three colours
        // and five items colour the first three and log 3 of 5. Reordering the children therefore
        // moves the colours.
        for (int32_t i = 0; themeColours && i < themeColours->get_Count() && i < themedItems->get_Count(); ++i)
        {
            const KolviEngine::Color c = themeColours->get_Item(i);
            Ref<KolviEngine::GameObject> item = themedItems->get_Item(i);
            if (Ref<KolviEngine::UI::Graphic> g = item->GetComponent<KolviEngine::UI::Graphic>())
                g->set_color(c);
            if (Ref<ColourHolder> holder = item->GetComponent<ColourHolder>())
                holder->colour = c;
            // Counts the pairs handled, including an item that has neither a graphic nor a colour
            // holder and so shows no change.
            ++coloured;
        }
        Log("[Studio] theme: " + std::to_string(coloured) + " of " + std::to_string(themedItems->get_Count()) +
            " items coloured");
    }

    void UIManager::OnDestroy()
    {
        // A newer manager may already have taken over the instance in its Awake. In that case the
        // old one must leave both the instance and the leave in progress alone, as they are no
        // longer its own.
        if (instance.raw() == this)
        {
            instance = nullptr;
            s_Leaving.reset();
        }
    }

    void UIManager::Update()
    {
        StudioScreen* screen = Screen();
        // Both flags are snapshots taken once a frame. StopActivity reads them later, so they can
        // be up to a frame behind the screen and the exporter.
        isPlaying = screen && screen->IsPlaying();
        isExporting = s_ManagerLink.exporter() && s_ManagerLink.exporter()->isRecording;
        SyncCovers(*this);
        RefreshEraseButton();
        AdvanceLeaving();
    }

    // Run each frame, so the button follows strokes and frame changes without being told. One live
    // stroke on a blank frame is enough to enable it, and so is a frame that shows something other
    // than the working texture.
    void UIManager::RefreshEraseButton()
    {
        StudioScreen* screen = Screen();
        if (!eraseButton || !screen)
            return;
        // Nothing to erase: the frame shows the blank working texture and nothing is drawn.
        eraseButton->set_interactable(!(screen->ShowsWorkingTexture() && screen->LiveStrokeCount() == 0));
    }

    // Frame steps, like the other editing actions here, are ignored while the demonstration runs,
    // so a press cannot change the frame underneath it.
    void UIManager::PreviousFrame()
    {
        if (StudioScreen* screen = Screen(); screen && !screen->DemonstrationRunning())
            screen->PreviousFrame();
    }

    void UIManager::NextFrame()
    {
        if (StudioScreen* screen = Screen(); screen && !screen->DemonstrationRunning())
            screen->NextFrame();
    }

    void UIManager::AddFrameAction()
    {
        if (StudioScreen* screen = Screen(); screen && !screen->DemonstrationRunning())
            screen->AddFrame();
    }

    void UIManager::TogglePlay()
    {
        StudioScreen* screen = Screen();
        // Playback needs at least two frames; with one the button does nothing.
        if (!screen || screen->FrameCount() < 2 || screen->DemonstrationRunning())
            return;
        // Read before the toggle, because afterwards the screen reports the new state. The old
        // value selects the work on either side: starting hides the brush preview first, stopping
        // then calls the sound manager.
        const bool playing = screen->IsPlaying();
        if (!playing)
            HideBrushPreview();
        screen->TogglePlay();
        if (playing && s_ManagerLink.sound())
            s_ManagerLink.sound()->PlayOrStop(1);
    }

    void UIManager::EraseFrame()
    {
        StudioScreen* screen = Screen();
        if (!screen || screen->DemonstrationRunning())
            return;
        Show(loadingOverlay, true);
        screen->EraseFrame();
        Show(loadingOverlay, false);
        HideBrushPreview();
    }

    void UIManager::RequestClearAll()
    {
        if (!Screen() || Screen()->DemonstrationRunning())
            return;
        // Only records what was asked and puts up the panel; nothing is erased until
        // ConfirmPending runs. The overlay shown here is taken down by CancelPending or by the
        // coroutine that hides the confirm panels.
        clearAllPending = true;
        Show(loadingOverlay, true);
        Show(clearAllConfirmPanel, true);
        // Has to follow Show, since SetClosing ignores an inactive panel. It brings back a panel
        // that was still playing its closing animation when it was asked for again.
        SetClosing(clearAllConfirmPanel, false);
        pendingAction = PendingAction::NewProject;
        pendingActionCode = 3;
        Log("[Studio] confirm clear all");
    }

    void UIManager::RequestCanvasAction()
    {
        if (!Screen() || Screen()->DemonstrationRunning())
            return;
        Show(canvasConfirmPanel, true);
        SetClosing(canvasConfirmPanel, false);
        // The latest request wins: there is one pending action, so a canvas request made after a
        // clear request replaces it, and ConfirmPending carries out the canvas one.
        pendingAction = PendingAction::DiscardStrokes;
        pendingActionCode = 1;
        Log("[Studio] confirm canvas action");
    }

    void UIManager::ConfirmPending()
    {
        // The panels start closing before the action runs, so they go away even when there is no
        // screen to act on.
        CloseConfirmPanels();
        StudioScreen* screen = Screen();
        if (!screen)
            return;
        switch (pendingAction)
        {
        case PendingAction::NewProject:
            // The new project consumes the clear request.
            clearAllPending = false;
            screen->NewProject();
            break;
        case PendingAction::DiscardStrokes:
            screen->DiscardStrokes();
            break;
        case PendingAction::None:
            break;
        }
    }

    void UIManager::CancelPending()
    {
        CloseConfirmPanels();
        clearAllPending = false;
        // The overlay goes at once, while the panels stay for the short wait in
        // HideConfirmPanelsAfterWait, which turns the overlay off again without harm.
        Show(loadingOverlay, false);
        Log("[Studio] confirmation cancelled");
    }

    void UIManager::CloseConfirmPanels()
    {
        // Both panels are told to close whichever one was open; an inactive one returns false and
        // so is not named in the log.
        const bool clearAll = SetClosing(clearAllConfirmPanel, true), canvas = SetClosing(canvasConfirmPanel, true);
        if (clearAll || canvas)
            Log(std::string("[Studio] confirm panel closing:") + (clearAll ? " clear all" : "") +
                (canvas ? " canvas" : ""));
        Show(saveSamplePanel, false);
        // Started by name, so the string must match the method registered in the class table at
        // the top; renaming the method means changing all three places.
        StartCoroutine(xk::NewStringUtf8("HideConfirmPanelsAfterWait"));
    }

    xk::Iterator UIManager::HideConfirmPanelsAfterWait()
    {
        // The panels stay active for this 0.025 second wait and are deactivated after it, whether
        // or not they had a closing animation.
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.025f);
        Show(clearAllConfirmPanel, false);
        Show(canvasConfirmPanel, false);
        // Confirming or cancelling also closes the frame panel if it was open, which brings back
        // its button and lifts its cover.
        if (framePanelOpen)
            CloseFramePanel();
        Show(loadingOverlay, false);
        Log("[Studio] confirm panels closed");
    }

    // The quick save, the share save and the export's save: the canvas is baked into the
    // current frame first, then the project store's share save runs (the share and export
    // requests, and the overlay, are its to clear).
    void UIManager::QuickSave()
    {
        StudioScreen* screen = Screen();
        if (!screen || screen->DemonstrationRunning())
            return;
        Show(loadingOverlay, true);
        // The capture must come before the save, otherwise the strokes still live on the canvas
        // would be absent from the frame the store writes.
        screen->CaptureCurrent();
        if (!s_ManagerLink.store())
        {
            Log("[Studio] quick save: no project store");
            // With no store there is no save to clear the overlay at its end, so it is taken down
            // here; left up, it would stay over the studio.
            Show(loadingOverlay, false);
            return;
        }
        s_ManagerLink.store()->SaveForShare();
    }

    void UIManager::ShareProject()
    {
        // Raised before QuickSave because the save starts inside that call, and the store has to
        // find the request by then.
        shareRequested = true;
        Show(loadingOverlay, true);
        QuickSave();
    }

    void UIManager::ExportVideo()
    {
        // Tested before anything is set, so an export asked for during the demonstration leaves
        // neither the request nor the overlay behind.
        if (Screen() && Screen()->DemonstrationRunning())
            return;
        exportVideoRequested = true;
        Show(loadingOverlay, true);
        QuickSave();
    }

    void UIManager::SaveAndGoHome()
    {
        StudioScreen* screen = Screen();
        if (!screen || screen->DemonstrationRunning())
            return;
        Ref<ProjectStore> store = s_ManagerLink.store();
        // A built-in sample opened fresh and never saved asks before it becomes a project.
        if (store && store->IsUnsavedFreshSample())
        {
            // Returns without saving or leaving; the sample is untouched until the user answers.
            // CloseConfirmPanels is what hides this panel again.
            Show(saveSamplePanel, true);
            Log("[Studio] save sample panel");
            return;
        }
        // Without a store nothing can be saved and the studio is not left: QuickSave captures the
        // frame, logs the lack of a store and clears the overlay.
        if (!store)
        {
            QuickSave();
            return;
        }
        Show(loadingOverlay, true);
        // Set before SaveProject, since the store looks at it during the save. Its value after the
        // call is the answer: false means the store dealt with the leave, true means it is still
        // to be decided below.
        goHomeAfterSave = true;
        screen->CaptureCurrent();
        const bool saved = store->SaveProject();
        // The store takes the request (and leaves through TransitionToScene when the file fits
        // the free space); a store that left it set did not act on it: the studio leaves after
        // a save that succeeded and stays, nothing lost, after one that failed.
        if (goHomeAfterSave)
        {
            // Cleared on both outcomes, so that a later ordinary save does not take the studio
            // home.
            goHomeAfterSave = false;
            Show(loadingOverlay, false);
            if (saved)
                TransitionToScene(xk::NewStringUtf8(home::kHomeScene));
            else
                Log("[Studio] save and go home: not saved, staying");
        }
    }

    void UIManager::RemoveProjectSound()
    {
        if (!s_ManagerLink.sound())
            xk::ThrowNullReference();
        // Asked before the removal, as afterwards there is no telling whether a sound had been
        // there. The removal itself runs either way.
        const bool had = s_ManagerLink.sound()->HasSound();
        s_ManagerLink.sound()->RemoveSound();
        Log(std::string("[Studio] sound removed") + (had ? "" : " (there was none)"));
    }

    void UIManager::ShowLoadingOverlay()
    {
        Show(loadingOverlay, true);
    }

    void UIManager::ToggleVideoPanel()
    {
        // The object's active flag picks the direction. A panel in its closing animation is still
        // active, so a press during that time starts closing again instead of reopening it.
        if (Active(videoPanel))
        {
            if (SetClosing(videoPanel, Active(videoPanel)))
                Log("[Studio] video panel closing");
            // The panel stays active while it closes, so its cover remains over the canvas here;
            // it is lifted by the second SyncCovers, once the coroutine has hidden the panel.
            SyncCovers(*this);
            StartCoroutine(xk::NewStringUtf8("HideVideoPanelAfterWait"));
        }
        else
        {
            Show(videoPanel, true);
            SetClosing(videoPanel, false);
            SyncCovers(*this);
            Log("[Studio] video panel shown");
        }
    }

    xk::Iterator UIManager::HideVideoPanelAfterWait()
    {
        // Gives the closing animation 0.8 seconds; deactivating the panel sooner would cut it
        // short.
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.8f);
        Show(videoPanel, false);
        SyncCovers(*this);
        Log("[Studio] video panel hidden");
    }

    // The panel's tutorial video player opens with it: its second tab, its first clip.
    void UIManager::ShowTutorialVideo()
    {
        Show(videoPanel, true);
        SetClosing(videoPanel, false);
        SyncCovers(*this);
        Log("[Studio] video panel shown");
        if (videoPanel)
            if (Ref<TutorialVideoPlayer> tutorial = videoPanel->GetComponent<TutorialVideoPlayer>())
                tutorial->Open();
    }

    void UIManager::ToggleOptionsPanel()
    {
        Show(videoPanel, false);
        Show(loadingOverlay, true);
        if (optionsPanel)
        {
            optionsPanel->SetActive(!optionsPanel->get_activeSelf());
            SyncCovers(*this);
            // The flag is read again after the flip, so the log names the new state.
            Log(std::string("[Studio] options panel ") + (optionsPanel->get_activeSelf() ? "open" : "closed"));
        }
    }

    void UIManager::OpenFramePanel()
    {
        Show(videoPanel, false);
        Show(loadingOverlay, true);
        Show(framePanelShade, true);
        if (framePanel)
            framePanel->SetActive(!framePanel->get_activeSelf());
        framePanelOpen = true;
        Show(framePanelButton, false);
        SyncCovers(*this);
        Log("[Studio] frame panel open");
    }

    void UIManager::CloseFramePanel()
    {
        Show(framePanelButton, true);
        Show(framePanel, false);
        // Must be cleared before SyncCovers, which treats the flag alone as an open panel; in the
        // other order the cover would stay until the next Update.
        framePanelOpen = false;
        Show(framePanelShade, false);
        SyncCovers(*this);
        Log("[Studio] frame panel closed");
    }

    void UIManager::StopActivity()
    {
        StudioScreen* screen = Screen();
        // The toggle is used as a stop here, so the screen itself is asked whether it is playing;
        // going by the cached flag alone could start playback that had just ended.
        if (screen && (isPlaying || isExporting || framePanelOpen) && screen->IsPlaying())
            screen->TogglePlay();
        if (isExporting && s_ManagerLink.exporter())
            s_ManagerLink.exporter()->FinishRecording();
        if (framePanelOpen)
            CloseFramePanel();
    }

    void UIManager::ShowMessageText(Ref<System::String> text)
    {
        // A missing label throws before the queue is touched, so no line is queued that could not
        // be shown. SayVideoNotSaved tests the label first for this reason.
        if (!messageLabel)
            xk::ThrowNullReference();
        const std::string shown = studio::UnescapeMessage(Utf8(text));
        // The same text shown again is laid out and logged again.
        if (s_Messages.shown().place == studio::MessageQueue::Place::Line)
            s_LineOnScreen.clear();
        // Any place other than the line means that something else, such as an open error panel, is
        // being shown first; the text is then logged as waiting.
        if (s_Messages.PostLine(shown).place != studio::MessageQueue::Place::Line)
        {
            std::string logged = shown;
            std::replace(logged.begin(), logged.end(), '\n', ' ');
            Log("[Studio] message waits: " + logged);
        }
        ApplyMessages();
    }

    void UIManager::PostError(const std::string& words)
    {
        // The count before and after tells where the error went: if it grew from 0 to 1, this
        // error was queued behind the one on the panel and is logged as waiting; if it is
        // unchanged, it was not added to the wait.
        const size_t waitingBefore = s_Messages.errorsWaiting();
        s_Messages.PostError(words);
        if (s_Messages.errorsWaiting() > waitingBefore)
        {
            std::string logged = words;
            std::replace(logged.begin(), logged.end(), '\n', ' ');
            Log("[Studio] message waits: " + logged);
        }
        ApplyMessages();
    }

    void UIManager::ErrorPanelClosed()
    {
        // Closing moves the queue on, and ApplyMessages then shows what comes next: another error
        // keeps the panel up with new words, and otherwise the panel goes and a waiting line can
        // appear.
        s_Messages.ClosePanel();
        ApplyMessages();
        if (s_Messages.shown().place == studio::MessageQueue::Place::Panel)
        {
            std::string logged = s_Messages.shown().text;
            std::replace(logged.begin(), logged.end(), '\n', ' ');
            Log("[Studio] error panel shows the next: " + logged);
        }
    }

    void UIManager::ResetMessages()
    {
        // The remembered texts are cleared along with the queue; a leftover one could make the
        // first message of the new scene look as if it were already shown.
        s_Messages = studio::MessageQueue();
        s_LineOnScreen.clear();
        s_PanelOnScreen.clear();
    }

    void UIManager::SayVideoNotSaved(const std::string& cause)
    {
        // Usable from code that holds no manager: with no instance or no label the message is
        // dropped silently, where ShowMessageText would throw.
        if (instance && instance->messageLabel)
            instance->ShowMessageText(
                xk::NewStringUtf8(("The video was not saved: " + studio::FilesByName(cause)).c_str()));
    }

    void UIManager::Say(const std::string& words)
    {
        // Goes to the player's toast and not to the message queue, so it neither waits behind an
        // error nor replaces the message line.
        if (s_ManagerLink.player())
            s_ManagerLink.player()->Toast(words);
        else
            Log("[Studio] no toast line for: " + words);
    }

    void UIManager::HideMessage()
    {
        // The queue is told as well as the label; otherwise it would still count the line as
        // shown, and the next ApplyMessages would bring it back.
        s_Messages.LineHidden();
        s_LineOnScreen.clear();
        if (messageLabel)
            messageLabel->get_gameObject()->SetActive(false);
    }

    void UIManager::SetAuxPanelActive(bool active)
    {
        if (!auxPanel)
            xk::ThrowNullReference();
        auxPanel->SetActive(active);
        Log(std::string("[Studio] aux panel ") + (active ? "shown" : "hidden"));
    }

    void UIManager::HideClosablePanel()
    {
        Show(closablePanel, false);
        StudioScreen* screen = Screen();
        // The picker is closed through the screen only when it sits inside the hidden panel; one
        // placed elsewhere in the scene stays as it is.
        if (screen && screen->colourPicker && closablePanel &&
            screen->colourPicker->get_transform()->IsChildOf(closablePanel->get_transform()))
            screen->HideColourPicker();
    }

    void UIManager::OpenColourPicker()
    {
        if (StudioScreen* screen = Screen())
            screen->ShowColourPicker();
    }

    void UIManager::ShowFrameLimitNotice()
    {
        Show(frameLimitNotice, true);
        // A notice shown again while it closes stands shown for its full time.
        SetClosing(frameLimitNotice, false);
        // Without this the earlier countdown would go on and cut the new showing short. Shown at 0
        // and again at 0.4 seconds, the notice would start closing at 0.5; with the restart it
        // closes at 0.9 and is hidden at 1.15.
        if (noticeRoutine)
            StopCoroutine(noticeRoutine);
        noticeRoutine = StartCoroutine(HideNoticeAfterWait());
    }

    xk::Iterator UIManager::HideNoticeAfterWait()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        if (SetClosing(frameLimitNotice, true))
            Log("[Studio] frame limit notice closing");
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.25f);
        Show(frameLimitNotice, false);
        // The routine is at its end, so its handle is dropped and the next notice does not try to
        // stop a finished coroutine.
        noticeRoutine = nullptr;
        Log("[Studio] frame limit notice hidden");
    }

    bool UIManager::IsInternetReachable()
    {
        // Any value but zero counts as reachable, whatever the kind of connection.
        return int32_t(KolviEngine::Application::get_internetReachability()) != 0;
    }

    void UIManager::FitCanvasFrame(Ref<KolviEngine::RectTransform> target)
    {
        // The canvas is looked for on the tool selector's canvas object. If it, the target, the
        // main camera or the frame is missing, the method throws before it has changed anything.
        Ref<KolviEngine::Canvas> canvas;
        if (s_ManagerLink.tools() && s_ManagerLink.tools()->toolCanvas)
            canvas = s_ManagerLink.tools()->toolCanvas->GetComponent<KolviEngine::Canvas>();
        Ref<KolviEngine::Camera> camera = KolviEngine::Camera::get_main();
        if (!canvas || !target || !camera || !canvasFrame)
            xk::ThrowNullReference();
        const float scale = canvas->get_scaleFactor();
        target->GetWorldCorners(worldCorners);
        // The corners go from world space to screen pixels through the main camera, since the
        // frame is sized by where the target appears on screen.
        for (int32_t i = 0; i < 4; ++i)
            screenCorners->at_unchecked(i) = camera->WorldToScreenPoint(worldCorners->at_unchecked(i));
        char text[64];
        std::snprintf(text, sizeof text, "[Studio] canvas frame scale %.3f", scale);
        Log(text);
        // Corners 0 and 2 are diagonal opposites, so their difference gives width and height.
        // Dividing by the canvas scale turns pixels into canvas units: from (100, 200) to (900,
        // 800) at scale 2 the frame becomes 400 by 300.
        const Vector3 lo = screenCorners->at_unchecked(0), hi = screenCorners->at_unchecked(2);
        canvasFrame->set_sizeDelta(KolviEngine::Vector2((hi.x - lo.x) / scale, (hi.y - lo.y) / scale));
        std::snprintf(text, sizeof text, "[Studio] canvas frame %.0fx%.0f", canvasFrame->get_sizeDelta().x,
                      canvasFrame->get_sizeDelta().y);
        Log(text);
        // The home screen places its picture of the studio where the canvas frame was.
        if (Ref<AppState> state = s_ManagerLink.app())
        {
            const KolviEngine::Vector2 at = canvasFrame->get_anchoredPosition();
            state->canvasFramePosition = Vector3(at.x, at.y, 0);
            state->canvasFrameSize = canvasFrame->get_sizeDelta();
        }
    }

    void UIManager::TransitionToScene(Ref<System::String> name)
    {
        // The first leave wins: a second call, even for another scene, is ignored while one is
        // under way, so the animation is not restarted and the target does not change.
        if (s_Leaving || !name)
            return;
        if (!introCentre)
            xk::ThrowNullReference();
        // The intro's full-screen images stay inactive (and cost no drawing) until the studio is left.
        if (Ref<KolviEngine::Transform> root = introCentre->get_parent())
            root->get_gameObject()->SetActive(true);
        // At most three decorations are hidden and, below, at most four images faded; entries
        // beyond those are left as they are.
        for (int32_t i = 0; introDecorations && i < introDecorations->get_Length() && i < 3; ++i)
            Show(introDecorations->at_unchecked(i), false);
        leavingFor = name;
        s_Leaving = std::make_unique<Leaving>();
        Leaving& l = *s_Leaving;
        l.fromScale = introCentre->get_localScale();
        for (int32_t i = 0; introImages && i < introImages->get_Length() && i < 4; ++i)
        {
            Ref<KolviEngine::UI::Graphic> g = introImages->at_unchecked(i);
            // A missing image still gets an entry, so the alphas keep the same indexes as
            // introImages; skipping it would fade later images from the wrong start value.
            l.fromAlpha.push_back(g ? g->get_color().a : 0.0f);
        }
        l.grow = l.sequence.Append(kLeaveSeconds, kits::tween::Ease::InOutExpo);
        // Joined to the growth, so both run over the same half second; the callback appended next
        // comes after them and marks the end.
        l.fade = l.sequence.Join(kLeaveSeconds);
        l.done = l.sequence.AppendCallback();
        l.startFrame = KolviEngine::Time::get_frameCount();
        Log("[Studio] leaving for " + Utf8(name));
        // Takes the first step in this very frame. If Update also runs in it, the frame check in
        // AdvanceLeaving keeps the sequence from moving twice.
        AdvanceLeaving();
    }

    void UIManager::AdvanceLeaving()
    {
        if (!s_Leaving)
            return;
        Leaving& l = *s_Leaving;
        const int32_t frame = KolviEngine::Time::get_frameCount();
        // Two calls can fall in one frame, and each would add the whole frame time; without this
        // test the animation would jump ahead by that much.
        if (l.advancedFrame == frame)
            return;
        l.advancedFrame = frame;
        bool fired = false;
        l.sequence.Advance(
            KolviEngine::Time::get_deltaTime(),
            [&](kits::tween::Sequence::Id id, float p)
            {
                // Both steps blend from the values stored at the start, not from the current ones,
                // so no error builds up. From scale 1 and alpha 1, a progress of 0.5 gives scale 2
                // and alpha 0.5.
                if (id == l.grow)
                    TweenScale(introCentre, l.fromScale, Vector3(kLeaveScale, kLeaveScale, kLeaveScale), p);
                else if (id == l.fade)
                    for (size_t i = 0; i < l.fromAlpha.size(); ++i)
                        TweenFade(introImages->at_unchecked(int32_t(i)), l.fromAlpha[i], 0.0f, p);
            },
            [&](kits::tween::Sequence::Id id) { fired = fired || id == l.done; });
        // Until the closing callback has fired, the rest is put off to a later frame; what follows
        // belongs to the end of the animation.
        if (!fired)
            return;
        char text[128];
        // An empty alpha list is tested first because introImages may then be null; the order of
        // the two tests keeps it from being dereferenced.
        const float alpha =
            l.fromAlpha.empty() || !introImages->at_unchecked(0) ? 0.0f : introImages->at_unchecked(0)->get_color().a;
        std::snprintf(text, sizeof text, "[Studio] left: scale %.2f alpha %.2f after %d frames",
                      introCentre->get_localScale().x, alpha, int(KolviEngine::Time::get_frameCount() - l.startFrame));
        Log(text);
        if (Ref<AppState> state = s_ManagerLink.app())
        {
            state->CaptureTransition();
            state->returningFromStudio = true;
        }
        KolviEngine::Cursor::set_visible(true);
        // Scene loading is left to a coroutine, because the picture asked for above needs this
        // frame to finish drawing. The sequence stays set meanwhile, so another transition is
        // still refused.
        StartCoroutine(LoadAfterCapture());
    }

    // The picture is taken at the end of this frame; the scene loads in the next.
    xk::Iterator UIManager::LoadAfterCapture()
    {
        co_yield xk::New<KolviEngine::WaitForEndOfFrame>();
        co_yield nullptr;
        // Held in a local because the field is cleared before the load; the leaving state is thus
        // already gone when LoadScene is called.
        Ref<System::String> name = leavingFor;
        s_Leaving.reset();
        leavingFor = nullptr;
        if (name)
            KolviEngine::SceneManagement::SceneManager::LoadScene(name);
    }

    void UIManager::Attach(StudioContext * studio)
    {
        // The link is file-wide, so attaching through one manager serves all of them as well as
        // the helper functions above.
        s_ManagerLink.Attach(studio);
    }
} // namespace studio
