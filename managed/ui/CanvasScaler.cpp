#include "ui/CanvasScaler.h"

#include "KolviEngine/Display.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Screen.h"
#include "ui/ClassTables.h"

#include <cmath>

using KolviEngine::UI::CanvasScaler;

#define KOLVI_UI_TOOLTIP(text)                                                                                         \
    XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, text))

// clang-format off
XK_BEGIN_ENUM(CanvasScaler::ScaleMode, "KolviEngine.UI.dll", "", "ScaleMode", xk::TA_NestedPublic)
    XK_NESTED_IN(CanvasScaler)
    XK_ENUM_VALUE(ConstantPixelSize) XK_ENUM_VALUE(ScaleWithScreenSize) XK_ENUM_VALUE(ConstantPhysicalSize)
XK_END_CLASS()
XK_BEGIN_ENUM(CanvasScaler::ScreenMatchMode, "KolviEngine.UI.dll", "", "ScreenMatchMode", xk::TA_NestedPublic)
    XK_NESTED_IN(CanvasScaler)
    XK_ENUM_VALUE(MatchWidthOrHeight) XK_ENUM_VALUE(Expand) XK_ENUM_VALUE(Shrink)
XK_END_CLASS()
XK_BEGIN_ENUM(CanvasScaler::Unit, "KolviEngine.UI.dll", "", "Unit", xk::TA_NestedPublic)
    XK_NESTED_IN(CanvasScaler)
    XK_ENUM_VALUE(Centimeters) XK_ENUM_VALUE(Millimeters) XK_ENUM_VALUE(Inches) XK_ENUM_VALUE(Points) XK_ENUM_VALUE(Picas)
XK_END_CLASS()
XK_BEGIN_CLASS(CanvasScaler, "KolviEngine.UI.dll", "KolviEngine.UI", "CanvasScaler", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"Layout/Canvas Scaler"_s, 101), KOLVI_UI_SINGLE, KOLVI_UI_REQUIRES(KolviEngine::Canvas))
    XK_FIELD(m_UiScaleMode, xk::FA_Private, KOLVI_UI_TOOLTIP(u"Determines how UI elements in the Canvas are scaled."_s))
    XK_FIELD(m_ReferencePixelsPerUnit, xk::FA_Family, KOLVI_UI_TOOLTIP(u"If a sprite has this 'Pixels Per Unit' setting, then one pixel in the sprite will cover one unit in the UI."_s))
    XK_FIELD(m_ScaleFactor, xk::FA_Family, KOLVI_UI_TOOLTIP(u"Scales all UI elements in the Canvas by this factor."_s))
    XK_FIELD(m_ReferenceResolution, xk::FA_Family, KOLVI_UI_TOOLTIP(u"The resolution the UI layout is designed for. If the screen resolution is larger, the UI will be scaled up, and if it's smaller, the UI will be scaled down. This is done in accordance with the Screen Match Mode."_s))
    XK_FIELD(m_ScreenMatchMode, xk::FA_Family, KOLVI_UI_TOOLTIP(u"A mode used to scale the canvas area if the aspect ratio of the current resolution doesn't fit the reference resolution."_s))
    XK_FIELD(m_MatchWidthOrHeight, xk::FA_Family, KOLVI_UI_TOOLTIP(u"Determines if the scaling is using the width or height as reference, or a mix in between."_s))
    XK_FIELD(m_PhysicalUnit, xk::FA_Family, KOLVI_UI_TOOLTIP(u"The physical unit to specify positions and sizes in."_s))
    XK_FIELD(m_FallbackScreenDPI, xk::FA_Family, KOLVI_UI_TOOLTIP(u"The DPI to assume if the screen DPI is not known."_s))
    XK_FIELD(m_DefaultSpriteDPI, xk::FA_Family, KOLVI_UI_TOOLTIP(u"The pixels per inch to use for sprites that have a 'Pixels Per Unit' setting that matches the 'Reference Pixels Per Unit' setting."_s))
    XK_FIELD(m_DynamicPixelsPerUnit, xk::FA_Family, KOLVI_UI_TOOLTIP(u"The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text."_s))
    XK_FIELD(m_Canvas, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_PrevScaleFactor, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_PrevReferencePixelsPerUnit, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_uiScaleMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_uiScaleMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_scaleFactor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_scaleFactor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_referenceResolution, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_referenceResolution, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_referencePixelsPerUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_referencePixelsPerUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_screenMatchMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_screenMatchMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_matchWidthOrHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_matchWidthOrHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_physicalUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_physicalUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fallbackScreenDPI, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fallbackScreenDPI, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultSpriteDPI, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_defaultSpriteDPI, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_dynamicPixelsPerUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_dynamicPixelsPerUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Update, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(Handle, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(HandleWorldCanvas, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(HandleConstantPixelSize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(HandleScaleWithScreenSize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(HandleConstantPhysicalSize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(SetScaleFactor, xk::MA_Family)
    XK_METHOD(SetReferencePixelsPerUnit, xk::MA_Family)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    void CanvasScaler::set_referenceResolution(Vector2 value)
    {
        m_ReferenceResolution = value;
        const float kMinimum = 0.00001f;
        for (float* c : {&m_ReferenceResolution.x, &m_ReferenceResolution.y})
            if (*c > -kMinimum && *c < kMinimum)
                *c = kMinimum * (*c < 0 ? -1.0f : 1.0f);
    }

    void CanvasScaler::OnEnable()
    {
        UIBehaviour::OnEnable();
        m_Canvas = GetComponent<Canvas>();
        Handle();
    }

    void CanvasScaler::OnDisable()
    {
        SetScaleFactor(1.0f);
        SetReferencePixelsPerUnit(100.0f);
        UIBehaviour::OnDisable();
    }

    void CanvasScaler::Handle()
    {
        if (!m_Canvas || !m_Canvas->get_isRootCanvas())
            return;
        if (m_Canvas->get_renderMode() == RenderMode::WorldSpace)
        {
            HandleWorldCanvas();
            return;
        }
        switch (m_UiScaleMode)
        {
        case ScaleMode::ConstantPixelSize:
            HandleConstantPixelSize();
            break;
        case ScaleMode::ScaleWithScreenSize:
            HandleScaleWithScreenSize();
            break;
        case ScaleMode::ConstantPhysicalSize:
            HandleConstantPhysicalSize();
            break;
        }
    }

    void CanvasScaler::HandleWorldCanvas()
    {
        SetScaleFactor(m_DynamicPixelsPerUnit);
        SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
    }

    void CanvasScaler::HandleConstantPixelSize()
    {
        SetScaleFactor(m_ScaleFactor);
        SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
    }

    void CanvasScaler::HandleScaleWithScreenSize()
    {
        Vector2 screenSize{float(Screen::get_width()), float(Screen::get_height())};
        int32_t displayIndex = m_Canvas->get_targetDisplay();
        Ref<xk::Array<Ref<Display>>> displays = Display::get_displays();
        if (displayIndex > 0 && displays.raw() && displayIndex < displays->get_Length())
        {
            Ref<Display> disp = displays->at_unchecked(displayIndex);
            screenSize = Vector2(float(disp->get_renderingWidth()), float(disp->get_renderingHeight()));
        }
        float scaleFactor = 0;
        switch (m_ScreenMatchMode)
        {
        case ScreenMatchMode::MatchWidthOrHeight:
        {
            // The weighted geometric mean of the two ratios.
            float logWidth = std::log2(screenSize.x / m_ReferenceResolution.x);
            float logHeight = std::log2(screenSize.y / m_ReferenceResolution.y);
            float logWeightedAverage = Mathf::Lerp(logWidth, logHeight, m_MatchWidthOrHeight);
            scaleFactor = std::pow(2.0f, logWeightedAverage);
            break;
        }
        case ScreenMatchMode::Expand:
            scaleFactor = std::fmin(screenSize.x / m_ReferenceResolution.x, screenSize.y / m_ReferenceResolution.y);
            break;
        case ScreenMatchMode::Shrink:
            scaleFactor = std::fmax(screenSize.x / m_ReferenceResolution.x, screenSize.y / m_ReferenceResolution.y);
            break;
        }
        SetScaleFactor(scaleFactor);
        SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
    }

    void CanvasScaler::HandleConstantPhysicalSize()
    {
        float currentDpi = Screen::get_dpi();
        float dpi = currentDpi == 0 ? m_FallbackScreenDPI : currentDpi;
        float targetDPI = 1;
        switch (m_PhysicalUnit)
        {
        case Unit::Centimeters:
            targetDPI = 2.54f;
            break;
        case Unit::Millimeters:
            targetDPI = 25.4f;
            break;
        case Unit::Inches:
            targetDPI = 1;
            break;
        case Unit::Points:
            targetDPI = 72;
            break;
        case Unit::Picas:
            targetDPI = 6;
            break;
        }
        SetScaleFactor(dpi / targetDPI);
        SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit * targetDPI / m_DefaultSpriteDPI);
    }

    void CanvasScaler::SetScaleFactor(float scaleFactor)
    {
        if (scaleFactor == m_PrevScaleFactor || !m_Canvas)
            return;
        m_Canvas->set_scaleFactor(scaleFactor);
        m_PrevScaleFactor = scaleFactor;
    }

    void CanvasScaler::SetReferencePixelsPerUnit(float referencePixelsPerUnit)
    {
        if (referencePixelsPerUnit == m_PrevReferencePixelsPerUnit || !m_Canvas)
            return;
        m_Canvas->set_referencePixelsPerUnit(referencePixelsPerUnit);
        m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
    }
} // namespace KolviEngine::UI
