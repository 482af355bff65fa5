#include "KolviEngine/GUI.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Event.h"
#include "KolviEngine/GUILayout.h"
#include "KolviEngine/GUILayoutUtility.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/Graphics.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using KolviEngine::Color;
using KolviEngine::FocusType;
using KolviEngine::GUIContent;
using KolviEngine::GUIStyle;
using KolviEngine::Matrix4x4;
using KolviEngine::Rect;
using KolviEngine::ScaleMode;
using KolviEngine::Texture;
using KolviEngine::Vector2;
using KolviEngine::Vector4;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::ScrollViewState, "KolviEngine.IMGUIModule.dll", "KolviEngine", "ScrollViewState", xk::TA_NotPublic)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(visibleRect, xk::FA_Public)
    XK_FIELD(viewRect, xk::FA_Public)
    XK_FIELD(scrollPosition, xk::FA_Public)
    XK_FIELD(apply, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SliderState, "KolviEngine.IMGUIModule.dll", "KolviEngine", "SliderState", xk::TA_NotPublic)
    XK_FIELD(dragStartPos, xk::FA_Public)
    XK_FIELD(dragStartValue, xk::FA_Public)
    XK_FIELD(isDragging, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GUI::WindowFunction, "KolviEngine.IMGUIModule.dll", "", "WindowFunction", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::GUI)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GUI, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUI", xk::TA_Public)
    XK_STATIC_FIELD(scrollControlId, xk::FA_Private)
    XK_STATIC_FIELD(hotTextField, xk::FA_Assembly)
    XK_STATIC_FIELD(boxHint, xk::FA_Private)
    XK_STATIC_FIELD(buttonHint, xk::FA_Private)
    XK_STATIC_FIELD(repeatButtonHint, xk::FA_Private)
    XK_STATIC_FIELD(toggleHint, xk::FA_Private)
    XK_STATIC_FIELD(sliderHint, xk::FA_Private)
    XK_STATIC_FIELD(beginGroupHint, xk::FA_Private)
    XK_STATIC_FIELD(scrollViewHint, xk::FA_Private)
    XK_STATIC_FIELD(windowHint, xk::FA_Private)
    XK_STATIC_FIELD(dragWindowHint, xk::FA_Private)
    XK_STATIC_FIELD(scrollTroughSide, xk::FA_Assembly)
    XK_STATIC_FIELD(nextScrollStepTime, xk::FA_Assembly)
    XK_STATIC_FIELD(s_Skin, xk::FA_Private)
    XK_STATIC_FIELD(scrollViewStates, xk::FA_Private)
    XK_STATIC_FIELD(s_WindowRect, xk::FA_Private)
    XK_STATIC_FIELD(s_InWindow, xk::FA_Private)
    XK_CCTOR()
    XK_METHOD(get_skin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_skin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(DoSetSkin, xk::MA_Assembly)
    XK_METHOD(get_color, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_contentColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_changed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_changed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_enabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_usePageScrollbars, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(get_blendMaterial, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(get_blitMaterial, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(get_roundedRectMaterial, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(GrabMouseControl, xk::MA_Assembly)
    XK_METHOD(HasMouseControl, xk::MA_Assembly)
    XK_METHOD(ReleaseMouseControl, xk::MA_Assembly)
    XK_METHOD(InternalRepaintEditorWindow, xk::MA_Assembly)
    XK_METHOD(set_matrix, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(Label, void(Rect, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Label, void(Rect, Ref<System::String>, Ref<GUIStyle>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Label, void(Rect, Ref<GUIContent>, Ref<GUIStyle>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Box, void(Rect, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Box, void(Rect, Ref<GUIContent>, Ref<GUIStyle>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Button, bool(Rect, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Button, bool(Rect, Ref<GUIContent>, Ref<GUIStyle>), xk::MA_Public)
    XK_METHOD(DoButton, xk::MA_Assembly)
    XK_METHOD(RepeatButton, xk::MA_Public)
    XK_METHOD(DoRepeatButton, xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(Toggle, bool(Rect, bool, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Toggle, bool(Rect, bool, Ref<GUIContent>, Ref<GUIStyle>), xk::MA_Public)
    XK_METHOD(DoToggle, xk::MA_Assembly)
    XK_METHOD(DoControl, xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(TextField, Ref<System::String>(Rect, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(TextField, Ref<System::String>(Rect, Ref<System::String>, Ref<GUIStyle>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PasswordField, Ref<System::String>(Rect, Ref<System::String>, char16_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PasswordField, Ref<System::String>(Rect, Ref<System::String>, char16_t, Ref<GUIStyle>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(PasswordFieldGetStrToShow, Ref<System::String>(Ref<System::String>, char16_t), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(DoTextField, void(Rect, int32_t, Ref<GUIContent>, bool, int32_t, Ref<GUIStyle>), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(DoTextField, void(Rect, int32_t, Ref<GUIContent>, bool, int32_t, Ref<GUIStyle>, Ref<System::String>), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(DoTextField, void(Rect, int32_t, Ref<GUIContent>, bool, int32_t, Ref<GUIStyle>, Ref<System::String>, char16_t), xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(DrawTexture, void(Rect, Ref<Texture>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(DrawTexture, void(Rect, Ref<Texture>, ScaleMode, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(DrawTexture, void(Rect, Ref<Texture>, ScaleMode, bool, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(DrawTexture, void(Rect, Ref<Texture>, ScaleMode, bool, float, Color, float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(DrawTexture, void(Rect, Ref<Texture>, ScaleMode, bool, float, Color, Vector4, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(DrawTexture, void(Rect, Ref<Texture>, ScaleMode, bool, float, Color, Vector4, Vector4), xk::MA_Public)
    XK_METHOD(CalculateScaledTextureRects, xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(BeginGroup, void(Rect), xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginGroup, void(Rect, Ref<GUIContent>, Ref<GUIStyle>), xk::MA_Public)
    XK_METHOD(BeginGroup_Offset, xk::MA_Public)
    XK_METHOD(EndGroup, xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginScrollView, Vector2(Rect, Vector2, Rect), xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginScrollView, Vector2(Rect, Vector2, Rect, bool, bool, Ref<GUIStyle>, Ref<GUIStyle>, Ref<GUIStyle>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EndScrollView, void(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EndScrollView, void(bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(HorizontalSlider, float(Rect, float, float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(HorizontalSlider, float(Rect, float, float, float, Ref<GUIStyle>, Ref<GUIStyle>), xk::MA_Public)
    XK_METHOD(VerticalSlider, xk::MA_Public)
    XK_METHOD(Slider, xk::MA_Public)
    XK_METHOD(HorizontalScrollbar, xk::MA_Public)
    XK_METHOD(VerticalScrollbar, xk::MA_Public)
    XK_METHOD(Scroller, xk::MA_Private)
    XK_METHOD(ScrollerRepeatButton, xk::MA_Private)
    XK_METHOD(Window, xk::MA_Public)
    XK_METHOD(DragWindow, xk::MA_Public)
    XK_METHOD(CallWindowDelegate, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_color_Injected, "KolviEngine.GUI::get_color_Injected(KolviEngine.Color&)", void(Color*))
    XK_INTERNAL_CALL(set_contentColor_Injected, "KolviEngine.GUI::set_contentColor_Injected(KolviEngine.Color&)", void(Color*))
    XK_INTERNAL_CALL(get_changed, "KolviEngine.GUI::get_changed()", int32_t())
    XK_INTERNAL_CALL(set_changed, "KolviEngine.GUI::set_changed(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(set_enabled, "KolviEngine.GUI::set_enabled(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(get_usePageScrollbars, "KolviEngine.GUI::get_usePageScrollbars()", int32_t())
    XK_INTERNAL_CALL(get_blendMaterial, "KolviEngine.GUI::get_blendMaterial()", Ref<KolviEngine::Material>())
    XK_INTERNAL_CALL(get_blitMaterial, "KolviEngine.GUI::get_blitMaterial()", Ref<KolviEngine::Material>())
    XK_INTERNAL_CALL(get_roundedRectMaterial, "KolviEngine.GUI::get_roundedRectMaterial()", Ref<KolviEngine::Material>())
    XK_INTERNAL_CALL(GrabMouseControl, "KolviEngine.GUI::GrabMouseControl(System.Int32)", void(int32_t))
    XK_INTERNAL_CALL(HasMouseControl, "KolviEngine.GUI::HasMouseControl(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(ReleaseMouseControl, "KolviEngine.GUI::ReleaseMouseControl()", void())
    XK_INTERNAL_CALL(InternalRepaintEditorWindow, "KolviEngine.GUI::InternalRepaintEditorWindow()", void())
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    namespace
    {
        Ref<Event> CurrentEvent()
        {
            Ref<Event> e = Event::get_current();
            if (e.raw() == nullptr)
                xk::Throw(xk::New<System::ArgumentException>(u"There is no current GUI event."_s));
            return e;
        }

        EventType CurrentType()
        {
            return CurrentEvent()->get_type();
        }

        Vector2 MousePosition()
        {
            return CurrentEvent()->get_mousePosition();
        }

        float RoundHalfEven(float v)
        {
            return std::nearbyint(v);
        }

        int32_t Hint(const char16_t* text)
        {
            return xk::NewString(text, int32_t(std::char_traits<char16_t>::length(text)))->GetHashCode();
        }

        // A scroll view's axis without a bar still takes the bar's control IDs, so that the IDs of
        // what follows do not shift as the bar comes and goes. With no bar style at all, the position
        // stays within the view; with a hidden bar it rests at the start.
        float ScrollWithoutBar(float scroll, float viewSize, float visibleSize, bool noBarStyle)
        {
            GUIUtility::GetControlID(GUI::sliderHint, FocusType::Passive);
            GUIUtility::GetControlID(GUI::repeatButtonHint, FocusType::Passive);
            GUIUtility::GetControlID(GUI::repeatButtonHint, FocusType::Passive);
            return noBarStyle ? std::clamp(scroll, 0.0f, std::max(viewSize - visibleSize, 0.0f)) : 0.0f;
        }
    } // namespace

    void GUI::cctor()
    {
        if (boxHint != 0)
            return;
        boxHint = Hint(u"Box");
        buttonHint = Hint(u"Button");
        repeatButtonHint = Hint(u"repeatButton");
        toggleHint = Hint(u"Toggle");
        sliderHint = Hint(u"Slider");
        beginGroupHint = Hint(u"BeginGroup");
        scrollViewHint = Hint(u"scrollView");
        windowHint = Hint(u"Window");
        dragWindowHint = Hint(u"WindowDrag");
        nextScrollStepTime = NowMilliseconds();
        scrollViewStates = xk::New<xk::Stack<Ref<ScrollViewState>>>();
    }

    int64_t GUI::NowMilliseconds()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // ---- state -------------------------------------------------------------------------
    Ref<GUISkin> GUI::get_skin()
    {
        GUIUtility::CheckOnGUI();
        return s_Skin;
    }

    void GUI::set_skin(Ref<GUISkin> value)
    {
        GUIUtility::CheckOnGUI();
        DoSetSkin(value);
    }

    void GUI::DoSetSkin(Ref<GUISkin> newSkin)
    {
        if (!KolviEngine::Object::op_Implicit(Ref<KolviEngine::Object>(newSkin)))
            newSkin = GUIUtility::GetDefaultSkin();
        s_Skin = newSkin;
        if (s_Skin.raw() != nullptr)
            s_Skin->MakeCurrent();
    }

    Color GUI::get_color()
    {
        Color c;
        XK_CALL(get_color_Injected)(&c);
        return c;
    }
    void GUI::set_contentColor(Color value)
    {
        XK_CALL(set_contentColor_Injected)(&value);
    }
    bool GUI::get_changed()
    {
        return XK_CALL(get_changed)();
    }
    void GUI::set_changed(bool value)
    {
        XK_CALL(set_changed)(value);
    }
    void GUI::set_enabled(bool value)
    {
        XK_CALL(set_enabled)(value);
    }
    bool GUI::get_usePageScrollbars()
    {
        return XK_CALL(get_usePageScrollbars)();
    }
    Ref<Material> GUI::get_blendMaterial()
    {
        return XK_CALL(get_blendMaterial)();
    }
    Ref<Material> GUI::get_blitMaterial()
    {
        return XK_CALL(get_blitMaterial)();
    }
    Ref<Material> GUI::get_roundedRectMaterial()
    {
        return XK_CALL(get_roundedRectMaterial)();
    }
    void GUI::GrabMouseControl(int32_t id)
    {
        XK_CALL(GrabMouseControl)(id);
    }
    bool GUI::HasMouseControl(int32_t id)
    {
        return XK_CALL(HasMouseControl)(id);
    }
    void GUI::ReleaseMouseControl()
    {
        XK_CALL(ReleaseMouseControl)();
    }
    void GUI::InternalRepaintEditorWindow()
    {
        XK_CALL(InternalRepaintEditorWindow)();
    }
    void GUI::set_matrix(Matrix4x4 value)
    {
        GUIClip::SetMatrix(value);
    }
    void GUI::ClearScrollViewStates()
    {
        cctor();
        scrollViewStates->Clear();
    }

    // ---- labels, boxes, buttons, toggles -----------------------------------------------
    void GUI::Label(Rect position, Ref<System::String> text)
    {
        Label(position, GUIContent::Temp(text), get_skin()->get_label());
    }
    void GUI::Label(Rect position, Ref<System::String> text, Ref<GUIStyle> style)
    {
        Label(position, GUIContent::Temp(text), style);
    }
    void GUI::Label(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
    {
        GUIUtility::CheckOnGUI();
        DoLabel(content, position, style);
    }

    void GUI::DoLabel(Ref<GUIContent> content, Rect position, Ref<GUIStyle> style)
    {
        if (CurrentType() != EventType::Repaint)
            return;
        style->Draw(position, content, false, false, false, false);
        Ref<System::String> tooltip = content.raw() != nullptr ? content->m_Tooltip : nullptr;
        if (!System::String::IsNullOrEmpty(tooltip))
        {
            const Vector2 mouse = MousePosition();
            if (position.Contains(mouse) && GUIClip::get_visibleRect().Contains(mouse))
                style->SetMouseTooltip(tooltip, position);
        }
    }

    void GUI::Box(Rect position, Ref<System::String> text)
    {
        Box(position, GUIContent::Temp(text), get_skin()->get_box());
    }

    void GUI::Box(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        const int32_t id = GUIUtility::GetControlID(boxHint, FocusType::Passive);
        if (CurrentType() == EventType::Repaint)
            style->Draw(position, content, id, false);
    }

    bool GUI::Button(Rect position, Ref<System::String> text)
    {
        return Button(position, GUIContent::Temp(text), get_skin()->get_button());
    }

    bool GUI::Button(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
    {
        cctor();
        const int32_t id = GUIUtility::GetControlID(buttonHint, FocusType::Passive, position);
        return DoButton(position, id, content, style);
    }

    bool GUI::DoButton(Rect position, int32_t id, Ref<GUIContent> content, Ref<GUIStyle> style)
    {
        GUIUtility::CheckOnGUI();
        return DoControl(position, id, false, position.Contains(MousePosition()), content, style);
    }

    bool GUI::RepeatButton(Rect position, Ref<System::String> text)
    {
        GUIUtility::CheckOnGUI();
        return DoRepeatButton(position, GUIContent::Temp(text), get_skin()->get_button(), FocusType::Passive);
    }

    bool GUI::DoRepeatButton(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style, FocusType focus)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        const int32_t id = GUIUtility::GetControlID(repeatButtonHint, focus, position);
        Ref<Event> e = CurrentEvent();
        switch (e->GetTypeForControl(id))
        {
        case EventType::MouseDown:
            if (position.Contains(e->get_mousePosition()))
            {
                GUIUtility::set_hotControl(id);
                e->Use();
            }
            return false;
        case EventType::MouseUp:
            if (GUIUtility::get_hotControl() == id)
            {
                GUIUtility::set_hotControl(0);
                e->Use();
                return position.Contains(e->get_mousePosition());
            }
            return false;
        case EventType::Repaint:
            style->Draw(position, content, id, false);
            return id == GUIUtility::get_hotControl() && position.Contains(e->get_mousePosition());
        default:
            return false;
        }
    }

    bool GUI::Toggle(Rect position, bool value, Ref<System::String> text)
    {
        return Toggle(position, value, GUIContent::Temp(text), get_skin()->get_toggle());
    }

    bool GUI::Toggle(Rect position, bool value, Ref<GUIContent> content, Ref<GUIStyle> style)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        const int32_t id = GUIUtility::GetControlID(toggleHint, FocusType::Passive, position);
        return DoToggle(position, id, value, content, style);
    }

    bool GUI::DoToggle(Rect position, int32_t id, bool value, Ref<GUIContent> content, Ref<GUIStyle> style)
    {
        return DoControl(position, id, value, position.Contains(MousePosition()), content, style);
    }

    bool GUI::DoControl(Rect position, int32_t id, bool on, bool, Ref<GUIContent> content, Ref<GUIStyle> style)
    {
        Ref<Event> e = CurrentEvent();
        switch (e->get_type())
        {
        case EventType::MouseDown:
            if (position.Contains(e->get_mousePosition()))
            {
                GrabMouseControl(id);
                e->Use();
            }
            return on;
        case EventType::MouseUp:
            if (HasMouseControl(id))
            {
                ReleaseMouseControl();
                e->Use();
                if (position.Contains(e->get_mousePosition()))
                {
                    set_changed(true);
                    return !on;
                }
            }
            return on;
        case EventType::MouseDrag:
            if (HasMouseControl(id))
                e->Use();
            return on;
        case EventType::KeyDown:
        {
            const KeyCode key = e->get_keyCode();
            const bool activates = key == KeyCode::Space || key == KeyCode::Return || int32_t(key) == 271;
            const bool modified = (int32_t(e->get_modifiers()) & (1 | 2 | 4 | 8)) != 0;
            if (activates && !modified && GUIUtility::get_keyboardControl() == id)
            {
                e->Use();
                set_changed(true);
                return !on;
            }
            return on;
        }
        case EventType::Repaint:
            style->Draw(position, content, id, on);
            return on;
        default:
            return on;
        }
    }

    // ---- textures ----------------------------------------------------------------------
    void GUI::DrawTexture(Rect position, Ref<Texture> image)
    {
        DrawTexture(position, image, ScaleMode::StretchToFill, true, 0.0f);
    }
    void GUI::DrawTexture(Rect position, Ref<Texture> image, ScaleMode scaleMode, bool alphaBlend)
    {
        DrawTexture(position, image, scaleMode, alphaBlend, 0.0f);
    }
    void GUI::DrawTexture(Rect position, Ref<Texture> image, ScaleMode scaleMode, bool alphaBlend, float imageAspect)
    {
        DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, get_color(), 0.0f, 0.0f);
    }
    void GUI::DrawTexture(Rect position, Ref<Texture> image, ScaleMode scaleMode, bool alphaBlend, float imageAspect,
                          Color color, float borderWidth, float borderRadius)
    {
        DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, color,
                    Vector4(borderWidth, borderWidth, borderWidth, borderWidth), borderRadius);
    }
    void GUI::DrawTexture(Rect position, Ref<Texture> image, ScaleMode scaleMode, bool alphaBlend, float imageAspect,
                          Color color, Vector4 borderWidths, float borderRadius)
    {
        DrawTexture(position, image, scaleMode, alphaBlend, imageAspect, color, borderWidths,
                    Vector4(borderRadius, borderRadius, borderRadius, borderRadius));
    }
    void GUI::DrawTexture(Rect position, Ref<Texture> image, ScaleMode scaleMode, bool alphaBlend, float imageAspect,
                          Color color, Vector4 borderWidths, Vector4 borderRadiuses)
    {
        GUIUtility::CheckOnGUI();
        if (CurrentType() != EventType::Repaint)
            return;
        if (!KolviEngine::Object::op_Implicit(Ref<KolviEngine::Object>(image)))
        {
            Debug::LogWarning(u"null texture passed to GUI.DrawTexture"_s);
            return;
        }
        if (imageAspect == 0.0f)
            imageAspect = float(image->get_width()) / float(image->get_height());
        const Vector4 zero(0, 0, 0, 0);
        Ref<Material> material;
        if (!(borderWidths == zero) || !(borderRadiuses == zero))
            material = get_roundedRectMaterial();
        else
            material = alphaBlend ? get_blendMaterial() : get_blitMaterial();
        Internal_DrawTextureArguments args;
        args.leftBorder = args.rightBorder = args.topBorder = args.bottomBorder = 0;
        args.color = color;
        args.borderWidths = borderWidths;
        args.cornerRadiuses = borderRadiuses;
        args.pass = 0;
        args.texture = image;
        args.mat = material;
        CalculateScaledTextureRects(position, scaleMode, imageAspect, args.screenRect, args.sourceRect);
        Graphics::Internal_DrawTexture(args);
    }

    bool GUI::CalculateScaledTextureRects(Rect position, ScaleMode scaleMode, float imageAspect, Rect& outScreenRect,
                                          Rect& outSourceRect)
    {
        const float destAspect = position.get_width() / position.get_height();
        switch (scaleMode)
        {
        case ScaleMode::StretchToFill:
            outScreenRect = position;
            outSourceRect = Rect(0, 0, 1, 1);
            return true;
        case ScaleMode::ScaleAndCrop:
            outScreenRect = position;
            if (destAspect > imageAspect)
            {
                const float s = imageAspect / destAspect;
                outSourceRect = Rect(0, (1 - s) * 0.5f, 1, s);
            }
            else
            {
                const float s = destAspect / imageAspect;
                outSourceRect = Rect(0.5f - s * 0.5f, 0, s, 1);
            }
            return true;
        case ScaleMode::ScaleToFit:
            outSourceRect = Rect(0, 0, 1, 1);
            if (destAspect > imageAspect)
            {
                const float s = imageAspect / destAspect;
                outScreenRect = Rect(position.get_xMin() + (1 - s) * position.get_width() * 0.5f, position.get_yMin(),
                                     s * position.get_width(), position.get_height());
            }
            else
            {
                const float s = destAspect / imageAspect;
                outScreenRect = Rect(position.get_xMin(), position.get_yMin() + (1 - s) * position.get_height() * 0.5f,
                                     position.get_width(), s * position.get_height());
            }
            return true;
        default:
            return false;
        }
    }

    // ---- groups and scroll views -------------------------------------------------------
    void GUI::BeginGroup(Rect position)
    {
        BeginGroup(position, GUIContent::get_none(), GUIStyle::get_none());
    }
    void GUI::BeginGroup(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
    {
        BeginGroup_Offset(position, content, style, Vector2(0, 0));
    }
    void GUI::BeginGroup_Offset(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style, Vector2 scrollOffset)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        const int32_t id = GUIUtility::GetControlID(beginGroupHint, FocusType::Passive);
        if (content.raw() != GUIContent::get_none().raw() || style.raw() != GUIStyle::get_none().raw())
        {
            if (CurrentType() == EventType::Repaint)
                style->Draw(position, content, id, false);
            else if (position.Contains(MousePosition()))
                GUIUtility::set_mouseUsed(true);
        }
        GUIClip::Push(position, scrollOffset, Vector2(0, 0), false);
    }

    void GUI::EndGroup()
    {
        GUIUtility::CheckOnGUI();
        GUIClip::Internal_Pop();
    }

    Vector2 GUI::BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
    {
        Ref<GUISkin> skin = get_skin();
        return BeginScrollView(position, scrollPosition, viewRect, false, false, skin->get_horizontalScrollbar(),
                               skin->get_verticalScrollbar(), skin->get_scrollView());
    }

    Vector2 GUI::BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal,
                                 bool alwaysShowVertical, Ref<GUIStyle> hsb, Ref<GUIStyle> vsb,
                                 Ref<GUIStyle> background)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        const int32_t id = GUIUtility::GetControlID(scrollViewHint, FocusType::Passive);
        Ref<ScrollViewState> state = GUIStateObjects::GetStateObject<ScrollViewState>(id);
        if (state.raw() == nullptr)
            xk::Throw(xk::New<System::InvalidCastException>());
        if (state->apply)
        {
            scrollPosition = state->scrollPosition;
            state->apply = false;
        }
        state->position = position;
        state->scrollPosition = scrollPosition;
        state->viewRect = viewRect;
        state->visibleRect = Rect(viewRect.get_x(), viewRect.get_y(), position.get_width(), position.get_height());
        scrollViewStates->Push(state);
        Rect clipRect = position;
        const Ref<GUIStyle> none = GUIStyle::get_none();
        const EventType type = CurrentType();
        if (type == EventType::Layout)
        {
            const int32_t hints[] = {sliderHint, repeatButtonHint, repeatButtonHint,
                                     sliderHint, repeatButtonHint, repeatButtonHint};
            for (int32_t hint : hints)
                GUIUtility::GetControlID(hint, FocusType::Passive);
        }
        else if (type != EventType::Used)
        {
            bool needsH = alwaysShowHorizontal, needsV = alwaysShowVertical;
            auto applyH = [&]()
            {
                Rect visible = state->visibleRect;
                visible.set_height(position.get_height() - hsb->get_fixedHeight() +
                                   float(hsb->get_margin()->get_top()));
                state->visibleRect = visible;
                clipRect.set_height(clipRect.get_height() -
                                    (hsb->get_fixedHeight() + float(hsb->get_margin()->get_top())));
                needsH = true;
            };
            if (needsH || viewRect.get_width() > clipRect.get_width())
                applyH();
            if (needsV || viewRect.get_height() > clipRect.get_height())
            {
                Rect visible = state->visibleRect;
                visible.set_width(position.get_width() - vsb->get_fixedWidth() + float(vsb->get_margin()->get_left()));
                state->visibleRect = visible;
                clipRect.set_width(clipRect.get_width() -
                                   (vsb->get_fixedWidth() + float(vsb->get_margin()->get_left())));
                needsV = true;
                if (!needsH && viewRect.get_width() > clipRect.get_width())
                    applyH();
            }
            if (type == EventType::Repaint && background.raw() != none.raw())
                background->Draw(position, position.Contains(MousePosition()), false, needsH && needsV, false);
            if (needsH && hsb.raw() != none.raw())
                scrollPosition.x =
                    HorizontalScrollbar(Rect(position.get_x(), position.get_yMax() - hsb->get_fixedHeight(),
                                             clipRect.get_width(), hsb->get_fixedHeight()),
                                        scrollPosition.x, std::min(clipRect.get_width(), viewRect.get_width()), 0,
                                        viewRect.get_width(), hsb);
            else
                scrollPosition.x = ScrollWithoutBar(scrollPosition.x, viewRect.get_width(), position.get_width(),
                                                    hsb.raw() == none.raw());
            if (needsV && vsb.raw() != none.raw())
                scrollPosition.y =
                    VerticalScrollbar(Rect(clipRect.get_xMax() + float(vsb->get_margin()->get_left()), clipRect.get_y(),
                                           vsb->get_fixedWidth(), clipRect.get_height()),
                                      scrollPosition.y, std::min(clipRect.get_height(), viewRect.get_height()), 0,
                                      viewRect.get_height(), vsb);
            else
                scrollPosition.y = ScrollWithoutBar(scrollPosition.y, viewRect.get_height(), position.get_height(),
                                                    vsb.raw() == none.raw());
        }
        GUIClip::Push(clipRect,
                      Vector2(RoundHalfEven(-scrollPosition.x - viewRect.get_x()),
                              RoundHalfEven(-scrollPosition.y - viewRect.get_y())),
                      Vector2(0, 0), false);
        return scrollPosition;
    }

    void GUI::EndScrollView()
    {
        EndScrollView(true);
    }

    void GUI::EndScrollView(bool handleScrollWheel)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        Ref<ScrollViewState> state = scrollViewStates->Peek();
        GUIClip::Internal_Pop();
        scrollViewStates->Pop();
        Ref<Event> e = CurrentEvent();
        if (handleScrollWheel && e->get_type() == EventType::ScrollWheel &&
            state->position.Contains(e->get_mousePosition()))
        {
            const Vector2 delta = e->get_delta();
            Vector2 p = state->scrollPosition;
            p.x = std::min(std::max(p.x + delta.x * 20.0f, 0.0f),
                           state->viewRect.get_width() - state->visibleRect.get_width());
            p.y = std::min(std::max(p.y + delta.y * 20.0f, 0.0f),
                           state->viewRect.get_height() - state->visibleRect.get_height());
            p.x = std::max(p.x, 0.0f);
            p.y = std::max(p.y, 0.0f);
            state->scrollPosition = p;
            state->apply = true;
            e->Use();
        }
    }

    // ---- sliders and scrollbars --------------------------------------------------------
    float GUI::HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
    {
        Ref<GUISkin> skin = get_skin();
        return Slider(position, value, 0, leftValue, rightValue, skin->get_horizontalSlider(),
                      skin->get_horizontalSliderThumb(), true, 0);
    }
    float GUI::HorizontalSlider(Rect position, float value, float leftValue, float rightValue, Ref<GUIStyle> slider,
                                Ref<GUIStyle> thumb)
    {
        return Slider(position, value, 0, leftValue, rightValue, slider, thumb, true, 0);
    }
    float GUI::VerticalSlider(Rect position, float value, float topValue, float bottomValue)
    {
        Ref<GUISkin> skin = get_skin();
        return Slider(position, value, 0, topValue, bottomValue, skin->get_verticalSlider(),
                      skin->get_verticalSliderThumb(), false, 0);
    }
    float GUI::Slider(Rect position, float value, float size, float start, float end, Ref<GUIStyle> slider,
                      Ref<GUIStyle> thumb, bool horiz, int32_t id)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        if (id == 0)
            id = GUIUtility::GetControlID(sliderHint, FocusType::Passive, position);
        SliderHandler handler{position, value, size, start, end, slider, thumb, horiz, id};
        return handler.Handle();
    }

    float GUI::HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue,
                                   Ref<GUIStyle> style)
    {
        Ref<GUISkin> skin = get_skin();
        Ref<System::String> name = style->get_name();
        return Scroller(position, value, size, leftValue, rightValue, style,
                        skin->GetStyle(System::String::Concat(name, u"thumb"_s)),
                        skin->GetStyle(System::String::Concat(name, u"leftbutton"_s)),
                        skin->GetStyle(System::String::Concat(name, u"rightbutton"_s)), true);
    }

    float GUI::VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue,
                                 Ref<GUIStyle> style)
    {
        Ref<GUISkin> skin = get_skin();
        Ref<System::String> name = style->get_name();
        return Scroller(position, value, size, topValue, bottomValue, style,
                        skin->GetStyle(System::String::Concat(name, u"thumb"_s)),
                        skin->GetStyle(System::String::Concat(name, u"upbutton"_s)),
                        skin->GetStyle(System::String::Concat(name, u"downbutton"_s)), false);
    }

    float GUI::Scroller(Rect position, float value, float size, float leftValue, float rightValue, Ref<GUIStyle> slider,
                        Ref<GUIStyle> thumb, Ref<GUIStyle> leftButton, Ref<GUIStyle> rightButton, bool horiz)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        const int32_t id = GUIUtility::GetControlID(sliderHint, FocusType::Passive, position);
        Rect sliderRect, minRect, maxRect;
        if (horiz)
        {
            const float lw = leftButton->get_fixedWidth(), rw = rightButton->get_fixedWidth();
            sliderRect =
                Rect(position.get_x() + lw, position.get_y(), position.get_width() - lw - rw, position.get_height());
            minRect = Rect(position.get_x(), position.get_y(), lw, position.get_height());
            maxRect = Rect(position.get_xMax() - rw, position.get_y(), rw, position.get_height());
        }
        else
        {
            const float th = leftButton->get_fixedHeight(), bh = rightButton->get_fixedHeight();
            sliderRect =
                Rect(position.get_x(), position.get_y() + th, position.get_width(), position.get_height() - th - bh);
            minRect = Rect(position.get_x(), position.get_y(), position.get_width(), th);
            maxRect = Rect(position.get_x(), position.get_yMax() - bh, position.get_width(), bh);
        }
        value = Slider(sliderRect, value, size, leftValue, rightValue, slider, thumb, horiz, id);
        const bool wasMouseUp = CurrentType() == EventType::MouseUp;
        const bool minPressed = ScrollerRepeatButton(id, minRect, leftButton);
        const bool maxPressed = ScrollerRepeatButton(id, maxRect, rightButton);
        if (wasMouseUp && CurrentType() == EventType::Used)
            scrollControlId = 0;
        const float step = leftValue < rightValue ? 10.0f : -10.0f;
        if (minPressed)
            value -= step;
        if (maxPressed)
            value += step;
        const float lo = std::min(leftValue, rightValue), hi = std::max(leftValue, rightValue) - size;
        return std::min(std::max(value, lo), hi);
    }

    bool GUI::ScrollerRepeatButton(int32_t scrollerID, Rect rect, Ref<GUIStyle> style)
    {
        bool changed = false;
        if (DoRepeatButton(rect, GUIContent::get_none(), style, FocusType::Passive))
        {
            const bool firstPress = scrollControlId != scrollerID;
            scrollControlId = scrollerID;
            const int64_t now = NowMilliseconds();
            if (firstPress)
            {
                changed = true;
                nextScrollStepTime = now + 250;
            }
            else if (now >= nextScrollStepTime)
            {
                changed = true;
                nextScrollStepTime = now + 30;
            }
            if (CurrentType() == EventType::Repaint)
                InternalRepaintEditorWindow();
        }
        return changed;
    }

    // ---- windows -----------------------------------------------------------------------
    Rect GUI::Window(int32_t id, Rect clientRect, Ref<WindowFunction> func, Ref<System::String> text)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        Ref<GUISkin> skin = get_skin();
        Ref<GUIStyle> style = skin->get_window();
        const int32_t controlID = GUIUtility::GetControlID(windowHint, FocusType::Passive);
        Ref<Event> e = CurrentEvent();
        if (e->get_type() == EventType::Repaint)
            style->Draw(clientRect, GUIContent::Temp(text), controlID, false);
        else if (e->get_type() != EventType::Used && e->get_type() != EventType::Layout &&
                 clientRect.Contains(e->get_mousePosition()))
            GUIUtility::set_mouseUsed(true);
        const Rect saved = s_WindowRect;
        const bool savedIn = s_InWindow;
        s_WindowRect = clientRect;
        s_InWindow = true;
        GUIClip::Push(clientRect, Vector2(0, 0), Vector2(0, 0), false);
        try
        {
            CallWindowDelegate(func, id, id, skin, 0, clientRect.get_width(), clientRect.get_height(), style);
        }
        catch (...)
        {
            GUIClip::Internal_Pop();
            s_WindowRect = saved;
            s_InWindow = savedIn;
            throw;
        }
        GUIClip::Internal_Pop();
        const Rect result = s_WindowRect;
        s_WindowRect = saved;
        s_InWindow = savedIn;
        return result;
    }

    void GUI::DragWindow(Rect position)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        const int32_t id = GUIUtility::GetControlID(dragWindowHint, FocusType::Passive);
        if (!s_InWindow)
        {
            Debug::LogError(u"Dragging windows can only be done from inside a window function."_s);
            return;
        }
        Ref<Event> e = CurrentEvent();
        switch (e->GetTypeForControl(id))
        {
        case EventType::MouseDown:
            if (position.Contains(e->get_mousePosition()))
            {
                GUIUtility::set_hotControl(id);
                e->Use();
            }
            break;
        case EventType::MouseDrag:
            if (GUIUtility::get_hotControl() == id)
            {
                const Vector2 delta = e->get_delta();
                s_WindowRect = Rect(s_WindowRect.get_x() + delta.x, s_WindowRect.get_y() + delta.y,
                                    s_WindowRect.get_width(), s_WindowRect.get_height());
                set_changed(true);
                e->Use();
            }
            break;
        case EventType::MouseUp:
            if (GUIUtility::get_hotControl() == id)
            {
                GUIUtility::set_hotControl(0);
                e->Use();
            }
            break;
        default:
            break;
        }
    }

    void GUI::CallWindowDelegate(Ref<WindowFunction> func, int32_t id, int32_t, Ref<GUISkin> skin, int32_t forceRect,
                                 float width, float height, Ref<GUIStyle> style)
    {
        GUILayoutUtility::SelectIDList(id, true);
        Ref<GUISkin> saved = get_skin();
        if (CurrentType() == EventType::Layout)
        {
            Ref<xk::Array<Ref<GUILayoutOption>>> options;
            if (forceRect != 0)
            {
                options = xk::Array<Ref<GUILayoutOption>>::New(2);
                (*options)[0] = GUILayout::Width(width);
                (*options)[1] = GUILayout::Height(height);
            }
            GUILayoutUtility::BeginWindow(id, style, options);
        }
        else
            GUILayoutUtility::BeginWindow(id, GUIStyle::get_none(), nullptr);
        set_skin(skin);
        func->Invoke(id);
        if (CurrentType() == EventType::Layout)
            GUILayoutUtility::Layout();
        set_skin(saved);
    }

    // ---- SliderHandler -----------------------------------------------------------------
    float SliderHandler::Handle()
    {
        if (slider.raw() == nullptr || thumb.raw() == nullptr)
            return currentValue;
        switch (CurrentEvent()->GetTypeForControl(id))
        {
        case EventType::MouseDown:
            return OnMouseDown();
        case EventType::MouseDrag:
            return OnMouseDrag();
        case EventType::MouseUp:
            return OnMouseUp();
        case EventType::Repaint:
            return OnRepaint();
        default:
            return currentValue;
        }
    }

    Ref<SliderState> SliderHandler::State()
    {
        return GUIStateObjects::GetStateObject<SliderState>(id);
    }

    float SliderHandler::ThumbSize()
    {
        if (horiz)
            return thumb->get_fixedWidth() != 0 ? thumb->get_fixedWidth()
                                                : float(thumb->get_padding()->get_horizontal());
        return thumb->get_fixedHeight() != 0 ? thumb->get_fixedHeight() : float(thumb->get_padding()->get_vertical());
    }

    float SliderHandler::PixelsPerUnit()
    {
        if (horiz)
            return (position.get_width() - float(slider->get_padding()->get_horizontal()) - ThumbSize()) /
                   (end - start);
        return (position.get_height() - float(slider->get_padding()->get_vertical()) - ThumbSize()) / (end - start);
    }

    float SliderHandler::Lowest() const
    {
        return std::min(start, end);
    }
    float SliderHandler::Highest() const
    {
        return std::max(start, end) - size;
    }
    float SliderHandler::Clamp(float v) const
    {
        return std::min(std::max(v, Lowest()), Highest());
    }

    float SliderHandler::MousePosition()
    {
        const Vector2 m = CurrentEvent()->get_mousePosition();
        return horiz ? m.x - position.get_x() : m.y - position.get_y();
    }

    Rect SliderHandler::ThumbRect()
    {
        const float p = PixelsPerUnit();
        const float c = ClampedCurrentValue();
        Ref<RectOffset> pad = slider->get_padding();
        const float t = ThumbSize();
        if (horiz)
        {
            if (start < end)
                return Rect((c - start) * p + position.get_x() + float(pad->get_left()),
                            position.get_y() + float(pad->get_top()), size * p + t,
                            position.get_height() - float(pad->get_vertical()));
            return Rect((c + size - start) * p + position.get_x() + float(pad->get_left()), position.get_y(),
                        t - size * p, position.get_height());
        }
        if (start < end)
            return Rect(position.get_x() + float(pad->get_left()),
                        (c - start) * p + position.get_y() + float(pad->get_top()),
                        position.get_width() - float(pad->get_horizontal()), size * p + t);
        return Rect(position.get_x() + float(pad->get_left()),
                    (c + size - start) * p + position.get_y() + float(pad->get_top()),
                    position.get_width() - float(pad->get_horizontal()), t - size * p);
    }

    Rect SliderHandler::ThumbSelectionRect()
    {
        Rect r = ThumbRect();
        if (r.get_width() < 12.0f)
            r = Rect(r.get_x() - (12.0f - r.get_width()) * 0.5f, r.get_y(), 12.0f, r.get_height());
        if (r.get_height() < 12.0f)
            r = Rect(r.get_x(), r.get_y() - (12.0f - r.get_height()) * 0.5f, r.get_width(), 12.0f);
        return r;
    }

    int32_t SliderHandler::TroughSideOfPointer()
    {
        const Vector2 m = CurrentEvent()->get_mousePosition();
        const Rect t = ThumbRect();
        return (horiz ? m.x > t.get_x() : m.y > t.get_y()) ? 1 : -1;
    }

    float SliderHandler::ThumbFarEdge()
    {
        const Rect t = ThumbRect();
        return horiz ? t.get_x() + t.get_width() - position.get_x() : t.get_y() + t.get_height() - position.get_y();
    }

    bool SliderHandler::PagesOnTroughClick()
    {
        return size != 0.0f && GUI::get_usePageScrollbars();
    }

    float SliderHandler::PageStepValue()
    {
        const float s = start <= end ? size : -size;
        const float v = MousePosition() > ThumbFarEdge() ? currentValue + 0.9f * s : currentValue - 0.9f * s;
        return Clamp(v);
    }

    float SliderHandler::ValueAtPointer()
    {
        const Rect t = ThumbRect();
        const float extent = horiz ? t.get_width() : t.get_height();
        return start + (MousePosition() - extent * 0.5f) / PixelsPerUnit() - size * 0.5f;
    }

    void SliderHandler::BeginDrag(float v)
    {
        Ref<SliderState> state = State();
        state->dragStartPos = MousePosition();
        state->dragStartValue = v;
        state->isDragging = true;
    }

    float SliderHandler::OnMouseDown()
    {
        Ref<Event> e = CurrentEvent();
        if (!position.Contains(e->get_mousePosition()) || start == end)
            return currentValue;
        GUI::scrollTroughSide = 0;
        GUIUtility::set_hotControl(id);
        e->Use();
        if (ThumbSelectionRect().Contains(e->get_mousePosition()))
        {
            BeginDrag(ClampedCurrentValue());
            return currentValue;
        }
        GUI::set_changed(true);
        if (PagesOnTroughClick())
        {
            State()->isDragging = false;
            GUI::nextScrollStepTime = GUI::NowMilliseconds() + 250;
            GUI::scrollTroughSide = TroughSideOfPointer();
            return PageStepValue();
        }
        const float v = ValueAtPointer();
        BeginDrag(v);
        return Clamp(v);
    }

    float SliderHandler::OnMouseDrag()
    {
        if (GUIUtility::get_hotControl() != id)
            return currentValue;
        Ref<SliderState> state = State();
        if (!state->isDragging)
            return currentValue;
        GUI::set_changed(true);
        CurrentEvent()->Use();
        return Clamp(state->dragStartValue + (MousePosition() - state->dragStartPos) / PixelsPerUnit());
    }

    float SliderHandler::OnMouseUp()
    {
        if (GUIUtility::get_hotControl() == id)
        {
            CurrentEvent()->Use();
            GUIUtility::set_hotControl(0);
        }
        return currentValue;
    }

    float SliderHandler::OnRepaint()
    {
        slider->Draw(position, GUIContent::get_none(), id);
        if (start != end && currentValue >= std::min(start, end) && currentValue <= std::max(start, end))
            thumb->Draw(ThumbRect(), GUIContent::get_none(), id);
        const Vector2 mouse = CurrentEvent()->get_mousePosition();
        if (GUIUtility::get_hotControl() != id || !position.Contains(mouse) || start == end)
            return currentValue;
        if (ThumbRect().Contains(mouse))
        {
            if (GUI::scrollTroughSide != 0)
                GUIUtility::set_hotControl(0);
            return currentValue;
        }
        GUI::InternalRepaintEditorWindow();
        const int64_t now = GUI::NowMilliseconds();
        if (now < GUI::nextScrollStepTime || TroughSideOfPointer() != GUI::scrollTroughSide)
            return currentValue;
        GUI::nextScrollStepTime = now + 30;
        if (PagesOnTroughClick())
        {
            State()->isDragging = false;
            GUI::set_changed(true);
            return PageStepValue();
        }
        return ClampedCurrentValue();
    }
} // namespace KolviEngine
