#include "UIManager.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "StudioLog.h"
#include "ProjectSoundManager.h"
#include "ProjectStore.h"
#include "VideoExporter.h"
#include "StudioScreen.h"
#include "ToolSelector.h"
#include "app/MessageText.h"
#include "textmesh/GLR_Text.h"
#include "textmesh/GLR_TextInfo.h"
#include "ui/Graphic.h"
#include "ui/Selectable.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <cstdio>

// clang-format off
XK_BEGIN_ENUM(Studio::PendingAction, "Assembly-CSharp.dll", "", "PendingAction", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(DiscardStrokes) XK_ENUM_VALUE(NewProject)
XK_END_CLASS()
XK_BEGIN_CLASS(Studio::UIManager, "Assembly-CSharp.dll", "", "UIManager", xk::TA_Public)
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
    XK_METHOD(HideConfirmPanelsAfterWait, xk::MA_Private)
    XK_METHOD(HideNoticeAfterWait, xk::MA_Private)
    XK_METHOD(HideVideoPanelAfterWait, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace Studio
{
    using KolviEngine::Vector3;

    namespace
    {
        void Show(const Ref<KolviEngine::GameObject>& go, bool on)
        {
            if (go)
                go->SetActive(on);
        }

        bool Active(const Ref<KolviEngine::GameObject>& go)
        {
            return go && go->get_activeSelf();
        }

        StudioScreen* Screen()
        {
            return StudioScreen::instance.get();
        }

        void HideBrushPreview()
        {
            if (ToolSelector::instance && ToolSelector::instance->brushPreview)
                ToolSelector::instance->brushPreview->SetActive(false);
        }
    } // namespace

    void UIManager::ctor()
    {
        themeColours = xk::New<xk::List<KolviEngine::Color>>();
        themedItems = xk::New<xk::List<Ref<KolviEngine::GameObject>>>();
        worldCorners = xk::Array<Vector3>::New(4);
        screenCorners = xk::Array<Vector3>::New(4);
    }

    void UIManager::Awake()
    {
        instance = this;
        if (!themeRoot)
            return;
        Ref<KolviEngine::Transform> root = themeRoot->get_transform();
        for (int32_t i = 0; i < root->get_childCount(); ++i)
        {
            Ref<KolviEngine::GameObject> child = root->GetChild(i)->get_gameObject();
            if (NameHas(child, kThemeTag))
                themedItems->Add(child);
        }
        for (int32_t i = 0; themeColours && i < themeColours->get_Count() && i < themedItems->get_Count(); ++i)
            if (Ref<KolviEngine::UI::Graphic> g = themedItems->get_Item(i)->GetComponent<KolviEngine::UI::Graphic>())
                g->set_color(themeColours->get_Item(i));
    }

    void UIManager::OnDestroy()
    {
        if (instance.raw() == this)
            instance = nullptr;
    }

    void UIManager::Update()
    {
        StudioScreen* screen = Screen();
        isPlaying = screen && screen->IsPlaying();
        isExporting = VideoExporter::instance && VideoExporter::instance->isRecording;
        RefreshEraseButton();
    }

    void UIManager::RefreshEraseButton()
    {
        StudioScreen* screen = Screen();
        if (!eraseButton || !screen)
            return;
        // Nothing to erase: the frame shows the blank working texture and nothing is drawn.
        eraseButton->set_interactable(!(screen->ShowsWorkingTexture() && screen->LiveStrokeCount() == 0));
    }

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
        if (!screen || screen->FrameCount() < 2 || screen->DemonstrationRunning())
            return;
        if (!screen->IsPlaying())
            HideBrushPreview();
        screen->TogglePlay();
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
        clearAllPending = true;
        Show(loadingOverlay, true);
        Show(clearAllConfirmPanel, true);
        pendingAction = PendingAction::NewProject;
        pendingActionCode = 3;
        Log("[Studio] confirm clear all");
    }

    void UIManager::RequestCanvasAction()
    {
        if (!Screen() || Screen()->DemonstrationRunning())
            return;
        Show(canvasConfirmPanel, true);
        pendingAction = PendingAction::DiscardStrokes;
        pendingActionCode = 1;
        Log("[Studio] confirm canvas action");
    }

    void UIManager::ConfirmPending()
    {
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
        Show(loadingOverlay, false);
        Log("[Studio] confirmation cancelled");
    }

    void UIManager::CloseConfirmPanels()
    {
        Show(saveSamplePanel, false);
        StartCoroutine(xk::NewStringUtf8("HideConfirmPanelsAfterWait"));
    }

    xk::Iterator UIManager::HideConfirmPanelsAfterWait()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.025f);
        Show(clearAllConfirmPanel, false);
        Show(canvasConfirmPanel, false);
        if (framePanelOpen)
            CloseFramePanel();
        Show(loadingOverlay, false);
        Log("[Studio] confirm panels closed");
    }

    // The saves and the export belong to the project store: until it takes them, the canvas is
    // captured (nothing drawn is lost) and the request is logged.
    void UIManager::QuickSave()
    {
        StudioScreen* screen = Screen();
        if (!screen || screen->DemonstrationRunning())
            return;
        if (ProjectStore::instance)
        {
            Show(loadingOverlay, true);
            screen->CaptureCurrent();
            ProjectStore::instance->SaveForShare();
            return;
        }
        Show(loadingOverlay, true);
        screen->CaptureCurrent();
        Log("[Studio] quick save: no project store");
        Show(loadingOverlay, false);
    }

    void UIManager::ShareProject()
    {
        shareRequested = true;
        QuickSave();
    }

    void UIManager::ExportVideo()
    {
        if (Screen() && Screen()->DemonstrationRunning())
            return;
        exportVideoRequested = true;
        QuickSave();
    }

    void UIManager::SaveAndGoHome()
    {
        if (Screen() && Screen()->DemonstrationRunning())
            return;
        Ref<ProjectStore> store = ProjectStore::instance;
        // A built-in sample never saved asks first (when the scene has the panel).
        if (store && store->IsUnsavedFreshSample() && saveSamplePanel)
        {
            Show(saveSamplePanel, true);
            Log("[Studio] save sample panel");
            return;
        }
        if (!store || !Screen())
        {
            QuickSave();
            return;
        }
        Show(loadingOverlay, true);
        goHomeAfterSave = true;
        Screen()->CaptureCurrent();
        store->SaveProject();
    }

    void UIManager::RemoveProjectSound()
    {
        if (ProjectSoundManager::instance)
            ProjectSoundManager::instance->RemoveSound();
        else
            Log("[Studio] remove sound: no project sound");
    }

    void UIManager::ShowLoadingOverlay()
    {
        Show(loadingOverlay, true);
    }

    void UIManager::ToggleVideoPanel()
    {
        if (Active(videoPanel))
            StartCoroutine(xk::NewStringUtf8("HideVideoPanelAfterWait"));
        else
            Show(videoPanel, true);
    }

    xk::Iterator UIManager::HideVideoPanelAfterWait()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.8f);
        Show(videoPanel, false);
    }

    void UIManager::ShowTutorialVideo()
    {
        Show(videoPanel, true);
    }

    void UIManager::ToggleOptionsPanel()
    {
        Show(videoPanel, false);
        Show(loadingOverlay, true);
        if (optionsPanel)
            optionsPanel->SetActive(!optionsPanel->get_activeSelf());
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
        Log("[Studio] frame panel open");
    }

    void UIManager::CloseFramePanel()
    {
        Show(framePanelButton, true);
        Show(framePanel, false);
        framePanelOpen = false;
        Show(framePanelShade, false);
        Log("[Studio] frame panel closed");
    }

    void UIManager::StopActivity()
    {
        StudioScreen* screen = Screen();
        if (screen && (isPlaying || isExporting || framePanelOpen) && screen->IsPlaying())
            screen->TogglePlay();
        if (isExporting && VideoExporter::instance)
            VideoExporter::instance->FinishRecording();
        if (framePanelOpen)
            CloseFramePanel();
    }

    void UIManager::ShowMessageText(Ref<System::String> text)
    {
        if (!messageLabel)
            xk::ThrowNullReference();
        const std::string shown = studio::UnescapeMessage(Utf8(text));
        messageLabel->set_text(xk::NewStringUtf8(shown.c_str(), shown.size()));
        messageLabel->get_gameObject()->SetActive(true);
        // The line count the text package laid out.
        messageLabel->ForceMeshUpdate();
        Ref<Zavazozizu::GLR_TextInfo> info = messageLabel->get_textInfo();
        Log("[Studio] message shown lines=" + std::to_string(info ? info->lineCount : 0));
    }

    void UIManager::HideMessage()
    {
        if (messageLabel)
            messageLabel->get_gameObject()->SetActive(false);
    }

    void UIManager::SetAuxPanelActive(bool active)
    {
        Show(auxPanel, active);
    }

    void UIManager::HideClosablePanel()
    {
        Show(closablePanel, false);
    }

    void UIManager::OpenColourPicker()
    {
        if (StudioScreen* screen = Screen())
            screen->ShowColourPicker();
    }

    void UIManager::ShowFrameLimitNotice()
    {
        Show(frameLimitNotice, true);
        if (noticeRoutine)
            StopCoroutine(noticeRoutine);
        noticeRoutine = StartCoroutine(HideNoticeAfterWait());
    }

    xk::Iterator UIManager::HideNoticeAfterWait()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.5f);
        co_yield xk::New<KolviEngine::WaitForSeconds>(0.25f);
        Show(frameLimitNotice, false);
        noticeRoutine = nullptr;
        Log("[Studio] frame limit notice hidden");
    }

    bool UIManager::IsInternetReachable()
    {
        return int32_t(KolviEngine::Application::get_internetReachability()) != 0;
    }

    void UIManager::FitCanvasFrame(Ref<KolviEngine::RectTransform> target)
    {
        Ref<KolviEngine::Canvas> canvas;
        if (ToolSelector::instance && ToolSelector::instance->toolCanvas)
            canvas = ToolSelector::instance->toolCanvas->GetComponent<KolviEngine::Canvas>();
        Ref<KolviEngine::Camera> camera = KolviEngine::Camera::get_main();
        if (!canvas || !target || !camera || !canvasFrame)
            xk::ThrowNullReference();
        const float scale = canvas->get_scaleFactor();
        target->GetWorldCorners(worldCorners);
        for (int32_t i = 0; i < 4; ++i)
            screenCorners->at_unchecked(i) = camera->WorldToScreenPoint(worldCorners->at_unchecked(i));
        char text[64];
        std::snprintf(text, sizeof text, "[Studio] canvas frame scale %.3f", scale);
        Log(text);
        const Vector3 lo = screenCorners->at_unchecked(0), hi = screenCorners->at_unchecked(2);
        canvasFrame->set_sizeDelta(KolviEngine::Vector2((hi.x - lo.x) / scale, (hi.y - lo.y) / scale));
    }
} // namespace Studio
