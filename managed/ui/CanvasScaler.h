#pragma once
// KolviEngine.UI.CanvasScaler: sets, every frame, the scale factor and reference pixels
// per unit of the root canvas it sits on: a constant factor, a factor that scales a
// reference resolution to the screen (matching width, height or a mix), or one from the
// screen's physical size. It writes to the canvas only on change; disabling it restores
// factor 1 and 100 pixels per unit. Main thread.

#include "KolviEngine/Canvas.h"
#include "ui/EventSystems/UIBehaviour.h"

namespace KolviEngine::UI
{
    class CanvasScaler : public EventSystems::UIBehaviour
    {
        XK_CLASS(CanvasScaler, EventSystems::UIBehaviour)
      public:
        enum class ScaleMode : int32_t
        {
            ConstantPixelSize = 0,
            ScaleWithScreenSize = 1,
            ConstantPhysicalSize = 2,
        };
        enum class ScreenMatchMode : int32_t
        {
            MatchWidthOrHeight = 0,
            Expand = 1,
            Shrink = 2,
        };
        enum class Unit : int32_t
        {
            Centimeters = 0,
            Millimeters = 1,
            Inches = 2,
            Points = 3,
            Picas = 4,
        };

        ScaleMode m_UiScaleMode = ScaleMode::ConstantPixelSize;
        float m_ReferencePixelsPerUnit = 100.0f;
        float m_ScaleFactor = 1.0f;
        Vector2 m_ReferenceResolution{800.0f, 600.0f};
        ScreenMatchMode m_ScreenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
        float m_MatchWidthOrHeight = 0.0f;
        Unit m_PhysicalUnit = Unit::Points;
        float m_FallbackScreenDPI = 96.0f;
        float m_DefaultSpriteDPI = 96.0f;
        float m_DynamicPixelsPerUnit = 1.0f;
        Ref<Canvas> m_Canvas;
        float m_PrevScaleFactor = 1.0f;
        float m_PrevReferencePixelsPerUnit = 100.0f;

        ScaleMode get_uiScaleMode() { return m_UiScaleMode; }
        void set_uiScaleMode(ScaleMode value) { m_UiScaleMode = value; }
        float get_referencePixelsPerUnit() { return m_ReferencePixelsPerUnit; }
        void set_referencePixelsPerUnit(float value) { m_ReferencePixelsPerUnit = value; }
        float get_scaleFactor() { return m_ScaleFactor; }
        void set_scaleFactor(float value) { m_ScaleFactor = value > 0.01f ? value : 0.01f; }
        Vector2 get_referenceResolution() { return m_ReferenceResolution; }
        void set_referenceResolution(Vector2 value);
        ScreenMatchMode get_screenMatchMode() { return m_ScreenMatchMode; }
        void set_screenMatchMode(ScreenMatchMode value) { m_ScreenMatchMode = value; }
        float get_matchWidthOrHeight() { return m_MatchWidthOrHeight; }
        void set_matchWidthOrHeight(float value) { m_MatchWidthOrHeight = value; }
        Unit get_physicalUnit() { return m_PhysicalUnit; }
        void set_physicalUnit(Unit value) { m_PhysicalUnit = value; }
        float get_fallbackScreenDPI() { return m_FallbackScreenDPI; }
        void set_fallbackScreenDPI(float value) { m_FallbackScreenDPI = value; }
        float get_defaultSpriteDPI() { return m_DefaultSpriteDPI; }
        void set_defaultSpriteDPI(float value) { m_DefaultSpriteDPI = value > 1.0f ? value : 1.0f; }
        float get_dynamicPixelsPerUnit() { return m_DynamicPixelsPerUnit; }
        void set_dynamicPixelsPerUnit(float value) { m_DynamicPixelsPerUnit = value; }

        void OnEnable() override;
        void OnDisable() override;
        virtual void Update() { Handle(); }
        virtual void Handle();
        virtual void HandleWorldCanvas();
        virtual void HandleConstantPixelSize();
        virtual void HandleScaleWithScreenSize();
        virtual void HandleConstantPhysicalSize();

      protected:
        void SetScaleFactor(float scaleFactor);
        void SetReferencePixelsPerUnit(float referencePixelsPerUnit);
    };
} // namespace KolviEngine::UI

XK_ENUM_DECL(KolviEngine::UI::CanvasScaler::ScaleMode)
XK_ENUM_DECL(KolviEngine::UI::CanvasScaler::ScreenMatchMode)
XK_ENUM_DECL(KolviEngine::UI::CanvasScaler::Unit)
