#include "ToolButton.h"

#include "BrushSizePicker.h"
#include "BrushWidth.h"
#include "KolviEngine/Shader.h"
#include "StudioContext.h"
#include "StudioLog.h"
#include "StudioScreen.h"
#include "ToolSelector.h"
#include "UIManager.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/Image.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::ToolButton, "Assembly-CSharp.dll", "", "ToolButton", xk::TA_Public)
    XK_FIELD(keepsOwnSprite, xk::FA_Public)
    XK_FIELD(hasOwnButton, xk::FA_Public)
    XK_FIELD(drip, xk::FA_Public)
    XK_FIELD(optionFlag, xk::FA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(layoutSpacing, xk::FA_Public)
    XK_FIELD(layoutOffset, xk::FA_Public)
    XK_FIELD(layoutRadius, xk::FA_Public)
    XK_FIELD(optionAngle, xk::FA_Public)
    XK_FIELD(options, xk::FA_Public)
    XK_FIELD(raiseOffset, xk::FA_Private)
    XK_FIELD(growOffset, xk::FA_Private)
    XK_FIELD(basePosition, xk::FA_Private)
    XK_FIELD(baseScale, xk::FA_Private)
    XK_FIELD(raisedPosition, xk::FA_Private)
    XK_FIELD(grownScale, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Select, xk::MA_Public)
    XK_METHOD(Release, xk::MA_Public)
    XK_METHOD(SetColour, xk::MA_Public)
    XK_METHOD(SetIcon, xk::MA_Public)
    XK_METHOD(OnPointerNotify, xk::MA_Public)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::OptionHighlight, "Assembly-CSharp.dll", "", "OptionHighlight", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Highlight, xk::MA_Public | xk::MA_Static)
    XK_METHOD(Unhighlight, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::PressDimmer, "Assembly-CSharp.dll", "", "PressDimmer", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerUpHandler)
    XK_FIELD(fade, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Dim, xk::MA_Public)
    XK_METHOD(Undim, xk::MA_Public)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()

XK_BEGIN_CLASS(studio::ToolOption, "Assembly-CSharp.dll", "", "ToolOption", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Choose, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector3;

    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every ToolButton of the scene.
        StudioLink s_ToolButtonLink;
    } // namespace

    void ToolButton::ctor()
    {
        options = xk::New<xk::List<Ref<KolviEngine::Transform>>>();
        raiseOffset = Vector3(0, 5, 0);
        growOffset = Vector3(1, 1, 1);
    }

    void ToolButton::Start()
    {
        raiseOffset = Vector3(0, 5, 0);
        growOffset = Vector3(1, 1, 1);
        Ref<KolviEngine::Transform> t = get_transform();
        basePosition = t->get_localPosition();
        baseScale = t->get_localScale();
        raisedPosition = basePosition + raiseOffset;
        grownScale = baseScale + growOffset;
    }

    namespace
    {
        void SetInteractable(ToolButton* tool, bool on)
        {
            if (Ref<KolviEngine::UI::Button> button = tool->GetComponent<KolviEngine::UI::Button>())
                button->set_interactable(on);
        }

        bool InBackgroundMode()
        {
            return s_ToolButtonLink.screen() && s_ToolButtonLink.screen()->BackgroundMode();
        }
    } // namespace

    void ToolButton::Select()
    {
        SetInteractable(this, false);
        if (!s_ToolButtonLink.ui())
            return;
        Ref<BrushSizePreview> preview = GetComponent<BrushSizePreview>();
        if (preview)
        {
            if (preview->highlight)
                preview->highlight->SetActive(true);
            if (s_ToolButtonLink.screen())
                s_ToolButtonLink.screen()->brushSizePicker = preview->widthTarget;
        }
        Ref<ToolSelector> selector = s_ToolButtonLink.tools();
        if (!selector)
            return;
        const bool background = InBackgroundMode();
        if (NameHas(get_gameObject(), kFirstToolName))
            SetIcon(background ? selector->firstBackgroundIcon : selector->firstSelectedIcon);
        if (NameHas(get_gameObject(), kSecondToolName))
            SetIcon(background ? selector->secondBackgroundIcon : selector->secondSelectedIcon);
    }

    void ToolButton::Release()
    {
        SetInteractable(this, true);
        if (!s_ToolButtonLink.ui())
            return;
        if (Ref<BrushSizePreview> preview = GetComponent<BrushSizePreview>(); preview && preview->highlight)
            preview->highlight->SetActive(false);
        Ref<ToolSelector> selector = s_ToolButtonLink.tools();
        if (NameHas(get_gameObject(), kSecondToolName))
        {
            if (s_ToolButtonLink.screen())
                s_ToolButtonLink.screen()->currentToolButton = s_ToolButtonLink.screen()->previousToolButton;
            if (selector)
            {
                SetIcon(selector->secondReleasedIcon);
                if (selector->secondPanel)
                    selector->secondPanel->SetActive(false);
            }
        }
        if (NameHas(get_gameObject(), kFirstToolName) && selector)
        {
            SetIcon(selector->firstReleasedIcon);
            if (selector->firstPanel)
                selector->firstPanel->SetActive(false);
        }
    }

    void ToolButton::SetColour(float r, float g, float b, float a)
    {
        if (Ref<KolviEngine::UI::Graphic> graphic = GetComponent<KolviEngine::UI::Graphic>())
            graphic->set_color(KolviEngine::Color(r, g, b, a));
    }

    void ToolButton::SetIcon(Ref<KolviEngine::Sprite> sprite)
    {
        if (Ref<KolviEngine::UI::Image> image = GetComponent<KolviEngine::UI::Image>())
            image->set_sprite(sprite);
    }

    namespace
    {
        void TintChildren(const Ref<KolviEngine::Component>& component, KolviEngine::Color colour)
        {
            if (!KolviEngine::Object::op_Implicit(component))
                return;
            Ref<KolviEngine::Transform> t = component->get_transform();
            for (int32_t i = 0; i < t->get_childCount(); ++i)
                if (Ref<KolviEngine::UI::Graphic> g = t->GetChild(i)->GetComponent<KolviEngine::UI::Graphic>())
                    g->set_color(colour);
        }
    } // namespace

    void OptionHighlight::Highlight(Ref<KolviEngine::Component> component)
    {
        TintChildren(component, KolviEngine::Color(1, 1, 1, 1));
    }

    void OptionHighlight::Unhighlight(Ref<KolviEngine::Component> component)
    {
        TintChildren(component, KolviEngine::Color(0, 0, 0, 0));
    }

    void PressDimmer::Dim()
    {
        if (Ref<KolviEngine::UI::Graphic> g = GetComponent<KolviEngine::UI::Graphic>())
        {
            KolviEngine::Color c = g->get_color();
            c.a = 0.5f;
            g->set_color(c);
        }
    }

    void PressDimmer::OnPointerDown(Ref<KolviEngine::EventSystems::PointerEventData>)
    {
        Dim();
    }

    void PressDimmer::OnPointerUp(Ref<KolviEngine::EventSystems::PointerEventData>)
    {
        Undim();
    }

    void PressDimmer::Undim()
    {
        if (Ref<KolviEngine::UI::Graphic> g = GetComponent<KolviEngine::UI::Graphic>())
        {
            KolviEngine::Color c = g->get_color();
            c.a = 1.0f;
            g->set_color(c);
        }
    }

    void ToolOption::Choose()
    {
        if (s_ToolButtonLink.tools())
            s_ToolButtonLink.tools()->SelectOption(Ref<KolviEngine::Component>(this));
    }

    void ToolButton::Attach(StudioContext* studio)
    {
        s_ToolButtonLink.Attach(studio);
    }
} // namespace studio
