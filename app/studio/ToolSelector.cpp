#include "ToolSelector.h"

#include "BrushSizePicker.h"
#include "BrushWidth.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/YieldInstruction.h"
#include "StudioContext.h"
#include "StudioLog.h"
#include "StudioScreen.h"
#include "ToolButton.h"
#include "UIManager.h"
#include "app/BrushSizes.h"
#include "ui/Graphic.h"
#include "ui/Image.h"
#include "ui/Selectable.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_CLASS(studio::ToolSelector, "Assembly-CSharp.dll", "", "ToolSelector", xk::TA_Public)
    XK_FIELD(primaryTool, xk::FA_Public)
    XK_FIELD(secondaryTool, xk::FA_Public)
    XK_FIELD(primarySize, xk::FA_Public)
    XK_FIELD(secondarySize, xk::FA_Public)
    XK_FIELD(brushPreview, xk::FA_Public)
    XK_FIELD(colourWell, xk::FA_Public)
    XK_FIELD(previewBaseScale, xk::FA_Private)
    XK_FIELD(toggleGroup, xk::FA_Public)
    XK_FIELD(groupHidden, xk::FA_Private)
    XK_FIELD(toolCanvas, xk::FA_Public)
    XK_FIELD(toolCanvasInput, xk::FA_Public)
    XK_FIELD(canvasCatcher, xk::FA_Public)
    XK_FIELD(firstBackgroundIcon, xk::FA_Public)
    XK_FIELD(firstSelectedIcon, xk::FA_Public)
    XK_FIELD(firstReleasedIcon, xk::FA_Public)
    XK_FIELD(firstPanel, xk::FA_Public)
    XK_FIELD(secondBackgroundIcon, xk::FA_Public)
    XK_FIELD(secondSelectedIcon, xk::FA_Public)
    XK_FIELD(secondReleasedIcon, xk::FA_Public)
    XK_FIELD(secondPanel, xk::FA_Public)
    XK_FIELD(switching, xk::FA_Private)
    XK_FIELD(closingPanel, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(SetColour, xk::MA_Public)
    XK_METHOD(ToggleGroup, xk::MA_Public)
    XK_METHOD(ApplySize, xk::MA_Public)
    XK_METHOD(OpenPanel, xk::MA_Public)
    XK_METHOD(ClosePanel, xk::MA_Public)
    XK_METHOD(SelectTool, xk::MA_Public)
    XK_METHOD(SelectOption, xk::MA_Public)
    XK_METHOD(SuspendDrawing, xk::MA_Public)
    XK_METHOD(ResumeDrawing, xk::MA_Public)
    XK_METHOD(TakeUndoSnapshot, xk::MA_Public)
    XK_METHOD(RefreshCurrentThumbnail, xk::MA_Public)
    XK_METHOD(SetBrushSize, xk::MA_Public)
    XK_METHOD(DoubleTapSwapTool, xk::MA_Public)
    XK_METHOD(HidePanelAfterClosing, xk::MA_Private)
    XK_METHOD(PointerEntered, xk::MA_Public)
    XK_METHOD(PointerLeft, xk::MA_Public)
    XK_METHOD(PanelScrolled, xk::MA_Public)
    XK_METHOD(NotifyPointerA, xk::MA_Public)
    XK_METHOD(NotifyPointerB, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector3;

    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every ToolSelector of the scene.
        StudioLink s_SelectorLink;

        // The tools whose strokes the size pickers size.
        constexpr const char* kSizedTools[] = {"Brush", "Eraser", "Pencil", "Marker"};
        // The panel that opens over the canvas, and the words of its two ways out.
        constexpr const char* kCanvasPanelName = "Canvas Panel";
        constexpr const char* kClearText = "Clear";
        constexpr const char* kKeepText = "Keep";
        // The panel's two-animator toggle opens and closes it; once its closing animation has
        // played, the panel goes inactive (so it draws and catches nothing).
        constexpr const char* kToggleOpen = "Open";
        constexpr const char* kToggleClose = "Close";
        constexpr float kClosingSeconds = 0.25f;

        Ref<KolviEngine::Sprite> SpriteOf(const Ref<KolviEngine::Component>& c)
        {
            if (!KolviEngine::Object::op_Implicit(c))
                return nullptr;
            Ref<KolviEngine::UI::Image> image = c->GetComponent<KolviEngine::UI::Image>();
            return image ? image->get_sprite() : nullptr;
        }

        void SetInteractable(const Ref<KolviEngine::GameObject>& go, bool on)
        {
            if (Ref<KolviEngine::UI::Selectable> s = go->GetComponent<KolviEngine::UI::Selectable>())
                s->set_interactable(on);
        }
    } // namespace

    void ToolSelector::Awake()
    {
        instance = this;
        if (brushPreview)
            previewBaseScale = brushPreview->get_transform()->get_localScale();
    }

    void ToolSelector::OnDestroy()
    {
        if (instance.raw() == this)
            instance = nullptr;
    }

    void ToolSelector::Update()
    {
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        if (touches->get_Length() == 0 || touches->at_unchecked(0).get_phase() != KolviEngine::TouchPhase::Began ||
            !s_SelectorLink.screen())
            return;
        // The tool panel's own taps: a double tap on a button or the strip is theirs, one on the
        // canvas undoes.
        const KolviEngine::Vector2 p = touches->at_unchecked(0).get_position();
        if (!s_SelectorLink.screen()->OverInterface(p) && !s_SelectorLink.screen()->OnCanvas(p))
            DoubleTapSwapTool();
    }

    void ToolSelector::SetColour(float r, float g, float b, float a)
    {
        if (colourWell)
            colourWell->set_color(KolviEngine::Color(r, g, b, a));
        if (brushPreview)
            if (Ref<KolviEngine::UI::Graphic> cursor = brushPreview->GetComponent<KolviEngine::UI::Graphic>())
            {
                const float mark = studio::CursorIsDarkOn(r, g, b) ? 0.0f : 1.0f;
                cursor->set_color(KolviEngine::Color(mark, mark, mark, 1));
            }
        if (!primaryTool)
            return;
        if (Ref<BrushSizePreview> preview = primaryTool->GetComponent<BrushSizePreview>())
            preview->SetColor(KolviEngine::Color(r, g, b, a));
    }

    void ToolSelector::ToggleGroup()
    {
        if (!toggleGroup)
            return;
        const bool show = groupHidden;
        for (int32_t i = 0; i < toggleGroup->get_Count(); ++i)
        {
            Ref<KolviEngine::GameObject> member = toggleGroup->get_Item(i);
            if (!member)
                continue;
            if (Ref<KolviEngine::UI::Graphic> g = member->GetComponent<KolviEngine::UI::Graphic>())
                g->set_enabled(show);
            SetInteractable(member, show);
        }
        groupHidden = !show;
        Log(std::string("[Studio] tool group ") + (groupHidden ? "hidden" : "shown"));
    }

    void ToolSelector::ApplySize(Ref<BrushWidth> picker)
    {
        StudioScreen* tools = s_SelectorLink.screen().get();
        // The demonstration sizes its own strokes: a size picked meanwhile (a double tap swaps
        // tools and their sizes) would stay with the tool after it, at another tool's size.
        if (!picker || !tools || !tools->currentTool || tools->DemonstrationRunning())
            return;
        for (const char* name : kSizedTools)
            if (NameHas(tools->currentTool->get_gameObject(), name))
            {
                tools->brushSizePicker = picker;
                tools->CheckToolButton();
                return;
            }
    }

    void ToolSelector::OpenPanel()
    {
        StudioScreen* tools = s_SelectorLink.screen().get();
        if (tools && !tools->Suspended())
            tools->drawingEnabled = false;
        // The panel covers the canvas: the strip's commands wait until it closes.
        SuspendDrawing();
        Ref<KolviEngine::GameObject> panel = KolviEngine::GameObject::Find(xk::NewStringUtf8(kCanvasPanelName));
        if (!panel)
        {
            // Find sees active objects only: the panel is looked up under the tool canvas too.
            if (toolCanvas)
                if (Ref<KolviEngine::Transform> t =
                        toolCanvas->get_transform()->Find(xk::NewStringUtf8(kCanvasPanelName)))
                    panel = t->get_gameObject();
        }
        if (panel)
        {
            if (closingPanel.raw() == panel.raw())
            {
                StopCoroutine(xk::NewStringUtf8("HidePanelAfterClosing"));
                closingPanel = nullptr;
            }
            panel->SetActive(true);
            panel->SendMessage(xk::NewStringUtf8(kToggleOpen), nullptr,
                               KolviEngine::SendMessageOptions::DontRequireReceiver);
        }
        Log("[Studio] canvas panel open");
    }

    void ToolSelector::ClosePanel(Ref<KolviEngine::GameObject> panel)
    {
        StudioScreen* tools = s_SelectorLink.screen().get();
        // Before the clear's commit, which the suspension would refuse.
        ResumeDrawing();
        if (NameHas(panel, kClearText))
        {
            Log("[Studio] canvas panel: clear");
            if (tools)
                tools->DestroyStrokesAndCommit();
        }
        else if (NameHas(panel, kKeepText))
            Log("[Studio] canvas panel: keep");
        // The toggle among the object's parents is the panel itself.
        for (Ref<KolviEngine::Transform> t = panel ? panel->get_transform() : nullptr; t; t = t->get_parent())
            if (NameHas(t->get_gameObject(), kCanvasPanelName))
            {
                Ref<KolviEngine::GameObject> toggle = t->get_gameObject();
                toggle->SendMessage(xk::NewStringUtf8(kToggleClose), nullptr,
                                    KolviEngine::SendMessageOptions::DontRequireReceiver);
                if (closingPanel)
                    StopCoroutine(xk::NewStringUtf8("HidePanelAfterClosing"));
                closingPanel = toggle;
                StartCoroutine(xk::NewStringUtf8("HidePanelAfterClosing"));
                break;
            }
        if (tools)
            tools->drawingEnabled = true;
    }

    xk::Iterator ToolSelector::HidePanelAfterClosing()
    {
        co_yield xk::New<KolviEngine::WaitForSeconds>(kClosingSeconds);
        if (closingPanel)
            closingPanel->SetActive(false);
        closingPanel = nullptr;
        Log("[Studio] canvas panel hidden");
    }

    void ToolSelector::SelectTool(Ref<ToolButton> b)
    {
        StudioScreen* tools = s_SelectorLink.screen().get();
        if (!b || !tools)
            return;
        if (b->hasOwnButton)
            tools->currentToolButton = Ref<KolviEngine::Component>(b);
        if (b->keepsOwnSprite)
            tools->currentOptionSprite = SpriteOf(Ref<KolviEngine::Component>(b));
        if (tools->DemonstrationRunning())
            return;
        if (tools->currentTool)
            tools->currentTool->Release();
        b->Select();
        tools->HideToolOptions(tools->currentTool);
        tools->currentTool = b;
        tools->ShowCurrentToolOptions();
        Log("[Studio] tool " + NameOf(b->get_gameObject()));
    }

    void ToolSelector::SelectOption(Ref<KolviEngine::Component> s)
    {
        StudioScreen* tools = s_SelectorLink.screen().get();
        if (!s || !tools || !tools->currentTool || NameHas(tools->currentTool->get_gameObject(), kSecondToolName) ||
            tools->DemonstrationRunning())
            return;
        OptionHighlight::Unhighlight(tools->currentToolButton);
        tools->currentToolButton = s;
        if (!tools->currentTool->keepsOwnSprite)
            tools->currentOptionSprite = SpriteOf(s);
        const std::string name = NameOf(s->get_gameObject());
        Ref<xk::List<Ref<KolviEngine::Transform>>> own = tools->currentTool->options;
        int32_t position = -1;
        for (int32_t i = 0; own && i < own->get_Count(); ++i)
            if (own->get_Item(i) && NameOf(own->get_Item(i)->get_gameObject()) == name)
            {
                position = i;
                break;
            }
        if (position >= 0 && tools->tools)
            for (const Ref<ToolButton>& tool : *tools->tools)
            {
                if (!tool || tool->keepsOwnSprite || !tool->options || position >= tool->options->get_Count())
                    continue;
                if (Ref<KolviEngine::Transform> option = tool->options->get_Item(position))
                    tool->SetIcon(SpriteOf(Ref<KolviEngine::Component>(option)));
            }
        tools->CheckToolButton();
        OptionHighlight::Highlight(s);
        Log("[Studio] option " + name + " at " + std::to_string(position));
    }

    void ToolSelector::SuspendDrawing()
    {
        SetCovered(Cover::CanvasPanel, true);
    }

    void ToolSelector::ResumeDrawing()
    {
        SetCovered(Cover::CanvasPanel, false);
    }

    void ToolSelector::SetCovered(Cover cover, bool open)
    {
        StudioScreen* screen = s_SelectorLink.screen().get();
        if (screen)
            screen->SetCovered(cover, open);
        const bool takesTouches = screen ? !screen->Suspended() : !open;
        if (toolCanvasInput)
            toolCanvasInput->set_enabled(takesTouches);
        if (canvasCatcher)
            canvasCatcher->set_raycastTarget(takesTouches);
    }

    void ToolSelector::TakeUndoSnapshot()
    {
        if (s_SelectorLink.screen())
            s_SelectorLink.screen()->TakeUndoSnapshot();
    }

    void ToolSelector::RefreshCurrentThumbnail()
    {
        StudioScreen* tools = s_SelectorLink.screen().get();
        if (!tools || tools->DemonstrationRunning() || (s_SelectorLink.ui() && s_SelectorLink.ui()->clearAllPending) ||
            tools->Blocked() || tools->BackgroundMode())
            return;
        tools->RefreshCurrentThumbnail();
    }

    void ToolSelector::SetBrushSize(float factor)
    {
        if (!brushPreview)
            return;
        brushPreview->get_transform()->set_localScale(Vector3(previewBaseScale.x * factor + 0.01f,
                                                              previewBaseScale.y * factor + 0.01f,
                                                              previewBaseScale.z * factor + 0.01f));
    }

    void ToolSelector::PointerEntered() {}

    void ToolSelector::PointerLeft() {}

    void ToolSelector::PanelScrolled() {}

    void ToolSelector::NotifyPointerA()
    {
        if (s_SelectorLink.screen())
            s_SelectorLink.screen()->PointerNotifyA();
    }

    void ToolSelector::NotifyPointerB()
    {
        if (s_SelectorLink.screen())
            s_SelectorLink.screen()->PointerNotifyB();
    }

    void ToolSelector::DoubleTapSwapTool()
    {
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        StudioScreen* tools = s_SelectorLink.screen().get();
        if (!tools || touches->get_Length() == 0 || touches->at_unchecked(0).get_tapCount() != 2 || switching)
            return;
        if (tools->currentTool.raw() != primaryTool.raw())
        {
            switching = true;
            SelectTool(primaryTool);
            ApplySize(primarySize);
        }
        else if (tools->currentTool.raw() != secondaryTool.raw())
        {
            switching = true;
            SelectTool(secondaryTool);
            ApplySize(secondarySize);
        }
        switching = false;
    }

    void ToolSelector::Attach(StudioContext* studio)
    {
        s_SelectorLink.Attach(studio);
    }
} // namespace studio
